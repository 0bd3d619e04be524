// 16.16 fixed-point arithmetic: numbers are i32 with 16 fraction bits
// (65,536 = 1.0), angles run 65,536 units to the full turn.
//
// Products and quotients are formed in 64 bits. A result that does not fit
// an i32 (and a division by zero) saturates toward the sign of the true
// result instead of trapping or wrapping; 0 / 0 gives 0.
#pragma once

#include "srclib/core/types.h"

inline constexpr i32 FIX_ONE = 65536;
inline constexpr u32 FIX_TABLE_SIZE = 1024;  // entries per table; entry i covers angle i x 64

// a x b / 65,536, cut toward zero.
i32 FixMul(i32 a, i32 b);
// a x 65,536 / b, cut toward zero.
i32 FixDiv(i32 a, i32 b);
// a x b / c, cut toward zero.
i32 FixMulDiv(i32 a, i32 b, i32 c);

// Table look-ups; the tables hold zeros until FixInitTables has run.
i32 FixSin(i32 angle);  // entry (angle as u16) / 64
i32 FixCos(i32 angle);  // entry (angle / 64 + 256) modulo 1,024, taken non-negative
i32 FixTan(i32 angle);  // entry (angle as u16) / 64; a quarter turn holds the i32 limit
// The square root of a 16.16 number in 16.16 (rounded down); 0 for a <= 0.
i32 FixSqrt(i32 a);

// Fills the sine and tangent tables: entry i is the value at i x 3.141592 /
// 512, times 65,536, cut toward zero as a C cast does.
void FixInitTables();
