// Names, texts and vocabulary of the engines, without a database.
#include <gtest/gtest.h>

#include <mutex>
#include <set>
#include <thread>

#include "GarnerSql.h"
#include "InventoryDbEngineImpl.h"
#include "InventoryEngines.h"
#include "ManagerDevTempTableGuard.h"

using namespace VUDO_invda;

// Kind and view are written in hexadecimal, so 31 becomes 1f and -1 becomes ffffffff. Database
// kind 1 differs from the others here: the name gets the tempdb prefix and the client is replaced
// by the hash of its decimal text, so client 5 ends in 35 instead of 5.
TEST(GarnerNames, TempTableNamesPerDatabaseKind) {
  struct Case {
    int32_t kind, view, client;
    int db;
    const char* name;
  } cases[] = {{7, -1, -1, 3, "InvTmp_7_ffffffff_ffffffff"},
               {7, -1, -1, 1, "tempdb..InvTmp_7_ffffffff_5a4"},
               {31, 2, 16, 4, "InvTmp_1f_2_10"},
               {4, 1, 5, 0, "InvTmp_4_1_5"},
               {4, 1, 5, 1, "tempdb..InvTmp_4_1_35"}};
  for (const Case& c : cases) EXPECT_EQ(c.name, MakeTempTableName(c.kind, c.view, c.client, c.db)) << c.name;
  EXPECT_EQ(0x35u, TempNameHash("5"));
  // Both values fit a hash that multiplies by 31 and adds the next character: '-' is 45 and '1' is
  // 49, and 45 * 31 + 49 = 1444, which is 0x5a4.
  EXPECT_EQ(0x5a4u, TempNameHash("-1"));
}

TEST(GarnerNames, RandomNamesAreUniqueAcrossThreads) {
  std::mutex m;
  std::set<std::string> names;
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 12; ++i) {
        // Called outside the lock, so the threads really do ask for names at the same time; the
        // mutex guards just the set.
        std::string n = getRandTmpName("tmp_t", 17, 3);
        std::lock_guard<std::mutex> l(m);
        names.insert(n);
      }
    });
  for (auto& t : threads) t.join();
  // A set drops duplicates, so 8 threads with 12 names each give 96 entries only if no name came
  // twice.
  EXPECT_EQ(96u, names.size());
  // The name starts with the given prefix, then the third argument, then the second: 3 before 17.
  EXPECT_EQ(0u, getRandTmpName("tmp_tFilt", 17, 3).find("tmp_tFilt317"));
}

// One CopyPieces is changed from case to case, so a field that is not cleared carries over into
// the next text. Dialect 2 writes database.view with one dot, dialect 0 with two.
TEST(GarnerTexts, InsertSelectPerKindAndDialect) {
  CopyPieces p;
  p.kind = INV_RES_NE;
  p.view = {"nemgr_otnDB", "view_inv_ne", 1, 1, 0};
  p.tempTable = "T";
  p.fields = "F";
  p.markerTable = "tbl_NEUserMarker";
  p.markerJoin = " iUserID=12";
  p.condition = " 1=1 ";
  p.filterTable = "flt";
  // In dialect 2 the join goes to tbl_tempfilter although filterTable says "flt", so there the
  // field switches the join on without naming its table.
  std::string k2 = BuildWriteOneText(p, 2);
  EXPECT_NE(std::string::npos,
            k2.find(" inner join  tbl_tempfilter on nemgr_otnDB.view_inv_ne.iDevId =  tbl_tempfilter.iNeFilterId "));
  EXPECT_NE(std::string::npos, k2.find(", v.label, LTRIM(TO_CHAR(v.Submapid)) from "));
  EXPECT_NE(std::string::npos, k2.find("left outer join view_ne_psubmap v on LTRIM(TO_CHAR("));
  p.filterTable.clear();
  p.mngTable = "D";
  std::string k0 = BuildWriteOneText(p, 0);
  EXPECT_NE(std::string::npos,
            k0.find(", NULL from nemgr_otnDB..view_inv_ne left outer join view_proObj_devID on cast("));
  EXPECT_NE(std::string::npos, k0.find(" inner join D on nemgr_otnDB..view_inv_ne.iDevId = D.ID1 "));
  // The 1,1,0 after the marker matches the three numbers set in p.view above. mngTable is cleared
  // first, or its join would stay in the text.
  p.kind = INV_RES_SHELF;
  p.mngTable.clear();
  EXPECT_EQ(0u, BuildWriteOneText(p, 0).find("insert into T select F,strUserMarker,1,1,0 "
                                             ",strPhySitNm,strPhyRackNm,iPhyShelfPosNo,strSeriNo,NULL,NULL  from "));
  // This kind selects the plain fields: markerTable and markerJoin are still set, yet neither
  // shows up in the expected text.
  p.kind = INV_RES_NEEUQ;
  p.view = {"KLDDB", "view_x", 0, 0, 0};
  EXPECT_EQ("insert into T select F from KLDDB..view_x where  1=1  and 0 = 0 ", BuildWriteOneText(p, 0));
  p.view.m_dbName = "klDdb";
  EXPECT_EQ("insert into T select F from klDdb..view_x where  1=1  and 0 = 0 ", BuildWriteOneText(p, 0))
      << "the database name is compared in upper case";
  // This view name adds two conditions within the same database, in place of the neutral 0 = 0.
  p.view.m_viewName = "view_inv_subrack";
  EXPECT_EQ(
      "insert into T select F from klDdb..view_inv_subrack where  1=1  and klDdb..view_inv_subrack.iIsEmptyShelf = "
      "0  and klDdb..view_inv_subrack.equivalentNum != 0",
      BuildWriteOneText(p, 0));
  // With another database name, even a view without special treatment gets the equivalentNum
  // condition.
  p.view = {"nemgr_x", "view_y", 0, 0, 0};
  EXPECT_EQ("insert into T select F from nemgr_x..view_y where  1=1  and nemgr_x..view_y.equivalentNum != 0 ",
            BuildWriteOneText(p, 0));
}

