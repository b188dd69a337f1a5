#!/usr/bin/env python3
"""Fails when the status of a transaction or of a database write is thrown
away, in the C++ sources of the given folders (tests excepted):

  - a call of BeginTransaction() or Commit() whose status is unread;
  - a write through the data-access layer (Insert, Update, Delete,
    ExecAnySql, ExecStoredProc, ExecSql_OnlyForFrame, DropTable, ExecSql,
    ExecProc and their *_Impl forms) whose status is unread: the call
    standing alone as a statement, cast to void, read only by a trailing
    .GetErrCode()/.IsOK() that is itself dropped, passed to a
    status-to-code function (Code(), GetDBErrCode(), ...) whose answer is
    dropped, or stored in a variable the function never reads before it
    ends or overwrites the value (a second write losing the first's result).

A discarded status that is right (a clean-up after a failure that is already
being answered, dropping a temporary table at the end) is written with the
comment "// best effort: <why>" on one of the statement's lines or on a line
of its own just above the statement.

    transactions.py ROOT FOLDER... [--writes FOLDER...]

The transaction results are checked in every folder given, the write results
in the folders after --writes.
"""
import os
import re
import sys

TRANSACTION = {'BeginTransaction', 'Commit'}
WRITES = {
    'Insert', 'Update', 'Delete', 'ExecAnySql', 'ExecStoredProc', 'ExecSql_OnlyForFrame', 'DropTable',
    'ExecSql', 'ExecProc', 'Insert_Impl', 'Update_Impl', 'Delete_Impl', 'ExecSql_OnlyForFrame_Impl',
}

# The comment that makes a discarded status deliberate; it needs a reason.
BEST_EFFORT = re.compile(r'//\s*best effort:\s*\S')

# Statement prefixes that are not part of the expression.
KEYWORD_PREFIX = re.compile(r'^(?:else\b|do\b|try\b|(?:case\b[^:]*|default|public|private|protected)\s*:(?!:))\s*')
CONDITION_PREFIX = re.compile(r'^(?:if\s*(?:constexpr\s*)?|for\s*|while\s*|switch\s*)(?=\()')
VOID_PREFIX = re.compile(r'^(?:\(\s*void\s*\)|static_cast\s*<\s*void\s*>(?=\())\s*')
NAME = re.compile(r'[A-Za-z_]\w*')
TEMPLATE_ARGS = re.compile(r'<[\w:\s,*&<>]*>')
NOT_EXPRESSION = {'return', 'co_return', 'throw', 'delete', 'goto', 'new', 'using', 'typedef', 'sizeof'}


def strip_source(text):
    """The text with comments, string and character literals blanked (line
    breaks kept), and the set of line numbers carrying a best-effort mark."""
    out = []
    marked = set()
    above = set()
    i, n, line = 0, len(text), 1
    while i < n:
        c = text[i]
        if c == '\n':
            out.append(c)
            line += 1
            i += 1
        elif text.startswith('//', i):
            j = text.find('\n', i)
            j = n if j < 0 else j
            if BEST_EFFORT.match(text[i:j]):
                marked.add(line)
                if text[text.rfind('\n', 0, i) + 1:i].strip() == '':
                    above.add(line)
            out.append(' ' * (j - i))
            i = j
        elif text.startswith('/*', i):
            j = text.find('*/', i + 2)
            j = n if j < 0 else j + 2
            chunk = text[i:j]
            out.append(re.sub(r'[^\n]', ' ', chunk))
            line += chunk.count('\n')
            i = j
        elif c in '"\'':
            raw = re.match(r'R"([^(\s]*)\(', text[i - 1:i + 20]) if c == '"' and i > 0 and text[i - 1] == 'R' else None
            if raw:
                end = ')' + raw.group(1) + '"'
                j = text.find(end, i)
                j = n if j < 0 else j + len(end)
            else:
                j = i + 1
                while j < n and text[j] != c and text[j] != '\n':
                    j += 2 if text[j] == '\\' else 1
                j = min(j + 1, n)
            chunk = text[i:j]
            out.append(c + re.sub(r'[^\n]', ' ', chunk[1:-1]) + (c if len(chunk) > 1 else ''))
            line += chunk.count('\n')
            i = j
        elif c == '#' and text[text.rfind('\n', 0, i) + 1:i].strip() == '':
            # a preprocessor line, with its continuation lines
            j = i
            while True:
                k = text.find('\n', j)
                if k < 0:
                    k = n
                    break
                if text[k - 1] != '\\':
                    break
                j = k + 1
            chunk = text[i:k]
            out.append(re.sub(r'[^\n]', ' ', chunk))
            line += chunk.count('\n')
            i = k
        else:
            out.append(c)
            i += 1
    code = ''.join(out)
    # A mark on a line of its own stands for the next line of code.
    lines = code.split('\n')
    for n in sorted(above):
        k = n
        while k < len(lines) and not lines[k].strip():
            k += 1
        marked.add(k + 1)
    return code, marked


