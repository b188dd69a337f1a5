// The detected-NE and parameter tables and the cache above them, on SQLite
// and PostgreSQL: serials (also those used up by a failed insert), the record
// cap, repeated reports, the filter branches against stored rows, updates and
// deletes that reach the cache only after the table, the NE-id reset, the
// parameter row (insert then update, enciphered password, the length limit)
// and a restart that requeues the uncreated NEs, all of them old-style then
// (the tunnel flag is not stored).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "DbTestEnv.h"
#include "NEDectDataMgr.h"
#include "ScoutryCreate.h"
#include "ScoutryNotifyMgr.h"
#include "ScoutryReport.h"
#include "ScoutryTestEnv.h"
#include "ScoutryUtil.h"
#include "SysConfReader.h"
#include "TEScoutryDBOper.h"
#include "TestSupport.h"
#include "ZetoKeyStore.h"
#include "udao.h"

namespace {

bool Saw(const std::string& part) { return scoutry_test::Lines().Has(part); }

struct Notices : ScoutryNtfer {
  std::vector<std::string>* log;
  explicit Notices(std::vector<std::string>* l) : log(l) {}
  int32_t NENew(const TransNERecord& r) override {
    log->push_back("new " + std::to_string(r.mSerial));
    return 0;
  }
  int32_t NEDel(const std::vector<uint64_t>& s) override {
    log->push_back("del " + JoinIds(s, ","));
    return 0;
  }
  int32_t NEUpdate(const TransNERecord& r) override {
    log->push_back("upd " + std::to_string(r.mSerial) + " " + std::to_string(r.mNeId));
    return 0;
  }
};

TransNERecord Ne(uint64_t phy, uint64_t gne, const std::string& name, const std::string& ip = "10.0.0.1",
                 const std::string& gwName = "gw") {
  TransNERecord r;
  r.mPhyID = phy;
  r.mName = name;
  r.mGne.mGneID = gne;
  r.mGne.mGneName = gwName;
  r.mGne.mIpAddr = ip;
  r.mGne.mGneType = 3;
  return r;
}

std::vector<uint64_t> Serials(const std::list<TransNERecord>& l) {
  std::vector<uint64_t> out;
  for (const auto& r : l) out.push_back(r.mSerial);
  return out;
}

class ScoutryDb : public scoutry_test::ScoutryDbTest {
 protected:
  void SetUp() override {
    ScoutryDbTest::SetUp();
    if (!Ready()) return;
    ScoutryNotifyMgr::instance().ResetNtfers();
    ScoutryNotifyMgr::instance().AddNtfer(std::make_unique<Notices>(&m_notices));
    SetScoutryLineObserver(&scoutry_test::CatchLine);
    scoutry_test::Lines().Clear();
  }
  void TearDown() override {
    SetScoutryLineObserver(nullptr);
    ScoutryNotifyMgr::instance().ResetNtfers();
    scoutry_test::ClearCaches();
    ZETOcommon::SysConfReader::Instance()->LoadDefaults();
  }
  static dao::CExecStatus Exec(const std::string& sql) {
    dao::CSqlSession s("MCDB");
    dao::CExecResult r;
    return s.ExecSql_OnlyForFrame("test", dao::SQL_TYPE_ANY, sql, dao::no_param, r);
  }
  static std::vector<std::string> Rows(const std::string& sql) {
    std::string error;
    std::vector<std::string> rows = tolva_test::TestSqlRows(sql, error, "MCDB");
    EXPECT_EQ("", error);
    return rows;
  }

