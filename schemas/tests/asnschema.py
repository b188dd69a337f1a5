"""Reads the schema files of schemas/ into plain Python records. Shared by
the test-table writer and the pyasn1 peer; deliberately separate from the
class generator, so that the tests compare the generated classes with the
schema text rather than with the generator's own reading of it.

Understood forms (all the schema files use):
    -- @namespace ns              (or '::' for the global namespace)
    -- @base extag                (EXPLICIT context tags)
    -- @lists plain               (lists plain unless marked @full)
    -- @untagged universal        (OPTIONAL fields without [n] keep their
                                   universal tag)
    Module DEFINITIONS ::= BEGIN
    IMPORTS A, B FROM Other ...;
    Name ::= SEQUENCE OF Elem     -- @plain   (full when not marked)
    Name ::= SEQUENCE OF Elem     -- @message (only a whole message: no
                                   reflection create and destroy callbacks)
    Name ::= SEQUENCE { field [n] Type OPTIONAL, ... }
    Name ::= ENUMERATED { a(0), b(1) }
    Name ::= INTEGER              -- @subtype   (or ENUMERATED)
    field Type,                   -- @nullable  or @secret on the field's line
    Name ::= CHOICE { alt Type, ... }
    END

Field indices follow the generator's rule: [n] gives n; an untagged OPTIONAL
field is numbered among the OPTIONAL fields, unless the SEQUENCE tags a field
or the module keeps untagged fields universal (then -1).
"""
import os
import re

BASIC = {'INTEGER': 2, 'TinyInt': 40, 'BOOLEAN': 1, 'OCTET STRING': 4, 'REAL': 9}


class Field:
    def __init__(self, name, type_, optional, tag):
        self.name, self.type, self.optional, self.tag = name, type_, optional, tag
        self.index = -1
        self.nullable = False  # -- @nullable: mandatory, held may-be-empty
        self.secret = False    # -- @secret: printed masked


class Seq:
    def __init__(self, module, name, fields):
        self.module, self.name, self.fields = module, name, fields


class Choice:
    def __init__(self, module, name, fields):
        self.module, self.name, self.fields = module, name, fields


class Enum:
    """An ENUMERATED (code 10) or an INTEGER or ENUMERATED @subtype (code 2
    or 10, whose copies are of the base class)."""
    def __init__(self, module, name, items, code=10, subtype=False):
        self.module, self.name, self.items = module, name, items
        self.code, self.subtype = code, subtype


class List:
    def __init__(self, module, name, elem, full, message=False):
        self.module, self.name, self.elem, self.full = module, name, elem, full
        self.message = message


class Module:
    def __init__(self, path):
        self.path = path
        self.base = os.path.splitext(os.path.basename(path))[0]
        self.namespace = ''
        self.explicit = False
        self.plain_lists = False
        self.untagged_universal = False
        self.name = None
        self.types = []


def qualified(t):
    return '%s::%s' % (t.module.namespace, t.name) if t.module.namespace else t.name


def cxx(t):
    return '::' + qualified(t)


def read_module(path):
    m = Module(path)
    text = open(path, encoding='utf-8').read()
    ns = re.search(r'--\s*@namespace\s+(\S+)', text)
    if ns and ns.group(1) != '::':
        m.namespace = ns.group(1)
    m.name = re.search(r'^(\w+)\s+DEFINITIONS', text, re.M).group(1)
    head = text.split('DEFINITIONS', 1)[0]
    m.explicit = bool(re.search(r'--\s*@base\s+extag', head))
    m.plain_lists = bool(re.search(r'--\s*@lists\s+plain', head))
    m.untagged_universal = bool(re.search(r'--\s*@untagged\s+universal', head))
    body = text.split('BEGIN', 1)[1].rsplit('END', 1)[0]
    body = re.sub(r'IMPORTS[^;]*;', '', body, flags=re.S)
    for lm in re.finditer(r'^(\w+)\s*::=\s*SEQUENCE OF\s+(OCTET STRING|\w+)(.*)$', body, re.M):
        marks = lm.group(3)
        full = '@full' in marks or ('@plain' not in marks and not m.plain_lists)
        m.types.append(List(m, lm.group(1), lm.group(2), full, '@message' in marks))
    for em in re.finditer(r'^(\w+)\s*::=\s*ENUMERATED\s*\{(.*?)\}', body, re.M | re.S):
        items = [(n, int(v)) for n, v in re.findall(r'(\w+)\((-?\d+)\)', em.group(2))]
        m.types.append(Enum(m, em.group(1), items))
    for em in re.finditer(r'^(\w+)\s*::=\s*(INTEGER|ENUMERATED)\s*--\s*@subtype', body, re.M):
        m.types.append(Enum(m, em.group(1), [], 2 if em.group(2) == 'INTEGER' else 10, True))
    for sm in re.finditer(r'^(\w+)\s*::=\s*(SEQUENCE|CHOICE)\s*\{(.*?)\}', body, re.M | re.S):
        marks = {}
        for line in sm.group(3).split('\n'):
            lm = re.match(r'^\s*(\w+)\s[^-]*--(.*)$', line)
            if lm:
                marks[lm.group(1)] = lm.group(2)
        fields = []
        for fl in re.sub(r'--[^\n]*', '', sm.group(3)).split(','):
            fl = ' '.join(fl.split())
            if not fl:
                continue
            fm = re.match(r'^(\w+)\s+(?:\[(\d+)\]\s+)?(OCTET STRING|\w+)(\s+OPTIONAL)?$', fl)
            if not fm:
                raise ValueError('%s: cannot read field %r' % (path, fl))
            fields.append(Field(fm.group(1), fm.group(3), bool(fm.group(4)),
                                int(fm.group(2)) if fm.group(2) else None))
            fields[-1].nullable = '@nullable' in marks.get(fm.group(1), '')
            fields[-1].secret = '@secret' in marks.get(fm.group(1), '')
        tagged = any(f.tag is not None for f in fields)
        k = 0
        for f in fields:
            if f.tag is not None:
                f.index = f.tag
            elif f.optional and not tagged and not m.untagged_universal:
                f.index = k
            if f.optional:
                k += 1
        m.types.append((Seq if sm.group(2) == 'SEQUENCE' else Choice)(m, sm.group(1), fields))
    return m


def read_all(root):
    """Every module under root (not asnfiber), in path order, and a map of
    short type name to type. root may also be a list of schema files, or
    their paths joined by ':'."""
    mods = []
    if isinstance(root, str) and not os.path.isdir(root):
        root = root.split(':')
    if not isinstance(root, str):
        for f in root:
            mods.append(read_module(f))
        root = None
    for d in (sorted(os.listdir(root)) if root else []):
        full = os.path.join(root, d)
        if d in ('tests', 'asnfiber') or not os.path.isdir(full):
            continue
        for f in sorted(os.listdir(full)):
            if f.endswith('.asn'):
                mods.append(read_module(os.path.join(full, f)))
    names = {}
    for m in mods:
        for t in m.types:
            names[t.name] = t
    return mods, names
