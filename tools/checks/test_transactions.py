"""The scan finds discarded begin, commit and write results and nothing else."""
import os
import sys
import tempfile
import textwrap
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import transactions  # noqa: E402

# (source of one function body, calls the scan reports as (line, name)); the
# body is wrapped as "int F() {" ... "}", so its first line is line 2.
CASES = [
    # begin and commit
    ('s.BeginTransaction();', [(2, 'BeginTransaction')]),
    ('m_pSession->Commit();', [(2, 'Commit')]),
    ('(void)s.Commit();', [(2, 'Commit')]),
    ('if (own) s.BeginTransaction();', [(2, 'BeginTransaction')]),
    ('if (!s.BeginTransaction().IsOK()) return 1;', []),
    ('st = s.Commit();\nreturn st.GetErrCode();', []),
    ('return Eval(s.Commit(), "x");', []),
    ('// s.Commit();', []),
    ('s.Rollback();', []),
    # a write standing alone, cast away, or read only by a dropped conversion
    ('s.Insert("a", p);', [(2, 'Insert')]),
    ('(void)s->ExecAnySql("a", p);', [(2, 'ExecAnySql')]),
    ('impl_dao::CSqlSession_Impl::ExecAnySql(*m_pSession, "a",\n    dao::no_param);', [(2, 'ExecAnySql')]),
    ('Code(s.Delete("a", id), "ctx");', [(2, 'Delete')]),
    ('Plinth::GetDBErrCode(s.Update("a", p), "ctx");', [(2, 'Update')]),
    ('s.ExecSql_OnlyForFrame(id, 4, sql, dao::no_param, r).GetErrCode();', [(2, 'ExecSql_OnlyForFrame')]),
    ('mgr.ExecSql(text);', [(2, 'ExecSql')]),
    ('for (auto& t : tables) session.DropTable(t);', [(2, 'DropTable')]),
    ('if (a) {\n  x = 1;\n} else s.Delete("b", p);', [(4, 'Delete')]),
    # a write whose value is read
    ('if (Code(s.Delete("a", id), "ctx") != 0) return 1;', []),
    ('return s.Insert("a", p).GetErrCode();', []),
    ('dao::CExecStatus st = s.Insert("a", p);\nif (!st.IsOK()) return 1;', []),
    ('cursor.SetExecStatus(s.ExecSql_OnlyForFrame(id, 4, sql, dao::no_param, cursor));', []),
    ('int rc = own ? s.Insert("a", p) : s.Update("a", p);\nreturn rc;', []),
    # a second write whose value is never read
    ('int rc = Code(s.Delete("a", p), "c");\nif (rc != 0) return rc;\nrc = Code(s.Insert("b", p), "c");\nreturn 0;',
     [(4, 'Insert')]),
    ('dao::CExecStatus st = s.Insert("a", p);\nst = s.Update("b", p);\nreturn st.GetErrCode();', [(2, 'Insert')]),
    ('auto st = flag ? s.Insert("a", p) : s.Update("a", p);\nreturn 0;', [(2, 'Insert')]),
    ('dao::CExecStatus st;\nst = s.Insert("a", p);\nreturn 0;', [(3, 'Insert')]),
    # ... but a member or a global keeps the value for whoever reads it later
    ('m_status = s.Delete("a", id);', []),
    # ... but a conditional overwrite, a read after it, or a loop that reads it next round is a read
    ('dao::CExecStatus st = s.Insert("a", p);\nif (x) st = s.Update("b", p);\nreturn st.GetErrCode();', []),
    ('dao::CExecStatus st;\nfor (int i = 0; i < n; ++i) {\n  if (!st.IsOK()) break;\n  st = s.Insert("a", p);\n}'
     '\nreturn 0;', []),
    # a deliberate discard, with its reason, on the line or on its own line above
    ('s.ExecAnySql("drop", p);  // best effort: the table goes with the session', []),
    ('// best effort: the failure above is answered\n// already\nif (m_s != nullptr)\n  m_s->ExecAnySql("drop", p);', []),
    ('s.ExecAnySql("drop", p);  // best effort:', [(2, 'ExecAnySql')]),
    ('// best effort: the drop\nx = 1;\ns.ExecAnySql("drop", p);', [(4, 'ExecAnySql')]),
    # names in comments and strings are not calls
    ('Trace("s.Insert(a, p);");\n/* s.Delete("a", p); */', []),
    # other statements
    ('ids.push_back(s.Insert("a", p).GetErrCode());', []),
    ('std::vector<int> v{1, 2};\nv.insert(v.end(), 3);', []),
]


def wrap(body):
    return 'int F() {\n' + textwrap.indent(body, '  ') + '\n}\n'


class Scan(unittest.TestCase):
    def test_cases(self):
        for body, expected in CASES:
            with self.subTest(body=body):
                self.assertEqual(transactions.scan_text(wrap(body)), expected)

    def test_folders(self):
        # Tests are left out; writes count only in the write folders, begin
        # and commit in every folder given.
        d = tempfile.mkdtemp()
        for sub in ('mod/src', 'mod/tests', 'other/src'):
            os.makedirs(os.path.join(d, sub))
        src = wrap('s.Insert("a", p);\ns.Commit();')
        for sub in ('mod/src', 'mod/tests', 'other/src'):
            with open(os.path.join(d, sub, 'a.cpp'), 'w') as f:
                f.write(src)
        found = transactions.scan(d, ['mod', 'other'], ['mod'])
        self.assertEqual(found, [
            os.path.join('mod', 'src', 'a.cpp') + ':2: the result of Insert() is not checked',
            os.path.join('mod', 'src', 'a.cpp') + ':3: the result of Commit() is not checked',
            os.path.join('other', 'src', 'a.cpp') + ':3: the result of Commit() is not checked',
        ])
        self.assertEqual(transactions.main([d, 'other']), 1)
        self.assertEqual(transactions.main([d, '--writes', 'mod/tests']), 0)


if __name__ == '__main__':
    unittest.main()
