#!/usr/bin/env python3
"""asngen: turns ASN.1 type definitions into the C++ message classes of the
ASN.1 runtime (libasnrt). Python 3 standard library only.

    asngen.py --out DIR file.asn... [--ref other.asn...]
    asngen.py --check-definitions file.asn...

The second form fails when a type (namespace and name) is defined in several
files and the definitions differ in what they encode or generate.

For each input file X.asn it writes DIR/X.h and DIR/X.cpp. Files given with
--ref are read for their type names only (types imported from other schema
libraries).

Input: one ASN.1 module per file.

    -- @namespace qcommon          C++ namespace of the module (default: global)
    -- @lists plain                default list kind: full (default) or plain
    -- @base extag                 default SEQUENCE base: AsnSequence_ExTag
    -- @integers tiny              INTEGER members become AsnTinyInt by default
    -- @untagged universal         OPTIONAL members without "[n]" keep their
                                   universal tag (default: numbered, see below)
    -- @unit grafter               the unit named by the decoding errors of the
                                   module's lists (default: the runtime's)
    QCommon DEFINITIONS ::= BEGIN
    IMPORTS QAsnOther FROM QOther;
    QAsnAddress ::= SEQUENCE {
        id        INTEGER,            -- @tiny   (small integer, AsnTinyInt)
        big       INTEGER,            -- @int    (AsnInt even under @integers tiny)
        name      OCTET STRING,
        next      QAsnOther,          (a mandatory nested message)
        link      QAsnOther OPTIONAL, (OPTIONAL: numbered 0, 1, 2 ... in order)
        kind      INTEGER,            -- @nullable  (mandatory, held as may-be-empty;
                                                 encoded with its type's default
                                                 while empty)
        pass      OCTET STRING,       -- @secret  (a credential: printed masked)
        ids       QAsnIdList
    }
    QAsnIdList ::= SEQUENCE OF TinyInt          -- @plain  (or @full)
    QAsnRsp ::= SEQUENCE OF QAsnA               -- @message  (only ever a whole
                 message, never a member: no ReflCreate/ReflDestroy)
    QAsnState ::= ENUMERATED { up(0), down(1) }
    QAsnLevel ::= INTEGER { low(1), high(2) }   (a named AsnInt subclass)
    QAsnKind ::= INTEGER                  -- @subtype
    QAsnDay ::= ENUMERATED                -- @subtype
                 (a class of its own, registered under its name, whose Clone
                  and typeName are the base's: a copy is a plain AsnInt or
                  AsnEnum; named values are allowed as with the others)
    QAsnValue ::= CHOICE { num INTEGER, text OCTET STRING }   -- @extag
    END

A field with an explicit context tag "[n]" is registered with index n; once a
SEQUENCE tags any field, its OPTIONAL fields without a tag are registered with
-1 (they keep their universal tag). "TinyInt" names the small integer
directly. Annotations are comments beginning with '@': module annotations come
before the first type definition, type annotations on the line of "Name ::=",
field annotations on the line where the field starts.

A CHOICE becomes a class of AsnChoice (AsnChoice_ExTag under @extag): the
index of the chosen alternative in choiceId (-1: none) and one owned pointer
to it, named after each alternative; a decoder tells the alternatives apart
by their tags, which must differ. A CHOICE may be the element of a list, a
member of a SEQUENCE (held like a nested message: an owned pointer, holding
a CHOICE with nothing chosen while mandatory; never @nullable) or an
alternative of another CHOICE. Untagged, it carries the tag of its chosen
alternative, so the tags of all its alternatives count wherever tags must
differ, and it cannot contain itself untagged; tagged [n], it is wrapped in
[n] EXPLICIT, in an IMPLICIT module too. A CHOICE holding another of its
module comes after it in the header; of two that hold each other, the one
written first there has its Select_ function of the other in the source file.

Decoding reads the members of a SEQUENCE in order and takes an OPTIONAL
member when the next tag is its tag (one of its tags, for an untagged
CHOICE), so a SEQUENCE whose OPTIONAL member shares a tag with a member that
may follow it (up to the next mandatory member) is refused.
"""

import argparse
import os
import re
import sys


class AsnError(Exception):
    pass


BUILTINS = {
    # name: (C++ type, data-type code, type code, runtime create)
    'INTEGER': ('AsnInt', 'DT_Int', 2, 'CreateAsnInt'),
    'TinyInt': ('AsnTinyInt', 'DT_Int', 40, 'CreateAsnTinyInt'),
    'BOOLEAN': ('AsnBool', 'DT_Bool', 1, 'CreateAsnBool'),
    'OCTET STRING': ('AsnOcts', 'DT_Binary', 4, 'CreateAsnOcts'),
    'REAL': ('AsnReal', 'DT_Double', 9, 'CreateAsnReal'),
    'NULL': ('AsnNull', 'DT_None', 5, 'CreateAsnNull'),
}
HEADER_OF = {'AsnInt': 'AsnInt.h', 'AsnTinyInt': 'AsnTinyInt.h', 'AsnBool': 'AsnBool.h', 'AsnOcts': 'AsnOcts.h',
             'AsnReal': 'AsnReal.h', 'AsnNull': 'AsnNull.h'}
CXX_KEYWORDS = {'alignas', 'alignof', 'and', 'asm', 'auto', 'bool', 'break', 'case', 'catch', 'char', 'class',
                'const', 'constexpr', 'continue', 'default', 'delete', 'do', 'double', 'else', 'enum', 'explicit',
                'export', 'extern', 'false', 'float', 'for', 'friend', 'goto', 'if', 'inline', 'int', 'long',
                'mutable', 'namespace', 'new', 'noexcept', 'not', 'nullptr', 'operator', 'or', 'private',
                'protected', 'public', 'register', 'return', 'short', 'signed', 'sizeof', 'static', 'struct',
                'switch', 'template', 'this', 'throw', 'true', 'try', 'typedef', 'typeid', 'typename', 'union',
                'unsigned', 'using', 'virtual', 'void', 'volatile', 'while'}

TOKEN_RE = re.compile(r'::=|\.\.\.|\.\.|[{}()\[\],;.|]|-?\d+|[A-Za-z][A-Za-z0-9_-]*')


