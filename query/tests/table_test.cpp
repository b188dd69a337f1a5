// Typed result tables: refusals by cell kind, row and column operations, the
// u64 index and the 175 table's conversions.
#include <gtest/gtest.h>

#include "kld_175_tableobject.h"

using namespace Questor;

namespace {

// Checks the return codes and the contents of result tables with int, TEValue and 64-bit unsigned
// cells, and of the 175 table that converts between TEValue and its own cell kind. A typed table
// accepts its own cell kind and answers the others with a distinct negative code. Most tests are
// one running sequence: each step works on the rows left by the steps before it, so moving or
// removing a line changes the row numbers expected later.
std::vector<std::string> Cols(std::initializer_list<const char*> names) {
  return std::vector<std::string>(names.begin(), names.end());
}

}  // namespace

// The codes tell the operation and the kind refused. In the AddRow codes for lists and vectors and
// in the SetCellValue codes, the last digit is 0 for int, 1 for TEValue and 2 for 64-bit values,
// as in -150, -151 and -152.
TEST(QuestorTable, WrongKindOperationsAnswerTheBaseCodes) {
  CKLDTableObjectEx<int> it(Cols({"a"}));
  CKLDTableObjectEx<TEValue> vt(Cols({"a"}));
  CU64TableObject ut("id");
  int* ip = nullptr;
  TEValue* vp = nullptr;
  uint64_t* up = nullptr;
  // A marker value that shows whether a refused FindRow writes to its output.
  int row = 77;
  EXPECT_EQ(-2, it.Initialize(TEValue(), 1));
  // The cast selects the 64-bit overload; a plain 0 would call the int one, which this table
  // supports.
  EXPECT_EQ(-3, it.Initialize(static_cast<uint64_t>(0), 1));
  EXPECT_EQ(-1, vt.Initialize(0, 1));
  EXPECT_EQ(-1, ut.Initialize(0, 1));
  EXPECT_EQ(-111, it.AddRow(std::list<TEValue>{TEValue(1)}));
  EXPECT_EQ(-112, it.AddRow(std::list<uint64_t>{1}));
  EXPECT_EQ(-121, it.AddRow(std::vector<TEValue>{TEValue(1)}));
  EXPECT_EQ(-122, vt.AddRow(std::vector<uint64_t>{1}));
  EXPECT_EQ(-123, it.AddRow(static_cast<uint64_t>(5)));
  EXPECT_EQ(-110, vt.AddRow(std::list<int>{1}));
  EXPECT_EQ(-120, ut.AddRow(std::vector<int>{1}));
  EXPECT_EQ(-151, it.SetCellValue(0, 0, TEValue(1)));
  EXPECT_EQ(-152, vt.SetCellValue(0, 0, static_cast<uint64_t>(1)));
  EXPECT_EQ(-150, ut.SetCellValue(0, 0, 1));
  EXPECT_EQ(-161, it.SetCellValue(std::string("a"), 0, TEValue(1)));
  EXPECT_EQ(-160, vt.SetCellValue(std::string("a"), 0, 1));
  EXPECT_EQ(-162, it.SetCellValue(std::string("a"), 0, static_cast<uint64_t>(1)));
  // The read codes run on by kind: -17 to -19 for access by column number, -20 to -22 by column
  // name, each in the sequence int, TEValue, 64-bit.
  EXPECT_EQ(-18, it.GetCellValue(0, 0, &vp));
  EXPECT_EQ(-19, it.GetCellValue(0, 0, &up));
  EXPECT_EQ(-17, vt.GetCellValue(0, 0, &ip));
  EXPECT_EQ(-20, ut.GetCellValue(std::string("id"), 0, &ip));
  EXPECT_EQ(-21, ut.GetCellValue(std::string("id"), 0, &vp));
  EXPECT_EQ(-22, vt.GetCellValue(std::string("a"), 0, &up));
  EXPECT_EQ(-2, it.FindRow(std::vector<TEValue>{TEValue(1)}, 0, -1, row));
  EXPECT_EQ(77, row);  // untouched
  // The address serves only as a recognisable non-null value and is never read through. GetRow on
  // a table of another kind must leave the pointer as it was.
  std::vector<int>* rowp = reinterpret_cast<std::vector<int>*>(&row);
  ut.GetRow(0, &rowp);
  EXPECT_EQ(reinterpret_cast<std::vector<int>*>(&row), rowp);
}