  std::vector<std::string> m_notices;
};

// The records are described to the data-access layer under their class
// names, fields in their order; a default record holds nothing.
TEST(ScoutryRecords, ReflectionNamesTheFieldsInOrder) {
  struct Case {
    const refl::CClassInfor& ci;
    const char* name;
    std::vector<std::string> fields;
  } cases[] = {
      {refl::CClassInfor::GetClassInforImpl<TransNERecord>(), "TransNERecord",
       {"mSerial", "mNeId", "mPhyID", "mName", "mGne", "mResult", "mIsNewTunnel"}},
      {refl::CClassInfor::GetClassInforImpl<TransGNEParam>(), "TransGNEParam",
       {"mGneType", "mGneID", "mGneName", "mIpAddr", "mPort", "mTp4GNEAddr", "mTp4GNESAP"}},
      {refl::CClassInfor::GetClassInforImpl<TEUserPara>(), "TEUserPara", {"mEnableOld", "mEnableNew", "mPara"}},
      {refl::CClassInfor::GetClassInforImpl<TECreatePara>(), "TECreatePara",
       {"mCreate", "mUpload", "mSSL", "mUsrName", "mPasswd"}},
      {refl::CClassInfor::GetClassInforImpl<TENEFilter>(), "TENEFilter",
       {"neName", "gatewayName", "gatewayAddr", "neStatus"}},
  };
  for (const Case& c : cases) {
    EXPECT_STREQ(c.name, c.ci.GetName());
    ASSERT_EQ(c.fields.size(), c.ci.GetAttribCount()) << c.name;
    for (size_t i = 0; i < c.fields.size(); ++i) EXPECT_EQ(c.fields[i], c.ci.GetAttrib(i).GetName()) << c.name;
  }
  const TransNERecord r;
  EXPECT_EQ(0u, r.mSerial);
  EXPECT_TRUE(r.mName.empty());
  EXPECT_FALSE(r.mIsNewTunnel);
}

TEST_P(ScoutryDb, SerialsRepeatsAndTheCap) {
  NEDectDataMgr& m = NEDectDataMgr::instance();
  ASSERT_EQ(0, m.Init());
  TransNERecord a = Ne(100, 100, "gw-a");
  ASSERT_EQ(0, m.NewNE(a));
  EXPECT_EQ(a.mSerial, 1u);
  EXPECT_EQ(a.mGne.mPort, 1400u);  // no parameters: plain

  // A repeated report answers the known serial and changes nothing.
  TransNERecord again = Ne(100, 100, "renamed");
  ASSERT_EQ(0, m.NewNE(again));
  EXPECT_EQ(again.mSerial, 1u);
  EXPECT_TRUE(Saw("[NEDectDataMgr::NewNE]mNEData is existed,phyID=100"));
  EXPECT_EQ(Rows("select Serial, NeName from MCDB..tbl_scoutry_ne"), (std::vector<std::string>{"1|gw-a"}));

  // A failed insert uses up its serial: serial 2 is taken in the table behind
  // the cache's back, so the insert fails and the next NE gets 3.
  ASSERT_TRUE(Exec("insert into MCDB..tbl_scoutry_ne (Serial, NeID, PhyID, NeName, GneType, GneID, GneName, GneIP, "
                   "GnePort, Tp4GneAddr, Tp4GneSAP, Result) values (2, 0, 999, 'x', 0, 0, '', '', 0, '', '', 0)")
                  .IsOK());
  TransNERecord b = Ne(101, 100, "b");
  EXPECT_EQ(SCOUTRY_ERR_DB, m.NewNE(b));
  EXPECT_TRUE(Saw("[NEDectDataMgr::NewNE]AddNE err=1107329604"));
  TransNERecord c = Ne(102, 100, "c");
  ASSERT_EQ(0, m.NewNE(c));
  EXPECT_EQ(c.mSerial, 3u);
  EXPECT_EQ(m.Count(), 2u);
  EXPECT_EQ(m_notices, (std::vector<std::string>{"new 1", "new 3"}));
  EXPECT_EQ(TENECreateTimerBuf::instance().Snapshot(), (std::list<uint64_t>{1, 3}));

  // The cap: 299999 records take one more, 300000 refuse a new physical id
  // but still answer a known one.
  for (uint64_t i = 0; m.Count() < SCOUTRY_MAX_RECORDS - 1; ++i) {
    TransNERecord r = Ne(1000000 + i, 1000000 + i, "");
    r.mSerial = 1000000 + i;
    m.AddToCache(r);
  }
  TransNERecord last = Ne(103, 100, "last");
  EXPECT_EQ(0, m.NewNE(last));
  TransNERecord over = Ne(104, 100, "over");
  EXPECT_EQ(-1, m.NewNE(over));
  EXPECT_TRUE(Saw("[NEDectDataMgr::NewNE]mNEData over max num (300000)"));
  TransNERecord known = Ne(102, 100, "c");
  EXPECT_EQ(0, m.NewNE(known));
  EXPECT_EQ(known.mSerial, 3u);
}

TEST_P(ScoutryDb, FilterBranchesSelectStoredRows) {
  NEDectDataMgr& m = NEDectDataMgr::instance();
  ASSERT_EQ(0, m.Init());
  std::vector<TransNERecord> ns = {Ne(1, 1, "alpha", "10.1.0.1", "north"), Ne(2, 1, "beta", "10.1.0.1", "north"),
                                   Ne(3, 3, "al_pha", "10.2.0.1", "south"), Ne(4, 3, "gamma%", "10.2.0.1", "south")};
  for (auto& n : ns) ASSERT_EQ(0, m.NewNE(n));
  TENEUpdateInfo made;
  made.phyID = 2;
  made.neId = 77;
  ASSERT_EQ(0, m.UpdateNE(made));

  struct Case {
    const char *addr, *gw, *name;
    uint32_t status;
    std::vector<uint64_t> serials;
  };
  const Case cases[] = {
      {"", "", "", 0xFFFFFFFF, {1, 2, 3, 4}},
      {"", "", "", 0, {1, 3, 4}},
      {"", "", "", 1, {2}},
      {"10.1.", "", "", 7, {1, 2}},
      {"", "orth", "", 0, {1}},
      {"10.2", "south", "a", 0xFFFFFFFF, {3, 4}},
      {"10.1", "north", "a", 1, {2}},
      {"", "", "_", 0xFFFFFFFF, {3}},  // '_' and '%' are plain characters
      {"", "", "%", 0, {4}},
      {"", "south", "gamma", 1, {}},
  };
  for (const Case& c : cases) {
    const TENEFilter f{c.name, c.gw, c.addr, c.status};
    std::list<TransNERecord> out;
    ASSERT_EQ(0, m.FilterNE(f, out));
    EXPECT_EQ(Serials(out), c.serials) << "branch " << TEScoutryDBOper::FilterBranch(f);
  }
  // Output lists are appended to.
  std::list<TransNERecord> out(1);
  ASSERT_EQ(0, m.FilterNE(TENEFilter(), out));
  EXPECT_EQ(out.size(), 5u);
}

// The delete takes the serials as one bound text: a listed serial removes
// its own row only, never one whose digits contain it; the update of the
// NE-id reset finds the rows the select found.
TEST_P(ScoutryDb, DeleteListMatchesWholeSerials) {
  TEScoutryDBOper db;
  ASSERT_EQ(0, TEScoutryDBOper::CreateTables());
  for (uint64_t serial : {1, 2, 11, 12, 21, 111, 1000}) {
    TransNERecord r = Ne(serial + 500, serial + 500, "n" + std::to_string(serial));
    r.mSerial = serial;
    r.mNeId = serial == 12 || serial == 21 ? 99 : 0;
    ASSERT_EQ(0, db.AddNE(r));
  }
  struct Case {
    std::vector<uint64_t> del;
    std::vector<std::string> left;
  };
  const Case cases[] = {
      {{1}, {"2", "11", "12", "21", "111", "1000"}},
      {{}, {"2", "11", "12", "21", "111", "1000"}},
      {{100, 10}, {"2", "11", "12", "21", "111", "1000"}},
      {{111, 2}, {"11", "12", "21", "1000"}},
      {{1000, 11}, {"12", "21"}},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(0, db.DelNE(c.del)) << JoinIds(c.del, ",");
    EXPECT_EQ(Rows("select Serial from MCDB..tbl_scoutry_ne order by Serial"), c.left) << JoinIds(c.del, ",");
  }
  uint64_t found = 0, phy = 0;
  ASSERT_EQ(0, db.ResetNeID(99, found, phy));
  EXPECT_EQ(found, 99u);
  EXPECT_EQ(phy, 512u);
  EXPECT_EQ(Rows("select NeID from MCDB..tbl_scoutry_ne order by Serial"), (std::vector<std::string>{"0", "0"}));
  EXPECT_EQ(SCOUTRY_ERR_DB, db.ResetNeID(99, found, phy));
}

TEST_P(ScoutryDb, UpdatesAndDeletesReachTheCacheOnlyAfterTheTable) {
  NEDectDataMgr& m = NEDectDataMgr::instance();
  ASSERT_EQ(0, m.Init());
  TransNERecord a = Ne(10, 10, "a"), b = Ne(11, 10, "b"), c = Ne(12, 10, "c");
  for (auto* r : {&a, &b, &c}) ASSERT_EQ(0, m.NewNE(*r));

  TENEUpdateInfo u;
  u.phyID = 11;
  u.neId = 500;
  u.name = "b-made";
  u.result = -1;
  ASSERT_EQ(0, m.UpdateNE(u));
  TENEUpdateInfo only;  // NE id 0 and no name: only the result changes
  only.phyID = 11;
  only.result = 0x4200FFFF;
  ASSERT_EQ(0, m.UpdateNE(only));
  std::list<TransNERecord> got;
  m.GetNEInfo({2, 2, 42}, got);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got.front().mNeId, 500u);
  EXPECT_EQ(got.front().mName, "b-made");
  EXPECT_EQ(got.front().mResult, 0x4200FFFF);
  // The row is written from the whole record, the gateway's values included.
  EXPECT_EQ(Rows("select NeID, PhyID, NeName, GneType, GneID, GneName, GneIP, Result from MCDB..tbl_scoutry_ne "
                 "where Serial = 2"),
            (std::vector<std::string>{"500|11|b-made|3|10|gw|10.0.0.1|1107361791"}));
  TENEUpdateInfo unknown;
  unknown.phyID = 4242;
  EXPECT_EQ(-1, m.UpdateNE(unknown));

