// The site, room, rack-lookup and relation commands run through their
// registrations on SQLite and PostgreSQL, with the operation log read back
// from the audit store.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>

#include "CmdMSG.h"
#include "DbTestEnv.h"
#include "ModuleMgr.h"
#include "SiteCommands.h"
#include "Siteledger.h"
#include "SiteledgerTestEnv.h"
#include "UtilTestSecurity.h"
#include "ZetoRes.h"
#include "ZetoSecurityToken.h"
#include "ZetoTask.h"
#include "ZetoTaskCreator.h"
#include "asninv_slidewindow.h"
#include "asninventorymgr.h"
#include "qinventoryequipmenttree.h"

namespace {

using namespace asninventorymgr;
using namespace qinventoryequipmenttree;

// Drives the site, room and relation commands by number and compares their answers with the table
// rows and the operation log. SetUp provides only an operator token and its user id, and each case
// builds its own sites. Create, Delete and RoomOf wrap the commands that several cases share. Site
// ids are handed out in order from 1 on the empty table, and many cases use these ids as plain
// numbers. Failures are provoked in the database itself, by a dropped table, a unique index or a
// trigger, or by holding the site lock.
class Sites : public sltest::SiteDbTest {
 protected:
  // Returning from the base SetUp does not end the case, so a skip or a fatal failure is checked
  // before Operator needs the store.
  void SetUp() override {
    sltest::SiteDbTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    token = Operator("ann", uid);
  }
  // Creates all names in one request and returns the answer unchecked, as some callers expect
  // errors. Each city is "city " plus the name, which the row checks below rely on.
  AsnInventorySiteNewRsp Create(const std::vector<std::string>& names) {
    AsnInventorySiteNewReq req;
    req.iUserID = uid;
    for (const std::string& n : names) {
      AsnInventorySite* s = req.oInventorySiteLst.Append();
      s->strSiteName = n;
      s->strCity = "city " + n;
    }
    AsnInventorySiteNewRsp rsp;
    Run(11534643, req, rsp, token);
    return rsp;
  }
  // Deletes one site (11534644).
  AsnInventorySiteDelRsp Delete(int id, const std::string& name) {
    AsnInventorySiteDelReq req;
    // Id and name travel together, but the id decides: a later case deletes id 42 under the name
    // of another site.
    AsnInventorySiteNmAndId* e = req.lstSiteIdAndNm.Append();
    e->iSiteId = id;
    e->strSiteNm = name;
    AsnInventorySiteDelRsp rsp;
    Run(11534644, req, rsp, token);
    return rsp;
  }
  // The room of a network manager (11534695).
  QAsnGetRoomNameRsp RoomOf(int nmId, const std::string& nmName) {
    QAsnGetRoomNameReq req;
    req.nmID = nmId;
    req.nmName = nmName;
    QAsnGetRoomNameRsp rsp;
    Run(11534695, req, rsp, token);
    return rsp;
  }
  // Maps a missing result code to -1, so that it cannot be mistaken for success (0).
  long long Result(const AsnErrInfoReturn& r) { return r.result.get() ? r.result.get()->Value() : -1; }
  std::string token;
  uint32_t uid = 0;
};

TEST_P(Sites, RegistrationsOfAllCommands) {
  struct Row {
    uint32_t code;
    uint64_t tm;
  };
  const Row rows[] = {{11534643, 1},   {11534644, 1}, {11534645, 1},   {11534646, 1}, {11534647, 1}, {11534648, 1},
                      {11534649, 1},   {11534650, 1}, {11534651, 1},   {11534695, 1}, {11534696, 1}, {11535624, 1},
                      {11535623, 243}, {11534685, 1}, {2621541, 243},  {11534652, 1}, {11534653, 1}, {11534654, 1},
                      {11534655, 1},   {11534657, 1}, {11534658, 1},   {11534659, 1}, {11534660, 1}, {11534661, 1},
                      {11534662, 1},   {11535628, 1}, {11535627, 243}, {11535625, 1}, {11535626, 1}, {11538423, 1},
                      {11534703, 1}};
  for (const Row& r : rows) {
    ZetoTaskCreator::Record rec;
    // Fatal because rec is read on the next line. The streamed code tells which command of the
    // table is not registered.
    ASSERT_TRUE(ZetoTaskCreator::Instance()->Find(r.code, rec)) << r.code;
    EXPECT_EQ(r.tm, rec.entry.m_ulTaskMgrId) << r.code;
  }
  // The set-marker command decodes the modify classes.
  ZetoTaskCreator::Record rec;
  ASSERT_TRUE(ZetoTaskCreator::Instance()->Find(11534651, rec));
  // The registered function makes a new request that the caller owns, hence the delete after the
  // type check.
  AsnType* req = rec.entry.m_pfnCreateReq();
  EXPECT_NE(nullptr, dynamic_cast<AsnInventorySiteModifyReq*>(req));
  delete req;
  // Initialised with the shipped texts: state 1.
  auto state = reinterpret_cast<int (*)()>(dlsym(RTLD_DEFAULT, "SiteledgerModuleState"));
  // The function is looked up by name at run time, so the pointer has to be checked before it is
  // called.
  ASSERT_NE(nullptr, state);
  EXPECT_EQ(1, state());
  // Without the resource file Init still succeeds.
  std::remove((std::string(std::getenv("APP_ROOT")) + "/common/inventory/res/en_US/inventory_phy.res").c_str());
  // The order matters: the file is removed first, then the resource manager is reset, and only
  // then does Init run again and meet the missing file.
  ZetoResetResMgr();
  ASSERT_NE(nullptr, ModuleMgr::Instance()->FindModule("siteledger"));
  EXPECT_EQ(0, ModuleMgr::Instance()->FindModule("siteledger")->Init());
  EXPECT_EQ(1, state());
  // Without a resource service configured the rack listing fails cleanly.
  qinventoryequipmenttree::QAsnGetAllCabinetReq rq;
  qinventoryequipmenttree::QAsnGetAllCabinetRsp rs;
  Run(11535628, rq, rs, token);
  // The command itself sets -1 here, so the pointer is there to be read. The list is null, not
  // merely empty.
  EXPECT_EQ(-1, rs.result->retCode.get()->Value());
  EXPECT_FALSE(rs.result->isSuccess.Value());
  EXPECT_TRUE(rs.cabinetInfoList.IsNull());
}

TEST_P(Sites, CreateIdsNamesAndOperationLog) {
  AsnInventorySiteNewRsp first = Create({"A", "A"});
  // The overall code is 0 as soon as one item succeeded; the refused duplicate shows up only in
  // the error list.
  EXPECT_EQ(0, Result(*first.erroResult));
  ASSERT_EQ(1u, first.oAsnInventorySiteList.Count());
  EXPECT_EQ(1, first.oAsnInventorySiteList.First()->iSiteID.Value());
  ASSERT_EQ(1u, first.erroResult->errList.Count());
  EXPECT_EQ("A", first.erroResult->errList.First()->strObjName.str());
  EXPECT_EQ(INV_ERR_SITE_EXISTS, first.erroResult->errList.First()->errCode.Value());
  // One record per item: success, then the failure.
  std::vector<ZetoAuditRecord> a = Audit();
  ASSERT_EQ(2u, a.size());
  EXPECT_EQ("Create site A", a[0].detail);
  EXPECT_EQ(0, a[0].result);
  EXPECT_NE(0, a[1].result);
  EXPECT_EQ(static_cast<int>(INV_ERR_SITE_EXISTS), a[1].errCode);
  EXPECT_EQ("Physical location", a[0].operateObject);
  // A find result of 0 means that the user name starts with "ann-".
  EXPECT_EQ(0u, a[0].userName.find("ann-"));

  // Every item failing: the nothing-done code and one entry per item.
  AsnInventorySiteNewRsp none = Create({"A", std::string(300, 'x')});
  EXPECT_EQ(INV_ERR_CREATE_NONE, Result(*none.erroResult));
  // Both items fail for different reasons, and each keeps its own code: "A" already exists, and a
  // name of 300 characters cannot be stored.
  ASSERT_EQ(2u, none.erroResult->errList.Count());
  EXPECT_EQ(INV_ERR_SITE_EXISTS, none.erroResult->errList.At(0)->errCode.Value());
  EXPECT_EQ(INV_ERR_SITE_INSERT, none.erroResult->errList.At(1)->errCode.Value());
  // An empty request counts as nothing done as well.
  EXPECT_EQ(INV_ERR_CREATE_NONE, Result(*Create({}).erroResult));

  // Ids are max + 1; gaps are not reused.
  Sql("insert into tbl_inventory_site (iSiteId, strSiteName) values (7, 'G')");
  AsnInventorySiteNewRsp next = Create({"B"});
  ASSERT_EQ(1u, next.oAsnInventorySiteList.Count());
  // The highest id is 7, so the new site gets 8 although 2 to 6 are free.
  EXPECT_EQ(8, next.oAsnInventorySiteList.First()->iSiteID.Value());
  // Site 7 was inserted without a city and reads back as an empty text.
  EXPECT_EQ((std::vector<std::string>{"1|A|city A", "7|G|", "8|B|city B"}),
            Rows("select iSiteId, strSiteName, strCity from tbl_inventory_site order by iSiteId"));
}

// A created site is refused only for a text its column cannot hold; the
// marker a create request carries is not stored and limits nothing.
TEST_P(Sites, CreateRefusesOnlyTextsItsColumnsCannotHold) {
  // fill changes one text of an otherwise valid site, and code is the expected error, with 0 for
  // success.
  struct Case {
    const char* what;
    std::function<void(AsnInventorySite&)> fill;
    long long code;
  };
  const Case cases[] = {
      {"long marker", [](AsnInventorySite& s) { s.strUserMarker = std::string(2000, 'm'); }, 0},
      {"memo at its limit", [](AsnInventorySite& s) { s.strMemo = std::string(1024, 'o'); }, 0},
      {"memo over its limit", [](AsnInventorySite& s) { s.strMemo = std::string(1025, 'o'); }, INV_ERR_SITE_INSERT},
      {"city over its limit", [](AsnInventorySite& s) { s.strCity = std::string(256, 'c'); }, INV_ERR_SITE_INSERT},
  };
  // Numbered names keep the four sites distinct, so a refusal cannot come from a name that already
  // exists.
  int n = 0;
  for (const Case& c : cases) {
    AsnInventorySiteNewReq req;
    req.iUserID = uid;
    AsnInventorySite* s = req.oInventorySiteLst.Append();
    s->strSiteName = "S" + std::to_string(++n);
    // Runs after the name is set and changes just the text under test.
    c.fill(*s);
    AsnInventorySiteNewRsp rsp;
    Run(11534643, req, rsp, token);
    // The limits hold on both databases: a memo of 1024 characters passes and one of 1025 is
    // refused, even on SQLite, which does not enforce column lengths itself.
    if (c.code == 0) {
      EXPECT_EQ(0, Result(*rsp.erroResult)) << c.what;
      EXPECT_EQ(1u, Rows("select iSiteId from tbl_inventory_site where strSiteName = '" + s->strSiteName.str() + "'")
                        .size())
          << c.what;
    } else {
      ASSERT_EQ(1u, rsp.erroResult->errList.Count()) << c.what;
      EXPECT_EQ(c.code, rsp.erroResult->errList.First()->errCode.Value()) << c.what;
    }
  }
}

TEST_P(Sites, RightsAreChecked) {
  AsnInventorySiteNewReq req;
  req.oInventorySiteLst.Append()->strSiteName = "X";
  // A forged token is refused before anything is stored.
  AsnInventorySiteNewRsp forged;
  // The last character is swapped for a different one in either case: '0' becomes '1' and anything
  // else becomes '0'.
  std::string spoiled = token;  // its signature no longer matches
  spoiled.back() = spoiled.back() == '0' ? '1' : '0';
  Run(11534643, req, forged, spoiled);
  EXPECT_EQ(0x42005079, Result(*forged.erroResult));
  // A user without the right is refused too.
  uint32_t bob = 0;
  m_store->AddUser("bob-" + std::to_string(uid), bob);
  std::string bobToken;
  // This token is genuine, so the refusals that follow are about bob's missing right and not about
  // his signature.
  ZETOsm::IssueToken(bob, "10.1.2.3", 3600, bobToken);
  AsnInventorySiteNewRsp refused;
  Run(11534643, req, refused, bobToken);
  EXPECT_EQ(0x42005079, Result(*refused.erroResult));
  // Three commands can create or link a room: the site creation, the room import and the script
  // creation. Each is tried with bob's token, as each has its own registration.
  QAsnImportRoomNameReq imp;
  imp.roomName = "X";
  QAsnImportRoomNameRsp impRsp;
  Run(11534696, imp, impRsp, bobToken);
  EXPECT_EQ(0x42005079, impRsp.result->retCode.get()->Value());
  QAsnCreateEqRoomReq script;
  script.equipmentRoomInfo->name = "X";
  QAsnCreateEqRoomRsp scriptRsp;
  Run(11535623, script, scriptRsp, bobToken);
  EXPECT_EQ(0x42005079, scriptRsp.result->retCode.get()->Value());
  // After all four attempts the table is still empty, so the check comes before the write.
  EXPECT_TRUE(Rows("select iSiteId from tbl_inventory_site").empty());
}

// A refused writer is answered at once, while another command of its family
// holds the family's lock.
TEST_P(Sites, ARefusedWriterDoesNotWaitForTheFamilysLock) {
  uint32_t bob = 0;
  m_store->AddUser("bob-" + std::to_string(uid), bob);
  std::string bobToken;
  ZETOsm::IssueToken(bob, "10.1.2.3", 3600, bobToken);
  AsnInventorySiteNewReq req;
  req.oInventorySiteLst.Append()->strSiteName = "X";
  AsnInventorySiteNewRsp refused;
  // Held by this thread while the command runs in another. The command could not be run here,
  // because the lock refuses a thread that already holds it.
  siteledger::ModuleLocks().site.lock();
  // The async policy forces a thread of its own; a deferred call would start only at run.wait(),
  // after the lock is free.
  std::future<void> run = std::async(std::launch::async, [&] { Run(11534643, req, refused, bobToken); });
  // The result is kept instead of asserted at once, since the lock has to be released first
  // whatever the outcome. Twenty seconds bounds the wait if the command does block.
  const bool answered = run.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
  siteledger::ModuleLocks().site.unlock();
  // With the lock free even a blocked command can finish, so the captured locals are no longer in
  // use when the case ends.
  run.wait();
  EXPECT_TRUE(answered);
  EXPECT_EQ(0x42005079, Result(*refused.erroResult));
}

// The readers of the database: a sender without a token that nobody vouched
// for is refused and gets nothing, a user's token and a server process are
// served. The site query serves everyone, with the markers of the caller only.
TEST_P(Sites, ReadersRefuseACallerWithoutAToken) {
  ASSERT_EQ(0, Result(*Create({"A"}).erroResult));
  // Stores the marker "mine" for the token's user, so that the site query below has something it
  // must hide from one sender and show to the others.
  AsnInventorySiteModifyReq mk;
  AsnInventorySite* ms = mk.oAsnInventorySiteList.Append();
  ms->iSiteID = 1;
  ms->strSiteName = "A";
  ms->strUserMarker = "mine";
  AsnInventorySiteModifyRsp mkr;
  Run(11534651, mk, mkr, token);
  ASSERT_EQ(0, Result(*mkr.result));
  const long long refused = 0x42005079;
  for (uint8_t origin : {ZETO_ORIGIN_REMOTE, ZETO_ORIGIN_LOCAL}) {
    SCOPED_TRACE(static_cast<int>(origin));
    m_origin = origin;
    const bool nobody = origin == ZETO_ORIGIN_REMOTE;
    // The remote origin is tried without a token only. The local origin is tried without one,
    // where the user id in the request counts, and with the user's token.
    for (const std::string& tok : nobody ? std::vector<std::string>{""} : std::vector<std::string>{"", token}) {
      AsnInventorySiteQueryReq q;
      // The request names the marker's owner in each round, so a difference in the answer can only
      // come from origin and token.
      q.iUserID = static_cast<int>(uid);
      AsnInventorySiteQueryRsp qr;
      Run(11534646, q, qr, tok);
      // The site query checks no caller; a sender nobody vouched for sees no
      // marker of the user its request names.
      EXPECT_EQ(0, Result(*qr.erroResult));
      ASSERT_EQ(1u, qr.oAsnInventorySiteList.Count());
      EXPECT_EQ(nobody ? "" : "mine", qr.oAsnInventorySiteList.At(0)->strUserMarker.str());
      AsnQueryUninstallShelfReq u;
      u.iUserID = static_cast<int>(uid);
      AsnQueryUninstallShelfRsp ur;
      Run(11534661, u, ur, tok);
      // Both sides are truth values: the refusal code must appear exactly for the unvouched
      // sender. Another error code would pass here, because only the access check is under test.
      EXPECT_EQ(nobody, refused == Result(*ur.erroResult));
      if (nobody) {
        EXPECT_EQ(0u, ur.oAsnShelfNameList.Count());
      }
      asninv_slidewindow::AsnDmfSlideTableQueryReq w;
      w.iSessionID = 7;
      w.iWindowPhysicalID = 1;
      w.iUserID = static_cast<int>(uid);
      // bInit marks the first query of window session 7, which asks for up to 100 rows from row 1.
      w.pQueryCommon->bInit = true;
      w.pQueryCommon->iStartRow = 1;
      w.pQueryCommon->iBufferSize = 100;
      asninv_slidewindow::AsnDmfSlideTableQueryResp wr;
      Run(11534655, w, wr, tok);
      // (The shelf and window answers themselves are those of the shelf and
      // rack tests.)
      EXPECT_EQ(nobody, refused == wr.pResult->iResult.Value());
      if (nobody) {
        EXPECT_EQ(0u, wr.pResultSet->lstRowObjectList.Count());
      }
    }
  }
  // Puts the origin back to the value the loop ended with, so the case does not depend on the
  // order of the origins.
  m_origin = ZETO_ORIGIN_LOCAL;
}

// The case is one long sequence in which later steps use the rows left by earlier ones, so steps
// cannot be moved freely.
TEST_P(Sites, ModifyDeleteAndMarkers) {
  Create({"A", "B"});
  AsnInventorySiteModifyReq m;
  m.iUserID = uid;
  AsnInventorySite* s = m.oAsnInventorySiteList.Append();
  s->iSiteID = 1;
  s->strSiteName = "A";
  s->strCity = "new";
  s->strMemo = "memo";
  // The template list runs parallel to the site list, and a field that is present there marks the
  // column to change. Here it is the city, so the memo sent for site 1 must not be stored.
  m.oSiteTemplateList.Append()->strCity.GetOrCreate();
  AsnInventorySite* wrong = m.oAsnInventorySiteList.Append();
  wrong->iSiteID = 2;
  // Site 2 is really called B. Id and name have to match, so this item counts as no site.
  wrong->strSiteName = "A";
  m.oSiteTemplateList.Append()->strMemo.GetOrCreate();
  AsnInventorySiteModifyRsp mr;
  Run(11534645, m, mr, token);
  // One of two items succeeded, which keeps the overall code at 0.
  EXPECT_EQ(0, Result(*mr.result));
  ASSERT_EQ(1u, mr.result->errList.Count());
  EXPECT_EQ(INV_ERR_NO_SITE, mr.result->errList.First()->errCode.Value());
  // Site 1 has its new city and an empty memo; site 2 is as it was created.
  EXPECT_EQ((std::vector<std::string>{"1|new|", "2|city B|"}),
            Rows("select iSiteId, strCity, strMemo from tbl_inventory_site order by iSiteId"));
  // Each item is decided by the site's existence, then by the database: a
  // text longer than its column is the database's refusal (PostgreSQL) or
  // stored (SQLite, which keeps no length), never the nothing-done code.
  for (const bool known : {false, true}) {
    AsnInventorySiteModifyReq big;
    AsnInventorySite* b = big.oAsnInventorySiteList.Append();
    b->iSiteID = known ? 1 : 99;
    b->strSiteName = known ? "A" : "Z";
    b->strCity = std::string(300, 'c');
    big.oSiteTemplateList.Append()->strCity.GetOrCreate();
    AsnInventorySiteModifyRsp br;
    Run(11534645, big, br, token);
    // An unknown site is refused on both databases. For the known site only PostgreSQL refuses the
    // 300 characters.
    const bool refused = !known || std::string(GetParam()) == "postgresql";
    ASSERT_EQ(refused ? 1u : 0u, br.result->errList.Count()) << known;
    if (refused) {
      const long long code = br.result->errList.First()->errCode.Value();
      if (!known) {
        EXPECT_EQ(INV_ERR_NO_SITE, code);
      } else {
        // The exact code comes from the database, so it is only required to be an error other than
        // the nothing-done code.
        EXPECT_NE(0, code);
        EXPECT_NE(INV_ERR_MODIFY_NONE, code);
      }
    }
  }
  // On SQLite the long city was stored, so it is set back to a short value.
  Sql("update tbl_inventory_site set strCity = 'new' where iSiteId = 1");
  AsnInventorySiteModifyReq empty;
  // An item without a template entry names no column to change, and with no other item nothing is
  // done at all.
  empty.oAsnInventorySiteList.Append()->iSiteID = 1;
  AsnInventorySiteModifyRsp er;
  Run(11534645, empty, er, token);
  EXPECT_EQ(INV_ERR_MODIFY_NONE, Result(*er.result));

  // Markers belong to the token's user, whatever id the request names; a
  // quote is stored as typed; "Label" names the marker in the log.
  AsnInventorySiteModifyReq mk;
  // The request claims user 999, yet the row checked below carries uid.
  mk.iUserID = 999;
  mk.strUserMarkerNm.GetOrCreate()->Set("Label");
  AsnInventorySite* ms = mk.oAsnInventorySiteList.Append();
  ms->iSiteID = 1;
  ms->strSiteName = "A";
  ms->strUserMarker = "it's";
  AsnInventorySiteModifyRsp mkr;
  Run(11534651, mk, mkr, token);
  // Sent twice on purpose: the second call must replace the user's marker for the site, not add
  // another row.
  Run(11534651, mk, mkr, token);
  EXPECT_EQ(0, Result(*mkr.result));
  EXPECT_EQ((std::vector<std::string>{std::to_string(uid) + "|1|it's"}),
            Rows("select iUserId, iSiteId, strUserMarker from tbl_inventory_siteUserMarker"));
  EXPECT_EQ("Set site A: Label = it's", Audit().back().detail);
  // With no label in the request the log falls back to "UserMarker".
  mk.strUserMarkerNm.reset();
  Run(11534651, mk, mkr, token);
  EXPECT_EQ("Set site A: UserMarker = it's", Audit().back().detail);
  // A marker longer than its column is the database's to refuse or keep.
  AsnInventorySiteModifyReq lm = mk;
  // Changes the copy, while mk keeps "it's" and is sent again afterwards.
  lm.oAsnInventorySiteList.First()->strUserMarker = std::string(1100, 'm');
  AsnInventorySiteModifyRsp lmr;
  Run(11534651, lm, lmr, token);
  if (std::string(GetParam()) == "postgresql") {
    ASSERT_EQ(1u, lmr.result->errList.Count());
    EXPECT_NE(0, lmr.result->errList.First()->errCode.Value());
    EXPECT_NE(INV_ERR_MODIFY_NONE, lmr.result->errList.First()->errCode.Value());
  } else {
    EXPECT_EQ(0, Result(*lmr.result));
  }
  // SQLite may hold the long marker now, so the short one is written again before the query checks
  // it.
  Run(11534651, mk, mkr, token);

  // The query shows the caller's markers only.
  AsnInventorySiteQueryReq q;
  AsnInventorySiteQueryRsp qr;
  Run(11534646, q, qr, token);
  ASSERT_EQ(2u, qr.oAsnInventorySiteList.Count());
  EXPECT_EQ("it's", qr.oAsnInventorySiteList.At(0)->strUserMarker.str());
  EXPECT_EQ("", qr.oAsnInventorySiteList.At(1)->strUserMarker.str());

  // Delete removes the site, its markers and relations in one go.
  Sql("insert into tbl_relation_siterack values (1, 'A', 5, 'r5', 1)");
  // Site 1 has a marker and a relation at this point, so all three tables have something to lose.
  AsnInventorySiteDelRsp dr = Delete(1, "A");
  EXPECT_EQ(0, Result(*dr.result));
  EXPECT_EQ(1u, dr.lstSiteIdAndNm.Count());
  EXPECT_TRUE(Rows("select iSiteId from tbl_inventory_siteUserMarker").empty());
  EXPECT_TRUE(Rows("select iSiteId from tbl_relation_siterack").empty());
  EXPECT_EQ((std::vector<std::string>{"2"}), Rows("select iSiteId from tbl_inventory_site"));
}

TEST_P(Sites, QueryConditionsOnTheDatabase) {
  // The names contain an underscore, a quote and a backslash, which have a meaning in SQL patterns
  // or literals and must be matched as plain characters here.
  Create({"ab_1", "abc", "it's", "x\\"});
  Sql("update tbl_inventory_site set strMemo = 'm' where iSiteId = 1");
  struct Case {
    const char* field;
    int op;
    const char* value;
    std::vector<std::string> names;
  };
  // "ab_*" must find ab_1 alone: if the underscore matched any character, abc would come back too.
  // The star in the user marker condition also matches sites that have no marker, so all four are
  // returned.
  const Case cases[] = {
      {"strSiteName", 3, "ab*", {"ab_1", "abc"}},
      {"strSiteName", 3, "ab_*", {"ab_1"}},
      {"strSiteName", 2, "it's", {"it's"}},
      {"strSiteName", 3, "x\\", {"x\\"}},
      {"strUserMarker", 3, "*", {"ab_1", "abc", "it's", "x\\"}},
  };
  for (const Case& c : cases) {
    AsnInventorySiteQueryReq q;
    asninv_slidewindow::AsnDmfCommonFilterCondition* f = q.oAsnFilterCondlst.Append();
    f->strField = c.field;
    f->iOper = c.op;
    *f->plstValue.Append()->Select_strIVal() = c.value;
    AsnInventorySiteQueryRsp r;
    Run(11534646, q, r, token);
    EXPECT_EQ(0, Result(*r.erroResult)) << c.value;
    std::vector<std::string> got;
    for (unsigned long i = 0; i < r.oAsnInventorySiteList.Count(); ++i)
      got.push_back(r.oAsnInventorySiteList.At(i)->strSiteName.str());
    // Compared without sorting, so the query must also return the sites in the order they were
    // created.
    EXPECT_EQ(c.names, got) << c.field << " " << c.value;
  }
  AsnInventorySiteQueryReq bad;
  asninv_slidewindow::AsnDmfCommonFilterCondition* f = bad.oAsnFilterCondlst.Append();
  // The field is an expression, not a column name. It has to be refused as a bad condition and
  // return no rows.
  f->strField = "1=1 or strSiteName";
  f->iOper = 2;
  *f->plstValue.Append()->Select_strIVal() = "x";
  AsnInventorySiteQueryRsp br;
  Run(11534646, bad, br, token);
  EXPECT_EQ(INV_ERR_CONDITION, Result(*br.erroResult));
  EXPECT_EQ(0u, br.oAsnInventorySiteList.Count());
}

TEST_P(Sites, RoomsOfNetworkManagers) {
  Create({"R1", "R2"});
  QAsnImportRoomNameReq imp;
  imp.nmID = 5;
  // The quote in the name goes through the insert, the replacement and the lookup, and must come
  // back unchanged from the table.
  imp.nmName = "nm-a'";
  imp.roomName = "R1";
  QAsnImportRoomNameRsp ir;
  Run(11534696, imp, ir, token);
  // Importing the same room again leaves the single row checked below; its last value, 2, is the
  // kind used for network managers.
  Run(11534696, imp, ir, token);
  EXPECT_EQ(0, ir.result->retCode.get()->Value());
  EXPECT_EQ((std::vector<std::string>{"1|R1|5|nm-a'|2"}), Rows("select * from tbl_relation_siterack"));
  imp.roomName = "R2";
  Run(11534696, imp, ir, token);
  // The import of R2 moved the network manager, so only the new room is reported.
  QAsnGetRoomNameRsp gr = RoomOf(5, "nm-a'");
  EXPECT_EQ(0, gr.result->retCode.get()->Value());
  EXPECT_EQ("R2", gr.roomName.str());
  EXPECT_EQ(2, gr.roomID.Value());
  imp.roomName = "nowhere";
  Run(11534696, imp, ir, token);
  EXPECT_EQ(static_cast<int>(INV_ERR_NO_ROOM), ir.result->retCode.get()->Value());
  // The unknown room is found out before the old relation is touched, so R2 keeps its row.
  EXPECT_EQ(1u, Rows("select * from tbl_relation_siterack").size());
  QAsnGetRoomNameRsp nr = RoomOf(6, "nm-b");
  // A network manager without a room is a normal answer: code 0, no name and id 0.
  EXPECT_EQ(0, nr.result->retCode.get()->Value());
  EXPECT_EQ("", nr.roomName.str());
  EXPECT_EQ(0, nr.roomID.Value());
}

TEST_P(Sites, RelationsAndRackLookups) {
  Create({"S1", "S2"});
  Sql("insert into tbl_inventory_rack (iRackId, strRackName, strType) values (1, 'r1', 'T1'), (2, 'r2', 'T1'), "
      "(3, 'r3', 'T2'), (4, 'r4', 'T2')");
  // Network managers are looked up in this table, so 9 with the name nm9 is known and 8 is not.
  Sql("insert into MCDB..tbl_Verdan (iNMID, strNMName) values (9, 'nm9')");
  AsnInventoryAddRackReq add;
  add.iSiteID = 1;
  add.strSiteName = "S1";
  // Kind 1 stands for a rack and kind 2 for a network manager.
  auto entry = [](AsnRackIDAndNameList& l, int id, const char* name, int kind) {
    AsnRackIDAndName* e = l.Append();
    e->iRackId = id;
    e->strRackName = name;
    e->iResType = kind;
  };
  entry(add.oAsnRackIDAndNmList, 1, "r1", 1);
  entry(add.oAsnRackIDAndNmList, 2, "r2", 1);
  entry(add.oAsnRackIDAndNmList, 9, "nm9", 2);
  // Rack 3 exists but is called r3. Id and name must both match, so this entry fails just like the
  // unknown nm8.
  entry(add.oAsnRackIDAndNmList, 3, "wrong", 1);
  entry(add.oAsnRackIDAndNmList, 8, "nm8", 2);
  AsnInventoryAddRackRsp ar;
  Run(11534647, add, ar, token);
  // Three of five entries were placed. The code says that some failed, and the answer lists the
  // three that succeeded.
  EXPECT_EQ(INV_ERR_PLACE_SOME_FAILED, Result(*ar.erroResult));
  ASSERT_EQ(2u, ar.erroResult->errList.Count());
  EXPECT_EQ(INV_ERR_NO_RESOURCE, ar.erroResult->errList.At(0)->errCode.Value());
  EXPECT_EQ(INV_ERR_NO_RESOURCE, ar.erroResult->errList.At(1)->errCode.Value());
  EXPECT_EQ(3u, ar.oAsnRackIDAndNmList.Count());
  // The log text names the placed entries only, unlike the shelf installation, which logs
  // everything requested.
  EXPECT_NE(std::string::npos, Audit().back().detail.find("Add to site S1: r1,r2,nm9"));
  // Already in a site (any site): every entry fails.
  AsnInventoryAddRackReq again;
  again.iSiteID = 2;
  again.strSiteName = "S2";
  entry(again.oAsnRackIDAndNmList, 1, "r1", 1);
  AsnInventoryAddRackRsp agr;
  Run(11534647, again, agr, token);
  // Rack 1 is in site 1 and the request is for site 2. With the only entry refused, the code
  // changes from "some failed" to "all failed".
  EXPECT_EQ(INV_ERR_PLACE_ALL_FAILED, Result(*agr.erroResult));
  EXPECT_EQ(INV_ERR_IN_SITE, agr.erroResult->errList.First()->errCode.Value());

  // Returns name:kind for each entry in the order of the answer. Kind 3 asks for racks and network
  // managers together, and site 0 does not restrict the site.
  auto lookup = [&](int site, int kind) {
    AsnInventoryQueryRackListReq q;
    q.iSiteID = site;
    q.iResType = kind;
    AsnInventoryQueryRackListRsp r;
    Run(11534649, q, r, token);
    EXPECT_EQ(0, Result(*r.erroResult));
    std::vector<std::string> out;
    for (unsigned long i = 0; i < r.oAsnRackIDAndNmList.Count(); ++i) {
      const AsnRackIDAndName* e = r.oAsnRackIDAndNmList.At(i);
      out.push_back(e->strRackName.str() + ":" + std::to_string(e->iResType.Value()));
    }
    return out;
  };
  EXPECT_EQ((std::vector<std::string>{"r1:1", "r2:1", "nm9:2"}), lookup(1, 3));
  EXPECT_EQ((std::vector<std::string>{"r1:1", "r2:1"}), lookup(1, 1));
  EXPECT_EQ((std::vector<std::string>{"r1:1", "r2:1"}), lookup(0, 1));

  // A relation holding the id with another name leaves the rack in no site.
  Sql("insert into tbl_relation_siterack values (2, 'S2', 3, 'other', 1)");
  AsnQueryRackListNotInSiteReq nq;
  AsnQueryRackListNotInSiteRsp nr;
  Run(11534650, nq, nr, token);
  // Racks 1 and 2 are placed. Rack 3 still counts as free because its relation carries another
  // name, and rack 4 has no relation at all.
  ASSERT_EQ(2u, nr.oAsnRackIDAndNmList.Count());
  EXPECT_EQ("r3", nr.oAsnRackIDAndNmList.At(0)->strRackName.str());
  EXPECT_EQ("r4", nr.oAsnRackIDAndNmList.At(1)->strRackName.str());

  AsnQueryRackTypeReq tq;
  AsnQueryRackTypeRsp tr;
  Run(11534657, tq, tr, token);
  // Four racks share two types, and each type is listed once.
  ASSERT_EQ(2u, tr.oAsnRackTypeList.Count());
  EXPECT_EQ("T1", tr.oAsnRackTypeList.At(0)->str());

  // Removal takes the resource's relations of that kind in every site.
  Sql("insert into tbl_relation_siterack values (2, 'S2', 1, 'r1', 1)");
  AsnInventoryDelRackReq del;
  // The request names site 2, but the relation of rack 1 in site 1 has to go as well.
  del.iSiteID = 2;
  entry(del.oAsnRackIDAndNmList, 1, "r1", 1);
  AsnInventoryDelRackRsp dr;
  Run(11534648, del, dr, token);
  EXPECT_EQ(0, Result(*dr.erroResult));
  EXPECT_TRUE(Rows("select iSiteId from tbl_relation_siterack where iRackId = 1").empty());
  AsnInventoryDelRackReq emptyDel;
  AsnInventoryDelRackRsp edr;
  Run(11534648, emptyDel, edr, token);
  // Removing nothing is reported with its own code instead of success.
  EXPECT_EQ(INV_ERR_REMOVE_NONE, Result(*edr.erroResult));
  // Writing one relation twice leaves one row.
  stRackPosInfo r;
  // The kind is not set here, yet the stored row ends in 1, so a new object defaults to a rack.
  r.iSiteId = 1;
  r.strSiteNm = "S'1";
  r.iRackId = 4;
  r.strRackNm = "r4";
  EXPECT_EQ(0u, CInventoryRackDB().InsertRelationRackAndSite(r));
  // The second write replaces the first row. The quote in the site name checks that texts are
  // passed on unchanged.
  EXPECT_EQ(0u, CInventoryRackDB().InsertRelationRackAndSite(r));
  EXPECT_EQ((std::vector<std::string>{"1|S'1|4|r4|1"}), Rows("select * from tbl_relation_siterack where iRackId = 4"));
  // An insert that fails keeps the row it was to replace.
  const tolva_test::FailTriggerTarget target =
      tolva_test::DbTestTriggerTarget(GetParam(), m_dir.Path() + "/db", "tolva");
  std::string err;
  // From here on inserts into the relation table fail. The replacement must then undo the removal
  // of the old row too, or the rack would lose its site.
  ASSERT_TRUE(tolva_test::SetFailTrigger(target, "tbl_relation_siterack", "insert", "", true, &err)) << err;
  EXPECT_NE(0u, CInventoryRackDB().InsertRelationRackAndSite(r));
  // The trigger is switched off again before the table is read back.
  ASSERT_TRUE(tolva_test::SetFailTrigger(target, "tbl_relation_siterack", "insert", "", false, &err)) << err;
  EXPECT_EQ((std::vector<std::string>{"1|S'1|4|r4|1"}), Rows("select * from tbl_relation_siterack where iRackId = 4"));
}

// A script's create request is matched by name: the first one inserts the room, and the second one
// finds it and updates it.
TEST_P(Sites, ScriptCreateModifiesAnExistingSite) {
  QAsnCreateEqRoomReq q;
  q.equipmentRoomInfo->name = "Room";
  q.equipmentRoomInfo->city.GetOrCreate()->Set("c1");
  *q.equipmentRoomInfo->cableArrange.GetOrCreate() = 1;
  *q.equipmentRoomInfo->haveFloor.GetOrCreate() = 1;
  *q.equipmentRoomInfo->floorHeight.GetOrCreate() = 30;
  QAsnCreateEqRoomRsp r;
  // No token is passed, and the command still succeeds under the fixture's default origin.
  Run(11535623, q, r);
  EXPECT_EQ(0, r.result->retCode.get()->Value());
  // The second create rewrites the texts; cabling and floor stay as stored.
  q.equipmentRoomInfo->city.GetOrCreate()->Set("c2");
  *q.equipmentRoomInfo->cableArrange.GetOrCreate() = 2;
  *q.equipmentRoomInfo->haveFloor.GetOrCreate() = 0;
  *q.equipmentRoomInfo->floorHeight.GetOrCreate() = 5;
  Run(11535623, q, r);
  EXPECT_EQ(0, r.result->retCode.get()->Value());
  // The row keeps id 1 and takes city c2. The second request's 2, 0 and 5 are ignored, so 1, 1 and
  // 30 from the first one remain.
  EXPECT_EQ((std::vector<std::string>{"1|Room|c2|1|1|30"}),
            Rows("select iSiteId, strSiteName, strCity, iCableArrage, iHaveFloor, iFoorHeight from tbl_inventory_site"));
}

TEST_P(Sites, RoomImportReplacesTogetherOrNotAtAll) {
  Create({"R1", "R2"});
  Sql("insert into tbl_relation_siterack values (1, 'R1', 5, 'nm5', 2), (2, 'R2', 6, 'nm6', 2)");
  // One network manager per room here: the new row of nm5 cannot be stored.
  Sql("create unique index ux_siteledger_test on tbl_relation_siterack (iSiteId, iResType)");
  QAsnImportRoomNameReq imp;
  // Moving nm5 from R1 to R2 needs a second row for site 2 with kind 2. That pair belongs to nm6
  // already, so the index refuses the insert.
  imp.nmID = 5;
  imp.nmName = "nm5";
  imp.roomName = "R2";
  QAsnImportRoomNameRsp ir;
  Run(11534696, imp, ir, token);
  EXPECT_NE(0, ir.result->retCode.get()->Value());
  // The old row of nm5 is still there, so its removal was rolled back with the failed insert.
  EXPECT_EQ((std::vector<std::string>{"1|5", "2|6"}),
            Rows("select iSiteId, iRackId from tbl_relation_siterack order by iSiteId"));
}

TEST_P(Sites, FailedDeleteLeavesTheSite) {
  Create({"A"});
  Sql("insert into tbl_relation_siterack values (1, 'A', 5, 'r5', 1)");
  // The marker table is gone: the third statement fails, all three roll back.
  Sql("drop table tbl_inventory_siteUserMarker");
  AsnInventorySiteDelRsp dr = Delete(1, "A");
  // The only item failed, hence the nothing-deleted code, with the site's name in the error entry.
  EXPECT_EQ(INV_ERR_DEL_NONE, Result(*dr.result));
  ASSERT_EQ(1u, dr.result->errList.Count());
  EXPECT_EQ("A", dr.result->errList.First()->strObjName.str());
  // Site and relation are both back, which shows that the statements before the failing one ran in
  // the same transaction.
  EXPECT_EQ((std::vector<std::string>{"1"}), Rows("select iSiteId from tbl_inventory_site"));
  EXPECT_EQ(1u, Rows("select iSiteId from tbl_relation_siterack").size());
  // A site id that names no site is deleted all the same.
  Sql("create table tbl_inventory_siteUserMarker (iUserId int, iSiteId int, strUserMarker varchar(1024))");
  AsnInventorySiteDelRsp gone = Delete(42, "A");
  // Success here means that the statements ran, not that a row was found: id 42 never existed and
  // is still listed as deleted.
  EXPECT_EQ(0, Result(*gone.result));
  EXPECT_EQ(1u, gone.lstSiteIdAndNm.Count());
}

TEST_P(Sites, ALockNotTakenFailsTheCommand) {
  // This thread holds the site lock already: taking it again is refused by
  // the lock, and the command answers instead of running unlocked.
  siteledger::ModuleLocks().site.lock();
  AsnInventorySiteNewRsp rsp = Create({"A"});
  // Released before the checks, since the row query and whatever runs next must not depend on a
  // held lock.
  siteledger::ModuleLocks().site.unlock();
  EXPECT_EQ(INV_ERR_LOCK, Result(*rsp.erroResult));
  // The lock error comes with an empty table, so the command gave up before writing.
  EXPECT_TRUE(Rows("select iSiteId from tbl_inventory_site").empty());
}

TEST_P(Sites, RackLogTexts) {
  CInventoryRackInfo a, b;
  a.strName = "ra";
  a.strType = "T";
  // A height of -1 is printed as "--", and so is the voltage of 1000 below, while b's voltage of
  // 48 is printed as a number.
  a.iHeight = -1;
  a.iWidth = 600;
  a.iDepth = 300;
  a.strPowerType = "DC";
  a.iVoltage = 1000;
  // b starts as a copy and then differs in name, height, voltage and error code, so both log lines
  // share the remaining values.
  b = a;
  b.strName = "rb";
  b.iHeight = 2000;
  b.iVoltage = 48;
  b.iErrCode = 0x42008154;
  // Writes the creation log of racks a and b as the command's task does.
  auto writeLog = [&] {
    CmdMSG* m = utiltest::MakeClientMsg(11534652, token);
    // The slot owns its message: the old one is deleted before a clone of the new one takes its
    // place, so m itself can be freed separately at the end.
    delete utiltest::CurrentSlot();
    utiltest::CurrentSlot() = ZetoCloneCmdMsg(m);
    {
      ZetoGnlTask task(nullptr, "ZetoGnlTask");
      task.SetCurrMsg(m);
      InvWriteRackLog({a, b}, "INVCMDCODE_CREATE_RACK_ONE", "INVCMDCODE_CREATE_RACK_TWO", &task, uid);
      // Takes m out of the task before the task is destroyed, because m is deleted by hand right
      // after this block.
      task.SetCurrMsg(nullptr);
    }
    delete m;
  };
  writeLog();
  std::vector<ZetoAuditRecord> log = Audit();
  ASSERT_EQ(2u, log.size());
  // The shelf count of 3 was never set above, so it is the value a new rack object starts with.
  EXPECT_EQ("Create rack ra (type T, height --, width 600, depth 300, power DC, voltage --, shelves 3)", log[0].detail);
  // b carries an error code, so its text is searched for within the detail and the record's result
  // is not 0.
  EXPECT_NE(std::string::npos,
            log[1].detail.find("Create rack rb (type T, height 2000, width 600, depth 300, power DC, voltage 48, "
                               "shelves 3)"));
  EXPECT_NE(0, log[1].result);

  // A description is cut at 1024 characters, in either form.
  a.strName = std::string(1500, 'n');
  b.strName = a.strName;
  // With the error code cleared, b's detail begins directly with the description, so it can be
  // compared whole with a's.
  b.iErrCode = 0;
  writeLog();
  log = Audit();
  // The log keeps the first two records, so the new ones are at index 2 and 3.
  ASSERT_EQ(4u, log.size());
  // The prefix "Create rack " takes 12 characters, leaving room for 1012 of the 1500 name
  // characters.
  EXPECT_EQ(("Create rack " + a.strName).substr(0, 1024), log[2].detail);
  // Height and voltage, where a and b still differ, lie behind the cut, so the two texts come out
  // equal.
  EXPECT_EQ(log[2].detail, log[3].detail);
}

// Runs each case once per database. The parameter is the database's name, which some cases compare
// with "postgresql" to choose the expected outcome.
SITELEDGER_BOTH_BACKENDS(Sites);

}  // namespace