def tokenize(text, path):
    """Tokens as (kind, value, line); kind is 'tok' or 'annot'."""
    out = []
    i, line, n = 0, 1, len(text)
    while i < n:
        c = text[i]
        if c == '\n':
            line += 1
            i += 1
        elif c in ' \t\r\f':
            i += 1
        elif text.startswith('--', i):
            j = i + 2
            while j < n and text[j] != '\n' and not text.startswith('--', j):
                j += 1
            body = text[i + 2:j].strip()
            if body.startswith('@'):
                for part in body.split('@')[1:]:
                    part = part.strip()
                    if part:
                        out.append(('annot', part, line))
            i = j + 2 if text.startswith('--', j) else j
        elif text.startswith('/*', i):
            j = text.find('*/', i + 2)
            if j < 0:
                raise AsnError('%s:%d: unterminated comment' % (path, line))
            line += text.count('\n', i, j)
            i = j + 2
        else:
            m = TOKEN_RE.match(text, i)
            if not m:
                raise AsnError('%s:%d: unexpected character %r' % (path, line, c))
            out.append(('tok', m.group(0), line))
            i = m.end()
    return out


class Field:
    def __init__(self, name, line):
        self.name = name
        self.line = line
        self.tag = None
        self.type = None  # type reference (str) or builtin name
        self.optional = False
        self.annots = []
        self.index = -1


class TypeDef:
    def __init__(self, name, kind, line):
        self.name = name
        self.kind = kind  # 'seq', 'list', 'enum', 'alias'
        self.line = line
        self.fields = []
        self.elem = None
        self.items = []
        self.target = None
        self.annots = []
        self.module = None


class Module:
    def __init__(self, path):
        self.path = path
        self.base = os.path.splitext(os.path.basename(path))[0]
        self.name = None
        self.namespace = ''
        self.list_kind = 'full'
        self.seq_base = 'AsnSequence'
        self.default_int = 'INTEGER'
        self.untagged_universal = False
        self.unit = ''
        self.imports = {}  # type name -> module name
        self.types = []
        self.by_name = {}