  // With the table gone an update fails: the cache takes the new NE id, the
  // clients hear nothing, and a delete changes nothing.
  ASSERT_TRUE(Exec("alter table MCDB..tbl_scoutry_ne rename to tbl_scoutry_ne_away").IsOK());
  TENEUpdateInfo lost;
  lost.phyID = 10;
  lost.neId = 900;
  EXPECT_EQ(SCOUTRY_ERR_DB, m.UpdateNE(lost));
  EXPECT_EQ(SCOUTRY_ERR_DB, m.DelNE({1}));
  ASSERT_TRUE(Exec("alter table MCDB..tbl_scoutry_ne_away rename to tbl_scoutry_ne").IsOK());
  got.clear();
  m.GetNEInfo({}, got);
  EXPECT_EQ(Serials(got), (std::vector<uint64_t>{1, 2, 3}));
  EXPECT_EQ(got.front().mNeId, 900u);
  EXPECT_EQ(Rows("select NeID from MCDB..tbl_scoutry_ne where Serial = 1"), (std::vector<std::string>{"0"}));
  EXPECT_EQ(m_notices.size(), 5u);

  // A managed NE deleted elsewhere: its NE id goes back to 0 in both places.
  m.ResetNeID(500);
  got.clear();
  m.GetNEInfo({2}, got);
  EXPECT_EQ(got.front().mNeId, 0u);
  EXPECT_EQ(Rows("select NeID from MCDB..tbl_scoutry_ne where Serial = 2"), (std::vector<std::string>{"0"}));
  m.ResetNeID(500);
  EXPECT_TRUE(Saw("[TEScoutryDBOper::ResetNeID] neid[500] not found."));

