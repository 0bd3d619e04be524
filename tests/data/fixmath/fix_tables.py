#!/usr/bin/env python3
"""Prints the fixed-point sine and tangent tables as the library should build
them: entry i is f(i * 3.141592 / 512) * 65536, cut toward zero as a C cast
does, held at the i32 limits where the value leaves that range. One line per
entry: "<index> <sine> <tangent>".
"""
import math

I32_MAX = 2**31 - 1
I32_MIN = -(2**31)


def fix(v):
    v *= 65536.0
    if v >= 2147483648.0:
        return I32_MAX
    if v <= -2147483649.0:
        return I32_MIN
    return int(v)  # int() cuts toward zero, like the cast


for i in range(1024):
    x = i * 3.141592 / 512
    print(i, fix(math.sin(x)), fix(math.tan(x)))
