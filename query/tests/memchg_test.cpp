// The memory-table change notice between processes: a change table into
// the notice and back, with cells matched by name.
#include <gtest/gtest.h>

#include "QuestorTestEnv.h"
#include "kld_frame_questor_dbctrl.h"
#include "kld_frame_questor_task.h"

using namespace Questor;

namespace {

// The value travels as text whatever its type; the type number tells the receiver how to convert
// it.
void AddCell(AsnMemCellDataLst& row, const char* name, const char* value, int type) {
  AsnMemCellData* c = row.Append();
  c->strName.Set(name);
  c->octCellValue.Set(value);
  c->iValueType = type;
}

}  // namespace

TEST(MemTableNotice, TableIntoNoticeAndBack) {
  // Cells are addressed column first, then row. Row 1 gets 10 + 1 = 11 and "p1", the values looked
  // for after the round trip.
  Plinth::CKLDTableObject t(std::vector<std::string>{"PortID", "Name", "iResult"});
  for (int r = 0; r < 2; ++r) {
    t.AddRow(1);
    t.SetCellValue(0, r, TEValue(10 + r));
    t.SetCellValue(1, r, TEValue(std::string("p") + std::to_string(r)));
    t.SetCellValue(2, r, TEValue(2));
  }
  AsnKLDMemTableChgNotify n;
  ASSERT_EQ(0, CKLDUnifyQueryDBCtrl::EncodeTbl2AsnMemChgNotify(t, "PORT", true, n));
  ASSERT_EQ(2u, n.poLstDataTable.get()->size());
  EXPECT_EQ(3u, n.poLstDataTable.get()->First()->size());
  Plinth::CKLDTableObject back;
  std::string type;
  // Starts as the opposite of the flag sent, so the check below proves that the notice carried it.
  bool notify = false;
  ASSERT_EQ(0, CKLDUQDataUpateTask::EncodeAsnMemChgNotify2Tbl(n, back, type, notify));
  EXPECT_EQ("PORT", type);
  EXPECT_TRUE(notify);
  ASSERT_EQ(2, back.GetRowCount());
  EXPECT_EQ(11, static_cast<int>(back.GetCellValue(0, 1)));
  EXPECT_EQ("p1", back.GetCellValue(1, 1).As_std_string());
}

TEST(MemTableNotice, CellsByNameTypesAndShortRows) {
  AsnKLDMemTableChgNotify n;
  n.strResType.Set("NE");
  n.poLstDataTable.reset(new AsnMemCellDataLstLst());
  AsnMemCellDataLst* r0 = n.poLstDataTable.get()->Append();
  AddCell(*r0, "A", "42", 25);
  AddCell(*r0, "B", "42", 1);
  AsnMemCellDataLst* r1 = n.poLstDataTable.get()->Append();
  // The second row lists its cells in reverse. The first row sets the columns, A as 0 and B as 1,
  // and matching by name puts the 7 in column 0; matching by position would put "x" there.
  AddCell(*r1, "B", "x", 41);
  AddCell(*r1, "A", "7", 14);
  Plinth::CKLDTableObject t;
  std::string type;
  bool notify = true;
  ASSERT_EQ(0, CKLDUQDataUpateTask::EncodeAsnMemChgNotify2Tbl(n, t, type, notify));
  EXPECT_EQ(42, static_cast<int>(t.GetCellValue(0, 0)));
  // A and B hold the same text "42" under different type numbers, so the value's type is checked
  // here and not its text.
  EXPECT_EQ(2, FrameTEValueType(t.GetCellValue(1, 0)));
  EXPECT_EQ(7, static_cast<int>(t.GetCellValue(0, 1)));
  EXPECT_EQ("x", t.GetCellValue(1, 1).As_std_string());

  // This row lacks cell B. One short row fails the whole conversion, although the two rows before
  // it are good.
  AsnMemCellDataLst* r2 = n.poLstDataTable.get()->Append();
  AddCell(*r2, "A", "1", 14);
  EXPECT_EQ(0x42000030, CKLDUQDataUpateTask::EncodeAsnMemChgNotify2Tbl(n, t, type, notify));

  // A present but empty row list: a table named after the type, no columns.
  AsnKLDMemTableChgNotify empty;
  empty.strResType.Set("LINK");
  empty.poLstDataTable.reset(new AsnMemCellDataLstLst());
  Plinth::CKLDTableObject e;
  ASSERT_EQ(0, CKLDUQDataUpateTask::EncodeAsnMemChgNotify2Tbl(empty, e, type, notify));
  EXPECT_STREQ("LINK", e.GetTableName());
  EXPECT_EQ(0, e.GetColCount());
  // Here the row list was never set, which is an error, unlike the list above that is present with
  // no rows.
  AsnKLDMemTableChgNotify none;
  EXPECT_EQ(0x42000030, CKLDUQDataUpateTask::EncodeAsnMemChgNotify2Tbl(none, e, type, notify));
  // A bad integer text is an error of the conversion, not a crash.
  AsnMemCellDataLst* bad = empty.poLstDataTable.get()->Append();
  // The notice used above as the empty one now has a single row, so this cell alone decides the
  // result.
  AddCell(*bad, "A", "not a number", 14);
  EXPECT_EQ(0x42000045, CKLDUQDataUpateTask::EncodeAsnMemChgNotify2Tbl(empty, e, type, notify));
}