  TENECreateTimerBuf::instance().Push(2, false);
  ASSERT_EQ(0, m.DelNE({3, 1, 77}));
  EXPECT_EQ(Rows("select Serial from MCDB..tbl_scoutry_ne"), (std::vector<std::string>{"2"}));
  EXPECT_EQ(m.Count(), 1u);
  EXPECT_EQ(TENECreateTimerBuf::instance().Snapshot(), (std::list<uint64_t>{2, 2}));
  EXPECT_EQ(0, m.DelNE({}));
  EXPECT_EQ(m_notices.back(), "del ");
  EXPECT_TRUE(Saw("[NEDectDataMgr::DelNE]3:3, 1, 77"));
  EXPECT_EQ(m_notices[3], "upd 2 500");
}

TEST_P(ScoutryDb, RestartKeepsRecordsAndQueueButNotTheTunnelFlag) {
  NEDectDataMgr& m = NEDectDataMgr::instance();
  ASSERT_EQ(0, m.Init());
  TransNERecord behind = Ne(21, 20, "behind"), gw = Ne(20, 20, "gw"), made = Ne(22, 20, "made");
  behind.mIsNewTunnel = true;
  behind.mGne.mGneType = 0xFFFFFFF0u;
  for (auto* r : {&behind, &gw, &made}) ASSERT_EQ(0, m.NewNE(*r));
  TENEUpdateInfo u;
  u.phyID = 22;
  u.neId = 9;
  u.result = -1;
  ASSERT_EQ(0, m.UpdateNE(u));

  m.Reset();
  TENECreateTimerBuf::instance().Clear();
  ASSERT_EQ(0, m.Init());
  EXPECT_EQ(m.MaxSerial(), 3u);
  EXPECT_EQ(TENECreateTimerBuf::instance().Snapshot(), (std::list<uint64_t>{2, 1}));  // gateway first
  std::list<TransNERecord> got;
  m.GetNEInfo({}, got);
  ASSERT_EQ(got.size(), 3u);
  auto it = got.begin();
  EXPECT_EQ(it->mPhyID, 20u);
  EXPECT_FALSE(it->mIsNewTunnel);
  ++it;
  EXPECT_FALSE(it->mIsNewTunnel);  // memory only: an old-style record after the restart
  EXPECT_EQ(it->mGne.mGneType, 0xFFFFFFF0u);
  ++it;
  EXPECT_EQ(it->mResult, -1);
  TransNERecord next = Ne(23, 20, "next");
  ASSERT_EQ(0, m.NewNE(next));
  EXPECT_EQ(next.mSerial, 4u);
}