class Parser:
    def __init__(self, path, text):
        self.path = path
        toks = tokenize(text, path)
        self.toks = [t for t in toks if t[0] == 'tok']
        # each annotation with the number of tokens before it
        self.annots = []
        n = 0
        for t in toks:
            if t[0] == 'tok':
                n += 1
            else:
                self.annots.append((n, t[1], t[2]))
        self.pos = 0

    def err(self, msg, line=None):
        if line is None:
            line = self.toks[self.pos][2] if self.pos < len(self.toks) else 0
        return AsnError('%s:%d: %s' % (self.path, line, msg))

    def peek(self, k=0):
        p = self.pos + k
        return self.toks[p][1] if p < len(self.toks) else None

    def line(self):
        return self.toks[self.pos][2] if self.pos < len(self.toks) else 0

    def take(self, want=None):
        if self.pos >= len(self.toks):
            raise self.err('unexpected end of file')
        v = self.toks[self.pos][1]
        if want is not None and v != want:
            raise self.err('expected %r, found %r' % (want, v))
        self.pos += 1
        return v

    def skip_balanced(self, open_, close):
        depth = 0
        while True:
            v = self.take()
            if v == open_:
                depth += 1
            elif v == close:
                depth -= 1
                if depth == 0:
                    return

    def parse(self):
        mod = Module(self.path)
        mod.name = self.take()
        if self.peek() == '{':
            self.skip_balanced('{', '}')
        self.take('DEFINITIONS')
        while self.peek() != '::=':
            self.take()
        self.take('::=')
        self.take('BEGIN')
        if self.peek() == 'EXPORTS':
            while self.take() != ';':
                pass
        if self.peek() == 'IMPORTS':
            self.take()
            names = []
            while self.peek() != ';':
                v = self.take()
                if v == ',':
                    continue
                if v == 'FROM':
                    src = self.take()
                    if self.peek() == '{':
                        self.skip_balanced('{', '}')
                    for nm in names:
                        mod.imports[nm] = src
                    names = []
                else:
                    names.append(v)
            self.take(';')
        first_type_line = None
        while self.peek() != 'END':
            if self.peek() is None:
                raise self.err('missing END')
            line = self.line()
            start = self.pos
            name = self.take()
            if first_type_line is None:
                first_type_line = start
            self.take('::=')
            t = self.parse_type_def(name, line)
            t.start = start
            t.end = self.pos
            t.module = mod
            if name in mod.by_name:
                raise self.err('type %s defined twice' % name, line)
            mod.types.append(t)
            mod.by_name[name] = t
        self.take('END')
        # Annotations: module level before the first type. Otherwise one belongs
        # to the field or type it follows on the same line (with at most a
        # comma between), else to the type whose first line it stands on.
        items = []
        for t in mod.types:
            items.append((t.start, t.line, t))
            for f in t.fields:
                items.append((f.start, f.line, f))
        items.sort(key=lambda x: x[0])
        for pos, text, line in self.annots:
            if first_type_line is None or pos <= first_type_line:
                self.module_annot(mod, text, line)
                continue
            owner = None
            for start, iline, item in items:
                if start < pos and iline == line and item.end <= pos and \
                        all(tok[1] == ',' for tok in self.toks[item.end:pos]):
                    owner = item
            if owner is None:
                for t in mod.types:
                    if t.start < pos < t.end and t.line == line:
                        owner = t
            if owner is None:
                raise self.err('annotation @%s belongs to no field or type' % text, line)
            if isinstance(owner, TypeDef):
                owner.annots.append((text, line))
            else:
                owner.annots.append(text)
        # A @subtype is a class of its own of INTEGER or ENUMERATED that keeps
        # the base class's Clone and typeName (a copy is a plain AsnInt or
        # AsnEnum); resolved here so that importing modules see it too.
        for t in mod.types:
            t.subtype = any(a == 'subtype' for a, _ in t.annots)
            if t.subtype and t.kind == 'alias' and t.target == 'INTEGER':
                t.kind, t.asnbase, t.typecode = 'enum', 'AsnInt', 2
            elif t.subtype and t.kind != 'enum':
                raise self.err('@subtype applies to INTEGER and ENUMERATED types only (%s)' % t.name, t.line)
            elif getattr(t, 'bare', False) and not t.subtype:
                raise self.err('ENUMERATED %s without named values must be a @subtype' % t.name, t.line)
        return mod

    def module_annot(self, mod, text, line):
        parts = text.split()
        key, args = parts[0], parts[1:]
        if key == 'namespace' and len(args) == 1:
            mod.namespace = '' if args[0] in ('::', '-') else args[0]
        elif key == 'lists' and args in (['full'], ['plain']):
            mod.list_kind = args[0]
        elif key == 'base' and args in (['extag'], ['plain']):
            mod.seq_base = 'AsnSequence_ExTag' if args[0] == 'extag' else 'AsnSequence'
        elif key == 'integers' and args in (['tiny'], ['int']):
            mod.default_int = 'TinyInt' if args[0] == 'tiny' else 'INTEGER'
        elif key == 'untagged' and args in (['universal'], ['numbered']):
            mod.untagged_universal = args[0] == 'universal'
        elif key == 'unit' and len(args) == 1 and re.match(r'^[A-Za-z0-9_.-]+$', args[0]):
            mod.unit = args[0]
        else:
            raise self.err('unknown module annotation @%s' % text, line)

    def parse_builtin_or_ref(self):
        v = self.take()
        if v == 'OCTET':
            self.take('STRING')
            v = 'OCTET STRING'
        elif self.peek() == '.':  # Module.Type
            self.take('.')
            v = v + '.' + self.take()
        if v == 'INTEGER' and self.peek() == '{':
            self.skip_balanced('{', '}')
        while self.peek() == '(':
            self.skip_balanced('(', ')')
        return v

    def parse_type_def(self, name, line):
        v = self.peek()
        if v == 'SEQUENCE' and self.peek(1) in ('OF', 'SIZE', '('):
            self.take()
            if self.peek() == 'SIZE':
                self.take()
            while self.peek() == '(':
                self.skip_balanced('(', ')')
            self.take('OF')
            t = TypeDef(name, 'list', line)
            if self.peek() in ('SEQUENCE', 'SET', 'CHOICE'):
                raise self.err('the element type of %s must be a named type' % name)
            t.elem = self.parse_builtin_or_ref()
            return t
        if v == 'SEQUENCE':
            self.take()
            t = TypeDef(name, 'seq', line)
            self.take('{')
            while self.peek() != '}':
                if self.peek() == '...':
                    self.take()
                elif self.peek() == ',':
                    self.take()
                else:
                    t.fields.append(self.parse_field(name))
            self.take('}')
            return t
        if v == 'ENUMERATED' and self.peek(1) != '{':
            # ENUMERATED without named values: only as a @subtype
            self.take()
            t = TypeDef(name, 'enum', line)
            t.asnbase, t.typecode, t.bare = 'AsnEnum', 10, True
            while self.peek() == '(':
                self.skip_balanced('(', ')')
            return t
        if v == 'ENUMERATED' or (v == 'INTEGER' and self.peek(1) == '{'):
            self.take()
            t = TypeDef(name, 'enum', line)
            t.asnbase = 'AsnEnum' if v == 'ENUMERATED' else 'AsnInt'
            t.typecode = 10 if v == 'ENUMERATED' else 2
            self.take('{')
            nxt = 0
            while self.peek() != '}':
                it = self.take()
                if it in (',', '...'):
                    continue
                val = nxt
                if self.peek() == '(':
                    self.take('(')
                    val = int(self.take())
                    self.take(')')
                t.items.append((it, val))
                nxt = val + 1
            self.take('}')
            while self.peek() == '(':
                self.skip_balanced('(', ')')
            return t
        if v == 'CHOICE':
            self.take()
            t = TypeDef(name, 'choice', line)
            self.take('{')
            while self.peek() != '}':
                if self.peek() in ('...', ','):
                    self.take()
                else:
                    f = self.parse_field(name)
                    if f.optional:
                        raise self.err('alternative %s.%s cannot be OPTIONAL' % (name, f.name), f.line)
                    t.fields.append(f)
            self.take('}')
            if not t.fields:
                raise self.err('CHOICE %s without alternatives' % name, line)
            return t
        if v in ('SET', 'ANY', 'BIT', 'OBJECT'):
            raise self.err('%s types are not supported (%s)' % (v, name))
        t = TypeDef(name, 'alias', line)
        t.target = self.parse_builtin_or_ref()
        return t

    def parse_field(self, owner):
        line = self.line()
        start = self.pos
        f = Field(self.take(), line)
        f.start = start
        if self.peek() == '[':
            self.take('[')
            if self.peek() in ('UNIVERSAL', 'APPLICATION', 'PRIVATE'):
                raise self.err('only context tags are supported (%s.%s)' % (owner, f.name))
            f.tag = int(self.take())
            self.take(']')
            if self.peek() in ('IMPLICIT', 'EXPLICIT'):
                self.take()
        if self.peek() in ('SEQUENCE', 'SET', 'CHOICE', 'ENUMERATED'):
            raise self.err('member %s.%s: use a named type' % (owner, f.name))
        f.type = self.parse_builtin_or_ref()
        if self.peek() == 'OPTIONAL':
            self.take()
            f.optional = True
        elif self.peek() == 'DEFAULT':
            raise self.err('DEFAULT is not supported (%s.%s)' % (owner, f.name))
        f.end = self.pos
        return f


class Resolver:
    """Resolves type references across all modules."""

    def __init__(self, modules):
        self.modules = {m.name: m for m in modules}

    def lookup(self, mod, ref, line):
        if '.' in ref:
            mname, tname = ref.split('.', 1)
            m = self.modules.get(mname)
            if not m or tname not in m.by_name:
                raise AsnError('%s:%d: unknown type %s' % (mod.path, line, ref))
            return m.by_name[tname]
        if ref in mod.by_name:
            return mod.by_name[ref]
        if ref in mod.imports:
            m = self.modules.get(mod.imports[ref])
            if not m or ref not in m.by_name:
                raise AsnError('%s:%d: type %s not found in module %s' % (mod.path, line, ref, mod.imports[ref]))
            return m.by_name[ref]
        raise AsnError('%s:%d: unknown type %s' % (mod.path, line, ref))

    def resolve(self, mod, ref, line, seen=None):
        """A builtin name or a TypeDef (aliases followed)."""
        if ref in BUILTINS:
            return ref
        t = self.lookup(mod, ref, line)
        if t.kind == 'alias':
            seen = seen or set()
            if id(t) in seen:
                raise AsnError('%s:%d: alias cycle at %s' % (mod.path, line, ref))
            seen.add(id(t))
            return self.resolve(t.module, t.target, t.line, seen)
        return t


