#!/usr/bin/env python3
"""Fails when a transaction's begin or commit result is thrown away: a call
of BeginTransaction() or Commit() standing alone as a statement (its status
unread), in the C++ sources of the given folders (tests excepted).

    transactions.py ROOT FOLDER...
"""
import os
import re
import sys

# "s.BeginTransaction();", "m_session->Commit();", "(void)s.Commit();"
DISCARDED = re.compile(r'^\s*(?:\(void\)\s*)?[A-Za-z_][\w.\->()\[\]]*(?:\.|->)(BeginTransaction|Commit)\(\)\s*;')


def scan(root, folders):
    found = []
    for folder in folders:
        for base, dirs, files in os.walk(os.path.join(root, folder)):
            dirs[:] = [d for d in dirs if d not in ('tests', 'test')]
            for name in files:
                if not name.endswith(('.cpp', '.h', '.cc', '.hpp')):
                    continue
                path = os.path.join(base, name)
                with open(path, encoding='utf-8', errors='replace') as f:
                    for n, line in enumerate(f, 1):
                        m = DISCARDED.match(line)
                        if m:
                            found.append('%s:%d: the result of %s() is not checked' %
                                         (os.path.relpath(path, root), n, m.group(1)))
    return found


def main(argv):
    if len(argv) < 2:
        print(__doc__, file=sys.stderr)
        return 2
    found = scan(argv[0], argv[1:])
    for f in found:
        print(f, file=sys.stderr)
    return 1 if found else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