TEST_P(ScoutryDb, ParameterRowAndItsPassword) {
  NEDectDataMgr& m = NEDectDataMgr::instance();
  EXPECT_FALSE(m.IsEnableDetect());
  EXPECT_TRUE(TEScoutryDBOper::NeedInsertPara());

  TEUserPara p;
  p.mEnableOld = true;
  p.mEnableNew = false;
  p.mPara.mCreate = true;
  p.mPara.mSSL = true;
  p.mPara.mUsrName = "creator";
  p.mPara.mPasswd = "Pa55-word";
  ASSERT_EQ(0, m.SetUsrPara(p));  // inserts the row
  EXPECT_FALSE(TEScoutryDBOper::NeedInsertPara());
  p.mEnableNew = true;
  ASSERT_EQ(0, m.SetUsrPara(p));  // updates it
  const auto rows = Rows("select iEnable, iCreate, iUpload, iSSL, sUser, sPwd from MCDB..tbl_scoutry_para");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].rfind("3|1|0|1|creator|Z19$", 0), 0u) << rows[0];
  EXPECT_EQ(rows[0].find("Pa55-word"), std::string::npos);
  EXPECT_TRUE(m.IsEnableDetect());
  EXPECT_TRUE(m.IsEnableDetectNew());
  EXPECT_TRUE(m.IsAutoCreate());
  EXPECT_TRUE(m.IsAutoCreateNew());
  TEUserPara back = m.GetUsrPara();
  EXPECT_EQ(back.mPara.mPasswd, "Pa55-word");
  EXPECT_EQ(back.mPara.mUsrName, "creator");

  // SSL on: a new NE reaches its gateway on 5432.
  ASSERT_EQ(0, m.Init());
  TransNERecord r = Ne(5, 5, "ssl");
  ASSERT_EQ(0, m.NewNE(r));
  EXPECT_EQ(r.mGne.mPort, 5432u);

  // Over 4096 characters is refused and the stored password stays.
  TEUserPara big = p;
  big.mPara.mPasswd.assign(4097, 'x');
  EXPECT_EQ(-1, m.SetUsrPara(big));
  EXPECT_EQ(m.GetUsrPara().mPara.mPasswd, "Pa55-word");
  big.mPara.mPasswd.assign(4096, 'y');
  EXPECT_EQ(0, m.SetUsrPara(big));
  EXPECT_EQ(m.GetUsrPara().mPara.mPasswd, std::string(4096, 'y'));

  // An empty password is stored as an empty cipher text.
  TEUserPara none = p;
  none.mPara.mPasswd.clear();
  none.mEnableOld = false;
  none.mEnableNew = true;
  none.mPara.mCreate = false;
  scoutry_test::Lines().Clear();
  ASSERT_EQ(0, m.SetUsrPara(none));
  EXPECT_TRUE(Saw("source text is invalid for encryption"));
  EXPECT_EQ(Rows("select iEnable, sPwd from MCDB..tbl_scoutry_para"), (std::vector<std::string>{"2|"}));
  EXPECT_TRUE(m.GetUsrPara().mPara.mPasswd.empty());
  // Read back, the empty cipher text gives an empty password.
  ASSERT_EQ(0, m.Init());
  EXPECT_TRUE(Saw("source text is invalid for decryption"));
  EXPECT_TRUE(m.GetUsrPara().mPara.mPasswd.empty());
  EXPECT_FALSE(m.IsEnableDetect());
  EXPECT_TRUE(m.IsEnableDetectNew());
  EXPECT_FALSE(m.IsAutoCreateNew());

  // The row removed behind the module's back: the next write inserts it
  // again instead of updating nothing.
  ASSERT_TRUE(Exec("delete from MCDB..tbl_scoutry_para").IsOK());
  ASSERT_EQ(0, m.SetUsrPara(p));
  EXPECT_TRUE(m.IsAutoCreate());

  // The password appears in no line the module wrote.
  for (const auto& l : scoutry_test::Lines().All()) EXPECT_EQ(l.find("Pa55-word"), std::string::npos) << l;
}

// The creation service as the module sees it: records every request and
// answers by a rule per physical id (refuse with a code, fail without one,
// or the whole send failing).
struct Creator : ScoutryCreateSender {
  std::vector<std::pair<std::vector<uint64_t>, int>> requests;  // physical ids, time-out
  std::map<uint64_t, int64_t> refuse;
  std::set<uint64_t> failNoCode;
  int32_t sendCode = 0;
  int32_t Send(const ScoutryCreateReq& req, int timeout, std::vector<ScoutryCreateRst>& rsp) override {
    std::vector<uint64_t> ids;
    for (const auto& e : req.neList) {
      ids.push_back(e.nePhyID);
      EXPECT_EQ(e.neType, 255);
      EXPECT_GE(e.posX, 40);
      EXPECT_LT(e.posX, 60);
    }
    requests.emplace_back(ids, timeout);
    if (sendCode != 0) return sendCode;
    for (const auto& e : req.neList) {
      ScoutryCreateRst r;
      r.phyID = e.nePhyID;
      r.neID = 5000 + e.nePhyID;
      r.objName = e.neName + "-ne";
      r.isSuccess = refuse.count(e.nePhyID) == 0 && failNoCode.count(e.nePhyID) == 0;
      if (refuse.count(e.nePhyID) != 0) {
        r.hasRetCode = true;
        r.retCode = refuse[e.nePhyID];
      }
      rsp.push_back(r);
    }
    return 0;
  }
};

class ScoutryCreateDb : public ScoutryDb {
 protected:
  void SetUp() override {
    ScoutryDb::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    m_creator = std::make_shared<Creator>();
    SetScoutryCreateSender(m_creator);
    ASSERT_EQ(0, NEDectDataMgr::instance().Init());
    TEUserPara p;
    p.mEnableOld = true;
    p.mEnableNew = true;
    p.mPara.mCreate = true;
    ASSERT_EQ(0, NEDectDataMgr::instance().SetUsrPara(p));
    ASSERT_TRUE(NEDectDataMgr::instance().IsAutoCreate());
  }
  void TearDown() override {
    SetScoutryCreateSender(nullptr);
    ScoutryDb::TearDown();
  }
  // Gateways 1 and 2 with two and one NEs behind them.
  void Five() {
    for (auto [phy, gne] : std::vector<std::pair<uint64_t, uint64_t>>{{11, 1}, {1, 1}, {12, 1}, {2, 2}, {21, 2}}) {
      TransNERecord r = Ne(phy, gne, "n" + std::to_string(phy));
      ASSERT_EQ(0, NEDectDataMgr::instance().NewNE(r));
    }
  }
  std::shared_ptr<Creator> m_creator;
};

