#!/usr/bin/env python3
"""Writes the seed corpora of the script fuzz targets.

script_codeblock: compiled blocks as the compiler lays them out (a 50-byte
header, optionally a debug table, the code), every instruction among them,
plus broken headers. script_compile (the machine's seeds only): handlers with
loops, nested blocks and returns that the target also runs, one that never
ends. script_lexer: small script texts, a token split across the stream
lexer's 512-byte refill, and lexical errors. script_preproc: main sources
with directives and macros, and included files after NUL bytes.

    python3 fuzz/corpus/make_script_seeds.py
"""
import struct

import seeds


def header(code, params=(), result=0, stack=None, debug=0):
    pbytes = (4 if result else 0) + sum(4 if t & 0x100 else {1: 4, 3: 8, 6: 4, 7: 1, 8: 8, 10: 256, 11: 4}.get(t, 4)
                                        for t in params)
    types = list(params) + [0] * (16 - len(params))
    return (struct.pack("<BBIIIH", 0xFF, debug, pbytes, stack if stack is not None else pbytes + 64, len(code), result)
            + struct.pack("<16H", *types) + struct.pack("<H", len(params)))


def ins(op, fmt="", *args):
    return bytes([op]) + struct.pack("<" + fmt, *args)


EVERY = b"".join([
    ins(0x18, "I", 1),
    ins(0x0A, "H", 5), ins(0x0B, "Hi", 5, -4), ins(0x0C, "I", 0), ins(0x0D, "H", 300),
    ins(0x0E, "H", 1), ins(0x0F, "Hi", 2, -7), ins(0x10, "Hd", 3, 2.25),
    ins(0x11, "H", 4) + b"a text\0", ins(0x12, "HI", 6, 4), ins(0x13, "HH", 7, 301),
    ins(0x15, "Hi", 8, 5), ins(0x14, "i", 0), ins(0x16, "Hi", 8, -12), ins(0x19, "HB", 9, 1),
    ins(0x1A, "H", 10), ins(0x1B), ins(0x8A, "H", 5), ins(0x9A, "H", 10), ins(0x17),
])