TEST(QuestorTable, ColumnsChangeOnlyWithoutRows) {
  CKLDTableObjectEx<TEValue> none;
  // Without columns no row can be added, not even an empty one whose length would match.
  EXPECT_EQ(-1, none.AddRow(1));
  EXPECT_EQ(-1, none.AddRow(std::vector<TEValue>{}));
  EXPECT_EQ(-1, none.AddRow(std::list<TEValue>{}));
  int row = 0;
  none.SetRowCount(0);
  EXPECT_EQ(-1, none.FindCol(""));

  CKLDTableObjectEx<TEValue> t(Cols({"a", "b"}));
  // A duplicate name answers -1, while a new name answers -2 once rows exist.
  EXPECT_EQ(-1, t.AddCol("a"));
  EXPECT_EQ(0, t.AddRow(std::vector<TEValue>{TEValue(1), TEValue("x")}));
  EXPECT_EQ(-2, t.AddRow(std::vector<TEValue>{TEValue(1)}));
  EXPECT_EQ(-2, t.AddCol("c"));
  EXPECT_EQ(-1, t.DeleteCol("a"));
  EXPECT_EQ("", t.GetColName(7));
  EXPECT_EQ(&t.GetColName(7), &t.GetColName(-1));  // the shared empty name
  EXPECT_EQ(-1, t.SetColName(2, "z"));
  EXPECT_EQ(0, t.SetColName(1, "bb"));
  EXPECT_EQ(1, t.FindCol("bb"));
  // Removes the rows but keeps the columns "a" and "bb", so adding "c" and deleting "a" leaves the
  // two counted below.
  t.RemoveAll();
  EXPECT_EQ(0, t.AddCol("c"));
  EXPECT_EQ(-2, t.DeleteCol("zz"));
  EXPECT_EQ(0, t.DeleteCol("a"));
  EXPECT_EQ(2, t.GetColCount());

  CU64TableObject u("id");
  // This table has a single column. Its DeleteCol codes are the reverse of those above: -2 while
  // rows exist, -1 for an unknown name.
  EXPECT_EQ(-1, u.AddCol("x"));  // column present
  EXPECT_EQ(0, u.AddRow(static_cast<uint64_t>(4)));
  EXPECT_EQ(-2, u.DeleteCol("id"));  // rows exist
  u.RemoveAll();
  EXPECT_EQ(-1, u.DeleteCol("other"));
  EXPECT_EQ(0, u.DeleteCol("id"));
  CU64TableObject bare;
  // Even a table built without a name has its one column, under the empty name, and AddCol then
  // gives it a name.
  EXPECT_EQ(0, bare.FindCol(""));
  EXPECT_EQ(1, bare.GetColCount());
  EXPECT_EQ(0, bare.AddCol("k"));
  // The column number is ignored here: the name set through 5 is read back through 9.
  EXPECT_EQ(0, bare.SetColName(5, "kk"));
  EXPECT_EQ("kk", bare.GetColName(9));
  (void)row;
}