TEST_P(ScoutryCreateDb, RunSendsGatewaysFirstAndStoresResults) {
  Five();
  m_creator->refuse[12] = 0x4200AAAA;
  m_creator->failNoCode.insert(21);
  EXPECT_EQ(TENECreateTimerBuf::instance().Snapshot(), (std::list<uint64_t>{4, 2, 1, 3, 5}));
  std::list<TENEUpdateInfo> out;
  CreateNEBatch(out, 20);
  ASSERT_EQ(m_creator->requests.size(), 2u);
  EXPECT_EQ(m_creator->requests[0], (std::pair<std::vector<uint64_t>, int>{{2, 1}, 210}));
  EXPECT_EQ(m_creator->requests[1], (std::pair<std::vector<uint64_t>, int>{{11, 12, 21}, 300}));
  EXPECT_EQ(TENECreateTimerBuf::instance().Size(), 0u);
  std::vector<std::string> rows = Rows("select PhyID, NeID, Result from MCDB..tbl_scoutry_ne order by PhyID");
  EXPECT_EQ(rows, (std::vector<std::string>{"1|5001|0", "2|5002|0", "11|5011|0", "12|0|1107339946", "21|5021|0"}));
  // Counters are back: ten slots, forty tokens.
  EXPECT_EQ(NEDectDataMgr::instance().TakeCreateQuota(100), 40u);

  // A record with an NE id answers 0 without a request.
  m_creator->requests.clear();
  std::list<TransNERecord> made;
  NEDectDataMgr::instance().GetNEInfo({2}, made);
  out.clear();
  CreateNE(made, out, TECreatePara());
  EXPECT_TRUE(m_creator->requests.empty());
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out.front().neId, 5001u);
  EXPECT_EQ(out.front().result, 0);
}

TEST_P(ScoutryCreateDb, TokensInUseRequeueTheRun) {
  for (uint64_t i = 1; i <= 20; ++i) {
    TransNERecord r = Ne(100 + i, 1, "n");
    ASSERT_EQ(0, NEDectDataMgr::instance().NewNE(r));
  }
  NEDectDataMgr& m = NEDectDataMgr::instance();
  ASSERT_EQ(m.TakeCreateQuota(40), 40u);  // 40 in use
  std::list<TENEUpdateInfo> out;
  CreateNEBatch(out, 20);
  EXPECT_TRUE(m_creator->requests.empty());
  EXPECT_EQ(TENECreateTimerBuf::instance().Size(), 20u);
  m.ReturnCreateQuota(10);  // 30 in use
  CreateNEBatch(out, 20);
  ASSERT_EQ(m_creator->requests.size(), 1u);
  EXPECT_EQ(m_creator->requests[0].first.size(), 10u);
  EXPECT_EQ(m_creator->requests[0].first.front(), 101u);
  EXPECT_EQ(TENECreateTimerBuf::instance().Snapshot().front(), 11u);
  EXPECT_EQ(TENECreateTimerBuf::instance().Size(), 10u);
  EXPECT_EQ(m.TakeCreateQuota(100), 10u);  // the run gave its 10 back
  m.ReturnCreateQuota(40);
  // No slot free: nothing is taken.
  for (int i = 0; i < 10; ++i) ASSERT_TRUE(m.TakeCreateSlot());
  CreateNEBatch(out, 20);
  EXPECT_EQ(TENECreateTimerBuf::instance().Size(), 10u);
}

TEST_P(ScoutryCreateDb, SwitchesDropRecordsAndFailuresCarryTheSendCode) {
  TransNERecord oldWay = Ne(1, 1, "old"), tunnel = Ne(2, 2, "tunnel");
  tunnel.mIsNewTunnel = true;
  ASSERT_EQ(0, NEDectDataMgr::instance().NewNE(oldWay));
  ASSERT_EQ(0, NEDectDataMgr::instance().NewNE(tunnel));
  TEUserPara p = NEDectDataMgr::instance().GetUsrPara();
  p.mEnableNew = false;
  ASSERT_EQ(0, NEDectDataMgr::instance().SetUsrPara(p));
  m_creator->sendCode = 0x3FFFFFF;
  std::list<TENEUpdateInfo> out;
  CreateNEBatch(out, 20);
  ASSERT_EQ(m_creator->requests.size(), 1u);
  EXPECT_EQ(m_creator->requests[0].first, std::vector<uint64_t>{1});
  EXPECT_EQ(TENECreateTimerBuf::instance().Size(), 0u);  // the tunnel NE left for good
  EXPECT_TRUE(Saw("Scoutry: Create NE failed. err=67108863."));
  EXPECT_EQ(Rows("select PhyID, NeID, Result from MCDB..tbl_scoutry_ne order by PhyID"),
            (std::vector<std::string>{"1|0|67108863", "2|0|0"}));

  // Without a transport every NE fails with a clear code.
  SetScoutryCreateSender(nullptr);
  std::list<TransNERecord> recs;
  NEDectDataMgr::instance().GetNEInfo({}, recs);
  out.clear();
  CreateNE(recs, out, TECreatePara());
  ASSERT_EQ(out.size(), 2u);
  for (const auto& r : out) EXPECT_EQ(r.result, SCOUTRY_ERR_NO_CREATOR);
}

