"""Tests of the class generator: what it writes for each annotation, and the
clear errors it gives for input it does not take."""
import os
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
ASNGEN = os.path.join(HERE, 'asngen.py')


def run(files, refs=()):
    """Writes files ({name: text}), runs the generator; (rc, stderr, outdir)."""
    d = tempfile.mkdtemp()
    paths = []
    for name, text in files.items():
        p = os.path.join(d, name)
        with open(p, 'w') as f:
            f.write(text)
        paths.append(p)
    args = [sys.executable, ASNGEN, '--out', os.path.join(d, 'out')]
    for name in refs:
        args += ['--ref', os.path.join(d, name)]
        paths.remove(os.path.join(d, name))
    r = subprocess.run(args + paths, capture_output=True, text=True)
    return r.returncode, r.stderr, os.path.join(d, 'out')


def read(outdir, name):
    with open(os.path.join(outdir, name)) as f:
        return f.read()


MODULE = '''-- @namespace qx
QX DEFINITIONS ::= BEGIN
QAsnA ::= SEQUENCE {
  id     INTEGER,          -- @tiny
  wide   INTEGER,
  kind   INTEGER,          -- @nullable
  sub    QAsnB,
  poB    QAsnB OPTIONAL,
  lst    QAsnBList,
  poL    QAsnBList OPTIONAL
}
QAsnB ::= SEQUENCE { x BOOLEAN }
QAsnBList ::= SEQUENCE OF QAsnB   -- @plain
QAsnIntList ::= SEQUENCE OF TinyInt
END
'''