TEST(QuestorTable, RowsAddDeleteAndFind) {
  CKLDTableObjectEx<TEValue> t(Cols({"a"}));
  for (int i = 0; i < 5; ++i) ASSERT_EQ(0, t.AddRow(std::vector<TEValue>{TEValue(i)}));
  EXPECT_EQ(-1, t.DeleteRow(5, 1));
  EXPECT_EQ(-1, t.DeleteRow(-1, 1));
  // Ten rows are asked for but only rows 3 and 4 are left, so the count is cut and three rows
  // remain.
  EXPECT_EQ(0, t.DeleteRow(3, 10));
  EXPECT_EQ(3, t.GetRowCount());
  int row = 0;
  // An end of -1 searches through the last row. The row found is both returned and written to the
  // output.
  EXPECT_EQ(2, t.FindRow(std::vector<TEValue>{TEValue(2)}, 0, -1, row));
  EXPECT_EQ(2, row);
  // The end is exclusive: 0 to 2 covers rows 0 and 1, and the value 2 sits in row 2.
  EXPECT_EQ(-2, t.FindRow(std::vector<TEValue>{TEValue(2)}, 0, 2, row));
  EXPECT_EQ(-2, t.FindRow(std::vector<TEValue>{TEValue(9)}, 0, -1, row));
  EXPECT_EQ(-2, t.FindRow(std::vector<TEValue>{}, 0, -1, row));  // short key
  TEValue* cell = nullptr;
  // Reading past the end succeeds and gives a null cell, unlike writing there, which is refused
  // with -1.
  EXPECT_EQ(0, t.GetCellValue(0, 9, &cell));
  EXPECT_TRUE(cell->IsNull());
  EXPECT_EQ(-1, t.SetCellValue(0, 3, TEValue(1)));
  // The row counter alone grows: cells beyond the stored rows are never read.
  t.SetRowCount(50);
  EXPECT_EQ(0, t.GetCellValue(0, 40, &cell));
  EXPECT_TRUE(cell->IsNull());
  EXPECT_EQ(-2, t.FindRow(std::vector<TEValue>{TEValue(9)}, 0, 50, row));

  CKLDTableObjectEx<int> it(Cols({"a", "b"}));
  // The int is a number of rows, not a cell value: two rows of zeros are added.
  EXPECT_EQ(0, it.AddRow(2));
  EXPECT_EQ(2, it.GetRowCount());
  int* ip = nullptr;
  it.GetCellValue(1, 1, &ip);
  EXPECT_EQ(0, *ip);
  // The arguments are the cell value and the row count. The two earlier rows are replaced, as row
  // 3 exists and row 4 does not.
  EXPECT_EQ(0, it.Initialize(1, 4));
  EXPECT_TRUE(it.IsInitialized());
  std::vector<int>* r = nullptr;
  it.GetRow(3, &r);
  ASSERT_NE(nullptr, r);
  EXPECT_EQ((std::vector<int>{1, 1}), *r);
  it.GetRow(4, &r);
  EXPECT_EQ(nullptr, r);
  EXPECT_EQ(0, it.SetCellValue(std::string("b"), 2, 5));
  EXPECT_EQ(2, it.FindRow(std::vector<int>{1, 5}, 0, -1, row));

  CKLDTableObjectEx<int> nocols;
  nocols.Initialize(0, 3);
  EXPECT_EQ(1, nocols.FindRow(std::vector<int>{}, 1, 3, row));  // no columns: first row in range
}