def statements(code):
    """The statements of a code text as (offset, text, blocks): text between
    ';', '{' and '}' that are not inside parentheses of the same block, and
    the blocks around it, outermost first, each as (offset of its '{', the
    text before the '{', offset after its '}')."""
    depth = [0]
    open_blocks = []
    found = []
    ends = {}
    start = 0
    for i, c in enumerate(code):
        if c in '([':
            depth[-1] += 1
        elif c in ')]':
            depth[-1] = max(0, depth[-1] - 1)
        elif c == '{':
            found.append((start, code[start:i], tuple(open_blocks)))
            open_blocks.append((i, code[start:i]))
            depth.append(0)
            start = i + 1
        elif c == '}':
            found.append((start, code[start:i], tuple(open_blocks)))
            if open_blocks:
                ends[open_blocks.pop()[0]] = i + 1
            if len(depth) > 1:
                depth.pop()
            start = i + 1
        elif c == ';' and depth[-1] == 0:
            found.append((start, code[start:i], tuple(open_blocks)))
            start = i + 1
    for at, header in open_blocks:
        ends[at] = len(code)
    return [(start, text, tuple((at, header, ends[at]) for at, header in blocks)) for start, text, blocks in found]


def closing(text, i):
    """The index after the bracket group opening at text[i]."""
    pairs = {'(': ')', '[': ']'}
    stack = []
    for j in range(i, len(text)):
        c = text[j]
        if c in pairs:
            stack.append(pairs[c])
        elif c in ')]':
            if not stack or stack.pop() != c:
                return -1
            if not stack:
                return j + 1
    return -1


def top_level(text):
    """(index, character) of each character of text that stands outside
    every bracket group."""
    depth = 0
    for i, c in enumerate(text):
        if c in '([{':
            depth += 1
        elif c in ')]}':
            depth -= 1
        elif depth == 0:
            yield i, c


def split_args(text):
    """The top-level comma-separated arguments of an argument list text."""
    args, start = [], 0
    for i, c in top_level(text):
        if c == ',':
            args.append(text[start:i])
            start = i + 1
    if text.strip():
        args.append(text[start:])
    return args


def chain(text):
    """A postfix expression made only of names, '::', '.', '->', '*' and '&'
    prefixes, template arguments, calls and subscripts, as a list of calls
    (name, offset of the name, argument text, offset of the argument text,
    qualified-by-object); None when
    the text is anything else (an assignment, a declaration, an operator)."""
    i, n = 0, len(text)
    calls = []
    last_name, last_pos, member = None, 0, False
    expect_name = True
    while i < n:
        c = text[i]
        if c.isspace():
            i += 1
            continue
        if expect_name:
            if c in '*&!' and not calls and last_name is None:
                i += 1
                continue
            if c == '(':
                # a parenthesised operand: (*p).Insert(...)
                j = closing(text, i)
                if j < 0:
                    return None
                last_name, expect_name = None, False
                i = j
                continue
            m = NAME.match(text, i)
            if not m:
                return None
            if m.group(0) in NOT_EXPRESSION:
                return None
            last_name, last_pos = m.group(0), m.start()
            i = m.end()
            t = TEMPLATE_ARGS.match(text, i)
            if t and t.end() < n and text[t.end():].lstrip().startswith(('(', '::')):
                i = t.end()
            expect_name = False
            continue
        if text.startswith('::', i):
            i += 2
            expect_name = True
            continue
        if c == '.' or text.startswith('->', i):
            i += 1 if c == '.' else 2
            expect_name = True
            member = True
            continue
        if c in '([':
            # a call records the name before it; a subscript only ends the name
            j = closing(text, i)
            if j < 0:
                return None
            if c == '(' and last_name is not None:
                calls.append((last_name, last_pos, text[i + 1:j - 1], i + 1, member))
            last_name = None
            i = j
            continue
        return None
    return calls if not expect_name else None