class Generated(unittest.TestCase):
    def test_member_kinds_and_holding(self):
        rc, err, out = run({'qx.asn': MODULE})
        self.assertEqual(rc, 0, err)
        h = read(out, 'qx.h')
        c = read(out, 'qx.cpp')
        for want in ['namespace qx {', 'class QAsnA : public AsnSequence {', '  AsnTinyInt id;', '  AsnInt wide;',
                     '  refl::MayNullPointer<AsnInt> kind;', '  refl::NonNullPointer<QAsnB> sub;',
                     '  refl::MayNullPointer<QAsnB> poB;', '  QAsnBList lst;',
                     '  refl::MayNullPointer<QAsnBList> poL;', 'class QAsnBList : public AsnSeqOf<QAsnB> {',
                     'class QAsnIntList : public AsnSeqOf<AsnTinyInt> {']:
            self.assertIn(want, h)
        # the plain list keeps the template's Clone and typeName, the full one overrides both
        plain = h[h.index('class QAsnBList'):h.index('class QAsnIntList')]
        self.assertNotIn('Clone', plain)
        self.assertIn('const char* typeName() const override;', h[h.index('class QAsnIntList'):])
        for want in ['"kind", -1, asnrt::HOLD_MAYNULL_REQUIRED', '"sub", -1, asnrt::HOLD_NONNULL',
                     '"poB", 0, asnrt::HOLD_MAYNULL', '"poL", 1, asnrt::HOLD_MAYNULL',
                     '"lst", -1, asnrt::HOLD_VALUE', '{"qx::QAsnBList", sizeof(::qx::QAsnBList)',
                     'InitClassInfor(slot, "QAsnA", sizeof(QAsnA)']:
            self.assertIn(want, c)

    def test_unit_of_list_errors(self):
        rc, err, out = run({'u.asn': '-- @unit grafter\nU DEFINITIONS ::= BEGIN\nUL ::= SEQUENCE OF INTEGER\nEND\n'})
        self.assertEqual(rc, 0, err)
        self.assertIn('void BDec(AsnBuf& b, AsnTag implicitTag = 0) override;', read(out, 'u.h'))
        self.assertIn('new CSM_Exception(e->GetCode(), e->GetText(), "grafter", e->GetLine())', read(out, 'u.cpp'))
        rc, err, out = run({'n.asn': 'N DEFINITIONS ::= BEGIN\nNL ::= SEQUENCE OF INTEGER\nEND\n'})
        self.assertEqual(rc, 0, err)
        self.assertNotIn('BDec', read(out, 'n.h'))

    def test_message_lists_have_no_reflection_callbacks(self):
        text = ('M DEFINITIONS ::= BEGIN\nMA ::= SEQUENCE { x BOOLEAN }\n'
                'MRsp ::= SEQUENCE OF MA   -- @message\nMList ::= SEQUENCE OF MA\n%sEND\n')
        rc, err, out = run({'m.asn': text % ''})
        self.assertEqual(rc, 0, err)
        h, c = read(out, 'm.h'), read(out, 'm.cpp')
        rsp = h[h.index('class MRsp'):h.index('class MList')]
        self.assertIn('const char* typeName() const override;', rsp)
        self.assertNotIn('ReflCreate', rsp)
        self.assertNotIn('MRsp::ReflCreate', c)
        self.assertNotIn('MRsp::ReflDestroy', c)
        self.assertIn('static void* ReflCreate();', h[h.index('class MList'):])
        self.assertIn('MList::ReflCreate', c)
        rc, err, _ = run({'m.asn': text % 'MB ::= SEQUENCE { r MRsp }\n'})
        self.assertNotEqual(rc, 0)
        self.assertIn('m.asn:5: member MB.r: the @message list MRsp cannot be a member', err)

    def test_explicit_tags_and_module_defaults(self):
        rc, err, out = run({'g.asn': '''-- @integers tiny
-- @lists plain
-- @base extag
G DEFINITIONS IMPLICIT TAGS ::= BEGIN
GMsg ::= SEQUENCE {
  a          INTEGER,
  b   [5]    INTEGER OPTIONAL,
  c          OCTET STRING OPTIONAL,
  d   [4]    OCTET STRING OPTIONAL
}
GPlain ::= SEQUENCE { a INTEGER }   -- @plain
GList ::= SEQUENCE OF INTEGER        -- @full
END
'''})
        self.assertEqual(rc, 0, err)
        h = read(out, 'g.h')
        c = read(out, 'g.cpp')
        self.assertEqual([l for l in h.splitlines() if l.startswith('namespace')], ['namespace refl {'])
        self.assertIn('class GMsg : public AsnSequence_ExTag {', h)
        self.assertIn('class GPlain : public AsnSequence {', h)
        self.assertIn('  AsnTinyInt a;', h)
        self.assertIn('"b", 5,', c)
        self.assertIn('"c", -1,', c)  # tags given elsewhere: an untagged OPTIONAL keeps its universal tag
        self.assertIn('"d", 4,', c)
        self.assertIn('const char* GList::typeName() const { return "GList"; }', c)

    def test_choice_and_universal_optionals(self):
        rc, err, out = run({'c.asn': '''-- @namespace cx
-- @untagged universal
C DEFINITIONS ::= BEGIN
CVal ::= CHOICE { i INTEGER, r REAL, t [3] OCTET STRING }   -- @extag
CList ::= SEQUENCE OF CVal
CMsg ::= SEQUENCE {
  a INTEGER,
  b OCTET STRING OPTIONAL,
  c [0] INTEGER OPTIONAL,
  d BOOLEAN
}
CAfter ::= SEQUENCE { a INTEGER OPTIONAL, b OCTET STRING }
END
'''})
        self.assertEqual(rc, 0, err)
        h = read(out, 'c.h')
        c = read(out, 'c.cpp')
        for want in ['#include "AsnChoice.h"', 'class CVal : public AsnChoice_ExTag {', '    iCid = 0,', '    tCid = 2,',
                     '  AsnReal* Select_r() { return static_cast<AsnReal*>(Select(rCid)); }', '  union {',
                     '    AsnOcts* t;', 'class CList : public AsnSeqOf<CVal> {']:
            self.assertIn(want, h)
        for want in ['CVal::CVal() : i(nullptr) { AsnChoice::Constructor(*this); }', '"t", 3, asnrt::HOLD_MAYNULL',
                     '"i", -1, asnrt::HOLD_MAYNULL', 'RegisterAsnChoice(ci, access, kFields_CVal, 3, '
                     'offsetof(CVal, choiceId))', '"b", -1, asnrt::HOLD_MAYNULL', '"c", 0, asnrt::HOLD_MAYNULL',
                     '"a", -1, asnrt::HOLD_MAYNULL']:
            self.assertIn(want, c)
        # Without the module annotation an untagged OPTIONAL of an untagged SEQUENCE is numbered.
        rc, err, out = run({'n.asn': 'N DEFINITIONS ::= BEGIN\nNMsg ::= SEQUENCE { a INTEGER OPTIONAL, b INTEGER }\n'
                            'END\n'})
        self.assertEqual(rc, 0, err)
        self.assertIn('"a", 0, asnrt::HOLD_MAYNULL', read(out, 'n.cpp'))

    def test_choice_members_and_choices_of_choices(self):
        rc, err, out = run({'k.asn': '''-- @namespace kx
K DEFINITIONS ::= BEGIN
KVal ::= CHOICE { i INTEGER, t [3] OCTET STRING }
KOuter ::= CHOICE { v KVal, w [1] KVal, inner KInner }
KInner ::= CHOICE { b BOOLEAN }
KMsg ::= SEQUENCE {
  a  KVal,
  b  [0] KVal OPTIONAL,
  c  KOuter OPTIONAL,
  s  [7] KInner     -- @secret
}
KA ::= CHOICE { n INTEGER, b [0] KB }
KB ::= CHOICE { t OCTET STRING, a [1] KA }
END
'''})
        self.assertEqual(rc, 0, err)
        h = read(out, 'k.h')
        c = read(out, 'k.cpp')
        for want in ['  refl::NonNullPointer<KVal> a;', '  refl::MayNullPointer<KVal> b;',
                     '  refl::MayNullPointer<KOuter> c;',
                     '  KVal* Select_v() { return static_cast<KVal*>(Select(vCid)); }',
                     '  static KVal* GetOrCreate(refl::MayNullPointer<KVal>* member) { return member->GetOrCreate(); }',
                     '  KA* Select_a();', '  KB* Select_b() { return static_cast<KB*>(Select(bCid)); }']:
            self.assertIn(want, h)
        # A CHOICE comes after the CHOICEs it holds; of two that hold each
        # other, the first one's Select_ goes to the source file.
        self.assertLess(h.index('class KInner '), h.index('class KOuter '))
        self.assertLess(h.index('class KB '), h.index('class KA '))
        for want in ['"a", -1, asnrt::HOLD_NONNULL, nullptr, &KVal::ReflClassInfor, nullptr},',
                     '"b", 0, asnrt::HOLD_MAYNULL, nullptr, &KVal::ReflClassInfor, nullptr},',
                     '"c", -1, asnrt::HOLD_MAYNULL, nullptr, &KOuter::ReflClassInfor, nullptr},',
                     '"s", 7, (asnrt::HOLD_NONNULL | asnrt::HOLD_SECRET), nullptr, &KInner::ReflClassInfor, nullptr},',
                     '"v", -1, asnrt::HOLD_MAYNULL, nullptr, &KVal::ReflClassInfor, nullptr},',
                     '"w", 1, asnrt::HOLD_MAYNULL, nullptr, &KVal::ReflClassInfor, nullptr},',
                     'KA* KB::Select_a() { return static_cast<KA*>(Select(aCid)); }']:
            self.assertIn(want, c)
        self.assertNotIn('KB::Select_t()', c)
        # A CHOICE of another module, untagged and OPTIONAL: its tags come
        # from its own module and must differ from the next member's.
        base = '-- @namespace bx\nB DEFINITIONS ::= BEGIN\nBVal ::= CHOICE { n INTEGER, f [5] BOOLEAN }\nEND\n'
        for follow, rc_want in (('z [6] BOOLEAN', 0), ('z [5] INTEGER', 1)):
            use = ('U DEFINITIONS ::= BEGIN\nIMPORTS BVal FROM B;\n'
                   'UMsg ::= SEQUENCE { k [1] INTEGER OPTIONAL, v BVal OPTIONAL, %s }\nEND\n' % follow)
            rc, err, out = run({'b.asn': base, 'u.asn': use}, refs=['b.asn'])
            self.assertEqual(rc, rc_want, err)
            if rc_want:
                self.assertIn('OPTIONAL member UMsg.v and the following member z both carry [5]', err)
            else:
                self.assertIn('refl::MayNullPointer<::bx::BVal> v;', read(out, 'u.h'))

    def test_tag_numbers_that_restart_fall_or_stay_universal(self):
        # A number may come again after a mandatory member, numbers need not
        # rise, an untagged OPTIONAL member keeps its universal tag when the
        # next members differ, and a bare SEQUENCE OF is a message of its own.
        rc, err, out = run({'r.asn': '''-- @untagged universal
R DEFINITIONS ::= BEGIN
RIds ::= SEQUENCE OF INTEGER
RRes ::= SEQUENCE { dn OCTET STRING }
RLoc ::= SEQUENCE {
  kind INTEGER,
  dev  [0] INTEGER OPTIONAL,
  ids  [1] RIds OPTIONAL,
  res  RRes,
  text [1] OCTET STRING OPTIONAL
}
RFall ::= SEQUENCE { ack [0] OCTET STRING OPTIONAL, fin [5] OCTET STRING OPTIONAL, t INTEGER }
RRule ::= SEQUENCE { id INTEGER, filter RIds, code INTEGER OPTIONAL }
RReq ::= SEQUENCE OF RRule
END
'''})
        self.assertEqual(rc, 0, err)
        c = read(out, 'r.cpp')
        for want in ['"ids", 1, asnrt::HOLD_MAYNULL', '"text", 1, asnrt::HOLD_MAYNULL', '"ack", 0, asnrt::HOLD_MAYNULL',
                     '"fin", 5, asnrt::HOLD_MAYNULL', '"code", -1, asnrt::HOLD_MAYNULL']:
            self.assertIn(want, c)
        self.assertIn('class RReq : public AsnSeqOf<RRule> {', read(out, 'r.h'))
        # Within one run of OPTIONAL members a number may not come twice.
        rc, err, _ = run({'d.asn': '-- @untagged universal\nD DEFINITIONS ::= BEGIN\nL ::= SEQUENCE OF INTEGER\n'
                          'DLoc ::= SEQUENCE { k INTEGER, a [1] L OPTIONAL, b [1] OCTET STRING OPTIONAL, c INTEGER }\n'
                          'END\n'})
        self.assertEqual(rc, 1)
        self.assertIn('DLoc.a and the following member b both carry [1]', err)

    def test_enumerations_are_described_by_qualified_name(self):
        rc, err, out = run({'e.asn': '-- @namespace ex\nE DEFINITIONS ::= BEGIN\nESort ::= ENUMERATED { up(0), down(1) }\n'
                            'ELevel ::= INTEGER { low(1) }\nEMsg ::= SEQUENCE { s ESort, l ELevel }\nEND\n'})
        self.assertEqual(rc, 0, err)
        c = read(out, 'e.cpp')
        self.assertIn('{"ex::ESort", sizeof(::ex::ESort)', c)
        self.assertIn('{"ELevel", sizeof(::ex::ELevel)', c)

    def test_subtypes_keep_the_base_clone_and_type_name(self):
        rc, err, out = run({'s.asn': 'S DEFINITIONS ::= BEGIN\nSKind ::= INTEGER  -- @subtype\n'
                            'SDay ::= ENUMERATED  -- @subtype\nSLevel ::= INTEGER { low(1) }  -- @subtype\n'
                            'SMsg ::= SEQUENCE { k SKind, d SDay, l SLevel }\nEND\n'})
        self.assertEqual(rc, 0, err)
        h = read(out, 's.h')
        c = read(out, 's.cpp')
        for n, base in (('SKind', 'AsnInt'), ('SDay', 'AsnEnum'), ('SLevel', 'AsnInt')):
            cls = h[h.index('class %s ' % n):]
            cls = cls[:cls.index('};')]
            self.assertIn('class %s : public %s {' % (n, base), cls)
            self.assertNotIn('Clone', cls)
            self.assertNotIn('typeName', cls)
            self.assertNotIn('%s::Clone' % n, c)
        self.assertIn('    low = 1,', h)
        for want in ['{"SKind", sizeof(::SKind), &::SKind::ReflCreate, &::SKind::ReflDestroy, refl::Enum::DT_Int, 2,',
                     '{"SDay", sizeof(::SDay), &::SDay::ReflCreate, &::SDay::ReflDestroy, refl::Enum::DT_Int, 10,']:
            self.assertIn(want, c)
        # Without @subtype an ENUMERATED needs its named values.
        rc, err, _ = run({'b.asn': 'B DEFINITIONS ::= BEGIN\nBDay ::= ENUMERATED\nEND\n'})
        self.assertEqual(rc, 1)
        self.assertIn('must be a @subtype', err)
        rc, err, _ = run({'b.asn': 'B DEFINITIONS ::= BEGIN\nBS ::= OCTET STRING  -- @subtype\nEND\n'})
        self.assertEqual(rc, 1)
        self.assertIn('@subtype applies to INTEGER and ENUMERATED', err)

    def test_secret_members_are_flagged(self):
        rc, err, out = run({'p.asn': 'P DEFINITIONS ::= BEGIN\nPMsg ::= SEQUENCE {\n  name OCTET STRING,\n'
                            '  pass OCTET STRING OPTIONAL,  -- @secret\n  pin INTEGER  -- @secret\n}\nEND\n'})
        self.assertEqual(rc, 0, err)
        c = read(out, 'p.cpp')
        self.assertIn('"name", -1, asnrt::HOLD_VALUE,', c)
        self.assertIn('"pass", 0, (asnrt::HOLD_MAYNULL | asnrt::HOLD_SECRET),', c)
        self.assertIn('"pin", -1, (asnrt::HOLD_VALUE | asnrt::HOLD_SECRET),', c)

    def test_imports_across_modules(self):
        other = 'Base DEFINITIONS ::= BEGIN\nBItem ::= SEQUENCE { v INTEGER }\nBList ::= SEQUENCE OF BItem\nEND\n'
        use = ('-- @namespace u\nUse DEFINITIONS ::= BEGIN\nIMPORTS BItem, BList FROM Base;\n'
               'UMsg ::= SEQUENCE { i BItem, l BList, q Base.BItem OPTIONAL }\nEND\n')
        rc, err, out = run({'base.asn': other, 'use.asn': use}, refs=['base.asn'])
        self.assertEqual(rc, 0, err)
        self.assertFalse(os.path.exists(os.path.join(out, 'base.h')))
        h = read(out, 'use.h')
        self.assertIn('#include "base.h"', h)
        self.assertIn('refl::NonNullPointer<::BItem> i;', h)
        self.assertIn('{"BList", sizeof(::BList)', read(out, 'use.cpp'))

    def test_unchanged_output_is_not_rewritten(self):
        d = tempfile.mkdtemp()
        p = os.path.join(d, 'qx.asn')
        with open(p, 'w') as f:
            f.write(MODULE)
        out = os.path.join(d, 'out')
        subprocess.run([sys.executable, ASNGEN, '--out', out, p], check=True)
        h = os.path.join(out, 'qx.h')
        os.utime(h, (1000, 1000))
        subprocess.run([sys.executable, ASNGEN, '--out', out, p], check=True)
        self.assertEqual(os.stat(h).st_mtime, 1000)