TEST(QuestorTable, U64IndexFollowsAddsDeletesAndUpdates) {
  CU64TableObject u("id");
  // A 64-bit argument is one row's value; an int passed to AddRow would be a row count.
  for (uint64_t v : {7u, 9u, 7u}) u.AddRow(v);
  u.BuildIndex();
  int row = 0;
  // For a duplicate the index answers the latest row: the values 7, 9, 7 give 2, not 0.
  EXPECT_EQ(2, u.FindRow(static_cast<uint64_t>(7), 0, -1, row));
  EXPECT_EQ(2, u.FindRow(static_cast<uint64_t>(7), 0, 1, row));  // index ignores the range
  EXPECT_EQ(0, u.DeleteRow(0, 1));
  // The rows are now 9, 7, and the index entries have moved down with them.
  EXPECT_EQ(1, u.FindRow(static_cast<uint64_t>(7), 0, -1, row));
  EXPECT_EQ(0, u.FindRow(static_cast<uint64_t>(9), 0, -1, row));
  u.AddRow(static_cast<uint64_t>(11));
  EXPECT_EQ(2, u.FindRow(static_cast<uint64_t>(11), 0, -1, row));

  // Replacing a value removes its index entry: no stale row is found.
  EXPECT_EQ(0, u.SetCellValue(0, 1, static_cast<uint64_t>(8)));
  // The rows are 9, 8, 11 at this point.
  EXPECT_EQ(-2, u.FindRow(static_cast<uint64_t>(7), 0, -1, row));
  EXPECT_EQ(1, u.FindRow(static_cast<uint64_t>(8), 0, -1, row));
  // A duplicate still held elsewhere stays findable.
  u.AddRow(static_cast<uint64_t>(9));
  EXPECT_EQ(3, u.FindRow(static_cast<uint64_t>(9), 0, -1, row));
  EXPECT_EQ(0, u.SetCellValue(0, 3, static_cast<uint64_t>(5)));
  // Row 3 no longer holds 9, so the index must fall back to the earlier holder in row 0.
  EXPECT_EQ(0, u.FindRow(static_cast<uint64_t>(9), 0, -1, row));
  EXPECT_EQ(-1, u.SetCellValue(0, 4, static_cast<uint64_t>(1)));
  EXPECT_EQ(-1, u.SetCellValue(1, 0, static_cast<uint64_t>(1)));
  uint64_t* cell = nullptr;
  EXPECT_EQ(-1, u.GetCellValue(0, 9, &cell));
  EXPECT_EQ(nullptr, cell);

  // Adding rows by count appends 99s and turns the index off.
  EXPECT_EQ(0, u.AddRow(2));
  EXPECT_FALSE(u.IsIndexed());
  EXPECT_EQ(6, u.GetRowCount());
  EXPECT_EQ(0, u.GetCellValue(0, 5, &cell));
  EXPECT_EQ(99u, *cell);
  // With the index off, the search scans from the start and finds the first 99. The range counts
  // again, so an end of 4 excludes that row.
  EXPECT_EQ(4, u.FindRow(static_cast<uint64_t>(99), 0, -1, row));
  EXPECT_EQ(-2, u.FindRow(static_cast<uint64_t>(99), 0, 4, row));

  CU64TableObject copy(u);
  u.RemoveAll();
  EXPECT_EQ(6, copy.GetRowCount());
  EXPECT_EQ(0, u.GetRowCount());
  // A count past the end is cut.
  EXPECT_EQ(0, copy.DeleteRow(4, 100));
  EXPECT_EQ(4, copy.GetRowCount());
}

