#!/usr/bin/env python3
"""A plain model of a table and a decoder of its two files, for the seeded
replay of table operations.

The test program starts this script and talks with it line by line:
  table NAME DATAPATH INDEXPATH ROWTYPE DEFCOLTYPE COL=TYPE,...
      a new empty table, as the table set creates it (types as codes)
  op NAME settext ROW COL HEX RESULT | setnum ROW COL VALUE RESULT |
     delete ROW RESULT | insert ROW RESULT
      the model does the same and must come to the same result; then both
      files are decoded from scratch and compared with the model
  view NAME ROWS [CELLS HEX...] ...
      what the table answers through its own operations, cell by cell
Every command is answered with "ok" or with "error: ..." and the reason.
"""
import sys

TEXT, FIXED, INTEGER, FIXEDCOLS = 1, 2, 3, 4
MAGIC = b"CJT\x1a"


def kind(t):
    return t & 0xFF


def size(t):
    return t >> 8


def text_to_num(b):
    """The library's TextToNum: blanks, a sign, digits modulo 2^32."""
    i = 0
    while i < len(b) and b[i] in b" \t\n\v\f\r":
        i += 1
    neg = False
    if i < len(b) and b[i] in b"+-":
        neg = b[i] == ord("-")
        i += 1
    v = 0
    while i < len(b) and 48 <= b[i] <= 57:
        v = (v * 10 + b[i] - 48) & 0xFFFFFFFF
        i += 1
    if neg:
        v = (-v) & 0xFFFFFFFF
    return v


class Model:
    """Rows of cells; a cell is bytes (text and fixed columns) or an
    unsigned integer of its column's width."""

    def __init__(self, data, index, rowtype, defcol, cols):
        self.data, self.index = data, index
        self.rowtype, self.defcol, self.cols = rowtype, defcol, cols
        self.rows = []

    def coltype(self, c):
        for col, t in self.cols:
            if col == c:
                return t
        return self.defcol

    def empty(self, c):
        t = self.coltype(c)
        return b"" if kind(t) == TEXT else (b"\0" * size(t) if kind(t) == FIXED else 0)

    def cellsize(self, c, v):
        t = self.coltype(c)
        return size(t) + len(v) if kind(t) == TEXT else size(t)

    def empty_row(self):
        n = size(self.rowtype) if kind(self.rowtype) == FIXEDCOLS else 0
        return [self.empty(c) for c in range(n)]

    def fits(self, row):
        if kind(self.rowtype) != TEXT:
            return True
        content = sum(self.cellsize(c, v) for c, v in enumerate(row))
        return content <= (1 << (8 * size(self.rowtype))) - 1

    def write_cell(self, r, c, value, length):
        """CTable::WriteCell with the value the cell will hold; answers L."""
        if kind(self.rowtype) == FIXEDCOLS and c >= size(self.rowtype):
            return 0
        while r > len(self.rows):
            self.rows.append(self.empty_row())
        if r == len(self.rows):
            row = self.empty_row()
            while len(row) <= c:
                row.append(self.empty(len(row)))
            row[c] = value
            if not self.fits(row):
                return 0
            self.rows.append(row)
            return length
        row = list(self.rows[r])
        grew = c >= len(row)
        while len(row) <= c:
            row.append(self.empty(len(row)))
        old_size = self.cellsize(c, self.rows[r][c]) if not grew else None
        if not grew and old_size == self.cellsize(c, value) and length == 0:
            return 0
        row[c] = value
        if not self.fits(row):
            return 0
        self.rows[r] = row
        return length

    def cut(self, c, b):
        t = self.coltype(c)
        if kind(t) == TEXT:
            return b[: (1 << (8 * size(t))) - 1] if size(t) < 4 else b
        return b[: size(t)]

    def settext(self, r, c, b):
        t = self.coltype(c)
        if kind(t) == INTEGER:
            m = min(len(b), 15)
            v = text_to_num(b[:m]) & ((1 << (8 * size(t))) - 1)
            return m if self.write_cell(r, c, v, size(t)) == size(t) else 0
        b = self.cut(c, b)
        value = b if kind(t) == TEXT else b + b"\0" * (size(t) - len(b))
        return self.write_cell(r, c, value, len(b))

    def setnum(self, r, c, n):
        t = self.coltype(c)
        if kind(t) == INTEGER:
            v = n & ((1 << (8 * size(t))) - 1)
            return int(self.write_cell(r, c, v, size(t)) == size(t))
        b = str(n).encode() + b"\0"
        return int(self.settext(r, c, b) == len(b))

    def delete(self, r):
        if r >= len(self.rows):
            return 0
        del self.rows[r]
        return 1

    def insert(self, r):
        if r > len(self.rows):
            return 0
        self.rows.insert(r, self.empty_row())
        return 1

    def shown(self, c, v):
        """A cell as the table's GetText gives it."""
        t = self.coltype(c)
        if kind(t) != INTEGER:
            return v
        if size(t) == 4 and v >= 1 << 31:
            v -= 1 << 32
        return str(v).encode() + b"\0"


def u32(b, at):
    return int.from_bytes(b[at : at + 4], "little")