class Definitions(unittest.TestCase):
    """--check-definitions: a type defined in several files must not differ."""

    def check(self, a, b):
        d = tempfile.mkdtemp()
        paths = []
        for name, body in (('a.asn', a), ('b.asn', b)):
            p = os.path.join(d, name)
            with open(p, 'w') as f:
                f.write(body)
            paths.append(p)
        r = subprocess.run([sys.executable, ASNGEN, '--check-definitions'] + paths, capture_output=True, text=True)
        return r.returncode, r.stderr

    def test_copies(self):
        base = 'M%s DEFINITIONS ::= BEGIN\nS ::= SEQUENCE { a INTEGER, b [2] S2 OPTIONAL }\nS2 ::= SEQUENCE { x INTEGER }\nEND\n'
        same = '-- @namespace ::\n' + base % 'B'
        cases = [
            ('same', same, 0, ''),
            ('other namespace', '-- @namespace q\n' + base.replace('S2 OPTIONAL', 'INTEGER OPTIONAL') % 'B', 0, ''),
            ('member type', base.replace('[2] S2', '[2] INTEGER') % 'B', 1, 'S differs'),
            ('tag', base.replace('[2]', '[3]') % 'B', 1, 'S differs'),
            ('optional', base.replace(' OPTIONAL', '') % 'B', 1, 'S differs'),
            ('list kind', base.replace('END', 'L ::= SEQUENCE OF S2 -- @plain\nEND') % 'B', 0, ''),
            ('integer kind', base.replace('x INTEGER', 'x INTEGER -- @tiny\n') % 'B', 1, 'S2 differs'),
        ]
        for name, other, rc, text in cases:
            got, err = self.check(base % 'A', other)
            self.assertEqual(got, rc, name + ': ' + err)
            self.assertIn(text, err, name)
        got, err = self.check(base.replace('END', 'L ::= SEQUENCE OF S2\nEND') % 'A',
                              base.replace('END', 'L ::= SEQUENCE OF S2 -- @plain\nEND') % 'B')
        self.assertEqual(got, 1, err)
        self.assertIn('L differs', err)


