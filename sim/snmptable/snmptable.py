#!/usr/bin/env python3
"""Test tables for Debian's snmpd, served through its pass_persist protocol
under .1.3.6.1.4.1.99999 (see README.md for the layout).

    pass_persist .1.3.6.1.4.1.99999 /usr/bin/python3 snmptable.py [rows]

`rows` sizes the dense table (default 100000).
"""
import bisect
import sys

BASE = (1, 3, 6, 1, 4, 1, 99999)


def text_index(s, implied):
    b = tuple(s.encode())
    return b if implied else (len(b),) + b


class Table:
    """Rows of one table: index suffix tuples (sorted), a cell function
    col -> (type, value) or None, writable columns, a row-status column."""

    def __init__(self, number, columns, rows, cell, writable=(), rowstatus=None):
        self.prefix = BASE + (number, 1)
        self.columns = list(columns)
        self.rows = sorted(rows)
        self.cell = cell
        self.writable = set(writable)
        self.rowstatus = rowstatus
        self.values = {}      # (col, row) -> (type, value) written
        self.pending = set()  # rows being created

    def get(self, col, row):
        if col not in self.columns:
            return None
        i = bisect.bisect_left(self.rows, row)
        if i >= len(self.rows) or self.rows[i] != row:
            return None
        if (col, row) in self.values:
            return self.values[(col, row)]
        return self.cell(col, row)

    def next_after(self, rest):
        """The first (col, row, cell) after the suffix `rest` below prefix."""
        for col in self.columns:
            if rest and (col,) < rest[:1]:
                continue
            if rest and rest[0] == col:
                i = bisect.bisect_right(self.rows, rest[1:])
            else:
                i = 0
            while i < len(self.rows):
                row = self.rows[i]
                c = self.get(col, row)
                if c is not None:
                    return col, row, c
                i += 1
        return None

    def add_row(self, row):
        i = bisect.bisect_left(self.rows, row)
        if i >= len(self.rows) or self.rows[i] != row:
            self.rows.insert(i, row)

    def remove_row(self, row):
        i = bisect.bisect_left(self.rows, row)
        if i < len(self.rows) and self.rows[i] == row:
            del self.rows[i]
        for key in [k for k in self.values if k[1] == row]:
            del self.values[key]


def make_tables(dense_rows):
    t = []
    # 1: dense, integer index 1..N: 2 Integer32, 3 string, 4 Gauge32,
    #    5 writable string.
    t.append(Table(1, [2, 3, 4, 5], [(i,) for i in range(1, dense_rows + 1)],
                   lambda c, r: {2: ("integer", r[0]), 3: ("string", "row-%d" % r[0]),
                                 4: ("gauge", r[0] * 7), 5: ("string", "w%d" % r[0])}[c],
                   writable=[5]))
    # 2: sparse, index 1..12: column 3 lacks even rows, column 4 lacks rows
    #    divisible by 3.
    def sparse(c, r):
        i = r[0]
        if c == 2:
            return ("integer", i)
        if c == 3:
            return None if i % 2 == 0 else ("string", "s%d" % i)
        return None if i % 3 == 0 else ("gauge", i * 100)
    t.append(Table(2, [2, 3, 4], [(i,) for i in range(1, 13)], sparse))
    # 3: four rows, two columns (other objects follow it).
    t.append(Table(3, [2, 3], [(i,) for i in range(1, 5)],
                   lambda c, r: ("integer", r[0] * 10) if c == 2 else ("string", "four-%d" % r[0])))
    # 4: twenty-five rows, three columns.
    t.append(Table(4, [2, 3, 4], [(i,) for i in range(1, 26)],
                   lambda c, r: ("integer", r[0]) if c == 2 else
                   ("string", "t%d" % r[0]) if c == 3 else ("gauge", r[0] + 1000)))
    # 5: octet-string index with its length; 6: the same index IMPLIED.
    for number, implied in ((5, False), (6, True)):
        names = ["abc", "de", "xyz1"]
        rows = {text_index(n, implied): n for n in names}
        t.append(Table(number, [2, 3], list(rows),
                       lambda c, r, rows=rows: ("string", "name-" + rows[r]) if c == 2 else ("integer", len(rows[r]))))
    # 7: two integer indexes (1..3, 1..4).
    t.append(Table(7, [3, 4], [(a, b) for a in range(1, 4) for b in range(1, 5)],
                   lambda c, r: ("integer", r[0] * 10 + r[1]) if c == 3 else ("string", "p%d.%d" % r)))
    # 8: a column that never ends: each next answers the other of two rows.
    t.append(Table(8, [2], [(1,), (2,)], lambda c, r: ("integer", r[0])))
    # 9: writable rows with a row status (column 3; 4 createAndGo, 5
    #    createAndWait, 6 destroy), column 2 a writable string.
    rs = Table(9, [2, 3], [(1,)], lambda c, r: ("string", "first") if c == 2 else ("integer", 1),
               writable=[2], rowstatus=3)
    t.append(rs)
    # 10: one row holding a value of each syntax class (fixed values, so a
    #     reader's decoding can be compared with net-snmp's tools).
    classes = {2: ("integer", -42), 3: ("string", "tolva text"), 4: ("octet", "00 ff 10 7f"),
               5: ("objectid", ".1.3.6.1.4.1.99999.10.77"), 6: ("ipaddress", "10.20.30.40"),
               7: ("counter", 4000000000), 8: ("gauge", 123456), 9: ("timeticks", 987654),
               10: ("counter64", 12345678901234567)}
    t.append(Table(10, sorted(classes), [(1,)], lambda c, r: classes[c]))
    return t