def decode(m):
    """Reads both files from scratch. Answers the rows as cell values, or
    raises with what is wrong with the files."""
    idx = open(m.index, "rb").read()
    dat = open(m.data, "rb").read()
    if idx[:4] != MAGIC:
        raise ValueError("index magic")
    rows, flags, nfree, ndescr, rowtype, defcol = (u32(idx, 4 + 4 * i) for i in range(6))
    if flags != 7:
        raise ValueError("flags %d, not 7" % flags)
    if (rowtype, defcol) != (m.rowtype, m.defcol):
        raise ValueError("types in the header")
    descr = [(u32(idx, 28 + 8 * i), u32(idx, 32 + 8 * i)) for i in range(ndescr)]
    if descr != m.cols:
        raise ValueError("column descriptors %r" % descr)
    at = 28 + 8 * ndescr
    if len(idx) < at + 4 * rows + 8 * nfree:
        raise ValueError("index shorter than its lists")
    pos = [u32(idx, at + 4 * i) for i in range(rows)]
    at += 4 * rows
    free = [(u32(idx, at + 8 * i), u32(idx, at + 8 * i + 4)) for i in range(nfree)]

    def coltype(c):
        for col, t in descr:
            if col == c:
                return t
        return defcol

    decoded, spans = [], []
    for p in pos:
        k = size(rowtype) if kind(rowtype) == TEXT else 0
        if k:
            end = p + k + int.from_bytes(dat[p : p + k], "little")
        elif kind(rowtype) == FIXED:
            end = p + size(rowtype)
        else:
            end = None  # after cell n - 1
        off, cells = p + k, []
        while (off < end) if end is not None else (len(cells) < size(rowtype)):
            t = coltype(len(cells))
            if kind(t) == TEXT:
                n = int.from_bytes(dat[off : off + size(t)], "little")
                cells.append(dat[off + size(t) : off + size(t) + n])
                off += size(t) + n
            elif kind(t) == FIXED:
                cells.append(dat[off : off + size(t)])
                off += size(t)
            else:
                cells.append(int.from_bytes(dat[off : off + size(t)], "little"))
                off += size(t)
        if end is None:
            end = off
        if off != end:
            raise ValueError("cells of the row at %d end at %d, the row at %d" % (p, off, end))
        if end > len(dat):
            raise ValueError("row at %d runs past the data file" % p)
        decoded.append(cells)
        spans.append((p, end - p, "row"))

    # Rows and free extents cover the data file exactly, without overlap.
    for i, (s, n) in enumerate(free):
        if n == 0 or (i and s <= free[i - 1][0] + free[i - 1][1]):
            raise ValueError("free list not in order, empty or touching: %r" % free)
        spans.append((s, n, "free"))
    spans.sort()
    cursor = 0
    for s, n, what in spans:
        if s != cursor:
            raise ValueError("%s at %d where %d was expected (%s)" % (what, s, cursor, "overlap" if s < cursor else "gap"))
        cursor = s + n
    if cursor != len(dat):
        raise ValueError("rows and free extents end at %d, the data file at %d" % (cursor, len(dat)))
    if free and free[-1][0] + free[-1][1] == len(dat):
        raise ValueError("free space left at the end of the data file")
    return decoded


def main():
    tables = {}
    for line in sys.stdin:
        w = line.split()
        if not w:
            continue
        try:
            if w[0] == "table":
                cols = []
                for item in w[6].split(",") if len(w) > 6 and w[6] != "-" else []:
                    c, t = item.split("=")
                    cols.append((int(c), int(t)))
                tables[w[1]] = Model(w[2], w[3], int(w[4]), int(w[5]), cols)
                answer = "ok"
            elif w[0] == "op":
                m = tables[w[1]]
                op, args = w[2], w[3:]
                if op == "settext":
                    got = m.settext(int(args[0]), int(args[1]), bytes.fromhex(args[2]) if args[2] != "-" else b"")
                elif op == "setnum":
                    got = m.setnum(int(args[0]), int(args[1]), int(args[2]))
                elif op == "delete":
                    got = m.delete(int(args[0]))
                else:
                    got = m.insert(int(args[0]))
                answer = "ok"
                if got != int(args[-1]):
                    answer = "error: %s answered %s, the model %d" % (op, args[-1], got)
                else:
                    files = decode(m)
                    if files != m.rows:
                        for r, (a, b) in enumerate(zip(files, m.rows)):
                            if a != b:
                                answer = "error: row %d in the files %r, in the model %r" % (r, a, b)
                                break
                        else:
                            answer = "error: %d rows in the files, %d in the model" % (len(files), len(m.rows))
            elif w[0] == "view":
                m = tables[w[1]]
                nrows, i, view = int(w[2]), 3, []
                for _ in range(nrows):
                    n = int(w[i])
                    view.append([bytes.fromhex(x) if x != "-" else b"" for x in w[i + 1 : i + 1 + n]])
                    i += 1 + n
                want = [[m.shown(c, v) for c, v in enumerate(row)] for row in m.rows]
                answer = "ok" if view == want else "error: the table shows %r, the model %r" % (view, want)
            else:
                answer = "error: unknown command " + w[0]
        except Exception as e:  # a file that does not decode
            answer = "error: %s: %s" % (type(e).__name__, e)
        sys.stdout.write(answer + "\n")
        sys.stdout.flush()


if __name__ == "__main__":
    main()