def codeblock_seeds():
    w = lambda name, data: seeds.write("script_codeblock", name, data)
    w("every_instruction", header(EVERY, params=(1, 0x10B), result=0x101) + EVERY)
    loop = ins(0x18, "I", 3) + ins(0x0F, "Hi", 2, 1) + ins(0x15, "Hi", 8, 5) + ins(0x14, "i", -12) + ins(0x17)
    w("loop", header(loop, params=(7,)) + loop)
    dbg = b"\0" * 128 + struct.pack("<H", 1) + b"\0" * 10 + b"count".ljust(32, b"\0") + struct.pack("<HIH", 1, 0, 1)
    w("debug_table", header(loop, debug=1) + dbg + loop)
    # The most a compiled table holds: 22 records (1,020 bytes), a block
    # depth in each, before the code.
    full = b"\0" * 128 + struct.pack("<H", 22) + b"\0" * 10 + b"".join(
        ("v%d" % i).encode().ljust(32, b"\0") + struct.pack("<HIH", 1, 4 * i, i % 3) for i in range(22))
    w("debug_table_full", header(loop, params=(7,), debug=1) + full + loop)
    w("rounded_storage", header(loop) + loop + b"\0" * 13)
    w("cut_code", (header(loop) + loop)[:-3])
    w("unterminated_text", header(b"\x11\x01\x00abc") + b"\x11\x01\x00abc")
    w("invalid_opcodes", header(b"\x97\x9b\x01\xff") + b"\x97\x9b\x01\xff")
    w("too_many_params", header(loop)[:48] + struct.pack("<H", 17) + loop)
    w("short", b"\xff\x00\x04")
    # A pstr copied from offset 0 to sp = 4: source and target overlap.
    overlap = ins(0x0F, "Hi", 2, 1) + ins(0x12, "HI", 50, 0)
    w("overlapping_copy", header(overlap, stack=300) + overlap)
    # The string literal constructor takes a text pointer: reached by any
    # instruction but CONS_S, its operand would be an int or stale.
    text = ins(0x0F, "Hi", 4, 0x50A00) + ins(0x0F, "Hi", 3, 0) + ins(0x0B, "Hi", 4, 4) + ins(0x0A, "H", 4)
    w("text_native_elsewhere", header(text, stack=300) + text)
    # Sequences the machine fuses: a store x = y + 1 (PUSH_A, two fillers,
    # load, literal, +, =), a compare-and-jump back into the store's middle,
    # and a run of destructors at the end.
    store = ins(0x0C, "I", 0) + ins(0x1B) + ins(0x1B) + ins(0x12, "HI", 8, 4) + ins(0x0F, "Hi", 2, 1) \
        + ins(0x0A, "H", 11) + ins(0x0A, "H", 14)
    head = ins(0x0F, "Hi", 2, 0) + ins(0x0F, "Hi", 2, 0)
    test = ins(0x12, "HI", 8, 0) + ins(0x0F, "Hi", 2, 9) + ins(0x0A, "H", 19)
    back = len(head) + 7 - (len(head) + len(store) + len(test))  # to the load after the address
    fused = head + store + test + ins(0x16, "Hi", 41, back) + ins(0x0A, "H", 9) + ins(0x0A, "H", 9)
    w("fused_sequences", header(fused, stack=16) + fused)
    # String natives on words that are no strings (two floats taken as two
    # str): the heap they reach differs from run to run.
    forged = ins(0x10, "Hd", 3, 2.25) + ins(0x0A, "H", 64) + ins(0x10, "Hd", 3, -1.5) + ins(0x0A, "H", 63)
    w("strings_from_floats", header(forged, stack=32) + forged)
    # Real arithmetic as the compiler lays it out: x = x * 0.5 + i (the int
    # cast to a real), then a real comparison that ends the loop.
    x_addr = ins(0x0C, "I", 0) + ins(0x1B) + ins(0x1B)
    real = (ins(0x12, "HI", 25, 0) + ins(0x12, "HI", 8, 8)  # x, i
            + x_addr + ins(0x12, "HI", 25, 0) + ins(0x10, "Hd", 3, 0.5) + ins(0x0A, "H", 31)
            + ins(0x12, "HI", 8, 8) + ins(0x0A, "H", 10) + ins(0x0A, "H", 27) + ins(0x0A, "H", 30)
            + ins(0x12, "HI", 25, 0) + ins(0x10, "Hd", 3, 7.75) + ins(0x0A, "H", 36)
            + ins(0x0A, "H", 34) + ins(0x10, "Hd", 3, -0.0) + ins(0x10, "Hd", 3, 1e308) + ins(0x0A, "H", 32)
            + ins(0x0A, "H", 28) + ins(0x0A, "H", 29) + ins(0x0A, "H", 26) + ins(0x0A, "H", 33))
    w("real_arithmetic", header(real, stack=96) + real)
    # Statements on lines of their own as the compiler lays them out,
    # x = x * 0.5 + i and y = x / y - 1.0 (the decoded machine folds each
    # line into the statement after it and runs each statement as two
    # records), then a jump back to the literal inside the first statement
    # with the address and x on the stack, from another line.
    line = lambda n: ins(0x18, "I", n)
    first = (line(2) + x_addr + ins(0x12, "HI", 25, 0))
    stmts = (ins(0x10, "Hd", 3, 1.5) + line(1) + ins(0x10, "Hd", 3, 2.0) + ins(0x0F, "Hi", 2, 3) + first
             + ins(0x10, "Hd", 3, 0.5) + ins(0x0A, "H", 31)
             + ins(0x12, "HI", 8, 16) + ins(0x0A, "H", 10) + ins(0x0A, "H", 27) + ins(0x0A, "H", 30)
             + line(3) + ins(0x0C, "I", 8) + ins(0x1B) + ins(0x1B) + ins(0x12, "HI", 25, 0) + ins(0x12, "HI", 25, 8)
             + ins(0x0A, "H", 32) + ins(0x10, "Hd", 3, 1.0) + ins(0x0A, "H", 28) + ins(0x0A, "H", 30)
             + line(4) + x_addr + ins(0x12, "HI", 25, 0) + ins(0x0F, "Hi", 2, 1))
    lit_at = 11 + 5 + 11 + 7 + len(first)
    stmts += ins(0x16, "Hi", 6, lit_at - len(stmts))
    w("real_statements_on_lines", header(stmts, stack=96) + stmts)
    # String building and the string natives over the result.
    strs = (ins(0x11, "H", 4) + b"ab\0" + ins(0x11, "H", 4) + b"cd\0" + ins(0x0A, "H", 64)
            + ins(0x0C, "I", 0) + ins(0x1B) + ins(0x1B) + ins(0x0A, "H", 69)
            + ins(0x12, "HI", 0, 0) + ins(0x0F, "Hi", 2, 1) + ins(0x0A, "H", 67)
            + ins(0x12, "HI", 0, 0) + ins(0x0F, "Hi", 2, 67) + ins(0x0A, "H", 66)
            + ins(0x12, "HI", 0, 0) + ins(0x11, "H", 4) + b"ABCD\0" + ins(0x0A, "H", 60)
            + ins(0x0C, "I", 0) + ins(0x1B) + ins(0x1B) + ins(0x11, "H", 4) + b"ef\0" + ins(0x0A, "H", 65)
            + ins(0x0A, "H", 54))
    w("string_natives", header(strs, stack=64) + strs)
    # s = s + "cd" as the compiler lays it out (the decoded machine runs it
    # as one step), twice, then a jump back to the copy after the address:
    # the rest of the sequence runs on what the stack holds then.
    s_addr = ins(0x0C, "I", 0) + ins(0x1B) + ins(0x1B)
    join = s_addr + ins(0x12, "HI", 53, 0) + ins(0x11, "H", 4) + b"cd\0" + ins(0x0A, "H", 64) + ins(0x0A, "H", 59)
    start = ins(0x0E, "H", 52) + s_addr + ins(0x11, "H", 4) + b"ab\0" + ins(0x0A, "H", 59) + join
    joins = start + join + ins(0x14, "i", len(start) + 7 - (len(start) + len(join) + 5)) + ins(0x0A, "H", 54)
    w("string_join_literal", header(joins, stack=32) + joins)