// The whole text is compared, double spaces included, so any change in how the pieces are joined
// shows up here.
TEST(GarnerTexts, BoardAndPortCopies) {
  CopyPieces p;
  p.kind = INV_RES_BOARD;
  p.view = {"nemgr_x", "view_b", 1, 0, 0};
  p.tempTable = "T";
  p.fields = "F";
  p.markerTable = "M";
  p.markerJoin = " iUserID=3";
  p.condition = " 1=1 ";
  p.mngTable = "D";
  EXPECT_EQ(
      "insert into T select F,strUserMarker,1,0 from nemgr_x.view_b inner join D on nemgr_x.view_b.iDevId = D.ID1 "
      " left outer join M on  iUserID=3 where  1=1 ",
      BuildWriteOneText(p, 3));
  // A port copy writes null as the marker and has no marker join, although markerTable is still
  // "M". The marker is filled in by a second statement, from BuildPortMarkerUpdateText: a MERGE by
  // ROWID in dialect 2, an Update with a from clause in dialect 0.
  p.kind = INV_RES_PORT;
  p.mngTable.clear();
  p.filterTable = "flt";
  EXPECT_EQ(
      "insert into T select F ,null,1,0 from nemgr_x..view_b inner join  tempdb..flt on nemgr_x..view_b.iDevId =  "
      "tempdb..flt.iNeFilterId  where  1=1 ",
      BuildWritePortText(p, 0));
  EXPECT_EQ(0u, BuildPortMarkerUpdateText("T", 9, 2).find("MERGE INTO T USING ( SELECT T.ROWID AS ROW_ID"));
  EXPECT_NE(std::string::npos, BuildPortMarkerUpdateText("T", 9, 2).find("ON(T.ROWID = src.ROW_ID)when matched"));
  EXPECT_EQ(0u, BuildPortMarkerUpdateText("T", 9, 0).find("Update T set strUserMarker = b.strUserMarker  from T as a"));
}

// The view's column is the marker column without its Marker ending. Names go into the SQL text as
// they are, so one with a quote or a dot is left out and the rest of the join is still built.
TEST(GarnerTexts, MarkerJoinSkipsUnsafeColumns) {
  EXPECT_EQ(" iUserID=12 and iDevIdMarker=V.iDevId and iShelfNoMarker=V.iShelfNo",
            GenerateUserMarkerIndexSql(12, "V", {"iDevIdMarker", "iShelfNoMarker", "a'bMarker", "x.yMarker"}));
}

TEST(GarnerTexts, LayoutsPerDialect) {
  // strDevName holds 765 in dialects 0 and 2 but 255 in dialect 3, so the room for a text depends
  // on the dialect as well as on the column.
  std::string ne0 = BuildCreateTmpTableSql(INV_RES_NE, 0, "T"), ne2 = BuildCreateTmpTableSql(INV_RES_NE, 2, "T"),
              ne3 = BuildCreateTmpTableSql(INV_RES_NE, 3, "T");
  EXPECT_NE(std::string::npos, ne0.find("strDevName nvarchar(765) NULL"));
  EXPECT_NE(std::string::npos, ne2.find("strDevName varchar2(765) NULL"));
  EXPECT_NE(std::string::npos, ne2.find("iSubRackType varchar2(64) NULL"));
  EXPECT_NE(std::string::npos, ne2.find("strTmpSubNet varchar2(255) NULL"));
  EXPECT_NE(std::string::npos, ne3.find("strDevName varchar(255) NULL"));
  EXPECT_NE(std::string::npos, ne3.find("lDevCreateTime timestamp NULL")) << "both our servers know timestamp";
  EXPECT_NE(std::string::npos, BuildCreateTmpTableSql(INV_RES_BOARD, 3, "T").find("strTypeNm varchar(131) NULL"));
  EXPECT_NE(std::string::npos, BuildCreateTmpTableSql(INV_RES_SHELF, 2, "T").find("iShelfStatus number(2) NOT NULL"));
  EXPECT_EQ(0u, BuildCreateTmpTableSql(INV_RES_BOARD, 0, "T").find("create table  T ("));
}