def qualified(t):
    ns = t.module.namespace
    return ('%s::%s' % (ns, t.name)) if ns else t.name


def enum_type_name(t):
    """The reflected type name: an ENUMERATED by its qualified name, a named
    INTEGER by its own."""
    return qualified(t) if t.asnbase == 'AsnEnum' else t.name


def cxx_ref(t, here):
    """C++ name of type t as written inside module here."""
    ns = t.module.namespace
    if ns == here.namespace:
        return t.name
    return '::%s::%s' % (ns, t.name) if ns else '::%s' % t.name


def cxx_abs(t):
    """Fully qualified C++ name of type t."""
    ns = t.module.namespace
    return '::%s::%s' % (ns, t.name) if ns else '::%s' % t.name


def check_ident(name, path, line):
    if not re.match(r'^[A-Za-z_][A-Za-z0-9_]*$', name) or name in CXX_KEYWORDS:
        raise AsnError('%s:%d: %r cannot be a C++ name' % (path, line, name))


class Generator:
    def __init__(self, mod, resolver):
        self.mod = mod
        self.res = resolver
        self.basic_used = []  # builtin names in first-use order
        self.enum_used = []   # enum TypeDefs used as members or elements
        self.list_used = []   # list TypeDefs used as members
        self.deps = set()     # other modules whose header is needed

    def member_kind(self, mod, ref, annots, line):
        """(kind, builtin-or-typedef): kind is basic, enum, seq, choice or list."""
        if ref == 'INTEGER':
            want = mod.default_int
            if 'tiny' in annots:
                want = 'TinyInt'
            if 'int' in annots:
                want = 'INTEGER'
            ref = want
        r = self.res.resolve(mod, ref, line)
        if isinstance(r, str):
            if r == 'INTEGER' and 'tiny' in annots:
                r = 'TinyInt'
            return 'basic', r
        if r.module is not self.mod:
            self.deps.add(r.module)
        return r.kind, r

    def cxx_of(self, kind, r):
        if kind == 'basic':
            return BUILTINS[r][0]
        return cxx_ref(r, self.mod)

    def note_basic(self, kind, r):
        if kind == 'basic' and r not in self.basic_used:
            self.basic_used.append(r)
        if kind == 'enum' and r not in self.enum_used:
            self.enum_used.append(r)

    def choice_tags(self, t, seen=()):
        """The tags a CHOICE can begin with: those of its alternatives, an
        untagged CHOICE alternative contributing all of its own."""
        if id(t) in seen:
            raise AsnError('%s:%d: CHOICE %s contains itself through untagged alternatives' %
                           (t.module.path, t.line, t.name))
        tags = []
        for f in t.fields:
            if f.tag is not None:
                tags.append(('ctx', f.tag))
                continue
            r = self.res.resolve(t.module, f.type, f.line)
            if isinstance(r, str):
                tags.append(('univ', BUILTINS[r][2] if r != 'TinyInt' else 2))
            elif r.kind == 'enum':
                tags.append(('univ', r.typecode))
            elif r.kind == 'choice':
                tags += self.choice_tags(r, seen + (id(t),))
            else:
                tags.append(('univ', 16))
        return tags

    def wire_tags(self, f):
        """The tags a member can carry: ('ctx', n) or ('univ', n); several for
        an untagged CHOICE (one per alternative)."""
        if f.index >= 0:
            return [('ctx', f.index)]
        if f.kind == 'basic':
            return [('univ', BUILTINS[f.res][2] if f.res != 'TinyInt' else 2)]
        if f.kind == 'enum':
            return [('univ', f.res.typecode)]
        if f.kind == 'choice':
            return self.choice_tags(f.res)
        return [('univ', 16)]

    def check_tags(self, t):
        """Refuses members a decoder could not tell apart: two alternatives of
        a CHOICE with one tag, or an OPTIONAL member of a SEQUENCE whose tag a
        member that may come next (up to the next mandatory one) carries too.
        An untagged CHOICE member carries the tags of all its alternatives."""
        mod = self.mod
        tags = [self.wire_tags(f) for f in t.fields]

        def show(tag):
            return '[%d]' % tag[1] if tag[0] == 'ctx' else 'UNIVERSAL %d' % tag[1]

        def common(a, b):
            return next((x for x in a if x in b), None)
        if t.kind == 'choice':
            first = {}
            for i, f in enumerate(t.fields):
                for tag in tags[i]:
                    j = first.setdefault(tag, i)
                    if j != i:
                        raise AsnError('%s:%d: alternatives %s and %s of %s both carry %s' %
                                       (mod.path, f.line, t.fields[j].name, f.name, t.name, show(tag)))
            return
        for i, f in enumerate(t.fields):
            if not f.optional:
                continue
            for j in range(i + 1, len(t.fields)):
                g = t.fields[j]
                same = common(tags[i], tags[j])
                if same is not None:
                    raise AsnError('%s:%d: OPTIONAL member %s.%s and the following member %s both carry %s; '
                                   'a decoder could not tell them apart' %
                                   (mod.path, f.line, t.name, f.name, g.name, show(same)))
                if not g.optional:
                    break

    def prepare(self):
        mod = self.mod
        self.seqs = [t for t in mod.types if t.kind == 'seq']
        self.lists = [t for t in mod.types if t.kind == 'list']
        self.enums = [t for t in mod.types if t.kind == 'enum']
        self.aliases = [t for t in mod.types if t.kind == 'alias']
        self.choices = [t for t in mod.types if t.kind == 'choice']
        for t in mod.types:
            check_ident(t.name, mod.path, t.line)
            for text, line in t.annots:
                if t.kind == 'list' and text in ('full', 'plain', 'tiny', 'int', 'message'):
                    continue
                if t.kind in ('seq', 'choice') and text in ('extag', 'plain'):
                    continue
                if t.kind == 'enum' and text == 'subtype':
                    continue
                raise AsnError('%s:%d: annotation @%s does not apply to %s' % (mod.path, line, text, t.name))
        for t in self.lists:
            annots = [a for a, _ in t.annots]
            t.variant = 'plain' if 'plain' in annots else 'full' if 'full' in annots else mod.list_kind
            t.ekind, t.eres = self.member_kind(mod, t.elem, annots, t.line)
            t.ecxx = self.cxx_of(t.ekind, t.eres)
        for t in self.seqs + self.choices:
            annots = [a for a, _ in t.annots]
            if t.kind == 'seq':
                t.base = 'AsnSequence_ExTag' if 'extag' in annots else (
                    'AsnSequence' if 'plain' in annots else mod.seq_base)
            else:
                extag = 'extag' in annots or ('plain' not in annots and mod.seq_base == 'AsnSequence_ExTag')
                t.base = 'AsnChoice_ExTag' if extag else 'AsnChoice'
            tagged = any(f.tag is not None for f in t.fields)
            nopt = 0
            names = set()
            for f in t.fields:
                check_ident(f.name, mod.path, f.line)
                if f.name in names:
                    raise AsnError('%s:%d: member %s twice in %s' % (mod.path, f.line, f.name, t.name))
                names.add(f.name)
                for a in f.annots:
                    if a not in ('tiny', 'int', 'nullable', 'secret'):
                        raise AsnError('%s:%d: unknown member annotation @%s' % (mod.path, f.line, a))
                if f.tag is not None:
                    f.index = f.tag
                elif f.optional and not tagged and not mod.untagged_universal:
                    f.index = nopt
                else:
                    f.index = -1
                if f.optional:
                    nopt += 1
                if f.index > 32767:
                    raise AsnError('%s:%d: tag too large' % (mod.path, f.line))
                f.kind, f.res = self.member_kind(mod, f.type, f.annots, f.line)
                if f.kind == 'choice' and 'nullable' in f.annots:
                    raise AsnError('%s:%d: member %s.%s: a CHOICE cannot be @nullable (it has no default value)' %
                                   (mod.path, f.line, t.name, f.name))
                f.cxx = self.cxx_of(f.kind, f.res)
                if t.kind == 'choice':
                    if 'nullable' in f.annots:
                        raise AsnError('%s:%d: alternative %s.%s cannot be @nullable' %
                                       (mod.path, f.line, t.name, f.name))
                    f.holding = 'MAYNULL'
                elif f.optional or 'nullable' in f.annots:
                    f.holding = 'MAYNULL' if f.optional else 'MAYNULL_REQUIRED'
                elif f.kind in ('seq', 'choice'):
                    f.holding = 'NONNULL'
                else:
                    f.holding = 'VALUE'
                self.note_basic(f.kind, f.res)
                if f.kind == 'list' and is_message_list(f.res):
                    raise AsnError('%s:%d: member %s.%s: the @message list %s cannot be a member' %
                                   (mod.path, f.line, t.name, f.name, f.res.name))
                if f.kind == 'list' and f.res not in self.list_used:
                    self.list_used.append(f.res)
            self.check_tags(t)
        for t in self.lists:
            self.note_basic(t.ekind, t.eres)
        # A CHOICE of CHOICEs of this module comes after its alternatives, so
        # that its Select_ functions see their classes; an alternative still
        # undefined where the class stands (a cycle) gets its Select_ in the
        # source file.
        order, seen = [], set()

        def visit(t):
            if id(t) in seen:
                return
            seen.add(id(t))
            for f in t.fields:
                if f.kind == 'choice' and f.res.module is mod and f.res is not t:
                    visit(f.res)
            order.append(t)
        for t in self.choices:
            visit(t)
        done = set()
        for t in order:
            t.late_select = [f.kind == 'choice' and f.res.module is mod and f.res is not t and id(f.res) not in done
                             for f in t.fields]
            done.add(id(t))
        self.choices = order

    # ---- header ----

    def header(self):
        mod = self.mod
        out = ['#pragma once',
               '// Generated by asngen from %s. Do not edit.' % os.path.basename(mod.path), '']
        incs = set()
        if self.seqs:
            incs.add('AsnSequence.h')
            incs.add('ReflPointer.h')
            incs.add('ReflEnum.h')
        if self.lists:
            incs.add('AsnSeqOf.h')
            incs.add('ReflPointer.h')
        if self.choices:
            incs.add('AsnChoice.h')
            incs.add('ReflEnum.h')
            incs.add('ReflPointer.h')
        for t in self.enums:
            incs.add(t.asnbase + '.h')
        for t in self.seqs + self.choices:
            for f in t.fields:
                if f.kind == 'basic':
                    incs.add(HEADER_OF[f.cxx])
        for t in self.lists:
            if t.ekind == 'basic':
                incs.add(HEADER_OF[t.ecxx])
        for t in self.aliases:
            r = self.res.resolve(mod, t.target, t.line)
            if isinstance(r, str):
                incs.add(HEADER_OF[BUILTINS[r][0]])
            elif r.module is not mod:
                self.deps.add(r.module)
        for i in sorted(incs):
            out.append('#include "%s"' % i)
        for d in sorted(self.deps, key=lambda m: m.base):
            out.append('#include "%s.h"' % d.base)
        out.append('')
        out.append('namespace refl {\nclass CClassInfor;\nclass CRefrence;\n}  // namespace refl\n')
        if mod.namespace:
            out.append('namespace %s {\n' % mod.namespace)
        for t in self.seqs + self.choices:
            out.append('class %s;' % t.name)
        if self.seqs or self.choices:
            out.append('')
        for t in self.aliases:
            r = self.res.resolve(mod, t.target, t.line)
            out.append('typedef %s %s;' % (BUILTINS[r][0] if isinstance(r, str) else cxx_ref(r, mod), t.name))
        if self.aliases:
            out.append('')
        for t in self.enums:
            out.append('class %s : public %s {' % (t.name, t.asnbase))
            out.append(' public:')
            if t.items:
                out.append('  enum {')
                for nm, val in t.items:
                    check_ident(nm, mod.path, t.line)
                    out.append('    %s = %d,' % (nm, val))
                out.append('  };')
            out.append('  %s() {}' % t.name)
            out.append('  %s(long long v) : %s(v) {}  // NOLINT' % (t.name, t.asnbase))
            out.append('  ~%s() override;' % t.name)
            if not t.subtype:
                out.append('  %s* Clone() const override;' % t.name)
                out.append('  const char* typeName() const override;')
            out.append('  static void* ReflCreate();')
            out.append('  static void ReflDestroy(void* p);')
            out.append('};\n')
        for t in self.lists:
            out.append('class %s : public AsnSeqOf<%s> {' % (t.name, t.ecxx))
            out.append(' public:')
            out.append('  %s();' % t.name)
            out.append('  %s(const %s& o);' % (t.name, t.name))
            out.append('  %s& operator=(const %s& o);' % (t.name, t.name))
            out.append('  ~%s() override;' % t.name)
            if t.variant == 'full':
                out.append('  %s* Clone() const override;' % t.name)
                out.append('  const char* typeName() const override;')
            if self.mod.unit:
                out.append('  // Decoding errors of this list name the unit "%s".' % self.mod.unit)
                out.append('  void BDec(AsnBuf& b, AsnTag implicitTag = 0) override;')
            if not is_message_list(t):
                out.append('  static void* ReflCreate();')
                out.append('  static void ReflDestroy(void* p);')
            out.append('  // The list in an OPTIONAL member, stored empty first when it is absent.')
            out.append('  static %s* GetOrCreate(refl::MayNullPointer<%s>* member) { return member->GetOrCreate(); }' %
                       (t.name, t.name))
            out.append('};\n')
        for t in self.seqs:
            out.append('class %s : public %s {' % (t.name, t.base))
            out.append(' public:')
            class_members(out, t.name)
            if t.fields:
                out.append('')
            for f in t.fields:
                if f.holding == 'VALUE':
                    out.append('  %s %s;' % (f.cxx, f.name))
                elif f.holding == 'NONNULL':
                    out.append('  refl::NonNullPointer<%s> %s;' % (f.cxx, f.name))
                else:
                    out.append('  refl::MayNullPointer<%s> %s;' % (f.cxx, f.name))
            out.append('};\n')
        for t in self.choices:
            n = t.name
            out.append('class %s : public %s {' % (n, t.base))
            out.append(' public:')
            out.append('  enum ChoiceIdEnum {')
            for k, f in enumerate(t.fields):
                out.append('    %sCid = %d,' % (f.name, k))
            out.append('  };')
            class_members(out, n)
            out.append('  // Each replaces the chosen alternative by a new default one and returns it.')
            for f, late in zip(t.fields, t.late_select):
                if late:
                    out.append('  %s* Select_%s();' % (f.cxx, f.name))
                else:
                    out.append('  %s* Select_%s() { return static_cast<%s*>(Select(%sCid)); }' %
                               (f.cxx, f.name, f.cxx, f.name))
            out.append('')
            out.append('  // The chosen alternative (choiceId tells which); the message owns it.')
            out.append('  union {')
            for f in t.fields:
                out.append('    %s* %s;' % (f.cxx, f.name))
            out.append('  };')
            out.append('};\n')
        if mod.namespace:
            out.append('}  // namespace %s' % mod.namespace)
        return '\n'.join(out) + '\n'

    def field_rows(self, t):
        rows = []
        for f in t.fields:
            basic = cls = lst = 'nullptr'
            if f.kind == 'basic':
                basic = '&' + self.basic_def[f.res]
            elif f.kind == 'enum':
                basic = '&' + self.basic_def[id(f.res)]
            elif f.kind in ('seq', 'choice'):
                cls = '&%s::ReflClassInfor' % f.cxx
            else:
                lst = '&' + self.list_def[id(f.res)]
            hold = 'asnrt::HOLD_%s' % f.holding
            if 'secret' in f.annots:
                hold = '(%s | asnrt::HOLD_SECRET)' % hold
            rows.append('    {offsetof(%s, %s), "%s", %d, %s, %s, %s, %s},' %
                        (t.name, f.name, f.name, f.index, hold, basic, cls, lst))
        return rows

    # ---- source ----

    def field_table(self, t):
        """The source lines of the field table of class t (kFields_<name>)."""
        return (['namespace {', 'const asnrt::FieldDef kFields_%s[] = {' % t.name] + self.field_rows(t) +
                ['};', '}  // namespace'])

    def source(self):
        mod = self.mod
        out = ['// Generated by asngen from %s. Do not edit.' % os.path.basename(mod.path),
               '#include "%s.h"' % mod.base, '', '#include <cstddef>', '']
        if mod.unit:
            out.append('#include <cstring>')
            out.append('')
            out.append('#include "CSM_Exception.h"')
        out.append('#include "AsnClassRegistry.h"')
        out.append('#include "AsnReflect.h"')
        out.append('#include "ReflClassInfor.h"')
        out.append('#include "ReflRefrence.h"')
        out.append('')
        out.append('#pragma GCC diagnostic ignored "-Winvalid-offsetof"')
        out.append('')
        out.append('namespace {')
        nb = len(self.basic_used) + len(self.enum_used)
        if nb:
            out.append('// One descriptor per basic type for this module, made on first need.')
            out.append('refl::CCustomBasicTypeInfor* s_pBasicTypes[%d];' % nb)
        k = 0
        self.basic_def = {}
        for b in self.basic_used:
            cxx, dt, code, create = BUILTINS[b]
            var = 'kBasic_%s' % cxx
            out.append('const asnrt::BasicTypeDef %s = {"%s", sizeof(%s), &asnrt::%s, &asnrt::DestroyAsnType,'
                       ' refl::Enum::%s, %d, &s_pBasicTypes[%d]};' % (var, cxx, cxx, create, dt, code, k))
            self.basic_def[b] = var
            k += 1
        for e in self.enum_used:
            var = 'kEnum_%s' % qualified(e).replace('::', '_')
            cx = cxx_abs(e)
            out.append('const asnrt::BasicTypeDef %s = {"%s", sizeof(%s), &%s::ReflCreate, &%s::ReflDestroy,'
                       ' refl::Enum::DT_Int, %d, &s_pBasicTypes[%d]};' % (var, enum_type_name(e), cx, cx, cx,
                                                                         e.typecode, k))
            self.basic_def[id(e)] = var
            k += 1
        self.list_def = {}
        for lt in self.list_used:
            var = 'kList_%s' % qualified(lt).replace('::', '_')
            cx = cxx_abs(lt)
            out.append('const asnrt::ListTypeDef %s = {"%s", sizeof(%s), &%s::ReflCreate, &%s::ReflDestroy};' %
                       (var, qualified(lt), cx, cx, cx))
            self.list_def[id(lt)] = var
        out.append('}  // namespace')
        out.append('')
        if mod.namespace:
            out.append('namespace %s {\n' % mod.namespace)
        for t in self.enums:
            n = t.name
            out.append('%s::~%s() {}' % (n, n))
            if not t.subtype:
                out.append('%s* %s::Clone() const { return new %s(*this); }' % (n, n, n))
                out.append('const char* %s::typeName() const { return "%s"; }' % (n, n))
            out.append('void* %s::ReflCreate() { return new %s(); }' % (n, n))
            out.append('void %s::ReflDestroy(void* p) { delete static_cast<%s*>(p); }' % (n, n))
            out.append('')
        for t in self.lists:
            n, base = t.name, 'AsnSeqOf<%s>' % t.ecxx
            out.append('%s::%s() {}' % (n, n))
            out.append('%s::%s(const %s& o) : %s(o) {}' % (n, n, n, base))
            out.append('%s& %s::operator=(const %s& o) {' % (n, n, n))
            out.append('  %s::operator=(o);' % base)
            out.append('  return *this;')
            out.append('}')
            out.append('%s::~%s() {}' % (n, n))
            if t.variant == 'full':
                out.append('%s* %s::Clone() const { return new %s(*this); }' % (n, n, n))
                out.append('const char* %s::typeName() const { return "%s"; }' % (n, n))
            if mod.unit:
                out.append('void %s::BDec(AsnBuf& b, AsnTag implicitTag) {' % n)
                out.append('  try {')
                out.append('    %s::BDec(b, implicitTag);' % base)
                out.append('  } catch (CSM_Exception* e) {')
                out.append('    if (std::strcmp(e->GetSource(), "asnrt") != 0) throw;')
                out.append('    CSM_Exception* mine = new CSM_Exception(e->GetCode(), e->GetText(), "%s", e->GetLine());' %
                           mod.unit)
                out.append('    delete e;')
                out.append('    throw mine;')
                out.append('  }')
                out.append('}')
            if not is_message_list(t):
                out.append('void* %s::ReflCreate() { return new %s(); }' % (n, n))
                out.append('void %s::ReflDestroy(void* p) { delete static_cast<%s*>(p); }' % (n, n))
            out.append('')
        for t in self.seqs:
            n = t.name
            out.append('%s::%s() { AsnSequence::Constructor(*this); }' % (n, n))
            out.append('%s::%s(const %s& o) : %s() { AsnSequence::CopyConstructor(*this, o); }' % (n, n, n, t.base))
            copy_members(out, n, 'AsnSequence')
            refl_members(out, n)
            if t.fields:
                out += self.field_table(t)
                out.append('void %s::ReflRegister(refl::CClassInfor& ci, refl::Enum::AccessSpecifierEnum access) {' % n)
                out.append('  asnrt::RegisterAsnFields(ci, access, kFields_%s, %d);' % (n, len(t.fields)))
                out.append('}')
            else:
                out.append('void %s::ReflRegister(refl::CClassInfor&, refl::Enum::AccessSpecifierEnum) {}' % n)
            out.append('')
        for t in self.choices:
            n = t.name
            first = t.fields[0].name
            out.append('%s::%s() : %s(nullptr) { AsnChoice::Constructor(*this); }' % (n, n, first))
            out.append('%s::%s(const %s& o) : %s(), %s(nullptr) { AsnChoice::CopyConstructor(*this, o); }' %
                       (n, n, n, t.base, first))
            copy_members(out, n, 'AsnChoice')
            for f, late in zip(t.fields, t.late_select):
                if late:
                    out.append('%s* %s::Select_%s() { return static_cast<%s*>(Select(%sCid)); }' %
                               (f.cxx, n, f.name, f.cxx, f.name))
            refl_members(out, n)
            out += self.field_table(t)
            out.append('void %s::ReflRegister(refl::CClassInfor& ci, refl::Enum::AccessSpecifierEnum access) {' % n)
            out.append('  asnrt::RegisterAsnChoice(ci, access, kFields_%s, %d, offsetof(%s, choiceId));' %
                       (n, len(t.fields), n))
            out.append('}')
            out.append('')
        if mod.namespace:
            out.append('}  // namespace %s' % mod.namespace)
        # The classes by name, registered when the library is loaded.
        named = [t.name for t in self.seqs] + [t.name for t in self.choices] + [t.name for t in self.lists]
        if named:
            prefix = (mod.namespace + '::') if mod.namespace else ''
            out.append('')
            out.append('namespace {')
            out.append('struct AsnClassTable {')
            out.append('  AsnClassTable() {')
            for n in named:
                out.append('    asnrt::RegisterAsnClass("%s%s", []() -> AsnType* { return new %s%s(); });' %
                           (prefix, n, prefix, n))
            out.append('  }')
            out.append('} g_asnClassTable;')
            out.append('}  // namespace')
        return '\n'.join(out) + '\n'