TEST_P(ScoutryCreateDb, CreateCommandCodes) {
  Five();
  m_creator->sendCode = 0x3FFFFFF;
  std::vector<int> progress;
  auto res = RunCreateCommand(
      {1, 2, 3}, TECreatePara(), [] { return false; }, [&](int p) { progress.push_back(p); });
  EXPECT_EQ(res.code, SCOUTRY_ERR_ALL_FAILED);
  EXPECT_EQ(res.errList.size(), 3u);
  EXPECT_EQ(progress, std::vector<int>{100});

  m_creator->sendCode = 0;
  m_creator->refuse[11] = 7;
  m_creator->refuse[12] = 8;
  res = RunCreateCommand({1, 2, 3}, TECreatePara(), nullptr, nullptr);
  EXPECT_EQ(res.code, 0);
  EXPECT_EQ(res.errList.size(), 2u);  // serials 1 and 3 (NEs 11 and 12) refused, serial 2 created

  // A cancelled command answers the cancel code, not success.
  int asked = 0;
  res = RunCreateCommand(
      {4, 5}, TECreatePara(), [&] { return ++asked > 0; }, nullptr);
  EXPECT_EQ(res.code, SCOUTRY_ERR_CANCELLED);
  EXPECT_EQ(res.sent, 0u);
}

ScoutryNeReport Rep(uint64_t phy, uint64_t gne, const std::string& name = "", const std::string& ip = "10.9.0.1",
                    const std::string& gwName = "") {
  ScoutryNeReport r;
  r.phyID = phy;
  r.gneID = gne;
  r.neName = name;
  r.gneIp = ip;
  r.gneName = gwName;
  return r;
}

TEST_P(ScoutryCreateDb, ReportsBecomeRecordsAndAnswerResults) {
  NEDectDataMgr& m = NEDectDataMgr::instance();
  // New-tunnel detection off: nothing is stored, result 0 and no error list.
  TEUserPara p = m.GetUsrPara();
  p.mEnableNew = false;
  ASSERT_EQ(0, m.SetUsrPara(p));
  ScoutryReportAnswer a = HandleNEReport({Rep(1, 1), Rep(2, 1)});
  EXPECT_EQ(a.result, 0);
  EXPECT_FALSE(a.hasErrList);
  EXPECT_FALSE(a.complete);
  EXPECT_EQ(m.Count(), 0u);

  // Detection on, creation off: the record names and gateway types; a report
  // without gateway id is listed with 0x42000043.
  p.mEnableNew = true;
  p.mPara.mCreate = false;
  ASSERT_EQ(0, m.SetUsrPara(p));
  a = HandleNEReport({Rep((9u << 16) | 1, (9u << 16) | 1, "", ""), Rep(5, (9u << 16) | 1, "five", "10.0.0.5", "  "),
                      Rep(6, 0, "no-gw")});
  EXPECT_EQ(a.result, 0);
  EXPECT_FALSE(a.complete);
  EXPECT_EQ(a.errList, (std::vector<std::pair<uint64_t, int64_t>>{{6, SCOUTRY_ERR_NOT_TAKEN}}));
  EXPECT_EQ(Rows("select PhyID, NeName, GneType, GneName from MCDB..tbl_scoutry_ne order by Serial"),
            (std::vector<std::string>{"589825|NE9-1|3|NE9-1", "5|five|1|  "}));
  EXPECT_TRUE(m_creator->requests.empty());

  // Creation on: one run of at most 10 serials, gateways first, and the
  // reported NEs answer their results; a refused login keeps its code.
  p.mPara.mCreate = true;
  ASSERT_EQ(0, m.SetUsrPara(p));
  m_creator->refuse[7] = 0x4200BBBB;
  a = HandleNEReport({Rep(7, 589825, "seven"), Rep(5, 589825, "five")});
  ASSERT_EQ(m_creator->requests.size(), 2u);
  EXPECT_EQ(m_creator->requests[0].first, std::vector<uint64_t>{589825});
  EXPECT_EQ(m_creator->requests[1].first, (std::vector<uint64_t>{5, 7}));
  EXPECT_EQ(a.errList, (std::vector<std::pair<uint64_t, int64_t>>{{7, 0x4200BBBB}, {5, 0}}));
  EXPECT_EQ(a.result, 0x4200BBBB);
  EXPECT_TRUE(a.complete);

  // Every NE without gateway id: the last one's -1, one entry each.
  a = HandleNEReport({Rep(8, 0), Rep(9, 0)});
  EXPECT_EQ(a.result, -1);
  EXPECT_EQ(a.errList,
            (std::vector<std::pair<uint64_t, int64_t>>{{8, SCOUTRY_ERR_NOT_TAKEN}, {9, SCOUTRY_ERR_NOT_TAKEN}}));
}

