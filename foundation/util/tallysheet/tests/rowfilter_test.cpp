// Row filters: the trees built from filter texts, evaluation against rows,
// SQL and NE-identifier translation, and EMS-flag removal.
#include <gtest/gtest.h>

#include "CDefaultRowFilter.h"
#include "TallyTestEnv.h"

using tallytest::Captured;

namespace {

// The tree as text: op(left,right), attributes as written, values as v:text,
// a missing operand as _.
std::string Show(const CExpressionTreeNode* n) {
  // The placeholder keeps an operand's side visible: "not a = 1" prints as "not(_,=(a,v:1))", with
  // nothing on the left.
  if (n == nullptr) return "_";
  switch (n->m_nKind) {
    case CExpressionTreeNode::ATTRIBUTE:
      // The short leaf form is used only for a node without children. An attribute or value that
      // carries a subtree falls through to the operator form, so the stray children show up in the
      // compared text.
      if (n->m_pLeft == nullptr && n->m_pRight == nullptr) return n->m_strText;
      break;
    case CExpressionTreeNode::VALUE:
      if (n->m_pLeft == nullptr && n->m_pRight == nullptr) return "v:" + n->m_strText;
      break;
    default:
      break;
  }
  return n->m_strText + "(" + Show(n->m_pLeft) + "," + Show(n->m_pRight) + ")";
}

// Every child points back at its parent and knows its side.
bool Linked(const CExpressionTreeNode* n) {
  if (n == nullptr) return true;
  for (const CExpressionTreeNode* c : {n->m_pLeft, n->m_pRight}) {
    // A child's side flag must agree with the pointer its parent holds, so a node hung on the
    // right but flagged as left fails. The parent and side of the node first passed in are not
    // checked.
    if (c != nullptr && (c->m_pParent != n || c->m_bIsLeft != (c == n->m_pLeft))) return false;
  }
  return Linked(n->m_pLeft) && Linked(n->m_pRight);
}

// Parses with an empty attribute list and checks the links on the way, so each comparison of tree
// text also covers the parent pointers. EXPECT_TRUE does not stop the function, so the text is
// returned even then. "(none)" keeps a filter without a tree apart from the "_" of a missing
// operand.
std::string Tree(const std::string& filter) {
  CDefaultRowFilter f(filter, {});
  EXPECT_TRUE(Linked(f.getRoot())) << filter;
  return f.getRoot() == nullptr ? "(none)" : Show(f.getRoot());
}

// The expected texts fix precedence: "and" binds tighter than "or", so "a = 1 or b = 2 and c = 3"
// has "or" at the root and the "and" as its right child, unless parentheses group it otherwise.
// Operator words come out in lower case and "is not null" or "not in" is one node, while names and
// values keep their spelling, including the blank in "(1, 5)".
TEST(TallyRowFilter, Trees) {
  struct {
    const char* filter;
    const char* tree;
  } cases[] = {
      {"a = 1", "=(a,v:1)"},
      {"a=1", "=(a,v:1)"},
      {"a>=1", ">=(a,v:1)"},
      {"a<=1", "<=(a,v:1)"},
      {"a > 1", ">(a,v:1)"},
      {"a < 1", "<(a,v:1)"},
      {"a <> 1", "<>(a,v:1)"},
      {"A LIKE \"x%\"", "like(A,v:\"x%\")"},
      {"name = \"x y\"", "=(name,v:\"x y\")"},
      {"a = 1 and b = 2 or c = 3", "or(and(=(a,v:1),=(b,v:2)),=(c,v:3))"},
      {"a = 1 or b = 2 and c = 3", "or(=(a,v:1),and(=(b,v:2),=(c,v:3)))"},
      {"(a = 1 or b = 2) and c = 3", "and(or(=(a,v:1),=(b,v:2)),=(c,v:3))"},
      {"a = 1 and (b = 2 or c = 3)", "and(=(a,v:1),or(=(b,v:2),=(c,v:3)))"},
      {"not a = 1", "not(_,=(a,v:1))"},
      {"a not in (\"x\",\"y\")", "not in(a,v:(\"x\",\"y\"))"},
      {"a in (\"x\",\"y\")", "in(a,v:(\"x\",\"y\"))"},
      {"a is not null", "is not null(a,_)"},
      {"a IS NULL and b = c", "and(is null(a,_),=(b,c))"},
      {"a between (1,5)", "between(a,v:(1,5))"},
      {"a between 1 and 5", "between(a,v:1 and 5)"},
      {"a not between (1, 5) or b >= 2", "or(not between(a,v:(1, 5)),>=(b,v:2))"},
      {"not (a = 1 and b = 2)", "not(_,and(=(a,v:1),=(b,v:2)))"},
      // A left operand is an attribute, also when it is quoted or a number.
      {"\"EM=e,1\" = neName", "=(\"EM=e,1\",neName)"},
      {"5 = a", "=(5,a)"},
      {"not 5", "not(_,5)"},
      {"a = 1 and 5", "and(=(a,v:1),v:5)"},
  };
  for (const auto& c : cases) EXPECT_EQ(Tree(c.filter), c.tree) << c.filter;
}

TEST(TallyRowFilter, MalformedFiltersHaveNoTree) {
  for (const char* filter : {"", "   ", "a = 1 and", "a like\"x\"", "a = 1)", ")", "()", "(a = 1", "a = 1 or ("}) {
    // Must exist before the filter, because the constructor already parses and traces. A new one
    // for each pass keeps the counts separate.
    Captured cap;
    CDefaultRowFilter f(filter, {});
    EXPECT_EQ(f.getRoot(), nullptr) << filter;
    EXPECT_EQ(cap.Count(71008), 2) << filter;
    EXPECT_FALSE(f.matchRowData({}));
    // The preset text tells the two failures apart: getSQLExp leaves the caller's string alone,
    // while getNEIdSQLExp empties it.
    std::string sql = "kept";
    EXPECT_EQ(f.getSQLExp(sql), 71010);
    EXPECT_EQ(sql, "kept");
    EXPECT_EQ(f.getNEIdSQLExp("a", "c", sql), 71011);
    EXPECT_EQ(sql, "");
  }
  Captured cap;
  CDefaultRowFilter f("a like\"x\"", {});
  EXPECT_EQ(cap.Count(3), 2);
  EXPECT_TRUE(cap.Has("The input Row Filter is of wrong format"));
  EXPECT_TRUE(cap.Has("a like\"x\""));
}

// Equality is not numeric: "a = 1" is false for "01". Ordering is, when both sides are numbers: "a
// > 9" is true for "10", although "10" sorts before "9" as text. Both bounds of "between" belong
// to the range, and an empty "in" list matches nothing, so its "not in" form matches.
TEST(TallyRowFilter, Evaluation) {
  struct {
    const char* filter;
    const char* value;  // the row's value of a; null: the row has no a
    bool result;
  } cases[] = {
      {"a = 1", "1", true},
      {"a = 1", "01", false},
      {"a > 9", "10", true},
      {"a > 9", "10x", false},
      {"a > 1.5", "2", true},  // integers: 2 > 1
      {"a > 2.5", "2", false},
      {"a > 1", "2.5", true},  // real numbers
      {"a <> 1", "2", true},
      {"a <> 1", "1", false},
      {"not a = 1", "1", false},
      {"not a = 1", "2", true},
      {"a between (1,5)", "1", true},
      {"a between (1,5)", "5", true},
      {"a between (1,5)", "6", false},
      {"a not between (1,5)", "6", true},
      {"a not between (1,5)", "3", false},
      {"a between 1 and 5", "3", false},
      {"a between (\"b\",\"d\")", "c", true},
      {"a between (\"b\",\"d\")", "e", false},
      {"a in (\"x\",\"y\")", "y", true},
      {"a not in (\"x\",\"y\")", "y", false},
      {"a in (1, 2)", "2", true},
      {"a in ()", "x", false},
      {"a not in ()", "x", true},
      {"a is null", "", true},
      {"a is null", nullptr, false},  // the name stands in for the missing value
      {"a is not null", nullptr, true},
      {"a like \"ab%\"", "abc", true},
      {"a like \"a_c\"", "abc", true},
      {"a like \"a_c\"", "abbc", false},
      {"a not like \"%b%\"", "abc", false},
      {"a like \"[%]%\"", "%x", true},
      {"a like \"[%]%\"", "x%", false},
      {"a", "1", false},
      {"\"text\"", "1", false},
      {"a = 1 or a = 2 and a = 3", "1", true},
      {"(a = 1 or a = 2) and a = 3", "1", false},
      {"a = b", "bv", true},
  };
  for (const auto& c : cases) {
    CDefaultRowFilter f(c.filter, {});
    // Each row holds b, so "a = b" compares the value of a with "bv", the value of b, and not with
    // the letter b.
    std::map<std::string, std::string> row{{"b", "bv"}};
    // Leaving the key out differs from storing an empty value: "a is null" holds for "" but not
    // for an absent a.
    if (c.value != nullptr) row["a"] = c.value;
    EXPECT_EQ(f.matchRowData(row), c.result) << c.filter << " with a=" << (c.value ? c.value : "(none)");
  }
}

// Conditions joined by "and", "or" or "not" are wrapped in "( ... )", a lone comparison is not.
// Double-quoted values become single-quoted literals with inner quotes doubled, so "it's" is
// written as 'it''s'.
TEST(TallyRowFilter, SqlTranslation) {
  std::map<std::string, std::string> cols{{"a", "col_a"}, {"b", "col_b"}};
  struct {
    const char* filter;
    const char* withMap;
    const char* withoutMap;
  } cases[] = {
      {"a = \"x\" and (b in (1,2) or not b is null)",
       "( col_a = 'x' ) and ( ( col_b in (1,2) ) or ( not ( col_b is null ) ) )",
       "( a = 'x' ) and ( ( b in (1,2) ) or ( not ( b is null ) ) )"},
      {"a = \"it's\"", "col_a = 'it''s'", "a = 'it''s'"},
      {"a between 1 and 5", "col_a between 1 and 5", "a between 1 and 5"},
      {"a between (\"x\", \"y\")", "col_a between 'x' and 'y'", "a between 'x' and 'y'"},
      {"a NOT IN (\"x\", 3)", "col_a not in ('x',3)", "a not in ('x',3)"},
      {"a like \"x%\"", "col_a like 'x%'", "a like 'x%'"},
      {"a >= -1.5", "col_a >= -1.5", "a >= -1.5"},
      {"a = b", "col_a = col_b", "a = b"},
  };
  for (const auto& c : cases) {
    CDefaultRowFilter f(c.filter, {});
    std::string sql;
    EXPECT_EQ(f.getSQLExp(cols, sql), 0) << c.filter;
    EXPECT_EQ(sql, c.withMap);
    EXPECT_EQ(f.getSQL(), c.withMap);
    // Translating the same object again without the map must bring back the filter's own names, so
    // the first call may not leave column names behind in it.
    EXPECT_EQ(f.getSQLExp(sql), 0) << c.filter;
    EXPECT_EQ(sql, c.withoutMap);
  }
  // An attribute the map lacks keeps its name, with error 11.
  Captured cap;
  CDefaultRowFilter f("a = 1 and zz = 2", {});
  std::string sql;
  EXPECT_EQ(f.getSQLExp(cols, sql), 0);
  EXPECT_EQ(sql, "( col_a = 1 ) and ( zz = 2 )");
  EXPECT_TRUE(cap.Has("can't find the colun name, the corresponding attribute name is zz"));
  // Exactly one error shows that the mapped attribute a raises none.
  EXPECT_EQ(cap.Count(11), 1);
}

// A comparison without a right operand renders its missing operand as
// nothing, with the info line of a missing node.
TEST(TallyRowFilter, NeIdIsNullRendersTheMissingOperand) {
  Captured cap;
  CDefaultRowFilter f("neId is null and x = 1", {});
  std::string sql;
  EXPECT_EQ(f.getNEIdSQLExp("neId", "c", sql), 0);
  EXPECT_EQ(sql, "c is null");
  EXPECT_TRUE(cap.Has("NULL Expression tree node has received"));
}

// The result may accept more rows than the filter but must not lose one. Under "and" the x term
// can be dropped: "neId = 5 and x = 1" leaves "c = 5". Under "or" it cannot, since a row with x =
// 1 may have any neId. A "not" swaps the two: "not (neId = 5 or x = 1)" requires both parts to be
// false, so "not ( c = 5 )" remains, while the negated "and" is refused.
TEST(TallyRowFilter, NeIdTranslation) {
  struct {
    const char* filter;
    const char* sql;  // empty: 71011
  } cases[] = {
      {"neId = 5 and x = 1", "c = 5"},
      {"neId = 5 or x = 1", ""},
      {"not (neId = 5 and x = 1)", ""},
      {"not (neId = 5 or x = 1)", "not ( c = 5 )"},
      {"neId in (1,2) and (neId = 3 or neId = 4)", "( c in (1,2) ) and ( ( c = 3 ) or ( c = 4 ) )"},
      {"not not neId = 7", "c = 7"},
      {"x = 1", ""},
  };
  for (const auto& c : cases) {
    CDefaultRowFilter f(c.filter, {});
    // Preset so that a refusal is seen to clear the string, as refused cases expect "".
    std::string sql = "old";
    int rc = f.getNEIdSQLExp("neId", "c", sql);
    EXPECT_EQ(rc, *c.sql ? 0 : 71011) << c.filter;
    EXPECT_EQ(sql, c.sql) << c.filter;
    // The filter's own tree is left as it was.
    EXPECT_EQ(Tree(c.filter), Show(f.getRoot()));
  }
}

TEST(TallyRowFilter, EmsFlagRemoval) {
  // Only neName is listed, so a value compared with other keeps its prefix. Removal cuts up to and
  // including the comma, turning "EM=em1,ne-7" into "ne-7". A value without the prefix gives a
  // warning, as "b" does in the "in" list.
  std::list<std::string> attrs{"neName"};
  struct {
    const char* filter;
    const char* sql;
    int warnings;
  } cases[] = {
      {"neName = \"EM=em1,ne-7\"", "neName = 'ne-7'", 0},
      {"neName in (\"EM=em1,a\",\"b\")", "neName in ('a','b')", 1},
      {"neName between (\"EM=e,1\",\"EM=e,9\")", "neName between '1' and '9'", 0},
      {"neName between (\"EM=e,1\")", "", 0},  // a single bound: nothing changes (and no SQL: one bound)
      // A quoted left operand is an attribute of that name: not listed, not
      // stripped, and no name an SQL text may carry.
      {"\"EM=em1,ne-7\" = neName", "", 0},
      {"neName = \"plain\"", "neName = 'plain'", 1},
      {"other = \"EM=em1,x\"", "other = 'EM=em1,x'", 0},
      {"neName = other", "neName = other", 0},
      {"neName is null", "neName is null", 1},
  };
  for (const auto& c : cases) {
    Captured cap;
    CDefaultRowFilter f(c.filter, attrs);
    std::string sql;
    int rc = f.getSQLExp(sql);
    EXPECT_EQ(rc, *c.sql ? 0 : 71010) << c.filter;
    // A refused filter is judged by its return code alone.
    if (*c.sql) {
      EXPECT_EQ(sql, c.sql) << c.filter;
    }
    int warn = 0;
    // rfind with position 0 matches only at the start of the line, and the bool result adds 0 or 1
    // to the count.
    for (const auto& l : cap.Lines()) warn += l.text.rfind("Output of Plinth::RemoveEMSFlag is empty.", 0) == 0;
    EXPECT_EQ(warn, c.warnings) << c.filter;
  }
  // A second translation gives the same text and warns again.
  Captured cap;
  CDefaultRowFilter f("neName = \"EM=em1,ne-7\"", attrs);
  std::string a, b;
  EXPECT_EQ(f.getSQLExp(a), 0);
  // The first call has replaced the literal in the tree, so this one finds "ne-7" with no flag
  // left to remove. That is the input the expected warning quotes.
  EXPECT_EQ(f.getSQLExp(b), 0);
  EXPECT_EQ(a, b);
  EXPECT_TRUE(cap.Has("Output of Plinth::RemoveEMSFlag is empty. Input: \"ne-7\""));
  // Evaluation does not strip; it sees stripped values after a translation.
  CDefaultRowFilter g("neName = \"EM=em1,ne-7\"", attrs);
  EXPECT_FALSE(g.matchRowData({{"neName", "ne-7"}}));
  // Called for its effect on the tree, so neither the return code nor the SQL is looked at.
  g.getSQLExp(a);
  EXPECT_TRUE(g.matchRowData({{"neName", "ne-7"}}));

  // Copies parse the text afresh.
  CDefaultRowFilter copy(g);
  // g was already stripped, so the flag seen here shows that the copy came from the filter text
  // and not from g's tree. The translation that follows strips it again, so the attribute list was
  // copied as well.
  EXPECT_EQ(Show(copy.getRoot()), "=(neName,v:\"EM=em1,ne-7\")");
  EXPECT_EQ(copy.getSQLExp(a), 0);
  EXPECT_EQ(a, "neName = 'ne-7'");
  cap.Clear();
  CDefaultRowFilter broken;
  broken = CDefaultRowFilter("a = 1 and", attrs);  // no tree: the copy makes none
  EXPECT_EQ(broken.getRoot(), nullptr);
  copy = g;
  EXPECT_NE(copy.getRoot(), nullptr);
  CDefaultRowFilter empty;
  // Drops earlier traces, so the expected line can only come from customize, which reports the
  // missing root of a default-made filter.
  cap.Clear();
  empty.customize();
  EXPECT_TRUE(cap.Has("syntax tree root node is null. can not proceed."));
}

// A separator inside double quotes does not split, and the quotes stay part of the item, while
// blanks around items are removed. An empty place between two separators counts as an item, yet
// "()" has none. A missing closing parenthesis is tolerated, but an unterminated quote yields no
// items.
TEST(TallyRowFilter, ItemLists) {
  struct {
    const char* text;
    std::list<std::string> items;
  } cases[] = {
      {"(1,2)", {"1", "2"}},
      {" ( \"a,b\" , c ) ", {"\"a,b\"", "c"}},
      {"()", {}},
      {"(1,,2)", {"1", "", "2"}},
      {"(\"x\"", {"\"x\""}},
      {"(\"unterminated", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(CRowFilter::getStrs(c.text, ","), c.items) << c.text;
  Captured cap;
  EXPECT_TRUE(CRowFilter::getStrs("", ",").empty());
  EXPECT_TRUE(cap.Has("received an EMPTY STRING in method getStrs"));
}

}  // namespace
