"""Reads the schema files of schemas/ into plain Python records. Shared by
the test-table writer and the pyasn1 peer; deliberately separate from the
class generator, so that the tests compare the generated classes with the
schema text rather than with the generator's own reading of it.

Understood forms (all the schema files use):
    -- @namespace ns              (or '::' for the global namespace)
    Module DEFINITIONS ::= BEGIN
    IMPORTS A, B FROM Other ...;
    Name ::= SEQUENCE OF Elem     -- @plain   (full when not marked)
    Name ::= SEQUENCE { field [n] Type OPTIONAL, ... }
    END
"""
import os
import re

BASIC = {'INTEGER': 2, 'TinyInt': 40, 'BOOLEAN': 1, 'OCTET STRING': 4}


class Field:
    def __init__(self, name, type_, optional, tag):
        self.name, self.type, self.optional, self.tag = name, type_, optional, tag
        self.index = -1


class Seq:
    def __init__(self, module, name, fields):
        self.module, self.name, self.fields = module, name, fields


class List:
    def __init__(self, module, name, elem, full):
        self.module, self.name, self.elem, self.full = module, name, elem, full


class Module:
    def __init__(self, path):
        self.path = path
        self.base = os.path.splitext(os.path.basename(path))[0]
        self.namespace = ''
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
    body = text.split('BEGIN', 1)[1].rsplit('END', 1)[0]
    body = re.sub(r'IMPORTS[^;]*;', '', body, flags=re.S)
    for lm in re.finditer(r'^(\w+)\s*::=\s*SEQUENCE OF\s+(OCTET STRING|\w+)(.*)$', body, re.M):
        m.types.append(List(m, lm.group(1), lm.group(2), '@plain' not in lm.group(3)))
    for sm in re.finditer(r'^(\w+)\s*::=\s*SEQUENCE\s*\{(.*?)\}', body, re.M | re.S):
        fields = []
        for fl in sm.group(2).split(','):
            fl = re.sub(r'--.*', '', fl).strip()
            if not fl:
                continue
            fm = re.match(r'^(\w+)\s+(?:\[(\d+)\]\s+)?(OCTET STRING|\w+)(\s+OPTIONAL)?$', fl)
            if not fm:
                raise ValueError('%s: cannot read field %r' % (path, fl))
            fields.append(Field(fm.group(1), fm.group(3), bool(fm.group(4)),
                                int(fm.group(2)) if fm.group(2) else None))
        k = 0
        for f in fields:
            if f.optional:
                f.index = f.tag if f.tag is not None else k
                k += 1
        m.types.append(Seq(m, sm.group(1), fields))
    return m


def read_all(root):
    """Every module under root (not asnfiber), in path order, and a map of
    short type name to type."""
    mods = []
    for d in sorted(os.listdir(root)):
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
