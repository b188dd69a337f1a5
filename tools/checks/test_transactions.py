"""The scan finds discarded begin and commit results and nothing else."""
import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import transactions  # noqa: E402


class Scan(unittest.TestCase):
    def test_cases(self):
        d = tempfile.mkdtemp()
        os.makedirs(os.path.join(d, 'mod', 'src'))
        os.makedirs(os.path.join(d, 'mod', 'tests'))
        with open(os.path.join(d, 'mod', 'src', 'a.cpp'), 'w') as f:
            f.write('\n'.join([
                '  s.BeginTransaction();',                      # 1 found
                '  m_pSession->Commit();',                      # 2 found
                '  (void)s.Commit();',                          # 3 found
                '  if (!s.BeginTransaction().IsOK()) return 1;',
                '  st = s.Commit();',
                '  return Eval(s.Commit(), "x");',
                '  // s.Commit();',
                '  s.Rollback();',
            ]))
        with open(os.path.join(d, 'mod', 'tests', 't.cpp'), 'w') as f:
            f.write('  s.Commit();\n')
        found = transactions.scan(d, ['mod'])
        self.assertEqual([x.split(':')[1] for x in found], ['1', '2', '3'], found)


if __name__ == '__main__':
    unittest.main()