def write_if_changed(path, text):
    try:
        with open(path, encoding='utf-8') as f:
            if f.read() == text:
                return
    except OSError:
        pass
    tmp = path + '.tmp'
    with open(tmp, 'w', encoding='utf-8') as f:
        f.write(text)
    os.replace(tmp, path)


def wire_form(t):
    """What a type definition puts on the wire and into its class, as a
    comparable value: kind, members (name, type, OPTIONAL, registered tag,
    annotations), list element, named values, type annotations."""
    mod = t.module
    tagged = any(f.tag is not None for f in t.fields)
    fields, nopt = [], 0
    for f in t.fields:
        if f.tag is not None:
            index = f.tag
        elif f.optional and not tagged and not mod.untagged_universal and t.kind == 'seq':
            index = nopt
        else:
            index = -1
        if f.optional:
            nopt += 1
        fields.append((f.name, f.type, f.optional, index, effective(mod, f.type, f.annots)))
    annots = [a for a, _ in t.annots]
    if t.kind == 'list':
        variant = 'plain' if 'plain' in annots else 'full' if 'full' in annots else mod.list_kind
        shape = (variant, effective(mod, t.elem, annots), 'message' in annots)
    elif t.kind in ('seq', 'choice'):
        shape = ('extag' if 'extag' in annots else 'plain' if 'plain' in annots else mod.seq_base,)
    else:
        shape = tuple(sorted(annots))
    return (t.kind, tuple(fields), t.elem, tuple(t.items), t.target, shape)


