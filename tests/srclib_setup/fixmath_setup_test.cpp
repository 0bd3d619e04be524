/*
 * Checks 16.16 fixed-point arithmetic, where 0x10000 is 1.0, and the sine and tangent tables
 * behind the angle functions. The arithmetic tests run rows of inputs against worked results, with
 * the weight on rounding, saturation and zero divisors. The angle tests call FixInitTables before
 * any look-up. One compares each table entry with numbers printed by a Python script, and the
 * cosine test then uses FixSin as its reference.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string>

#include "srclib/core/fixmath.h"
#include "support/runprog.h"
#include "support/testsupport.h"

namespace {

TEST(FixMath, ProductsAndQuotients)
{
    struct Case {
        const char* what;
        i32 got;
        i32 want;
    };
    // Results are cut toward zero and held at the i32 ends. FixMul(-1, 1) is -1/65536 and gives 0,
    // where a plain right shift would give -1. A zero divisor gives the end that matches the
    // dividend's sign, and 0 / 0 gives 0.
    const Case cases[] = {
        {"1.5 x 2", FixMul(0x18000, 0x20000), 0x30000},
        {"-1.5 x 2", FixMul(-0x18000, 0x20000), -0x30000},
        {"cut toward zero", FixMul(-1, 1), 0},
        {"product passes 32 bits inside", FixMul(40000 << 8, 40000 << 8), 1600000000},
        {"product too large", FixMul(INT32_MAX, 0x20000), INT32_MAX},
        {"product too large, negative", FixMul(INT32_MIN, 0x20000), INT32_MIN},
        {"min x -1.0 holds at max", FixMul(INT32_MIN, -FIX_ONE), INT32_MAX},
        {"3 / 2", FixDiv(3 * FIX_ONE, 2 * FIX_ONE), 0x18000},
        {"-1 / 3 cut toward zero", FixDiv(-FIX_ONE, 3 * FIX_ONE), -21845},
        {"1 / 0", FixDiv(FIX_ONE, 0), INT32_MAX},
        {"-1 / 0", FixDiv(-FIX_ONE, 0), INT32_MIN},
        {"0 / 0", FixDiv(0, 0), 0},
        {"quotient past i32", FixDiv(0x10000000, 1), INT32_MAX},
        {"negative quotient past i32", FixDiv(INT32_MIN, 1), INT32_MIN},
        {"min / -1.0", FixDiv(INT32_MIN, -FIX_ONE), INT32_MAX},
        {"muldiv keeps 64 bits", FixMulDiv(1000000000, 1000000000, 1000000000), 1000000000},
        {"muldiv cut toward zero", FixMulDiv(-7, 1, 2), -3},
        {"muldiv by zero", FixMulDiv(-5, 3, 0), INT32_MIN},
        {"muldiv 0 x 5 / 0", FixMulDiv(0, 5, 0), 0},
        {"muldiv min x -1 / 1", FixMulDiv(INT32_MIN, -1, 1), INT32_MAX},
        {"muldiv min x min / -1", FixMulDiv(INT32_MIN, INT32_MIN, -1), INT32_MIN},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.got, c.want) << c.what;
}

TEST(FixMath, SquareRoot)
{
    // The root is taken of a x 65536, so the result is 16.16 again: for 3 that is sqrt(196608) =
    // 443.4, cut to 443. Negative input gives 0.
    const std::pair<i32, i32> cases[] = {
        {4 * FIX_ONE, 2 * FIX_ONE}, {FIX_ONE, FIX_ONE}, {2 * FIX_ONE, 92681},  // 1.41421 x 65536, rounded down
        {0, 0}, {1, 256}, {3, 443}, {-FIX_ONE, 0}, {INT32_MIN, 0}, {INT32_MAX, 11863283},
    };
    for (auto [a, want] : cases) {
        EXPECT_EQ(FixSqrt(a), want) << a;
        if (a > 0) {  // the largest root whose square stays within a x 65536
            const u64 r = static_cast<u64>(FixSqrt(a)), n = static_cast<u64>(a) << 16;
            EXPECT_LE(r * r, n);
            EXPECT_GT((r + 1) * (r + 1), n);
        }
    }
}

// The tables against python's own sine and tangent with the same conversion.
TEST(FixMath, TablesAgreeWithPython)
{
    FixInitTables();
    testsupport::TempDir dir;
    const std::string out = dir.path + "/tables.txt";
    const std::string script = std::string(TEST_DATA_DIR) + "/fixmath/fix_tables.py";
    ASSERT_EQ(testsupport::RunProgram({"python3", script}, {}, 60000, out), 0)
        << "python3 is needed (scripts/test.sh installs it): " << script;
    std::ifstream in(out);
    int lines = 0;
    long long i, s, t;
    while (in >> i >> s >> t) {
        // The script's index must count up from 0 without gaps, because the angle below is worked
        // out from it.
        ASSERT_EQ(i, lines);
        // A full turn is 65536 steps over 1024 entries, so one entry spans 64 steps and entry 256
        // starts at 16384.
        const i32 angle = static_cast<i32>(i * 64);
        EXPECT_EQ(FixSin(angle), s) << "sine " << i;
        EXPECT_EQ(FixTan(angle), t) << "tangent " << i;
        // Every angle inside an entry's span reads that entry.
        EXPECT_EQ(FixSin(angle + 63), s) << i;
        EXPECT_EQ(FixSin(angle - 65536), s) << i;
        ++lines;
    }
    // The loop also ends quietly on empty or unreadable output; this count keeps such a run from
    // passing.
    EXPECT_EQ(lines, 1024);
    EXPECT_EQ(FixSin(16384), 65535);   // just under 1: 3.141592 is short of pi
    EXPECT_EQ(FixTan(16384), INT32_MAX);
    EXPECT_EQ(FixTan(49152), INT32_MAX);  // also just short of three quarters
}

TEST(FixMath, CosineIsTheSineAQuarterTurnOn)
{
    FixInitTables();
    // The entry a C cast and % choose, wherever that is a table index.
    for (i32 angle = -65536; angle <= 65535; ++angle) {
        // The division cuts toward zero before the quarter turn of 256 entries is added. Angle -1
        // gives 0 + 256 = 256, where rounding down would give 255.
        const i32 cut = (angle / 64 + 256) % 1024;
        const i32 want = FixSin((cut < 0 ? cut + 1024 : cut) * 64);
        ASSERT_EQ(FixCos(angle), want) << angle;
        if (cut >= 0) {
            ASSERT_EQ(FixCos(angle), FixSin(cut * 64)) << angle;
        }
        // Every look-up stays inside its table (the sanitizers watch this).
        (void)FixSin(angle);
        (void)FixTan(angle);
    }
    EXPECT_EQ(FixCos(0), FixSin(16384));
    EXPECT_EQ(FixCos(-16448), FixSin(65472));  // index -1 wraps to the last entry
    for (i32 extreme : {INT32_MIN, INT32_MIN + 63, INT32_MAX, -16385, -16449})
        EXPECT_EQ(FixCos(extreme), FixSin((((extreme / 64 + 256) % 1024 + 1024) % 1024) * 64)) << extreme;
}

}  // namespace