class Errors(unittest.TestCase):
    CASES = [
        ('unknown type', 'M ::= SEQUENCE { a Nope }', 'unknown type Nope'),
        ('twice', 'M ::= SEQUENCE { a INTEGER }\nM ::= SEQUENCE { b INTEGER }', 'defined twice'),
        ('set', 'M ::= SET { a INTEGER }', 'not supported'),
        ('nullable choice member', 'C ::= CHOICE { a INTEGER }\nM ::= SEQUENCE { c C -- @nullable\n}',
         'a CHOICE cannot be @nullable'),
        ('choice in itself', 'C ::= CHOICE { a INTEGER, c C }', 'CHOICE C contains itself through untagged'),
        ('choices in each other', 'C ::= CHOICE { a INTEGER, d D }\nD ::= CHOICE { b BOOLEAN, c C }',
         'contains itself through untagged'),
        # An untagged CHOICE carries the tags of all its alternatives.
        ('choice of choice shares a tag', 'C ::= CHOICE { a INTEGER, b [0] BOOLEAN }\nD ::= CHOICE { c C, n [0] NULL }',
         'alternatives c and n of D both carry [0]'),
        ('optional choice then member', 'C ::= CHOICE { a INTEGER, b [0] BOOLEAN }\n'
         'M ::= SEQUENCE { t [1] INTEGER OPTIONAL, c C OPTIONAL, n INTEGER }',
         'OPTIONAL member M.c and the following member n both carry UNIVERSAL 2'),
        ('optional then choice', 'C ::= CHOICE { a INTEGER, b [0] BOOLEAN }\n'
         'M ::= SEQUENCE { t [0] OCTET STRING OPTIONAL, c C }', 'OPTIONAL member M.t and the following member c both '
         'carry [0]'),
        ('optional then nested choice', 'C ::= CHOICE { a INTEGER, b [0] BOOLEAN }\n'
         'D ::= CHOICE { c C, s OCTET STRING }\n'
         'M ::= SEQUENCE { t [1] BOOLEAN OPTIONAL, o [2] INTEGER OPTIONAL, u OCTET STRING OPTIONAL, d D }',
         'OPTIONAL member M.u and the following member d both carry UNIVERSAL 4'),
        ('optional alternative', 'C ::= CHOICE { a INTEGER OPTIONAL }', 'cannot be OPTIONAL'),
        ('alternatives share a tag', 'C ::= CHOICE { a INTEGER, b TinyInt }', 'alternatives a and b of C both carry'),
        ('empty choice', 'C ::= CHOICE { }', 'without alternatives'),
        # An OPTIONAL member followed, before the next mandatory one, by a
        # member of the same tag: the decoder could not tell them apart.
        ('optional then same', 'M ::= SEQUENCE { a [0] INTEGER OPTIONAL, b OCTET STRING OPTIONAL,'
         ' c OCTET STRING }', 'OPTIONAL member M.b and the following member c both carry UNIVERSAL 4'),
        ('optional then optional', 'M ::= SEQUENCE { a [1] INTEGER OPTIONAL, b [1] BOOLEAN OPTIONAL }',
         'M.a and the following member b both carry [1]'),
        ('optional then mandatory', 'M ::= SEQUENCE { x [2] BOOLEAN OPTIONAL, a INTEGER OPTIONAL, b INTEGER }',
         'M.a and the following member b both carry UNIVERSAL 2'),
        ('optional list then message', 'L ::= SEQUENCE OF INTEGER\nS ::= SEQUENCE { v INTEGER }\n'
         'M ::= SEQUENCE { t [0] INTEGER OPTIONAL, l L OPTIONAL, s S }', 'carry UNIVERSAL 16'),
        ('default', 'M ::= SEQUENCE { a INTEGER DEFAULT 1 }', 'DEFAULT is not supported'),
        ('inline', 'M ::= SEQUENCE { a SEQUENCE { b INTEGER } }', 'use a named type'),
        ('inline element', 'L ::= SEQUENCE OF SEQUENCE { b INTEGER }', 'must be a named type'),
        ('stray annotation', 'M ::= SEQUENCE {\n  a INTEGER\n  -- @tiny\n}', 'belongs to no field'),
        ('unknown annotation', 'M ::= SEQUENCE { a INTEGER -- @fancy\n}', 'unknown member annotation'),
        ('keyword', 'M ::= SEQUENCE { class INTEGER }', 'cannot be a C++ name'),
        ('same member', 'M ::= SEQUENCE { a INTEGER, a BOOLEAN }', 'member a twice'),
        ('application tag', 'M ::= SEQUENCE { a [APPLICATION 1] INTEGER }', 'only context tags'),
        ('alias cycle', 'A ::= B\nB ::= A\nM ::= SEQUENCE { a A }', 'alias cycle'),
    ]

    def test_each_error_names_file_and_line(self):
        for name, body, text in self.CASES:
            with self.subTest(name):
                rc, err, _ = run({'m.asn': 'M1 DEFINITIONS ::= BEGIN\n' + body + '\nEND\n'})
                self.assertEqual(rc, 1)
                self.assertIn(text, err)
                self.assertRegex(err, r'm\.asn:\d+: ')

    def test_missing_end_and_bad_module_annotation(self):
        rc, err, _ = run({'m.asn': 'M1 DEFINITIONS ::= BEGIN\nM ::= SEQUENCE { a INTEGER }\n'})
        self.assertEqual(rc, 1)
        self.assertIn('asngen: error:', err)
        rc, err, _ = run({'m.asn': '-- @lists sometimes\nM1 DEFINITIONS ::= BEGIN\nEND\n'})
        self.assertEqual(rc, 1)
        self.assertIn('unknown module annotation', err)


if __name__ == '__main__':
    unittest.main()