def is_message_list(t):
    """A list annotated @message: only ever a whole message, so it has no
    reflection create and destroy callbacks and may not be a member."""
    return getattr(t, 'kind', None) == 'list' and 'message' in [a for a, _ in t.annots]


def effective(mod, type_name, annots):
    """The annotations of a member or list element as they take effect: an
    INTEGER's kind (module default unless @tiny/@int), the others as given."""
    rest = tuple(sorted(a for a in annots if a not in ('tiny', 'int', 'plain', 'full')))
    if type_name == 'INTEGER':
        kind = 'tiny' if 'tiny' in annots else 'int' if 'int' in annots else (
            'tiny' if mod.default_int == 'TinyInt' else 'int')
        return (kind,) + rest
    return rest


def check_definitions(paths):
    """Messages of the types defined in more than one file (same namespace and
    name) whose definitions differ; empty when every copy is the same."""
    seen, out = {}, []
    for path in paths:
        with open(path, encoding='utf-8') as f:
            m = Parser(path, f.read()).parse()
        for t in m.types:
            key = (m.namespace, t.name)
            form = wire_form(t)
            if key not in seen:
                seen[key] = (path, t.line, form)
                continue
            first, line, other = seen[key]
            if other != form:
                out.append('%s:%d: %s%s differs from its definition at %s:%d' %
                           (path, t.line, m.namespace + '::' if m.namespace else '', t.name, first, line))
    return out