TEST(GarnerFrame, FactoryAndVocabulary) {
  dao::CSqlSession* none = nullptr;
  (void)none;
  std::vector<std::string> pieces;
  // Empty pieces are kept, and a trailing comma yields one more: "a,,b," gives four. Positions in
  // the list therefore stay as written.
  SplitCommaList("a,,b,", pieces);
  EXPECT_EQ((std::vector<std::string>{"a", "", "b", ""}), pieces);
  CInventoryDbEngineFactory* f = CInventoryDbEngineFactory::Instance();
  ASSERT_NE(nullptr, f);
  dao::CSqlSession s;
  INV::SlideViewID view;
  // A kind without an engine gives a null pointer, so callers have to test the result before use.
  for (int32_t k : {0, 8, 32}) EXPECT_EQ(nullptr, f->CreateDbEngine(1, k, s, view)) << k;
  // The caller owns the engine. It is declared after s and view, which it was created with, and so
  // is destroyed before them.
  std::unique_ptr<CInventoryDbEngine> eq(f->CreateDbEngine(1, 31, s, view));
  ASSERT_NE(nullptr, dynamic_cast<CInventoryNEEUQDBEngine*>(eq.get()));
  EXPECT_EQ((std::vector<std::string>{""}), eq->GetUserMarkerIndexFields());
  std::unique_ptr<CInventoryDbEngine> ne(f->CreateDbEngine(1, 3, s, view));
  std::vector<std::string> fields;
  EXPECT_EQ(0, ne->GetAvailableStatisField(fields));
  EXPECT_EQ((std::vector<std::string>{"iDevType", "strDevVersion", "strDevPosition", "iRunStatus", "strAlias",
                                      "equivalentNum", "iSubRackType", "relevantGateway", "strRelevantONE",
                                      "strDevMemo", "strDevHardVersion", "strSubNet", "iMaintStatus"}),
            fields);
  std::vector<std::vector<std::string>> groups;
  std::unique_ptr<CInventoryDbEngine> port(f->CreateDbEngine(1, 7, s, view));
  // No default groups is a valid answer, 0 with an empty list. Port is asked first because the
  // same vector is filled by the NE engine afterwards.
  EXPECT_EQ(0, port->GetDefaultStatisGroup(groups));
  EXPECT_TRUE(groups.empty());
  EXPECT_EQ(0, ne->GetDefaultStatisGroup(groups));
  ASSERT_EQ(3u, groups.size());
  EXPECT_EQ((std::vector<std::string>{"iDevType", "strDevVersion"}), groups[2]);
  // The three engines are still alive at this point, so their destruction must not need the
  // factory.
  CInventoryDbEngineFactory::Destroy();
}

TEST(GarnerFrame, DebugChannelAndEnginesWithoutImplementation) {
  ASSERT_NE(nullptr, GetInvDADebugInterface());
  EXPECT_EQ("te_invda", GetInvDADebugInterface()->GetName());
  // Two calls give the same pointer: there is one shared interface, not one for each caller.
  EXPECT_EQ(GetInvDADebugInterface(), GetInvDADebugInterface());
  // Overrides just the members listed here, so GetData, DropTempTable and the getters called below
  // run the base class's own versions, which answer with an error code or a neutral value.
  struct Bare : CInventoryDbEngine {
    int CreateTmpTable(std::string) const override { return 0; }
    // The null is deliberate input: GetAvailableStatisField has to answer it with -1 rather than
    // read through it.
    const char* GetFieldString() const override { return nullptr; }
    const char* GetUserMarkerTable() const override { return ""; }
    std::vector<std::string> GetUserMarkerIndexFields() const override { return {}; }
    void GetDefaultStatisArray(const char* const*&, uint64_t&) const override {}
    const char* GetStatisFilterFieldString() const override { return ""; }
  } bare;
  dao::CExecResult r;
  EXPECT_EQ(INVDA_ERR_NO_IMPL, bare.GetData(r, CQueryCondition()));
  EXPECT_EQ(INVDA_ERR_NO_IMPL, bare.DropTempTable());
  EXPECT_EQ("", bare.GetTempTableName());
  EXPECT_EQ(nullptr, bare.GetDBConn());
  EXPECT_EQ(0u, bare.GetUserID());
  std::vector<std::string> fields;
  EXPECT_EQ(-1, bare.GetAvailableStatisField(fields)) << "a missing field list";
}