def discarded_write(text, base):
    """(name, offset) of the checked call whose status the expression text
    drops, or None."""
    m = VOID_PREFIX.match(text.lstrip())
    skip = len(text) - len(text.lstrip()) + (m.end() if m else 0)
    text, base = text[skip:], base + skip
    calls = chain(text)
    if not calls:
        return None
    for name, pos, args, _, member in calls:
        if name in WRITES or (name in TRANSACTION and member and not args.strip()):
            return name, base + pos
    # A status-to-code function around the call: Code(s.Insert(...), "x");
    name, pos, args, at, member = calls[0]
    first = split_args(args)[:1]
    if not member and first:
        return discarded_write(first[0], base + at)
    return None


def expression_of(text):
    """The statement text without leading keywords and conditions, the
    offset of what remains, and whether anything was removed."""
    pos = 0
    prefixed = False
    while True:
        rest = text[pos:]
        stripped = rest.lstrip()
        pos += len(rest) - len(stripped)
        m = KEYWORD_PREFIX.match(stripped)
        if m:
            pos += m.end()
            prefixed = True
            continue
        m = CONDITION_PREFIX.match(stripped)
        if m:
            j = closing(stripped, m.end())
            if j < 0:
                return pos, stripped, prefixed
            pos += j
            prefixed = True
            continue
        return pos, stripped, prefixed


def split_assignment(text):
    """(variable, offset of the right side) when the text is "v = ..." or a
    declaration "T v = ...", else None."""
    for i, c in top_level(text):
        if c == '=':
            if text[i + 1:i + 2] == '=' or (i > 0 and text[i - 1] in '=!<>+-*/%&|^'):
                return None
            m = LEFT_SIDE.match(text[:i])
            return (m.group(1), i + 1) if m else None
    return None


def write_in(text, base):
    """(name, offset) of the write a right side takes its value from: the
    call itself, a status-to-code function around it, or either branch of a
    conditional expression."""
    found = discarded_write(text, base)
    if found:
        return found
    for i, c in top_level(text):
        if c == '?':
            rest = text[i + 1:]
            for j, e in top_level(rest):
                if e == ':' and rest[j + 1:j + 2] != ':' and rest[j - 1:j] != ':':
                    return (discarded_write(rest[:j], base + i + 1) or
                            discarded_write(rest[j + 1:], base + i + 2 + j))
            return None
    return None


LEFT_SIDE = re.compile(r'^\s*(?:[\w:<>,]+(?:\s+|\s*[*&]+\s*))*([A-Za-z_]\w*)\s*$')
LOOP_HEADER = re.compile(r'^\s*(?:for|while|do)\b')
CONTROL_HEADER = re.compile(r'^\s*(?:if|for|while|switch|catch|else|do|try)\b')
FUNCTION_HEADER = re.compile(r'\)\s*(?:const|override|final|noexcept|mutable|->\s*[\w:<>,*& ]+|\s)*$')


def function_of(blocks):
    """The outermost block of a function body among the blocks, or None."""
    for block in blocks:
        header = block[1]
        if FUNCTION_HEADER.search(header) and not CONTROL_HEADER.match(header):
            return block
    return None


def declared_local(code, func, start, var, expr):
    """Whether the variable lives in the function: declared by the statement
    itself, by an earlier statement of the body or as a parameter. A member
    or a global keeps the value for whoever reads it after the function."""
    left = expr[:expr.index('=')].strip()
    if left != var:
        return True
    decl = re.compile(r'(?<![\w.>:])[\w:<>]+(?:\s+|\s*[*&]+\s*)' + re.escape(var) + r'\s*[;=({,\[)]')
    return bool(decl.search(func[1]) or decl.search(code, func[0], start))