def class_members(out, n):
    """Appends the member declarations every generated class n has: the
    special members, the reflection members and the pointer helpers."""
    out.append('  %s();' % n)
    out.append('  %s(const %s& o);' % (n, n))
    out.append('  %s& operator=(const %s& o);' % (n, n))
    out.append('  ~%s() override;' % n)
    out.append('  %s* Clone() const override;' % n)
    out.append('  bool MakeReflectRef(refl::CRefrence& ref) const override;')
    out.append('  static AsnType* Create();')
    out.append('  static void* ReflCreate();')
    out.append('  static void ReflDestroy(void* p);')
    out.append('  static void ReflRegister(refl::CClassInfor& ci, refl::Enum::AccessSpecifierEnum access);')
    out.append('  static refl::CClassInfor* ReflInitClassInfor(refl::CClassInfor*& slot);')
    out.append('  static const refl::CClassInfor& ReflClassInfor();')
    out.append('  // The object in an OPTIONAL member, created first when it is absent.')
    out.append('  static %s* GetOrCreate(refl::MayNullPointer<%s>* member) { return member->GetOrCreate(); }' % (n, n))
    out.append('  // Stores a new default instance into a mandatory member.')
    out.append('  static void CreateInto(refl::NonNullPointer<%s>* member) { member->reset(new %s()); }' % (n, n))


