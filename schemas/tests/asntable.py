#!/usr/bin/env python3
"""Writes the C++ table of every message and list class of the schemas, as
the schema text declares them, for the table tests.

    asntable.py <schemas dir> <out.cpp>
    asntable.py --files a.asn... --with imported.asn... -- <out.cpp>

The second form tables the classes of the given files only; the types of the
imported files are known to them, and their lists are tabled too (a fill of a
message needs the lists its fields hold).
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import asnschema  # noqa: E402


def main():
    only = None
    if sys.argv[1] == '--files':
        args = sys.argv[2:]
        sep = args.index('--')
        out = args[sep + 1]
        files, refs = args[:sep], []
        if '--with' in files:
            k = files.index('--with')
            files, refs = files[:k], files[k + 1:]
        mods, names = asnschema.read_all(files + refs)
        only = set(files)
    else:
        root, out = sys.argv[1], sys.argv[2]
        mods, names = asnschema.read_all(root)
    lines = ['// Written by asntable.py from the schema files. Do not edit.', '#include "SchemaTable.h"', '']
    for m in mods:
        lines.append('#include "%s.h"' % m.base)
    lines += ['', 'namespace schematable {', 'namespace {']
    classes, lists, choices = [], [], []
    for m in mods:
        mine = only is None or m.path in only
        for t in m.types:
            if isinstance(t, asnschema.List):
                lists.append(t)
            elif not mine:
                continue
            elif isinstance(t, asnschema.Choice):
                choices.append(t)
            elif isinstance(t, asnschema.Seq):
                classes.append(t)

    def row_of(f, optional):
        nullable = getattr(f, 'nullable', False)
        hold = 'kHoldMayNull' if optional or nullable else 'kHoldValue'
        extra = ', %s, %s' % ('true' if nullable else 'false', 'true' if getattr(f, 'secret', False) else 'false')
        if f.type in asnschema.BASIC:
            return '{"%s", %d, \'b\', %d, nullptr, %s%s}' % (f.name, f.index, asnschema.BASIC[f.type], hold, extra)
        r = names[f.type]
        if isinstance(r, asnschema.Enum):
            name = asnschema.qualified(r) if r.code == 10 else r.name
            return '{"%s", %d, \'b\', %d, "%s", %s%s}' % (f.name, f.index, r.code, name, hold, extra)
        if isinstance(r, asnschema.Seq):
            if not optional:
                hold = 'kHoldNonNull'
            return '{"%s", %d, \'s\', 0, "%s", %s}' % (f.name, f.index, r.name, hold)
        if isinstance(r, asnschema.List):
            return '{"%s", %d, \'l\', 41, "%s", %s}' % (f.name, f.index, asnschema.qualified(r), hold)
        raise ValueError('%s: field %s of a type the table cannot hold' % (f.type, f.name))
    for t in classes:
        if not t.fields:
            continue
        rows = [row_of(f, f.optional) for f in t.fields]
        lines.append('const FieldRow kF_%s_%s[] = {\n    %s};' % (t.module.base, t.name, ',\n    '.join(rows)))
    for t in choices:
        rows = [row_of(f, True) for f in t.fields]
        lines.append('const FieldRow kA_%s_%s[] = {\n    %s};' % (t.module.base, t.name, ',\n    '.join(rows)))
    lines.append('}  // namespace')
    lines.append('')
    lines.append('const ClassRow kClasses[] = {')
    for t in classes:
        c = asnschema.cxx(t)
        fr = 'kF_%s_%s' % (t.module.base, t.name) if t.fields else 'nullptr'
        lines.append('    {"%s", "%s", "%s", "%s", sizeof(%s), &%s::Create, &%s::ReflDestroy, %s, %d,\n'
                     '     [](AsnType* p) { %s& t = *static_cast<%s*>(p); const %s& r = t; t = r; }},' %
                     (asnschema.qualified(t), t.name, t.module.base, t.module.namespace, c, c, c, fr, len(t.fields),
                      c, c, c))
    lines.append('};')
    lines.append('const size_t kClassCount = sizeof(kClasses) / sizeof(kClasses[0]);')
    lines.append('')
    lines.append('const ListRow kLists[] = {')
    for t in lists:
        c = asnschema.cxx(t)
        if t.elem in asnschema.BASIC:
            ek, ecode, ename = 'b', asnschema.BASIC[t.elem], 'nullptr'
        elif isinstance(names[t.elem], asnschema.Choice):
            ek, ecode, ename = 'c', 0, '"%s"' % names[t.elem].name
        else:
            ek, ecode, ename = 's', 0, '"%s"' % names[t.elem].name
        lines.append('    {"%s", "%s", "%s", %s, [] { return static_cast<AsnType*>(new %s()); },\n'
                     '     [](AsnType* l) { return static_cast<AsnType*>(static_cast<%s*>(l)->Append()); },'
                     ' \'%s\', %d, %s, %s, HasReflCallbacks<%s>::value},' %
                     (asnschema.qualified(t), t.name, t.module.base, 'true' if t.full else 'false', c, c, ek, ecode,
                      ename, 'true' if t.message else 'false', c))
    lines.append('};')
    lines.append('const size_t kListCount = sizeof(kLists) / sizeof(kLists[0]);')
    lines.append('')
    lines.append('const ChoiceRow kChoices[] = {')
    for t in choices:
        c = asnschema.cxx(t)
        lines.append('    {"%s", "%s", "%s", &%s::Create, kA_%s_%s, %d},' %
                     (asnschema.qualified(t), t.name, t.module.base, c, t.module.base, t.name, len(t.fields)))
    if not choices:
        lines.append('    {nullptr, nullptr, nullptr, nullptr, nullptr, 0},')
    lines.append('};')
    lines.append('const size_t kChoiceCount = %d;' % len(choices))
    lines.append('')
    lines.append('}  // namespace schematable')
    text = '\n'.join(lines) + '\n'
    try:
        if open(out, encoding='utf-8').read() == text:
            return 0
    except OSError:
        pass
    with open(out, 'w', encoding='utf-8') as f:
        f.write(text)
    return 0


if __name__ == '__main__':
    sys.exit(main())