def fmt(oid):
    return "." + ".".join(str(x) for x in oid)


def parse(text):
    return tuple(int(x) for x in text.strip().strip(".").split(".") if x != "")


class Agent:
    def __init__(self, dense_rows):
        self.tables = make_tables(dense_rows)

    def find(self, oid):
        for t in self.tables:
            if oid[:len(t.prefix)] == t.prefix:
                return t
        return None

    def get(self, oid):
        t = self.find(oid)
        if t is None or len(oid) < len(t.prefix) + 2:
            return None
        rest = oid[len(t.prefix):]
        c = t.get(rest[0], rest[1:])
        if c is None and t.rowstatus is not None and rest[0] in t.columns and len(rest) == 2:
            # snmpd's pass_persist writes only instances that get answers:
            # a row that does not exist answers with status 0 ("no row").
            c = ("integer", 0) if rest[0] == t.rowstatus else ("string", "")
        return (oid, c) if c is not None else None

    def getnext(self, oid):
        for t in self.tables:
            p = t.prefix
            if oid[:len(p)] == p:
                if t.prefix == BASE + (8, 1) and len(oid) > len(p) + 1 and oid[len(p)] == 2:
                    row = (2,) if oid[len(p) + 1:] == (1,) else (1,)
                    return p + (2,) + row, t.get(2, row)
                found = t.next_after(oid[len(p):])
            elif oid < p:
                found = t.next_after(())
            else:
                continue
            if found:
                col, row, c = found
                return p + (col,) + row, c
        return None

    def set(self, oid, typ, value):
        t = self.find(oid)
        if t is None or len(oid) < len(t.prefix) + 2:
            return "not-writable"
        rest = oid[len(t.prefix):]
        col, row = rest[0], rest[1:]
        if t.rowstatus is not None and col == t.rowstatus:
            if typ != "integer":
                return "wrong-type"
            v = int(value)
            exists = t.get(t.columns[0], row) is not None and row not in t.pending
            if v in (4, 5):
                if exists:
                    return "inconsistent-value"
                t.add_row(row)
                t.pending.discard(row)
                t.values[(col, row)] = ("integer", 1 if v == 4 else 3)
                if (t.columns[0], row) not in t.values:
                    t.values[(t.columns[0], row)] = ("string", "")
                return "DONE"
            if v == 6:
                t.remove_row(row)
                t.pending.discard(row)
                return "DONE"
            if v in (1, 2) and exists:
                t.values[(col, row)] = ("integer", v)
                return "DONE"
            return "wrong-value"
        if col not in t.writable:
            return "not-writable"
        if typ not in ("string", "octet"):
            return "wrong-type"
        if t.get(col, row) is None:
            if t.rowstatus is None:
                return "no-creation"
            # A column set before the row status that creates the row.
            t.pending.add(row)
        t.values[(col, row)] = ("string", value)
        return "DONE"


def main():
    rows = int(sys.argv[1]) if len(sys.argv) > 1 else 100000
    agent = Agent(rows)
    out = sys.stdout
    inp = sys.stdin
    while True:
        line = inp.readline()
        if not line:
            return
        cmd = line.strip()
        if cmd == "PING":
            out.write("PONG\n")
        elif cmd in ("get", "getnext"):
            oid = parse(inp.readline())
            r = agent.get(oid) if cmd == "get" else agent.getnext(oid)
            if r is None:
                out.write("NONE\n")
            else:
                o, (typ, value) = r
                out.write("%s\n%s\n%s\n" % (fmt(o), typ, value))
        elif cmd == "set":
            oid = parse(inp.readline())
            typed = inp.readline().rstrip("\n")
            typ, _, value = typed.partition(" ")
            if typ in ("string", "octet") and len(value) >= 2 and value[0] == '"' and value[-1] == '"':
                value = value[1:-1]
            out.write(agent.set(oid, typ, value) + "\n")
        elif cmd == "":
            continue
        else:
            out.write("NONE\n")
        out.flush()


if __name__ == "__main__":
    main()