def lexer_seeds():
    # The first byte chooses the token buffer: below 0xC0 a roomy one, else
    # that byte - 0xC0 bytes.
    w = lambda name, data, size=None: seeds.write("script_lexer", name,
                                                  bytes([0 if size is None else 0xC0 + size]) + data)
    w("handler", b"void, int x, int y\n{\n\tint n = 0x1F;\n\tif (x <> y) then n = n + 1;\n"
                 b"\t// a comment \\\n\tcontinued\n\tstr s = \"a\\tb\\65\\0x41\";\n\t/* block */ return;\n}\n")
    w("numbers", b"0 7 0x 0xfF 1. .5 3.25 4294967297 'a' '\\n' '\\300'")
    w("keywords", b"if iffy while(true) NOT NOTE XOR && || TPoint* TRect int5")
    w("refill", b" " * 505 + b"identifier_across_the_refill \"string across\" 12345.678")
    w("crlf", b"a\r\nb\n\rc\rd\n\ne\t\tf")
    w("errors", b"\"open\n @ '\\x' \"\\300\" \"\\0x12345\" /* never closed")
    w("nul_inside", b"abc\0def")
    w("small_buffer", b"identifier \"string\" 1.5 'c' @", size=7)


def preproc_seeds():
    # The first byte chooses the token buffer as for the lexer; NUL bytes
    # separate the main source from the files "1", "2", ... of the include
    # folder.
    w = lambda name, files, size=None: seeds.write("script_preproc", name,
                                                   bytes([0 if size is None else 0xC0 + size]) + b"\0".join(files))
    w("macros", [b"#define N 5\n#define F(a, b) b a N\n#define E\nF((1, 2), F(x, y)) E N\n"
                 b"#define A B\n#define B A\nA B\n#undef N\nN __LINE__ __FILE__\n"])
    w("conditionals", [b"#if 1 == 2\n#ifdef X\nno\n#endif\n#elif 0xFFFFFFFF < 0\nyes\n#else\nno\n#endif\n"
                       b"#ifndef Q\n#if 2 >= 2 junk\nz\n#endif /* a\n */\n#else\n#endif\n#line 40 \"f\"\n__LINE__\n"])
    w("includes", [b"#include \"1\"\n#include <2>\nF(3) __FILE__\n", b"#define F(x) [x]\n",
                   b"#include \"1\"\n__LINE__\n"])
    w("self_include", [b"#include \"1\"\n", b"#include <1>\nx\n"])
    w("errors", [b"#endif\n#error 5\n#define\nx\n#define F(a\n#define G(a b)\n#if 1\n#include x\n"
                 b"#include \"9\"\n#pragma\n#define H(x) x\nH(1, 2) H()\n#include \"1\"\n", b"#define P(x) x\nP(1 "])
    w("small_buffer", [b"#define LONG \"a long string\"\nLONG long_identifier\n#include \"1\"\n",
                       b"#line 3 \"a name longer than the buffer\"\n__FILE__"], size=9)


def compile_seeds():
    # The signature, a NUL, the source.
    w = lambda name, sig, src: seeds.write("script_compile", name, sig + b"\0" + src)
    w("loops", b"int, int n, str* s",
      b"int i = 0, t = 0; while i < n do { i = i + 1; if i == 3 then continue; if i > 6 then break;\n"
      b"{ int j; j = i; while j do { j = j - 1; t = t + j; } } s = s + \"x\"; } return t;")
    w("returns", b"float, float f, TRect r, TPoint* p, bool* b",
      b"bool c; c = b; if c then { str k; k = \"a\"; return f * 2.0; } ptSet(p, rcLeft(r), 3); b = NOT b; return f + 1;")
    w("endless", b"void, int i", b"while 1 do i = i + 1;")
    # More declarations than a debug table takes, in nested blocks, one
    # name shadowed.
    w("many_locals", b"int, int a",
      b"int b, c, d, e, f, g, h, i, j, k, l, m; b = a; { int c, n, o, p, q, r, s, t, u, v, w; c = b + 1;\n"
      b"{ int c; c = 2; } b = c; } while b < 9 do { float x; b = b + 1; } return b;")
    w("reals", b"float, float x, int n",
      b"int i = 0; while i < n do { x = x * 0.5 + i; if x > 100.0 then break; i = i + 1; }\n"
      b"if x == 0.0 then return 0.0 - x; return x / 3.0 - 0.0;")
    w("strings", b"int, str* s, int n",
      b"int i = 0; str t; while i < n do { t = t + \"ab\"; i = i + 1; } StrCat(s, t); ToUpper(s);\n"
      b"if StrCmp(s, \"ABAB\") == 0 then return GetChr(s, 1); return FindChrPos(s, 66);")


if __name__ == "__main__":
    codeblock_seeds()
    compile_seeds()
    lexer_seeds()
    preproc_seeds()
