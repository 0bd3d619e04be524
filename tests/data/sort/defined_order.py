#!/usr/bin/env python3
"""Works out, apart from the library's code, the orders and code lengths that
the sort tests expect.

The library's quicksort is written out below exactly as it is defined (the key
is the middle item and travels with its swaps; both scans pass over items
equal to it; the smaller part is sorted first, seven items or fewer are bubble
sorted), and so is the Huffman length rule of the LZIS encoder that sorts with
it. Prints:
- for each key string, the items in sorted order, each item named by a letter
  after its first position ("10101010" -> "bdhfacge");
- for each LZIS source, the code lengths of the symbols that get one.

    python3 tests/data/sort/defined_order.py
"""


def bubble(a, lo, n, cmp):
    while n > 1:
        swapped = False
        for i in range(lo, lo + n - 1):
            if cmp(a[i], a[i + 1]) > 0:
                a[i], a[i + 1] = a[i + 1], a[i]
                swapped = True
        if not swapped:
            break
        n -= 1


def quick(a, lo, count, cmp):
    while count > 7:
        left, right, key = lo, lo + count - 1, lo + count // 2
        while True:
            while left != key and cmp(a[left], a[key]) <= 0:
                left += 1
            while right != key and cmp(a[key], a[right]) <= 0:
                right -= 1
            if left >= right:
                break
            a[left], a[right] = a[right], a[left]
            if key == left:
                key = right
            elif key == right:
                key = left
        lc = key - lo
        rc = count - lc - 1
        if lc < rc:
            quick(a, lo, lc, cmp)
            lo, count = key + 1, rc
        else:
            quick(a, key + 1, rc, cmp)
            count = lc
    bubble(a, lo, count, cmp)


def order(keys):
    items = [(int(k), chr(ord("a") + i)) for i, k in enumerate(keys)]
    quick(items, 0, len(items), lambda x, y: (x[0] > y[0]) - (x[0] < y[0]))
    return "".join(name for _, name in items)


def code_lengths(freq):
    recs = [[f, s] for s, f in enumerate(freq)]
    quick(recs, 0, len(recs), lambda x, y: (x[0] < y[0]) - (x[0] > y[0]))  # largest first
    live = 0
    while live < len(recs) and recs[live][0]:
        live += 1
    lengths = [0] * len(freq)
    if live == 0:
        return lengths
    if live == 1:
        recs[1][0] = 1
        live = 2
    groups = [(recs[i][0], [recs[i][1]]) for i in range(live)]
    while len(groups) > 1:
        (fa, a), (fb, b) = groups[-2], groups[-1]
        for s in a + b:
            lengths[s] += 1
        merged = (fa + fb, a + b)
        groups = groups[:-2]
        i = len(groups)
        while i > 0 and groups[i - 1][0] < merged[0]:  # stays behind equal ones
            i -= 1
        groups.insert(i, merged)
    return lengths


def literal_freq(literals, lengths=()):
    freq = [0] * 286
    for c in literals:
        freq[c] += 1
    for k in lengths:
        freq[256 + k] += 1
    freq[285] += 1
    return freq


def distance_freq(symbols):
    freq = [0] * 60
    for s in symbols:
        freq[s] += 1
    return freq


def show(lengths):
    return {s: n for s, n in enumerate(lengths) if n}


def main():
    for keys in ["10101010", "11110000", "100000001", "2100210021", "012012012012", "1111111100",
                 "000111000111", "20202020211"]:
        print(keys, order(keys))
    # Sources without a repeat of three bytes are all literals.
    for text in [b"aabbccdd", b"hello world", b"abcdefgh"]:
        print(text, show(code_lengths(literal_freq(text))))
    # "abcabc": three literals, one match of 3 (length class 0) at distance 3
    # (distance symbol 4); a lone distance code gets a partner.
    print(b"abcabc", show(code_lengths(literal_freq(b"abc", [0]))), show(code_lengths(distance_freq([4]))))
    # 300 equal bytes: two matches at distance 1 (symbol 0).
    print("300 x 'r'", show(code_lengths(distance_freq([0, 0]))))
    # Bytes 0 to 192, then 0, 1, 2 again: one match at distance 193 (class 15, symbol 30).
    print("0..192 0 1 2", show(code_lengths(distance_freq([30]))))


if __name__ == "__main__":
    main()
