// The rack commands and the rack window, through their registrations on
// SQLite and PostgreSQL.
#include <gtest/gtest.h>

#include "AsnCodec.h"
#include "DataSource.h"
#include "RackManager.h"
#include "SiteCommands.h"
#include "Siteledger.h"
#include "SiteledgerTestEnv.h"
#include "ZetoClock.h"
#include "ZetoSecurityToken.h"
#include "asninv_slidewindow.h"
#include "asninventorymgr.h"
#include "qcommon.h"
#include "qinventoryequipmenttree.h"
#include "udao.h"

namespace {

using namespace asninventorymgr;
using asninv_slidewindow::AsnDmfSlideTableQueryReq;
using asninv_slidewindow::AsnDmfSlideTableQueryResp;

// A window query's answer with its rows already decoded into racks. The numbers start at -1, which
// differs from the success code and from a real count until Query fills them in.
struct Page {
  long long result = -1, total = -1, start = -1;
  std::vector<AsnInventoryRack> rows;
  std::vector<std::string> Names() const {
    std::vector<std::string> n;
    for (const AsnInventoryRack& r : rows) n.push_back(r.strRackName.str());
    return n;
  }
};

// The windows are kept by a manager that is one object for the whole test process, so the fixture
// clears it before and after each test. The helpers send commands as the operator in token, by
// default for session 7 and window 1.
class Racks : public sltest::SiteDbTest {
 protected:
  void SetUp() override {
    sltest::SiteDbTest::SetUp();
    // A skip or fatal failure in the base set-up does not stop this method by itself; without the
    // check it would go on without a database.
    if (IsSkipped() || HasFatalFailure()) return;
    INV::CDataSourceMgr::GetInstance()->Clear();
    // The limits outlive a test as well, and one test below shortens the idle time to 60 seconds,
    // so they are set again each time.
    INV::CDataSourceMgr::GetInstance()->SetLimits(std::chrono::seconds(1800), 16, 1024);
    token = Operator("rita", uid);
  }
  void TearDown() override {
    // A window has a table in the database, so the windows are cleared before the base class takes
    // the test database down.
    INV::CDataSourceMgr::GetInstance()->Clear();
    sltest::SiteDbTest::TearDown();
  }
  // Gives -1 when the response carries no result, which keeps an unanswered command apart from a
  // successful one.
  long long Result(const AsnErrInfoReturn& r) { return r.result.get() ? r.result.get()->Value() : -1; }
  // Appends a rack with fixed values for type, shelf number and voltage that later checks rely on.
  // The pointer refers to the element in the list, so a caller can change single fields before
  // sending.
  AsnInventoryRack* Add(AsnInventoryRackList& l, const std::string& name, int height = 0) {
    AsnInventoryRack* r = l.Append();
    r->strRackName = name;
    r->strType = "T";
    r->iHeight = height;
    r->iShelfNumber = 3;
    r->iVoltage = 48;
    return r;
  }
  // Heights rise by 10 for each name, starting at 20: five racks get 20, 30, 40, 50 and 60. The
  // sort, filter and template tests count on these numbers. A name that is refused uses up its
  // height too.
  AsnInventoryRackNewRsp Create(const std::vector<std::string>& names, int session = 7, int window = 1) {
    AsnInventoryRackNewReq q;
    q.iUserID = uid;
    q.iSessionID = session;
    q.iWindowPhysicalID = window;
    int h = 10;
    for (const std::string& n : names) Add(q.oAsnRackList, n, h += 10);
    AsnInventoryRackNewRsp r;
    Run(11534652, q, r, token);
    return r;
  }
  // Each pair is a rack id and its row in the given window. The name is made from the id, so it
  // matches only racks named in that way, such as r8 with id 8.
  AsnInventoryRackDelRsp Delete(const std::vector<std::pair<int, int>>& idAndRow, int session = 7, int window = 1) {
    AsnInventoryRackDelReq q;
    q.iSessionID = session;
    q.iWindowPhysicalID = window;
    for (auto& e : idAndRow) {
      AsnInvRackNmRowNo* x = q.lstRackNmRowNo.Append();
      x->iRackId = e.first;
      x->strRackName = "r" + std::to_string(e.first);
      x->iRowNum = e.second;
    }
    AsnInventoryRackDelRsp r;
    Run(11534653, q, r, token);
    return r;
  }
  // Sends one window query and unpacks it, with at most one sort column and one filter on a string
  // value. An empty tok stands for the fixture's own token.
  Page Query(bool init, int start = 1, int size = 100, const char* sort = nullptr, int sortType = 0,
             const char* field = nullptr, int op = 3, const char* value = nullptr, int session = 7, int window = 1,
             const std::string& tok = "") {
    AsnDmfSlideTableQueryReq q;
    q.iSessionID = session;
    q.iWindowPhysicalID = window;
    // Deliberately not the operator's id: what the window shows must depend on the user of the
    // token and not on this field.
    q.iUserID = 999;
    q.pQueryCommon->bInit = init;
    q.pQueryCommon->iStartRow = start;
    q.pQueryCommon->iBufferSize = size;
    if (sort != nullptr) {
      q.pQueryCommon->optSortCondition.GetOrCreate()->attributeName = sort;
      q.pQueryCommon->optSortCondition.get()->sortType = sortType;
    }
    if (field != nullptr) {
      asninv_slidewindow::AsnDmfCommonFilterCondition* f =
          q.pQueryCommon->optLstFilterCondition.GetOrCreate()->Append();
      f->strField = field;
      f->iOper = op;
      *f->plstValue.Append()->Select_strIVal() = value;
    }
    AsnDmfSlideTableQueryResp r;
    Run(11534655, q, r, tok.empty() ? token : tok);
    Page p;
    p.result = r.pResult->iResult.Value();
    p.total = r.pResult->iTotalRowCount.Value();
    p.start = r.pResult->iStartRow.Value();
    for (unsigned long i = 0; i < r.pResultSet->lstRowObjectList.Count(); ++i) {
      const asninv_slidewindow::AsnDmfCommonRowObject* o = r.pResultSet->lstRowObjectList.At(i);
      // Row numbers start again at 1 on every page. The page from row 3 with two rows carries 1
      // and 2, not 3 and 4.
      EXPECT_EQ(static_cast<long long>(i + 1), o->iRowNumber.Value());
      AsnInventoryRack rack;
      EXPECT_TRUE(o->optStrContent.get() != nullptr && AsnDecode(rack, o->optStrContent.get()->str()));
      p.rows.push_back(rack);
    }
    return p;
  }
  std::string token;
  uint32_t uid = 0;
};

TEST_P(Racks, CreateNamesIdsAndWindowRows) {
  // The second r1 is refused and uses no id, so r2 gets 2. One refused rack does not make the
  // whole command fail.
  AsnInventoryRackNewRsp r = Create({"r1", "r1", "r2"});
  EXPECT_EQ(0, Result(*r.erroResult));
  ASSERT_EQ(1u, r.erroResult->errList.Count());
  EXPECT_EQ("r1", r.erroResult->errList.First()->strObjName.str());
  EXPECT_EQ(INV_ERR_RACK_EXISTS, r.erroResult->errList.First()->errCode.Value());
  EXPECT_EQ((std::vector<std::string>{"1|r1", "2|r2"}),
            Rows("select iRackId, strRackName from tbl_inventory_rack order by 1"));
  // One log record per rack, the failed one with its code.
  std::vector<ZetoAuditRecord> log = Audit();
  // The records follow the order of the request, so the refused rack is the middle one.
  ASSERT_EQ(3u, log.size());
  EXPECT_EQ(static_cast<int>(INV_ERR_RACK_EXISTS), log[1].errCode);

  // The create made the window; the first query builds its index.
  EXPECT_EQ(1u, INV::CDataSourceMgr::GetInstance()->Count());
  Page p = Query(false);
  EXPECT_EQ(0, p.result);
  EXPECT_EQ((std::vector<std::string>{"r1", "r2"}), p.Names());
  // Rows follow creation and deletion; ids are max + 1.
  Sql("insert into tbl_inventory_rack (iRackId, strRackName) values (7, 'r7')");
  Create({"r8"});
  EXPECT_EQ((std::vector<std::string>{"r1", "r2", "r8"}), Query(false).Names());
  EXPECT_EQ((std::vector<std::string>{"8"}), Rows("select iRackId from tbl_inventory_rack where strRackName = 'r8'"));
  // Rack 1 stands in row 1. Once it is gone r2 moves to row 1 and r8 to row 2, the numbers that
  // the next delete uses.
  EXPECT_EQ(0, Result(*Delete({{1, 1}}).erroResult));
  EXPECT_EQ((std::vector<std::string>{"r2", "r8"}), Query(false).Names());
  // A rack whose delete fails keeps its row: a row of another table holds rack 2.
  if (GetParam() == "sqlite") Sql("pragma foreign_keys = on");
  Sql("create table sl_hold (iRackId int references tbl_inventory_rack (iRackId))");
  Sql("insert into sl_hold values (2)");
  // Rack 2 is held by sl_hold and stays, rack 8 goes. As one of the two was deleted the command
  // returns 0.
  AsnInventoryRackDelRsp d = Delete({{2, 1}, {8, 2}});
  EXPECT_EQ(0, Result(*d.erroResult));
  EXPECT_EQ((std::vector<std::string>{"r2"}), Query(false).Names());
  // An init query reads the racks again from the table, and so r7, unknown to the window until
  // now, appears.
  EXPECT_EQ((std::vector<std::string>{"r2", "r7"}), Query(true).Names());
  // Every rack failing: the nothing-deleted code, the window untouched.
  EXPECT_EQ(INV_ERR_RACK_DEL_NONE, Result(*Delete({{2, 1}}).erroResult));
  EXPECT_EQ(2u, Query(false).rows.size());
  // The holding table must go before later clean-up, since PostgreSQL would not drop the rack
  // table while another table refers to it. The foreign key setting is put back as well.
  Sql("drop table sl_hold");
  if (GetParam() == "sqlite") Sql("pragma foreign_keys = off");
}

TEST_P(Racks, CreateWithEveryRackFailingLeavesTheWindowAlone) {
  Create({"a"});
  // Two different reasons for failure under session 8, which has no window yet: a name that
  // exists, and a name of 300 characters that fails at the insert. Each gets its own code, in the
  // order of the request.
  AsnInventoryRackNewRsp r = Create({"a", std::string(300, 'x')}, 8);
  EXPECT_EQ(INV_ERR_RACK_CREATE_NONE, Result(*r.erroResult));
  ASSERT_EQ(2u, r.erroResult->errList.Count());
  EXPECT_EQ(INV_ERR_RACK_EXISTS, r.erroResult->errList.At(0)->errCode.Value());
  EXPECT_EQ(INV_ERR_RACK_INSERT, r.erroResult->errList.At(1)->errCode.Value());
  // A window's key is made of the session, the client's process and handle, and the window id. A
  // create that added no rack must not have made a window under this key.
  EXPECT_FALSE(INV::CDataSourceMgr::GetInstance()->HasDataSource(
      INV::SlideViewID(INV::ClientHandle(8, m_srcProc, m_srcHandle), 1)));
}

TEST_P(Racks, TemplateChangeWritesTheRackFoundByName) {
  // The column list arrives with a comma after its last entry. That comma has to go before the
  // where clause is added, or the statement would not parse.
  EXPECT_EQ("update tbl_inventory_rack set strType = {strType}, iHeight = {iHeight} where iRackId = {iRackId}",
            CInventoryRackDB::ModifyTemplateText(" strType = {strType}, iHeight = {iHeight},"));
  Create({"r1", "r2", "r3"});
  AsnInventoryRackModifyReq q;
  AsnInventoryRack* two = Add(q.oAsnRackList, "r2", 77);
  two->iRackId = 1;  // a stale id: the row of r2 is the one written
  two->strType = "T9";
  // Racks and templates are matched by position, so every rack added here is followed by its
  // template. This one marks type and height for writing.
  AsnInventoryRackTemplate* t = q.oAsnRackTemplateList.Append();
  t->strType.GetOrCreate();
  t->iHeight.GetOrCreate();
  Add(q.oAsnRackList, "nope");
  q.oAsnRackTemplateList.Append()->strType.GetOrCreate();
  // The request carries height 0 for r3, but its template marks only the type, so the stored
  // height of 40 must survive.
  Add(q.oAsnRackList, "r3")->strType = "T3";
  q.oAsnRackTemplateList.Append()->strType.GetOrCreate();
  AsnInventoryRackModifyRsp r;
  Run(11534654, q, r, token);
  EXPECT_EQ(0, Result(*r.erroResult));
  ASSERT_EQ(1u, r.erroResult->errList.Count());
  EXPECT_EQ(INV_ERR_NO_RACK, r.erroResult->errList.First()->errCode.Value());
  // r1, whose id was given for r2, is unchanged with 20; r2 has both new values, and r3 has only
  // the new type.
  EXPECT_EQ((std::vector<std::string>{"r1|T|20", "r2|T9|77", "r3|T|40"}),
            Rows("select strRackName, strType, iHeight from tbl_inventory_rack order by iRackId"));
  // An empty template changes nothing and succeeds; no template at all fails.
  AsnInventoryRackModifyReq none;
  Add(none.oAsnRackList, "r1");
  none.oAsnRackTemplateList.Append();
  AsnInventoryRackModifyRsp nr;
  Run(11534654, none, nr, token);
  EXPECT_EQ(0, Result(*nr.erroResult));
  // The rack is still in the request but has no template beside it, which counts as nothing
  // modified, unlike the empty template above.
  none.oAsnRackTemplateList.Clear();
  Run(11534654, none, nr, token);
  EXPECT_EQ(INV_ERR_RACK_MODIFY_NONE, Result(*nr.erroResult));
  // Without a valid token the response stays as created.
  AsnInventoryRackModifyRsp refused;
  Run(11534654, q, refused, "not-a-token");
  // The refusal leaves the result field absent altogether, so a client cannot expect an error code
  // here.
  EXPECT_EQ(nullptr, refused.erroResult->result.get());
}

TEST_P(Racks, MarkersBelongToTheTokensUser) {
  Create({"r1", "r2"});
  AsnInventoryRackModifyReq m;
  // The id in the request is not the operator's. The marker must be stored under the id that
  // belongs to the token.
  m.iUserID = 999;
  Add(m.oAsnRackList, "r1")->iRackId = 1;
  m.oAsnRackList.First()->strUserMarker = "first";
  AsnInventoryRackModifyRsp r;
  Run(11534662, m, r, token);
  // The second marker for the same user and rack replaces the first, leaving one row. Its
  // apostrophe would break a statement that had the text pasted in between quotes.
  m.oAsnRackList.First()->strUserMarker = "it's mine";
  Run(11534662, m, r, token);
  EXPECT_EQ(0, Result(*r.erroResult));
  EXPECT_EQ((std::vector<std::string>{std::to_string(uid) + "|1|it's mine"}),
            Rows("select iUserId, iRackId, strUserMarker from tbl_inventory_rackUserMarker"));
  EXPECT_EQ("Set rack r1: UserMarker = it's mine", Audit().back().detail);
  // A description is cut at 1024 characters.
  const std::string longMarker(1000, 'm');
  m.oAsnRackList.First()->strUserMarker = longMarker;
  Run(11534662, m, r, token);
  EXPECT_EQ(0, Result(*r.erroResult));
  EXPECT_EQ(("Set rack r1: UserMarker = " + longMarker).substr(0, 1024), Audit().back().detail);
  // Puts the short marker back, which the window check below expects.
  m.oAsnRackList.First()->strUserMarker = "it's mine";
  Run(11534662, m, r, token);
  // Another user's marker stays out of this user's window.
  Sql("insert into tbl_inventory_rackUserMarker values (4242, 2, 'theirs')");
  // The init makes the window read the markers again. Rack 1 shows the operator's text; rack 2 has
  // a marker of another user only and must show none.
  Page p = Query(true);
  ASSERT_EQ(2u, p.rows.size());
  EXPECT_EQ("it's mine", p.rows[0].strUserMarker.str());
  EXPECT_EQ("", p.rows[1].strUserMarker.str());
  EXPECT_EQ(20, p.rows[0].iHeight.Value());
  EXPECT_EQ(48, p.rows[0].iVoltage.Value());
  AsnInventoryRackModifyReq empty;
  AsnInventoryRackModifyRsp er;
  Run(11534662, empty, er, token);
  // A request without racks modifies nothing, which is reported as a failure and not as an empty
  // success.
  EXPECT_EQ(INV_ERR_RACK_MODIFY_NONE, Result(*er.erroResult));
}

TEST_P(Racks, DeleteTakesEverythingOfTheRackOrNothing) {
  Create({"r1", "r2"});
  // Rack 1 gets a shelf, a site relation and the markers of two users; rack 2 gets one marker.
  // After the delete only that last marker may be left, so markers go by rack, whoever wrote them.
  Sql("insert into tbl_inventory_PostionofShelf values (1, 2, 5, 'ne5', 1, 'r1', 3)");
  Sql("insert into tbl_relation_siterack values (4, 'S', 1, 'r1', 1)");
  Sql("insert into tbl_inventory_rackUserMarker values (3, 1, 'm'), (4, 1, 'n'), (4, 2, 'o')");
  EXPECT_EQ(0, Result(*Delete({{1, 1}}).erroResult));
  EXPECT_EQ((std::vector<std::string>{"2"}), Rows("select iRackId from tbl_inventory_rack"));
  EXPECT_TRUE(Rows("select iRackId from tbl_inventory_PostionofShelf").empty());
  EXPECT_TRUE(Rows("select iRackId from tbl_relation_siterack").empty());
  EXPECT_EQ((std::vector<std::string>{"2"}), Rows("select iRackId from tbl_inventory_rackUserMarker"));
  EXPECT_EQ("Delete rack r1", Audit().back().detail);
  // The marker step fails: nothing of the rack goes, no further rack is tried.
  Sql("insert into tbl_inventory_PostionofShelf values (2, 1, 6, 'ne6', 1, 'r2', NULL)");
  // With its marker table gone, the delete of rack 2 fails part of the way. Both the rack and its
  // shelf row must still be there afterwards, so the steps for one rack have to take effect
  // together.
  Sql("drop table tbl_inventory_rackUserMarker");
  EXPECT_NE(0, Result(*Delete({{2, 1}, {3, 2}}).erroResult));
  EXPECT_EQ((std::vector<std::string>{"2"}), Rows("select iRackId from tbl_inventory_rack"));
  EXPECT_EQ(1u, Rows("select iRackId from tbl_inventory_PostionofShelf").size());
}

TEST_P(Racks, WindowPagingSortingAndFilters) {
  Create({"r1", "r2", "r3", "r4", "r5"});
  // A rack without a name or a height, inserted past the commands, to see how sorting and
  // filtering treat NULL.
  Sql("insert into tbl_inventory_rack (iRackId, strRackName) values (6, NULL)");
  Sql("insert into tbl_relation_siterack values (3, 'Hall', 2, 'r2', 1), (4, 'Other', 3, 'r3', 2)");
  // The inserts above bypassed the window made by Create, so an init is needed to see the sixth
  // rack and the site names.
  Page all = Query(true);
  EXPECT_EQ(0, all.result);
  EXPECT_EQ(6, all.total);
  ASSERT_EQ(6u, all.rows.size());
  EXPECT_EQ("Hall", all.rows[1].strSiteNm.str());
  EXPECT_EQ("", all.rows[2].strSiteNm.str());  // only relations of kind 1 count
  Page second = Query(false, 3, 2);
  // Two rows from row 3 are r3 and r4. The total counts the whole window, not the page, and a
  // start past the last row gives an empty page.
  EXPECT_EQ(3, second.start);
  EXPECT_EQ((std::vector<std::string>{"r3", "r4"}), second.Names());
  EXPECT_EQ(6, second.total);
  EXPECT_TRUE(Query(false, 9, 2).rows.empty());
  // Sort type 1 is descending, any other ascending.
  EXPECT_EQ((std::vector<std::string>{"r5", "r4", "r3", "r2", "r1", ""}), Query(true, 1, 100, "iHeight", 1).Names());
  EXPECT_EQ((std::vector<std::string>{"", "r1", "r2", "r3", "r4", "r5"}), Query(true, 1, 100, "iHeight", 0).Names());
  // Filters: a LIKE with * lists the racks without a name too.
  EXPECT_EQ(6u, Query(true, 1, 100, nullptr, 0, "strRackName", 3, "*").rows.size());
  // Heights above 35 are 40, 50 and 60, that is r3, r4 and r5, here sorted by name in descending
  // order. The rack without a height does not match.
  EXPECT_EQ((std::vector<std::string>{"r5", "r4", "r3"}),
            Query(true, 1, 100, "strRackName", 1, "iHeight", 0, "35").Names());
  // A bad column fails the query, sort or filter.
  EXPECT_EQ(INV_ERR_BAD_INPUT, Query(true, 1, 100, "iHeight desc, 1").result);
  EXPECT_EQ(INV_ERR_BAD_INPUT, Query(true, 1, 100, nullptr, 0, "str RackName", 2, "r1").result);
}

TEST_P(Racks, LongNamesAndTheWindowTable) {
  const std::string long128(128, 'n');
  Create({long128, "short"});
  // Several rows of a page go in one insert, whose names must fit.
  EXPECT_EQ(INV_ERR_BAD_INPUT, Query(true).result);
  // One row goes to the database as it is.
  Page one = Query(false, 1, 1);
  // The window is still usable after the failed page: without a new init, its first row alone can
  // be read and brings back all 128 characters.
  EXPECT_EQ(0, one.result);
  EXPECT_EQ((std::vector<std::string>{long128}), one.Names());
}

TEST_P(Racks, WindowsPerKeyAndClientAndIdleRelease) {
  INV::CDataSourceMgr* mgr = INV::CDataSourceMgr::GetInstance();
  zeto::ManualClock clock;
  // The manual clock is set before the first window is made, so the idle time measured later
  // depends on Advance alone and not on how long the test runs.
  zeto::SetClock(&clock);
  Create({"r1", "r2"}, 1, 1);
  EXPECT_EQ(1u, mgr->Count());
  EXPECT_EQ(2u, Query(false, 1, 100, nullptr, 0, nullptr, 3, nullptr, 1, 1).rows.size());
  EXPECT_EQ(1u, mgr->Count());  // the same key reuses it
  EXPECT_EQ(2u, Query(false, 1, 100, nullptr, 0, nullptr, 3, nullptr, 1, 2).rows.size());
  EXPECT_EQ(2u, mgr->Count());  // another window id gets its own
  // Another client with the same session and window numbers is independent.
  m_srcHandle = 2;
  // The client with handle 2 filters its window down to r1. The first client's window under the
  // same numbers must still show both racks, which gives three windows in all.
  EXPECT_EQ((std::vector<std::string>{"r1"}), Query(true, 1, 100, nullptr, 0, "strRackName", 2, "r1", 1, 1).Names());
  m_srcHandle = 1;
  EXPECT_EQ(2u, Query(false, 1, 100, nullptr, 0, nullptr, 3, nullptr, 1, 1).rows.size());
  EXPECT_EQ(3u, mgr->Count());
  // An idle window goes with its table.
  mgr->SetLimits(std::chrono::seconds(60), 16, 1024);
  INV::SlideViewID view(INV::ClientHandle(1, m_srcProc, m_srcHandle), 1);
  std::string table;
  {
    INV::CDataSourceSPTemplate<CInventoryRackSldWnd> sp;
    ASSERT_EQ(0, mgr->GetDataSource(view, sp, &CreateRackSldWnd, nullptr));
    table = sp->GetTempTableName();
  }
  ASSERT_FALSE(table.empty());
  // One second beyond the limit of 60, and none of the three windows has been used since, so all
  // of them are released.
  clock.Advance(std::chrono::seconds(61));
  EXPECT_EQ(3u, mgr->ReleaseIdle());
  // The clock is a local variable of this test, so the pointer to it must be withdrawn before the
  // test returns.
  zeto::SetClock(nullptr);
  dao::CSqlSession s;
  // Starts as true, so a call that left it unset would fail the check below.
  bool exists = true;
  ASSERT_TRUE(s.IsTableExists(table, exists).IsOK());
  EXPECT_FALSE(exists);
  // The next query of the view makes it again.
  EXPECT_EQ(2u, Query(false, 1, 100, nullptr, 0, nullptr, 3, nullptr, 1, 1).rows.size());
}

TEST_P(Racks, ScriptCreateOverwritesAndRelatesToItsRoom) {
  Sql("insert into tbl_inventory_site (iSiteId, strSiteName) values (3, 'Room')");
  // Sends the script form of a rack create, always for the same name. Height is an optional field,
  // while the number of shelves travels as text in a list of named attributes.
  auto script = [&](const char* room, const char* shelves, int height) {
    qinventoryequipmenttree::QAsnCreateCabinetReq q;
    q.cabinetInfo->name = "cab";
    q.cabinetInfo->equipmentRoomName = room;
    *q.cabinetInfo->height.GetOrCreate() = height;
    qcommon::QAsnNameAndValueString* nv = q.cabinetInfo->exAttribList.GetOrCreate()->Append();
    nv->name = "ShelfNumber";
    nv->value = shelves;
    qinventoryequipmenttree::QAsnCreateCabinetRsp r;
    Run(11535627, q, r, token);
    return r;
  };
  qinventoryequipmenttree::QAsnCreateCabinetRsp r = script("", "12", 5);
  EXPECT_EQ(0, r.result->retCode.get()->Value());
  EXPECT_TRUE(r.result->isSuccess.Value());
  // Fills a column that the script request does not set. When the next call empties it again, the
  // whole row has been rewritten, not just the fields that were sent.
  Sql("update tbl_inventory_rack set strParentSubMap = 'p'");
  EXPECT_EQ((std::vector<std::string>{"1|cab|5|12|p"}),
            Rows("select iRackId, strRackName, iHeight, iShelfNumber, strParentSubMap from tbl_inventory_rack"));
  EXPECT_TRUE(Rows("select iRackId from tbl_relation_siterack").empty());
  r = script("Room", "x1", 9);
  EXPECT_TRUE(r.result->isSuccess.Value());
  // The rack keeps id 1 although it was written anew. "x1" is not a number and gives 0 shelves,
  // without failing the command.
  EXPECT_EQ((std::vector<std::string>{"1|cab|9|0|"}),
            Rows("select iRackId, strRackName, iHeight, iShelfNumber, strParentSubMap from tbl_inventory_rack"));
  script("Room", "3", 9);
  // Two calls have named the room by now, yet there is one relation: site 3 with rack 1, of kind
  // 1. Repeating the script must not add another.
  EXPECT_EQ((std::vector<std::string>{"3|Room|1|cab|1"}), Rows("select * from tbl_relation_siterack"));
  // A writer without the right is refused.
  uint32_t bob = 0;
  // This user gets a valid token but no right to write, so the refusal comes from the missing
  // right. The uid in the name keeps it apart from users of other tests.
  m_store->AddUser("bob-rack-" + std::to_string(uid), bob);
  std::string bobToken;
  ZETOsm::IssueToken(bob, "10.1.2.3", 3600, bobToken);
  qinventoryequipmenttree::QAsnCreateCabinetReq q;
  q.cabinetInfo->name = "other";
  qinventoryequipmenttree::QAsnCreateCabinetRsp refused;
  Run(11535627, q, refused, bobToken);
  EXPECT_EQ(0x42005079, refused.result->retCode.get()->Value());
  EXPECT_FALSE(refused.result->isSuccess.Value());
  EXPECT_EQ(1u, Rows("select iRackId from tbl_inventory_rack").size());
}

TEST_P(Racks, ScriptPathsRunUnderTheRackLock) {
  // This thread holds the rack lock already: the script commands answer
  // instead of checking names and inserting unlocked; the window query, which
  // writes nothing, runs without the lock.
  siteledger::ModuleLocks().rack.lock();
  qinventoryequipmenttree::QAsnCreateCabinetReq c;
  c.cabinetInfo->name = "cab";
  qinventoryequipmenttree::QAsnCreateCabinetRsp cr;
  Run(11535627, c, cr, token);
  qinventoryequipmenttree::QAsnSetSubshelfInfoReq i;
  i.subshelfInfo->cabinetName = "cab";
  qinventoryequipmenttree::QAsnSetSubshelfInfoRsp ir;
  Run(11535626, i, ir, token);
  AsnDmfSlideTableQueryReq q;
  AsnDmfSlideTableQueryResp qr;
  Run(11534655, q, qr, token);
  // The checks wait until the lock is free again. Both script commands must have reported the lock
  // error, and no rack may have been inserted.
  siteledger::ModuleLocks().rack.unlock();
  EXPECT_EQ(static_cast<int>(INV_ERR_LOCK), cr.result->retCode.get()->Value());
  EXPECT_EQ(static_cast<int>(INV_ERR_LOCK), ir.result->retCode.get()->Value());
  EXPECT_EQ(0, qr.pResult->iResult.Value());
  EXPECT_TRUE(Rows("select iRackId from tbl_inventory_rack").empty());
}

// Runs the tests above once for each backend; GetParam() gives the name that the foreign key steps
// compare with "sqlite".
SITELEDGER_BOTH_BACKENDS(Racks);

}  // namespace