TEST(MemTableNotice, ChangeKindsGoToTheirOperations) {
  qtest::TraceTap tap;
  Plinth::CKLDTableObject t(std::vector<std::string>{"PortID", "iResult"});
  // Kind 2 goes to the add operation and 0 to the delete, while 7 belongs to none and is reported.
  for (int k : {2, 0, 2, 7}) {
    t.AddRow(1);
    t.SetCellValue(0, t.GetRowCount() - 1, TEValue(1));
    t.SetCellValue(1, t.GetRowCount() - 1, TEValue(k));
  }
  // No window is registered for the type, so each operation that is called fails with a trace line
  // of its own, and those lines show where the rows went. No row here leads to an update, so that
  // line must be absent.
  CKLDUnifyQueryDBCtrl::UQDataChgNotify(t, "NOSUCHTYPE", false);
  EXPECT_TRUE(tap.Has("[CKLDUnifyQueryDBCtrl::UQDataChgNotify] : chg type error.type=7."));
  EXPECT_TRUE(tap.Has("[CKLD175QuestorMgr::AddTail] : Get Instance failed!no instance "));
  EXPECT_TRUE(tap.Has("[CKLD175QuestorMgr::Delete] : Get Instance Vector failed! iRet=-1"));
  EXPECT_FALSE(tap.Has("[CKLD175QuestorMgr::Update] : Get Instance Vector failed! iRet=-1"));
  auto lines = tap.Lines();
  // Gives the position of a line's first occurrence, or the number of lines if it is missing; the
  // checks above have already made sure that both are present. Additions are handled before
  // deletions.
  auto at = [&](const std::string& l) { return std::find(lines.begin(), lines.end(), l) - lines.begin(); };
  EXPECT_LT(at("[CKLD175QuestorMgr::AddTail] : Get Instance failed!no instance "),
            at("[CKLD175QuestorMgr::Delete] : Get Instance Vector failed! iRet=-1"));
}

// A change table without its kind column changes no window: read as 0, every
// row would be deleted from the windows of the type.
TEST(MemTableNotice, ATableWithoutItsKindColumnChangesNothing) {
  qtest::TraceTap tap;
  Plinth::CKLDTableObject t(std::vector<std::string>{"PortID"});
  t.AddRow(2);
  t.SetCellValue(0, 0, TEValue(1));
  t.SetCellValue(0, 1, TEValue(2));
  CKLDUnifyQueryDBCtrl::UQDataChgNotify(t, "NOSUCHTYPE", false);
  // Each of the two rows is refused by itself, with -1 as the kind of a row that has none. A
  // default of 0 would have sent both to the delete operation.
  EXPECT_EQ(2u, tap.Starting("[CKLDUnifyQueryDBCtrl::UQDataChgNotify] : chg type error.type=-1.").size());
  EXPECT_FALSE(tap.Has("[CKLD175QuestorMgr::Delete] : Get Instance Vector failed! iRet=-1"));
  EXPECT_FALSE(tap.Has("[CKLD175QuestorMgr::AddTail] : Get Instance failed!no instance "));
}