def copy_members(out, n, base):
    """Appends the assignment, destructor and Clone of class n, whose base
    (AsnSequence or AsnChoice) does the work."""
    out.append('%s& %s::operator=(const %s& o) {' % (n, n, n))
    out.append('  if (this != &o) %s::Assign(*this, o);' % base)
    out.append('  return *this;')
    out.append('}')
    out.append('%s::~%s() { %s::Destructor(*this); }' % (n, n, base))
    out.append('%s* %s::Clone() const { return new %s(*this); }' % (n, n, n))


def refl_members(out, n):
    """Appends the reflection members of class n."""
    out.append('bool %s::MakeReflectRef(refl::CRefrence& ref) const {' % n)
    out.append('  return refl::helper::ChangeTypeTo_ClassType(ref, ReflClassInfor(), this);')
    out.append('}')
    out.append('AsnType* %s::Create() { return new %s(); }' % (n, n))
    out.append('void* %s::ReflCreate() { return new %s(); }' % (n, n))
    out.append('void %s::ReflDestroy(void* p) { delete static_cast<%s*>(p); }' % (n, n))
    out.append('refl::CClassInfor* %s::ReflInitClassInfor(refl::CClassInfor*& slot) {' % n)
    out.append('  return refl::CClassInfor::InitClassInfor(slot, "%s", sizeof(%s), &%s::ReflCreate, '
               '&%s::ReflDestroy, &%s::ReflRegister);' % (n, n, n, n, n))
    out.append('}')
    out.append('const refl::CClassInfor& %s::ReflClassInfor() {'
               ' return refl::CClassInfor::GetClassInforImpl<%s>(); }' % (n, n))


def main(argv):
    if argv[:1] == ['--check-definitions']:
        try:
            problems = check_definitions(argv[1:])
        except (AsnError, OSError) as e:
            print('asngen: error: %s' % e, file=sys.stderr)
            return 1
        for p in problems:
            print('asngen: error: %s' % p, file=sys.stderr)
        return 1 if problems else 0
    ap = argparse.ArgumentParser(description=__doc__.split('\n')[0])
    ap.add_argument('--out', required=True)
    ap.add_argument('--ref', action='append', default=[])
    ap.add_argument('files', nargs='+')
    args = ap.parse_args(argv)
    try:
        mods, refs = [], []
        for path in args.files + args.ref:
            with open(path, encoding='utf-8') as f:
                m = Parser(path, f.read()).parse()
            (mods if path in args.files and m not in mods else refs).append(m)
        names = {}
        for m in mods + refs:
            if m.name in names and names[m.name] != m.path:
                raise AsnError('module %s defined in %s and %s' % (m.name, names[m.name], m.path))
            names[m.name] = m.path
        res = Resolver(mods + refs)
        os.makedirs(args.out, exist_ok=True)
        for m in mods:
            g = Generator(m, res)
            g.prepare()
            h = g.header()
            c = g.source()
            write_if_changed(os.path.join(args.out, m.base + '.h'), h)
            write_if_changed(os.path.join(args.out, m.base + '.cpp'), c)
    except (AsnError, OSError) as e:
        print('asngen: error: %s' % e, file=sys.stderr)
        return 1
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
