#!/usr/bin/env python3
"""Writes the class table of the asnfiber schema tests from the schema files.

    fibertable.py --asngen DIR --out FILE.cpp file.asn...

One row per message class (name, factory, the mandatory members held by a
may-be-empty pointer, the get-or-create check) and one per list class (its
element check), so that every class the schema files define is tested.
"""

import argparse
import os
import sys


def main(argv):
    ap = argparse.ArgumentParser()
    ap.add_argument('--asngen', required=True)
    ap.add_argument('--out', required=True)
    ap.add_argument('--ref', action='append', default=[], help='schema files of imported types')
    ap.add_argument('files', nargs='+')
    args = ap.parse_args(argv)
    sys.path.insert(0, args.asngen)
    import asngen  # noqa: E402

    headers, seqs, lists = [], [], []
    fills = []  # (reflection name, qualified C++ name) of every list an element may hold
    parsed, mods = {}, []
    for path in args.files + args.ref:
        with open(path, encoding='utf-8') as f:
            mod = asngen.Parser(path, f.read()).parse()
        parsed[mod.name] = mod
        if path in args.files:
            mods.append(mod)
    imported = set()
    for mod in mods:
        imported.update(m for m in mod.imports.values() if m in parsed and parsed[m] not in mods)
    for mod in mods + [parsed[m] for m in sorted(imported)]:
        ns = mod.namespace
        if mod not in mods:
            headers.append(mod.base + '.h')
        for t in mod.types:
            if t.kind == 'list':
                fills.append(('%s::%s' % (ns, t.name) if ns else t.name,
                              '::%s::%s' % (ns, t.name) if ns else '::' + t.name))
    for mod in mods:
        ns = mod.namespace
        headers.append(mod.base + '.h')
        for t in mod.types:
            qual = '::%s::%s' % (ns, t.name) if ns else '::' + t.name
            if t.kind == 'seq':
                nullable = [f.name for f in t.fields if 'nullable' in f.annots and not f.optional]
                nopt = sum(1 for f in t.fields if f.optional)
                seqs.append((t.name, qual, ','.join(nullable), nopt, len(t.fields)))
            elif t.kind == 'list':
                lists.append((t.name, qual))
    out = ['// Written by fibertable.py from the schema files. Do not edit.',
           '#include "FiberTable.h"', '']
    for h in headers:
        out.append('#include "%s"' % h)
    out += ['', 'namespace fibertable {', '', 'const MessageRow kMessages[] = {']
    for name, qual, nullable, nopt, nfields in seqs:
        out.append('    {"%s", &%s::Create, "%s", %d, %d, &CheckGetOrCreate<%s>},' %
                   (name, qual, nullable, nopt, nfields, qual))
    out += ['};', 'const size_t kMessageCount = sizeof(kMessages) / sizeof(kMessages[0]);', '',
            'const ListRow kLists[] = {']
    for name, qual in lists:
        out.append('    {"%s", &CheckPlainList<%s>},' % (name, qual))
    out += ['};', 'const size_t kListCount = sizeof(kLists) / sizeof(kLists[0]);', '',
            'const ListFillRow kListFills[] = {']
    for refl_name, qual in sorted(fills):
        out.append('    {"%s", &FillList<%s>},' % (refl_name, qual))
    out += ['};', 'const size_t kListFillCount = sizeof(kListFills) / sizeof(kListFills[0]);', '',
            '}  // namespace fibertable', '']
    text = '\n'.join(out)
    try:
        with open(args.out, encoding='utf-8') as f:
            if f.read() == text:
                return 0
    except OSError:
        pass
    with open(args.out + '.tmp', 'w', encoding='utf-8') as f:
        f.write(text)
    os.replace(args.out + '.tmp', args.out)
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
