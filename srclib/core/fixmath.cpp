#include "srclib/core/fixmath.h"

#include <climits>
#include <cmath>

namespace {

i32 g_aSinTable[FIX_TABLE_SIZE];
i32 g_aTanTable[FIX_TABLE_SIZE];

i32 Saturate(i64 v)
{
    if (v > INT32_MAX)
        return INT32_MAX;
    if (v < INT32_MIN)
        return INT32_MIN;
    return static_cast<i32>(v);
}

// n / d cut toward zero; a zero divisor gives the limit of n's sign (0 for 0).
i32 Divide(i64 n, i64 d)
{
    if (d == 0)
        return n > 0 ? INT32_MAX : (n < 0 ? INT32_MIN : 0);
    // |n| < 2^63 for every caller here, so the quotient cannot overflow i64.
    return Saturate(n / d);
}

// A double as a C cast makes it an i32 (toward zero), held at the limits
// where the cast would be undefined (the tangent's quarter turns).
i32 ToFix(double v)
{
    v *= 65536.0;
    if (!(v < 2147483648.0))
        return INT32_MAX;
    if (!(v > -2147483649.0))
        return INT32_MIN;
    return static_cast<i32>(v);
}

u32 TableIndex(i32 angle) { return static_cast<u16>(angle) / 64u; }

}  // namespace

i32 FixMul(i32 a, i32 b) { return Divide(static_cast<i64>(a) * b, FIX_ONE); }

i32 FixDiv(i32 a, i32 b) { return Divide(static_cast<i64>(a) * FIX_ONE, b); }

i32 FixMulDiv(i32 a, i32 b, i32 c) { return Divide(static_cast<i64>(a) * b, c); }

i32 FixSin(i32 angle) { return g_aSinTable[TableIndex(angle)]; }

i32 FixCos(i32 angle)
{
    // C's % keeps the dividend's sign: below -16,384 the sum is negative and
    // would index before the table; its non-negative residue is the entry a
    // quarter turn on, the same one every other angle already gets.
    const i32 i = (angle / 64 + 256) % static_cast<i32>(FIX_TABLE_SIZE);
    return g_aSinTable[i < 0 ? i + static_cast<i32>(FIX_TABLE_SIZE) : i];
}

i32 FixTan(i32 angle) { return g_aTanTable[TableIndex(angle)]; }

i32 FixSqrt(i32 a)
{
    if (a <= 0)
        return 0;
    // sqrt(a / 65,536) x 65,536 = sqrt(a x 65,536): the integer root of a
    // 48-bit number, found exactly.
    const u64 n = static_cast<u64>(a) << 16;
    u64 r = static_cast<u64>(std::sqrt(static_cast<double>(n)));
    while (r * r > n)
        --r;
    while ((r + 1) * (r + 1) <= n)
        ++r;
    return static_cast<i32>(r);
}

void FixInitTables()
{
    for (u32 i = 0; i < FIX_TABLE_SIZE; ++i) {
        const double x = i * 3.141592 / 512;
        g_aSinTable[i] = ToFix(std::sin(x));
        g_aTanTable[i] = ToFix(std::tan(x));
    }
}