TEST(QuestorTable, Table175ConvertsByKind) {
  // The last argument picks the cell kind: 0 for int, 1 for 64-bit, 3 for TEValue. Kind 1 keeps
  // the first column name only.
  CKLD175TableObjectEx k0(Cols({"a", "b"}), 0), k1(Cols({"id", "ignored"}), 1), k3(Cols({"a"}), 3);
  // A missing cell reads differently by kind: 12345 for kind 1, 0 for kind 0 and null for kind 3.
  EXPECT_EQ(12345, static_cast<int>(k1.GetCellValue(0, 0)));
  EXPECT_EQ(0, static_cast<int>(k0.GetCellValue(0, 0)));
  EXPECT_TRUE(k3.GetCellValue(0, 0).IsNull());
  EXPECT_EQ(1, k1.GetColCount());
  EXPECT_EQ("id", k1.GetColName(0));

  // Initialize fills kind 0 with ones, but kind 1 with zeros.
  EXPECT_EQ(0, k0.Initialize(4));
  EXPECT_EQ(4, k0.GetRowCount());
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 2; ++c) EXPECT_EQ(1, static_cast<int>(k0.GetCellValue(c, r)));
  EXPECT_EQ(0, k1.Initialize(2));
  EXPECT_EQ("0", k1.GetCellValue(0, 1).As_std_string());

  k1.RemoveAll();
  // Only the first value of a row counts for kind 1. The text is the largest unsigned 64-bit
  // number, which would be lost on the way through a signed type.
  k1.AddRow(std::vector<TEValue>{TEValue("18446744073709551615"), TEValue(3)});
  k1.AddRow(std::vector<TEValue>{TEValue(42)});
  k1.AddRow(std::vector<TEValue>{});
  // The empty row was not added.
  EXPECT_EQ(2, k1.GetRowCount());
  EXPECT_EQ("18446744073709551615", k1.GetCellValue(0, 0).As_std_string());
  k1.BuildIndex();
  EXPECT_EQ(1, k1.FindRow({TEValue(42)}, 0, -1));
  EXPECT_EQ(-1, k1.FindRow({}, 0, -1));
  EXPECT_EQ(-2, k1.FindRow({TEValue(43)}, 0, -1));
  int row = 0;
  // A key that is not found answers -3 here, whereas FindRow answers -2 for it.
  EXPECT_EQ(-3, k1.DeleteRowByKey({TEValue(43)}, row));
  EXPECT_EQ(0, k1.DeleteRowByKey({TEValue(42)}, row));
  EXPECT_EQ(1, row);
  EXPECT_EQ(1, k1.GetRowCount());

  k3.AddRow(std::vector<TEValue>{TEValue("x")});
  k3.SetCellValue(std::string("a"), 0, TEValue("y"));
  EXPECT_EQ("y", k3.GetCellValue(std::string("a"), 0).As_std_string());
  EXPECT_EQ(0, k3.FindRow({TEValue("y")}, 0, 1));

  // The column comes first, then the row: row 2 becomes 1, 8.
  k0.SetCellValue(1, 2, TEValue(8));
  EXPECT_EQ(2, k0.FindRow({TEValue(1), TEValue(8)}, 0, -1));

  // Copies take the kind, not the rows; tables of other kinds or no columns
  // hold no inner table and refuse.
  CKLD175TableObjectEx copy(k0);
  EXPECT_EQ(0u, copy.GetKind());
  EXPECT_EQ(0, copy.GetRowCount());
  CKLD175TableObjectEx bad(2), empty(std::vector<std::string>{}, 3);
  EXPECT_FALSE(bad.HasTable());
  EXPECT_FALSE(empty.HasTable());
  EXPECT_EQ(-2, bad.FindRow({TEValue(1)}, 0, -1));
  EXPECT_EQ(0, bad.GetRowCount());
}

TEST(QuestorTable, NumberConversions) {
  EXPECT_EQ("-5", IntToString(-5));
  EXPECT_EQ("0", IntToString(0));
  EXPECT_EQ("123", IntToString(123));
  EXPECT_EQ(0u, StringToU64("abc"));
  // Stream extraction of an unsigned number takes a sign as it comes.
  EXPECT_EQ(18446744073709551613ull, StringToU64("-3"));
  EXPECT_EQ(0u, StringToU64(static_cast<const char*>(nullptr)));
  EXPECT_EQ(18446744073709551615ull, StringToU64(std::string("18446744073709551615")));
  EXPECT_EQ("18446744073709551615", U64ToString(18446744073709551615ull));
  char small[3];
  // Five digits do not fit into three bytes; the result is an empty text, not a shortened number.
  U64ToString(12345, small, sizeof small);
  EXPECT_STREQ("", small);
  EXPECT_EQ(77u, TEValueToU64(U64ToTEValue(77)));
  EXPECT_EQ((std::vector<int>{1, 2}), TEValueVecToIntVec(IntVecToTEValueVec({1, 2})));
  EXPECT_EQ((std::vector<uint64_t>{5, 6}), TEValueVecToU64Vec(U64VecToTEValueVec({5, 6})));
  EXPECT_EQ(-1, CompareU64(1, 2));
  EXPECT_EQ(1, CompareInt(3, 2));
}
