/*
 * Checks the in-memory table and the cursor table built for reading rows cell by cell, by running
 * small tables through them and comparing return codes, cell texts and row order. MakeTable fills
 * a table from plain lists and Column reads one column back as texts, so a sort result can be
 * compared as a list. Columns go in before rows because both table types refuse a new column once
 * rows exist. Within a test, later checks build on the rows, sort type or cursor position that
 * earlier lines left, so the order of statements matters.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FrmTableObject.h"
#include "KLDTableObject.h"

namespace {

using Plinth::CFrmTableObject;
using Plinth::CKLDTableObject;

// Rows must exist before their cells can be set, so all are added first. The results of
// SetCellValue are dropped, so no row may hold more cells than cols has names.
CKLDTableObject MakeTable(const std::vector<std::string>& cols, const std::vector<std::vector<TEValue>>& rows) {
  CKLDTableObject t(cols);
  t.AddRow(static_cast<int>(rows.size()));
  for (size_t r = 0; r < rows.size(); ++r)
    for (size_t c = 0; c < rows[r].size(); ++c) t.SetCellValue(static_cast<int>(c), static_cast<int>(r), rows[r][c]);
  return t;
}

TEST(KLDTable, ColumnsAreFixedWhileRowsExist) {
  CKLDTableObject t;
  EXPECT_EQ(t.AddRow(1), -1);  // no columns
  EXPECT_EQ(t.AddCol("id"), 0);
  EXPECT_EQ(t.AddCol("name"), 0);
  EXPECT_EQ(t.AddCol("id"), -1);
  EXPECT_EQ(t.FindCol("name"), 1);
  EXPECT_EQ(t.FindCol("nope"), -1);
  EXPECT_EQ(t.AddRow(2), 0);
  EXPECT_EQ(t.AddRow(0), 0);
  EXPECT_EQ(t.GetRowCount(), 2);
  EXPECT_EQ(t.AddCol("id"), -1);  // duplicate is refused before the row check
  EXPECT_EQ(t.AddCol("x"), -2);
  // DeleteCol numbers its refusals the other way round from AddCol: here -1 means rows exist and
  // -2 an unknown name, while AddCol gives -1 for a duplicate and -2 for existing rows.
  EXPECT_EQ(t.DeleteCol("id"), -1);
  // Drops the rows but keeps the columns, so "id" can still be deleted afterwards and "name" moves
  // to position 0.
  t.RemoveAll();
  EXPECT_EQ(t.GetRowCount(), 0);
  EXPECT_EQ(t.DeleteCol("nope"), -2);
  EXPECT_EQ(t.DeleteCol("id"), 0);
  EXPECT_STREQ(t.GetColName(0), "name");
  EXPECT_EQ(t.GetColName(5), nullptr);
  EXPECT_EQ(t.SetColName(3, "z"), -1);
  t.SetTableName("tbl");
  EXPECT_STREQ(t.GetTableName(), "tbl");
}

TEST(KLDTable, RowsCellsAndRanges) {
  CKLDTableObject t(std::vector<std::string>{"a", "b", "c"});
  t.AddRow(10);
  for (int r = 0; r < 10; ++r) t.SetCellValue(0, r, TEValue(r));
  EXPECT_EQ(t.DeleteRow(10, 1), -1);
  // Only rows 8 and 9 are left from row 8 on, so the count of 10 is cut to 2 and 8 rows stay. A
  // start of 10, one past the last row, is refused instead.
  EXPECT_EQ(t.DeleteRow(8, 10), 0);
  EXPECT_EQ(t.GetRowCount(), 8);
  EXPECT_EQ(t.SetCellValue(99, 0, TEValue(1)), -1);
  EXPECT_EQ(t.SetCellValue(0, -1, TEValue(1)), -1);
  // Compares addresses, not values: a read out of range returns the one shared empty value.
  EXPECT_EQ(&t.GetCellValue(99, 0), &CKLDTableObject::EmptyValue());
  EXPECT_EQ(&t.GetCellValue(0, -1), &CKLDTableObject::EmptyValue());
  EXPECT_EQ(t.SetCellValue("b", 1, TEValue(std::string("x"))), 0);
  EXPECT_EQ(std::string(t.GetCellValue("b", 1).As_TEString()), "x");
  EXPECT_EQ(t.GetRow(8), nullptr);
  ASSERT_NE(t.GetRowEx(7), nullptr);
  EXPECT_EQ(t.GetRowEx(7)->size(), 3u);

  // Changes the row count from 8 to 2 while the surviving rows keep their cells, so row 1 still
  // holds 1. Rows added by the next call get all three columns too.
  t.Initilize(2, 99);
  EXPECT_EQ(t.GetRowCount(), 2);
  EXPECT_EQ(t.GetRow(1)->size(), 3u);
  EXPECT_EQ(static_cast<int>(t.GetCellValue(0, 1)), 1);
  t.Initilize(4, 0);
  EXPECT_EQ(t.GetRow(3)->size(), 3u);

  CKLDTableObject copy(t);
  copy.SetCellValue(0, 0, TEValue(42));
  EXPECT_EQ(static_cast<int>(t.GetCellValue(0, 0)), 0);
  // Assigning a table to itself must not clear it first, or the 42 would be lost.
  copy = copy;
  EXPECT_EQ(static_cast<int>(copy.GetCellValue(0, 0)), 42);
}

std::vector<std::string> Column(const CKLDTableObject& t, int col) {
  std::vector<std::string> out;
  for (int r = 0; r < t.GetRowCount(); ++r) out.push_back(t.GetCellValue(col, r).As_TEString());
  return out;
}

TEST(KLDTable, SortComparesIntegersAsNumbersAndTheRestAsText) {
  // As text "10.5" comes before "9.5" because '1' is lower than '9', and "-1.25" comes first
  // because '-' is lower than any digit. The large unsigned long would be -16 if read as signed
  // and would then sort before 1, but it is expected last.
  struct {
    const char* name;
    std::vector<std::vector<TEValue>> rows;
    std::vector<int> keys;
    std::vector<std::string> want;  // column 0 afterwards
  } cases[] = {
      {"int", {{TEValue(3)}, {TEValue(1)}, {TEValue(2)}}, {0}, {"1", "2", "3"}},
      // Floating cells and unsigned long long cells compare as texts.
      {"double", {{TEValue(9.5)}, {TEValue(10.5)}, {TEValue(-1.25)}}, {0}, {"-1.25", "10.5", "9.5"}},
      {"unsigned long long", {{TEValue(9ull)}, {TEValue(10ull)}}, {0}, {"10", "9"}},
      {"unsigned long",
       {{TEValue(0xFFFFFFFFFFFFFFF0ul)}, {TEValue(1ul)}},
       {0},
       {TEValue(1ul).As_TEString(), TEValue(0xFFFFFFFFFFFFFFF0ul).As_TEString()}},
      {"text", {{TEValue(std::string("b"))}, {TEValue(std::string("a"))}}, {0}, {"a", "b"}},
  };
  for (auto& c : cases) {
    CKLDTableObject t = MakeTable({"k"}, c.rows);
    EXPECT_EQ(t.Sort(c.keys, 7), 0) << c.name;
    EXPECT_EQ(t.GetSortType(), 7);
    EXPECT_EQ(Column(t, 0), c.want) << c.name;
  }
  // Two keys: a row goes first when any of its keys is lower, so (2,1) and
  // (1,2) each go before the other and keep their order.
  CKLDTableObject t = MakeTable({"a", "b"}, {{TEValue(2), TEValue(1)}, {TEValue(1), TEValue(2)},
                                             {TEValue(1), TEValue(1)}});
  std::vector<int> keys{0, 1};
  t.Sort(keys, 0);
  EXPECT_EQ(Column(t, 0), (std::vector<std::string>{"1", "1", "2"}));
  EXPECT_EQ(Column(t, 1), (std::vector<std::string>{"1", "2", "1"}));
  // Without the row (1,1) the two rows stay as they came, so column a reads 2, 1, where sorting by
  // the first key alone would give 1, 2.
  CKLDTableObject two = MakeTable({"a", "b"}, {{TEValue(2), TEValue(1)}, {TEValue(1), TEValue(2)}});
  two.Sort(keys, 0);
  EXPECT_EQ(Column(two, 0), (std::vector<std::string>{"2", "1"}));
  std::vector<int> none;
  // A refused sort leaves the sort type of the last good one, here 0, and RemoveAll resets it to
  // -1.
  EXPECT_EQ(t.Sort(none, 3), -1);
  EXPECT_EQ(t.GetSortType(), 0);
  t.RemoveAll();
  EXPECT_EQ(t.GetSortType(), -1);
}

TEST(KLDTable, FindAndDetectChanges) {
  CKLDTableObject mine = MakeTable({"id", "a", "b"}, {{TEValue(1), TEValue(10), TEValue(std::string("x"))},
                                                     {TEValue(2), TEValue(20), TEValue(std::string("y"))}});
  CKLDTableObject other = MakeTable({"id", "a", "b"}, {{TEValue(2), TEValue(21), TEValue(std::string("z"))}});
  std::vector<int> idKey{0};
  // Takes the key from row 0 of other, id 2, and returns the index of the matching row in mine, 1.
  // Repeating the call gives the same answer. No match gives -1, a source row that does not exist
  // -2, and a searched table without rows -5.
  EXPECT_EQ(mine.FindRowLocation(&other, 0, 0, idKey, idKey), 1);
  EXPECT_EQ(mine.FindRowLocation(&other, 0, 0, idKey, idKey), 1);
  std::vector<int> aKey{1};
  EXPECT_EQ(mine.FindRowLocation(&other, 0, 0, aKey, aKey), -1);
  EXPECT_EQ(mine.FindRowLocation(&other, 5, 0, idKey, idKey), -2);
  CKLDTableObject empty(std::vector<std::string>{"id"});
  EXPECT_EQ(empty.FindRowLocation(&other, 0, 0, idKey, idKey), -5);
  auto it = mine.FindRowLocation(other.GetRow(0), mine.GetTable()->begin(), idKey, idKey);
  EXPECT_EQ(it - mine.GetTable()->begin(), 1);

  std::vector<int> cols{0, 1, 2};
  std::string names = "stale";
  // Row 1 of mine differs from row 0 of other in a (20 against 21) and b ("y" against "z"). The
  // names of the changed columns replace the old text, joined by ';', and are cleared when nothing
  // differs.
  EXPECT_EQ(mine.DetectIfModified(&other, 0, 1, cols, cols, true, names), 1);
  EXPECT_EQ(names, "a;b");
  EXPECT_EQ(mine.DetectIfModified(&other, 0, 1, cols, cols, false, names), 1);
  EXPECT_EQ(mine.DetectIfModified(&other, 0, 1, idKey, idKey, true, names), 0);
  EXPECT_EQ(names, "");
  // With no table to compare against, the row counts as unmodified.
  EXPECT_EQ(mine.DetectIfModified(nullptr, 0, 1, cols, cols, true, names), 0);
  EXPECT_EQ(mine.DetectIfEqual(&other, 0, 1, idKey, idKey), 1);
  EXPECT_EQ(mine.DetectIfEqual(&other, 0, 1, cols, cols), 0);
  EXPECT_EQ(mine.DetectIfEqual(&other, 0, 9, idKey, idKey), 0);

  // A floating cell is compared by its text: 10.5 and "10.50" differ.
  CKLDTableObject f = MakeTable({"v"}, {{TEValue(10.5)}});
  CKLDTableObject g = MakeTable({"v"}, {{TEValue(std::string("10.50"))}});
  std::vector<int> v{0};
  EXPECT_EQ(g.DetectIfEqual(&f, 0, 0, v, v), 0);
  EXPECT_EQ(g.DetectIfModified(&f, 0, 0, v, v, true, names), 1);
  EXPECT_EQ(names, "v");
}

TEST(FrmTable, CursorWalksRowsAndReadsTypedCells) {
  CFrmTableObject r;
  EXPECT_EQ(r(), nullptr);
  EXPECT_EQ(r.AddCol("id"), 0);
  // A duplicate name is accepted and renamed here, where the plain table refuses it: the second
  // "id" becomes "id0", and the third becomes "id01" because "id0" is taken as well.
  EXPECT_EQ(r.AddCol("id"), 0);
  EXPECT_STREQ(r.GetColName(1), "id0");
  EXPECT_EQ(r.AddCol("id"), 0);
  EXPECT_STREQ(r.GetColName(2), "id01");
  EXPECT_EQ(r.GetColType(1), refl::Enum::DT_None);
  EXPECT_EQ(r.SetColType(1, refl::Enum::DT_Int), 0);
  EXPECT_EQ(r.GetColType(1), refl::Enum::DT_Int);
  EXPECT_EQ(r.SetColType(5, refl::Enum::DT_Int), -1);
  EXPECT_EQ(r.GetColType(-1), refl::Enum::DT_None);

  r.AddRow(2);
  EXPECT_EQ(r.AddCol("late"), -1);
  // Each value tells its place: 12 is row 1, column 2.
  for (int row = 0; row < 2; ++row)
    for (int c = 0; c < 3; ++c) r.SetCellValue(c, row, TEValue(row * 10 + c));

  // Each call of r() moves the cursor to the next row and returns it, and >> then reads cells from
  // left to right. A read past the last cell leaves its target unchanged, so d keeps -7.
  CKLDTableObject::Row* first = r();
  EXPECT_EQ(first, r.GetRow(0));
  int a = -1, b = -1, c = -1, d = -7;
  r >> a >> b >> c >> d;
  EXPECT_EQ(a, 0);
  EXPECT_EQ(b, 1);
  EXPECT_EQ(c, 2);
  EXPECT_EQ(d, -7);  // past the row's end

  EXPECT_EQ(r(), r.GetRow(1));
  long x = 0;
  // A column number too high falls back to the last column, giving 12, while an unknown name falls
  // back to column 0, giving "10".
  r[99] >> x;
  EXPECT_EQ(x, 12);
  std::string s;
  r[CStdString("nope")] >> s;
  EXPECT_EQ(s, "10");
  double dv = 0;
  r[CStdString("id0")] >> dv;
  EXPECT_EQ(dv, 11.0);
  TEValue tv;
  refl::CValue cv;
  // The index sets where reading starts and >> goes on from there, so tv gets column 1 and cv
  // column 2.
  r[1] >> tv >> cv;
  EXPECT_EQ(static_cast<int>(tv), 11);
  EXPECT_EQ(TEValue(cv).As_TEString(), "12");

  // The copy takes over the cursor row as well: it reads 10 from row 1 without a call of copy()
  // first.
  CFrmTableObject copy(r);
  long y = 0;
  copy[0] >> y;
  EXPECT_EQ(y, 10);

  EXPECT_EQ(r(), nullptr);
  EXPECT_EQ(r(), r.GetRow(0));  // starts over

  // Unlike the plain table's RemoveAll, this one drops the columns too.
  r.RemoveAll();
  EXPECT_EQ(r.GetColCount(), 0);
  EXPECT_EQ(r.GetRowCount(), 0);
  EXPECT_EQ(r.AddCol("n"), 0);
  EXPECT_EQ(r.GetColType(0), refl::Enum::DT_None);
  int z = 3;
  r >> z;  // no row under the cursor
  EXPECT_EQ(z, 3);
}

}  // namespace