// The database writes of the manager run under its write lock: while one
// record's write is held up in the database (its row locked by another
// transaction), another record's change, a new record and a cache read wait
// for it, and all complete once it is released, in that order.
TEST_P(ScoutryDb, AWriteHeldInTheDatabaseHoldsUpTheOtherChanges) {
  if (GetParam() != "postgresql") GTEST_SKIP() << "row locks of another transaction: PostgreSQL";
  NEDectDataMgr& m = NEDectDataMgr::instance();
  ASSERT_EQ(0, m.Init());
  TransNERecord x = Ne(10, 10, "held"), y = Ne(11, 10, "other");
  ASSERT_EQ(0, m.NewNE(x));
  ASSERT_EQ(0, m.NewNE(y));

  dao::CSqlSession holder("MCDB");
  ASSERT_TRUE(holder.BeginTransaction().IsOK());
  dao::CExecResult none;
  ASSERT_TRUE(holder
                  .ExecSql_OnlyForFrame("test", dao::SQL_TYPE_UPDATE,
                                        "update MCDB..tbl_scoutry_ne set NeName = NeName where Serial = " +
                                            std::to_string(x.mSerial),
                                        dao::no_param, none)
                  .IsOK());

  std::mutex mu;
  bool heldDone = false, otherDone = false;
  int order = 0, heldOrder = 0, otherOrder = 0;
  int32_t heldRc = -2;
  std::thread held([&] {
    TENEUpdateInfo made;
    made.phyID = 10;
    made.neId = 55;
    const int32_t rc = m.UpdateNE(made);
    std::lock_guard<std::mutex> l(mu);
    heldRc = rc;
    heldDone = true;
    heldOrder = ++order;
  });
  // Wait until the update of x waits for this transaction's row lock.
  const std::string kLockWaits =
      "select count(*) from pg_locks where not granted and pg_backend_pid() = any(pg_blocking_pids(pid))";
  bool waiting = false;
  for (int i = 0; i < 1200 && !waiting; ++i) {
    dao::CExecResult r;
    if (holder.ExecSql_OnlyForFrame("test", dao::SQL_TYPE_SELECT, kLockWaits, dao::no_param, r).IsOK() &&
        r.FetchNextRow()) {
      int64_t n = 0;
      r >> n;
      waiting = n > 0;
    }
    if (!waiting) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_TRUE(waiting);

  int32_t updRc = -2, newRc = -2;
  size_t seen = 0;
  TransNERecord z = Ne(12, 10, "new");
  std::thread other([&] {
    TENEUpdateInfo made;
    made.phyID = 11;
    made.neId = 66;
    updRc = m.UpdateNE(made);
    newRc = m.NewNE(z);
    std::list<TransNERecord> all;
    m.GetNEInfo({}, all);
    std::lock_guard<std::mutex> l(mu);
    seen = all.size();
    otherDone = true;
    otherOrder = ++order;
  });
  EXPECT_TRUE(holder.Rollback().IsOK());
  held.join();
  other.join();
  EXPECT_TRUE(heldDone && otherDone);
  EXPECT_EQ(1, heldOrder) << "the held write completes first";
  EXPECT_EQ(2, otherOrder) << "the other changes waited for it";
  EXPECT_EQ(0, heldRc);
  EXPECT_EQ(0, updRc);
  EXPECT_EQ(0, newRc);
  EXPECT_EQ(3u, seen);
  std::list<TransNERecord> got;
  m.GetNEInfo({x.mSerial, y.mSerial, z.mSerial}, got);
  std::vector<uint64_t> neIds;
  for (const auto& r : got) neIds.push_back(r.mNeId);
  EXPECT_EQ(neIds, (std::vector<uint64_t>{55, 66, 0}));
  EXPECT_EQ(Rows("select Serial, NeID from MCDB..tbl_scoutry_ne order by Serial"),
            (std::vector<std::string>{std::to_string(x.mSerial) + "|55", std::to_string(y.mSerial) + "|66",
                                      std::to_string(z.mSerial) + "|0"}));
}

INSTANTIATE_TEST_SUITE_P(Backends, ScoutryCreateDb, ::testing::Values("sqlite", "postgresql"),
                         [](const ::testing::TestParamInfo<std::string>& i) { return i.param; });

INSTANTIATE_TEST_SUITE_P(Backends, ScoutryDb, ::testing::Values("sqlite", "postgresql"),
                         [](const ::testing::TestParamInfo<std::string>& i) { return i.param; });

}  // namespace