def unread_store(code, stmts, k):
    """Whether the value stored by statement k is never read: the function
    ends, or the next use of the variable overwrites it unconditionally."""
    start, text, blocks = stmts[k]
    pos, expr, _ = expression_of(text)
    var = split_assignment(expr)[0]
    func = function_of(blocks)
    if func is None:
        return False
    if not declared_local(code, func, start, var, expr):
        return False
    mention = re.compile(r'(?<![\w.>:])' + re.escape(var) + r'\b')
    end = start + len(text)
    m = mention.search(code, end, func[2])
    overwrite = False
    if m:
        for j in range(k + 1, len(stmts)):
            s2, t2, b2 = stmts[j]
            if s2 <= m.start() < s2 + len(t2) or s2 > m.start():
                p2, e2, prefixed2 = expression_of(t2)
                a2 = split_assignment(e2)
                overwrite = (s2 + p2 == m.start() and not prefixed2 and a2 is not None and a2[0] == var and
                             not mention.search(e2, a2[1]) and b2 == blocks[:len(b2)])
                break
        if not overwrite:
            return False
    # A loop may read the value on its next round, before the overwrite.
    loops = [b for b in blocks if LOOP_HEADER.match(b[1])]
    if loops:
        loop = loops[-1]
        if m is None or m.start() >= loop[2]:
            region = code[loop[0] - len(loop[1]):loop[2]]
            own = (start - (loop[0] - len(loop[1])), end - (loop[0] - len(loop[1])))
            if any(not (own[0] <= x.start() < own[1]) for x in mention.finditer(region)):
                return False
    return True


def scan_text(text):
    """(line, name) of each discarded status in a source text."""
    code, marked = strip_source(text)
    starts = [0]
    for i, c in enumerate(code):
        if c == '\n':
            starts.append(i + 1)

    def line_of(offset):
        lo, hi = 0, len(starts) - 1
        while lo < hi:
            mid = (lo + hi + 1) // 2
            if starts[mid] <= offset:
                lo = mid
            else:
                hi = mid - 1
        return lo + 1

    found = []
    stmts = statements(code)
    for k, (start, stmt, blocks) in enumerate(stmts):
        pos, expr, prefixed = expression_of(stmt)
        hit = discarded_write(expr, start + pos)
        if not hit:
            assignment = split_assignment(expr)
            if assignment is None:
                continue
            hit = write_in(expr[assignment[1]:], start + pos + assignment[1])
            if not hit or not unread_store(code, stmts, k):
                continue
        first = line_of(start + len(stmt) - len(stmt.lstrip()))
        last = line_of(start + len(stmt.rstrip()))
        if any(n in marked for n in range(first, last + 1)):
            continue
        found.append((line_of(hit[1]), hit[0]))
    return found


def under(path, folders):
    return any(path == f or path.startswith(f.rstrip('/') + '/') for f in folders)


TEST_FOLDERS = {'tests', 'test', 'testsupport'}


def scan(root, folders, write_folders=()):
    """The findings in the C++ sources of the folders (tests excepted): the
    transaction results everywhere, the write results in write_folders.
    Test code (folders named tests, test or testsupport) is left out."""
    found = []
    seen = set()
    for folder in list(folders) + list(write_folders):
        for base, dirs, files in os.walk(os.path.join(root, folder)):
            dirs[:] = sorted(d for d in dirs if d not in TEST_FOLDERS)
            for name in sorted(files):
                if not name.endswith(('.cpp', '.h', '.cc', '.hpp')):
                    continue
                path = os.path.join(base, name)
                rel = os.path.relpath(path, root)
                if rel in seen or set(rel.split(os.sep)) & TEST_FOLDERS:
                    continue
                seen.add(rel)
                writes = under(rel, write_folders)
                with open(path, encoding='utf-8', errors='replace') as f:
                    text = f.read()
                for n, call in scan_text(text):
                    if writes or call in TRANSACTION:
                        found.append('%s:%d: the result of %s() is not checked' % (rel, n, call))
    return found


def main(argv):
    folders, write_folders = list(argv), []
    if '--writes' in folders:
        at = folders.index('--writes')
        folders, write_folders = folders[:at], folders[at + 1:]
    if len(folders) < 1 or len(folders) + len(write_folders) < 2:
        print(__doc__, file=sys.stderr)
        return 2
    found = scan(folders[0], folders[1:], write_folders)
    for f in found:
        print(f, file=sys.stderr)
    return 1 if found else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
