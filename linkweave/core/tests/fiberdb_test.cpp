// The fibre module's tables on both back ends: the DDL and every statement
// name the code uses, fibre rows and their 53-column read, NE names from the
// REST agent, the id condition (inline / temporary table), literal name
// matching, pipes, relations, jumpers, id-to-name rows and renames, the
// cache load, the facade's deletion and the pipe/fibre check.
#include <dirent.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <mutex>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

#include "AsnCodec.h"
#include "DaoCatalogue.h"
#include "DaoSession.h"
#include "FiberDBAccess.h"
#include "FiberErrors.h"
#include "FiberListUtil.h"
#include "FiberPipeDBAccess.h"
#include "FiberQueryCond.h"
#include "InvRestAgent.h"
#include "LinkweaveDbEnv.h"
#include "ReflContainer.h"
#include "ReliableEventParam.h"
#include "RestPeer.h"
#include "SDHDataManager.h"
#include "SysConfReader.h"
#include "TNLockMgr.h"
#include "TNSDHDataMgrIF.h"
#include "TestDatabase.h"
#include "TestSupport.h"
#include "ZetoHostLog.h"
#include "asnglobal.h"
#include "qinventorycp.h"
#include "qinvinventoryone.h"

namespace {

using lwtest::Exec;

using ns_utilmib::TELinkweave;
using ns_utilmib::TNCPPortIndex;

// Every statement name the module's data-access sources use is in a
// catalogue.
TEST(FiberDbCatalogue, EveryStatementNameResolves) {
  // The data-access sources are read from the source tree while the test runs, so a statement name
  // added there is checked without anyone keeping a list here.
  const std::string dir = tolva_test::SourceDir() + "/linkweave/core/src/db";
  DIR* d = opendir(dir.c_str());
  ASSERT_NE(nullptr, d) << dir;
  std::set<std::string> names;
  // Matches a quoted literal made of a known class prefix, "DAO::", a method and an underscore
  // part, such as "TNFiberDBAccessDAO::ExcuteSQLByCondition__ExecSql__branch_0". A class with
  // another prefix, such as TEFiberIFImplDAO, is not matched, and neither is a name the code puts
  // together at run time; extend the prefix list when a class of a new prefix joins the module.
  const std::regex re(
      "\"((TNFiber|TNJumper|NeDBaccess|IDTempTableGuard|TNFiberRelPipe|TNFiberPipe)[A-Za-z]*DAO::[A-Za-z0-9]+_[A-Za-z0-"
      "9_]+)\"");
  while (dirent* e = readdir(d)) {
    std::string n = e->d_name;
    // The length test must come first: for the entries "." and ".." size() - 4 would wrap round as
    // an unsigned value and substr would throw.
    if (n.size() < 5 || n.substr(n.size() - 4) != ".cpp") continue;
    std::string text = tolva_test::ReadFile(dir + "/" + n);
    // Group 1 is the name without its quotes. The set folds repeated uses into one, so the count
    // below is of distinct names.
    for (std::sregex_iterator it(text.begin(), text.end(), re), end; it != end; ++it) names.insert((*it)[1]);
  }
  closedir(d);
  // Guards against an empty pass: if the directory or the naming pattern changed and nothing
  // matched, the loop below would check nothing and the test would still succeed.
  EXPECT_GT(names.size(), 60u);
  for (const auto& n : names) EXPECT_TRUE(dao::HasStatement(n)) << n;
}

// Builds an end port from its NE and port number and fixes the rest: shelf -1, slot 1, sub-slot
// -1. Expected rows further down such as "-1|3145729|-1|1|-1|7" follow from these fixed values.
TNCPPortIndex Port(long ne, long port) { return TNCPPortIndex(0, ne, -1, 1, -1, port); }

// Makes a fibre whose name, unique id and both port numbers come from its id, so fibres of
// different ids share no port: id 7 gives "f7", "u7" and port 7 on both NEs. Pass type 311 for a
// virtual fibre.
TELinkweave Fiber(int id, long srcNe, long snkNe, unsigned short type = 310) {
  TELinkweave f;
  f.m_iFiberID = id;
  f.m_strName = "f" + std::to_string(id);
  f.m_strUniqueID = "u" + std::to_string(id);
  f.m_usType = type;
  f.SetSrcPort(Port(srcNe, id));
  f.SetSnkPort(Port(snkNe, id));
  // The stored name carries the NE id in decimal (0x300005 gives "stored-3145733"), so a test can
  // tell a name kept in the row from one the REST agent gave.
  f.m_strSrcNeName = "stored-" + std::to_string(srcNe);
  f.m_strSnkNeName = "stored-" + std::to_string(snkNe);
  return f;
}

// Fixture of the database tests, run once for each back end name. Tables and the shared cache are
// emptied before each test, while the REST peer is shared by the whole suite and therefore static.
class FiberDbTest : public ::testing::TestWithParam<std::string> {
 protected:
  // The agent is a singleton with one base URL, so one peer is started for the suite and the agent
  // is pointed at it once its handler is in place.
  static void SetUpTestSuite() {
    s_peer.reset(new tolva_sim::RestPeer(false, s_dir.Path()));
    s_peer->SetHandler([](const tolva_sim::RestPeer::Request& r) {
      tolva_sim::RestPeer::Answer a;
      std::string id = tolva_sim::QueryParam(r.query, "dev-ids");
      // The answer is built from the id asked for: dev-ids=4660 gives devId 4660 with the label
      // "rest-4660". It is valid JSON for one id per query; another path or a missing id answers
      // 404.
      if (r.path != "/rest/resource/v1/networkelements/instances" || id.empty()) {
        a.status = 404;
        return a;
      }
      a.body = R"({"nes":[{"devId":)" + id + R"(,"label":"rest-)" + id + R"("}]})";
      return a;
    });
    NsInvRestAgent::InvEmfRestAgent::Instance().SetBaseURL(s_peer->BaseUrl());
  }
  static void TearDownTestSuite() {
    // The URL is cleared before the peer goes, so the agent, which outlives the suite, is not left
    // pointing at a port nobody serves.
    NsInvRestAgent::InvEmfRestAgent::Instance().SetBaseURL("");
    s_peer.reset();
  }

  void SetUp() override {
    // Kept for the tests that make a single statement fail through AddFailTrigger and take the
    // trigger away again; the fixture itself needs only that it is not null.
    m_backend = lwtest::LoadBackend(GetParam());
    if (m_backend == nullptr) return;
    // Must come before the clearing: some tests drop tables, and
    // LoadAllFibresReplacesTheCachedFibres ends with tFiber dropped. Without this call the next
    // test would start without the table.
    ASSERT_EQ(0u, TNFiberDBAccess::EnsureTables());
    lwtest::ClearTables({"tFiber", "tFiberPipe", "tFiberPipeRel", "tJumper", "tbl_FiberID2Names",
                         "tbl_FiberResTmpTable", "tbl_Reg_TypeInfo", "tbl_Link", "tbl_RegResourceView"});
    // These tables belong to MCDB, not to InventoryDB, so they are emptied by statements that name
    // their database.
    for (const char* t : {"tTEDWDMNE", "nw_usedIPInfo", "vOneShelfCP"}) Exec(std::string("delete from MCDB..") + t);
    // pSDHDataManager outlives the single test. Without this reset, fibres and jumpers cached by
    // one test would be found by the next, although their rows are gone.
    pSDHDataManager->LoadRecords({}, {});
  }

  static std::string Value(const std::string& sql) { return lwtest::Value(sql); }
  // Reads the first value as a whole number, so it serves for a plain column as well as for
  // count(*). std::stol throws on text that is no number, for instance on an empty value.
  static long Count(const std::string& sql) { return std::stol(Value(sql)); }

  static tolva_test::TempDir s_dir;
  static std::unique_ptr<tolva_sim::RestPeer> s_peer;
  const tolva_test::DbBackend* m_backend = nullptr;
};
tolva_test::TempDir FiberDbTest::s_dir;
std::unique_ptr<tolva_sim::RestPeer> FiberDbTest::s_peer;

TEST_P(FiberDbTest, FibreRowsCreateModifyDeleteAndReadBack) {
  // One NE id lies below 0x300000 and one above it, so a single row covers both sources of NE
  // names: 0x1234 is 4660 and 0x300005 is 3145733. The fields below get values that mostly differ,
  // so that two columns exchanged in the insert or the read show up.
  TELinkweave f = Fiber(7, 0x1234, 0x300005);
  f.m_iEmsFiberID = 11;
  f.m_llSrcOneID = 21;
  f.m_llSnkOneID = 22;
  f.m_iSrcShelfID = 2;
  f.m_iSrcSubSlotID = 3;
  f.m_strSrcCliName = "cli-a";
  f.m_strSnkCliName = "cli-z";
  f.m_iLevel = 5;
  f.m_ucDirection = 2;
  // 12.5 here and the 0.25 and 0.5 of the float fields are exact in binary, so the round trip
  // through double and real columns loses nothing.
  f.m_dLength = 12.5;
  f.m_fWane = 0.25f;
  f.m_ucMediumType = 1;
  f.m_strBuildUser = "bu";
  f.m_strMaintainUser = "mu";
  f.m_llBuildTime = 1700000000;
  f.m_ucState = 3;
  f.m_strMemo = "memo";
  f.m_strUserLabel = "ul";
  f.m_strUserMarker = "um";
  f.m_strOwner = "ow";
  f.m_iPortState = 4;
  f.m_usReserveStatus = 6;
  f.m_strSrcFDN = "fdn-a";
  f.m_strSnkFDN = "fdn-z";
  f.m_strSpeed = "10G";
  f.m_iWeight = 9;
  f.m_strRatio = "1:1";
  f.m_iMaintainState = 2;
  // Larger than 32 bits can hold (4294967295 is the limit), so a delay time cut to an int on its
  // way in or out would not compare equal.
  f.m_llDelayTime = 123456789012LL;
  f.m_strDN = "dn-7";
  f.m_fFailureRate = 0.5f;
  f.m_iMttr = 8;
  f.m_strSrcOneName = "one-a";
  f.m_strSrcSlotName = "slot-a";
  f.m_strSrcSubSlotName = "sub-a";
  f.m_strSrcPortName = "port-a";
  f.m_strSnkOneName = "one-z";
  f.m_strSnkSlotName = "slot-z";
  f.m_strSnkSubSlotName = "sub-z";
  f.m_strSnkPortName = "port-z";
  ASSERT_EQ(0u, TNFiberDBAccess::CreateFiber(f));
  EXPECT_EQ(1, TNFiberDBAccess::GetTotalFiberNum());
  // Asked of the table directly, because the row read below returns the sub-slot names empty; this
  // is the proof that the insert stored them.
  EXPECT_EQ("sub-a", Value("select srcSubSlotName from InventoryDB..tFiber where cID = 7"));

  TELinkweave back;
  ASSERT_EQ(0u, TNFiberDBAccess::GetFiberByID(7, back));
  EXPECT_EQ(7, back.m_iFiberID);
  EXPECT_EQ(11, back.m_iEmsFiberID);
  EXPECT_EQ(0x1234, back.m_llSrcNeID);
  EXPECT_EQ(21, back.m_llSrcOneID);
  EXPECT_EQ(2, back.m_iSrcShelfID);
  EXPECT_EQ(3, back.m_iSrcSubSlotID);
  EXPECT_EQ(7, back.m_llSrcPortID);
  EXPECT_EQ("cli-a", back.m_strSrcCliName);
  EXPECT_EQ(0x300005, back.m_llSnkNeID);
  EXPECT_EQ("cli-z", back.m_strSnkCliName);
  EXPECT_EQ(5, back.m_iLevel);
  EXPECT_EQ(2, back.m_ucDirection);
  EXPECT_DOUBLE_EQ(12.5, back.m_dLength);
  EXPECT_FLOAT_EQ(0.25f, back.m_fWane);
  EXPECT_EQ(310, back.m_usType);
  EXPECT_EQ(1, back.m_ucMediumType);
  EXPECT_EQ("f7", back.m_strName);
  EXPECT_EQ("bu", back.m_strBuildUser);
  EXPECT_EQ("mu", back.m_strMaintainUser);
  EXPECT_EQ(1700000000, back.m_llBuildTime);
  EXPECT_EQ(3, back.m_ucState);
  EXPECT_EQ("memo", back.m_strMemo);
  EXPECT_EQ("ul", back.m_strUserLabel);
  EXPECT_EQ("um", back.m_strUserMarker);
  EXPECT_EQ("ow", back.m_strOwner);
  EXPECT_EQ("u7", back.m_strUniqueID);
  EXPECT_EQ(4, back.m_iPortState);
  EXPECT_EQ(6, back.m_usReserveStatus);
  EXPECT_EQ("fdn-a", back.m_strSrcFDN);
  EXPECT_EQ("fdn-z", back.m_strSnkFDN);
  EXPECT_EQ("10G", back.m_strSpeed);
  EXPECT_EQ(9, back.m_iWeight);
  EXPECT_EQ("1:1", back.m_strRatio);
  EXPECT_EQ(2, back.m_iMaintainState);
  EXPECT_EQ(123456789012LL, back.m_llDelayTime);
  EXPECT_EQ("dn-7", back.m_strDN);
  EXPECT_FLOAT_EQ(0.5f, back.m_fFailureRate);
  EXPECT_EQ(8, back.m_iMttr);
  EXPECT_EQ("one-a", back.m_strSrcOneName);
  EXPECT_EQ("slot-a", back.m_strSrcSlotName);
  EXPECT_EQ("port-a", back.m_strSrcPortName);
  EXPECT_EQ("one-z", back.m_strSnkOneName);
  EXPECT_EQ("slot-z", back.m_strSnkSlotName);
  EXPECT_EQ("port-z", back.m_strSnkPortName);
  // Sub-slot names are not read with the row; an NE below 0x300000 is named
  // by the REST agent, the others keep their stored name.
  EXPECT_EQ("", back.m_strSrcSubSlotName);
  EXPECT_EQ("", back.m_strSnkSubSlotName);
  EXPECT_EQ("rest-4660", back.m_strSrcNeName);
  EXPECT_EQ("stored-3145733", back.m_strSnkNeName);

  std::list<TELinkweave> subs;
  // The condition is passed with its own "where". This read is the counterpart of the full row
  // read: it fills in the sub-slot names and leaves the fibre's own name empty, so its records do
  // not replace those of GetFiberByID.
  ASSERT_EQ(0u, TNFiberDBAccess::ExcuteSQLQuerySubSlotName(" where cID = 7", subs));
  ASSERT_EQ(1u, subs.size());
  EXPECT_EQ("sub-a", subs.front().m_strSrcSubSlotName);
  EXPECT_EQ("sub-z", subs.front().m_strSnkSubSlotName);
  EXPECT_EQ("", subs.front().m_strName);

  // The end names by DN, as the end-name builder reads them.
  for (auto [name, want] :
       std::vector<std::pair<std::string, std::string>>{{"TEFiberIFImplDAO::getSrcBoardNameFromDB_WrapSql", "slot-a"},
                                                        {"TEFiberIFImplDAO::getDstBoardNameFromDB_WrapSql", "slot-z"},
                                                        {"TEFiberIFImplDAO::getSrcPortNameFromDB_WrapSql", "port-a"},
                                                        {"TEFiberIFImplDAO::getDstPortNameFromDB_WrapSql", "port-z"}}) {
    dao::CSqlSession s("InventoryDB");
    dao::CExecResult r;
    // The parameter is found by its key "dn", and the value is the DN given to the fibre above.
    // Each of the four statements returns its name as the first column.
    std::map<std::string, std::string> dn{{"dn", "dn-7"}};
    ASSERT_TRUE(s.Select(name, dn, r).IsOK()) << name;
    ASSERT_TRUE(r.FetchNextRow()) << name;
    EXPECT_EQ(want, r.GetValue(0).AsText()) << name;
  }

  f.m_strName = "renamed";
  ASSERT_EQ(0u, TNFiberDBAccess::ModifyFiber(f));
  EXPECT_EQ("renamed", Value("select cName from InventoryDB..tFiber where cID = 7"));

  // A missing id reads as success and leaves the record as it was.
  TELinkweave untouched;
  // A marker in the record, since the return value does not tell a missing row from a found one: a
  // caller has to look at the record itself, for instance at its id.
  untouched.m_strName = "keep";
  ASSERT_EQ(0u, TNFiberDBAccess::GetFiberByID(8, untouched));
  EXPECT_EQ("keep", untouched.m_strName);

  // An empty list is a success with nothing to do, while a list whose ids match no row answers
  // FIBER_ERR_NO_ROW, as the last call of this test shows.
  EXPECT_EQ(0u, TNFiberDBAccess::DeleteFiberRecords({}));
  ASSERT_EQ(0u, TNFiberDBAccess::CreateFiber(Fiber(8, 0x300001, 0x300002)));
  ASSERT_EQ(0u, TNFiberDBAccess::DeleteFiberRecord(7));
  EXPECT_EQ(FIBER_ERR_NO_ROW, TNFiberDBAccess::DeleteFiberRecord(7));
  // Only fibre 8 has a row. One matching id is enough for success, so the result does not say that
  // fibre 9 was missing.
  ASSERT_EQ(0u, TNFiberDBAccess::DeleteFiberRecords({8, 9}));
  EXPECT_EQ(0, TNFiberDBAccess::GetTotalFiberNum());
  // Ids none of which has a row: "no row matched" reaches the caller.
  EXPECT_EQ(FIBER_ERR_NO_ROW, TNFiberDBAccess::DeleteFiberRecords({8, 9}));
}

// A fibre table of before, with the end names in "srcNeName" and the like,
// gets the present columns at start; its rows keep their names.
TEST_P(FiberDbTest, AnEarlierTableGetsTheEndNameColumnsWithItsData) {
  // The table is replaced by one of the earlier form. It has the same columns apart from the end
  // names, which are called srcOneName, srcNeName, dstSlotName and so on instead of cAONEName,
  // cANEName, cZSlotName.
  Exec("drop table InventoryDB..tFiber");
  Exec(
      "create table InventoryDB..tFiber ( cID int not null primary key, cEmsFiberID int not null "
      "default 0, cANE int not null default 0, cAONE int not null default 0, cAShelf int not null "
      "default -1, cASlot int not null default -1, cASubSlot int not null default -1, cAPort int not "
      "null default -1, cACliName varchar(255) default '', cZNE int not null default 0, cZONE int not "
      "null default 0, cZShelf int not null default -1, cZSlot int not null default -1, cZSubSlot int "
      "not null default -1, cZPort int not null default -1, cZCliName varchar(255) default '', cLevel "
      "int default 0, cEms int default 0, cDirection int default 0, cLength double precision default "
      "0, cWane real default 0, cType int default 0, cMediumType int default 0, cName varchar(255) "
      "default '', cBuildUser varchar(255) default '', cMaintainUser varchar(255) default '', "
      "cBuildtime int default 0, cState int default 0, cMemo varchar(1024) default '', cUserLabel "
      "varchar(255) default '', cUserMarker varchar(255) default '', cOwner varchar(255) default '', "
      "cUniqueID varchar(255) default '', cPortState int default 0, cReserveStatus int default 0, "
      "cAFDN varchar(512) default '', cZFDN varchar(512) default '', cSpeed varchar(64) default '', "
      "cWeight int default 0, cRatio varchar(64) default '', cMaintainState int default 0, cDelayTime "
      "bigint default 0, cDN varchar(512) default '', cFailureRate real default 0, cMttr int default "
      "0, srcOneName varchar(255) default '', srcNeName varchar(255) default '', srcSlotName "
      "varchar(255) default '', srcSubSlotName varchar(255) default '', srcPortName varchar(255) "
      "default '', dstOneName varchar(255) default '', dstNeName varchar(255) default '', dstSlotName "
      "varchar(255) default '', dstSubSlotName varchar(255) default '', dstPortName varchar(255) "
      "default '')");
  // Each name gets a value of its own, so a name copied into the wrong column is seen in the
  // joined text below.
  Exec(
      "insert into InventoryDB..tFiber (cID, srcOneName, srcNeName, srcSlotName, srcPortName, dstOneName, dstNeName, "
      "dstSlotName, dstPortName, srcSubSlotName) values (4, 'o1', 'n1', 's1', 'p1', 'o2', 'n2', 's2', 'p2', 'ss')");
  ASSERT_EQ(0u, TNFiberDBAccess::EnsureTables());
  // Shows the mapping in one string: srcOneName goes to cAONEName, dstNeName to cZNEName and so
  // on. srcSubSlotName is the exception and keeps its column name.
  EXPECT_EQ(
      "o1|n1|s1|p1|o2|n2|s2|p2|ss",
      Value("select cAONEName || '|' || cANEName || '|' || cASlotName || '|' || cAPortName || '|' || cZONEName || "
            "'|' || cZNEName || '|' || cZSlotName || '|' || cZPortName || '|' || srcSubSlotName "
            "from InventoryDB..tFiber where cID = 4"));
  TELinkweave read;
  // The row read names the present columns one by one, so it would fail if a column were still
  // missing after the conversion.
  ASSERT_EQ(0u, TNFiberDBAccess::GetFiberByID(4, read));
  EXPECT_EQ(4, read.m_iFiberID);
  // A table of the present form is left as it is.
  ASSERT_EQ(0u, TNFiberDBAccess::EnsureTables());
  EXPECT_EQ("n1", Value("select cANEName from InventoryDB..tFiber where cID = 4"));
}

TEST_P(FiberDbTest, ConditionReadsUseTheColumnOrderOfTheRowReader) {
  dao::CSqlSession s("InventoryDB");
  dao::CExecResult r;
  // Runs the named read without a condition on an empty table: only the column list of the result
  // matters here, not its rows.
  ASSERT_TRUE(s.Select("TNFiberDBAccessDAO::ExcuteSQLByCondition__ExecSql__branch_0", dao::no_param, r).IsOK());
  // The expected select list, position by position. Inserting, removing or moving a column shifts
  // all columns after it, so the statement and the row reader have to change together, and then
  // this list. The sub-slot names are not part of it.
  const char* const order[] = {
      "cID",        "cEmsFiberID", "cANE",         "cAONE",      "cAShelf",        "cASlot",     "cASubSlot",
      "cAPort",     "cACliName",   "cZNE",         "cZONE",      "cZShelf",        "cZSlot",     "cZSubSlot",
      "cZPort",     "cZCliName",   "cLevel",       "cEms",       "cDirection",     "cLength",    "cWane",
      "cType",      "cMediumType", "cName",        "cBuildUser", "cMaintainUser",  "cBuildtime", "cState",
      "cMemo",      "cUserLabel",  "cUserMarker",  "cOwner",     "cUniqueID",      "cPortState", "cReserveStatus",
      "cAONEName",  "cANEName",    "cASlotName",   "cAPortName", "cZONEName",      "cZNEName",   "cZSlotName",
      "cZPortName", "cSpeed",      "cWeight",      "cRatio",     "cMaintainState", "cAFDN",      "cZFDN",
      "cDelayTime", "cDN",         "cFailureRate", "cMttr"};
  ASSERT_EQ(53u, r.GetColumnCount());
  for (size_t i = 0; i < 53; ++i) {
    // Both names are put into lower case because PostgreSQL folds unquoted column names. The cast
    // to unsigned char is needed since tolower is undefined for negative char values.
    std::string got = r.GetColumnName(i), want = order[i];
    for (auto& c : got) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (auto& c : want) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_EQ(want, got) << i;
  }

  for (int id : {3, 5, 9}) ASSERT_EQ(0u, TNFiberDBAccess::CreateFiber(Fiber(id, 0x300001, 0x300002)));
  std::list<TELinkweave> out;
  // The caller's text is used as the tail of the read, so it brings its own "where". Of the ids 3,
  // 5 and 9 two are left, lowest first.
  ASSERT_EQ(0u, TNFiberDBAccess::ExcuteSQLByCondition(s, " where  cID > 3", out));
  ASSERT_EQ(2u, out.size());
  EXPECT_EQ(5, out.front().m_iFiberID);
  // This read replaces what the list held: two fibres afterwards, not four. ExcuteSQLByCondition
  // adds to the list instead, so the next call gives 2 + 3 = 5. Clear the list yourself when that
  // is not wanted.
  ASSERT_EQ(0u, TNFiberDBAccess::GetFiberByID(std::list<int>{3, 9}, out));
  EXPECT_EQ(2u, out.size());
  ASSERT_EQ(0u, TNFiberDBAccess::ExcuteSQLByCondition(s, "", out));
  EXPECT_EQ(5u, out.size());  // appended
  // A condition the server rejects comes back as FIBER_ERR_DB, not as an empty result.
  EXPECT_EQ(FIBER_ERR_DB, TNFiberDBAccess::ExcuteSQLByCondition(s, " where noSuchColumn = 1", out));
}

TEST_P(FiberDbTest, FilteredIdsInTheSortAttributesOrder) {
  // Build times of the fibres 1, 2 and 3. Ascending they give 2, 3, 1 and descending 1, 3, 2;
  // neither is the id order, so a missing sort would be noticed.
  const int times[] = {30, 10, 20};
  for (int id = 1; id <= 3; ++id) {
    TELinkweave f = Fiber(id, 0x300001, 0x300002);
    f.m_llBuildTime = times[id - 1];
    f.m_strName = id == 2 ? "b" : "a";
    ASSERT_EQ(0u, TNFiberDBAccess::CreateFiber(f));
  }
  std::map<int, FiberSqlColumnList> columns;
  columns[7].m_columns = {"cName"};
  // The second argument is the direction, true for ascending. The order is name descending, then
  // id ascending: fibre 2 ("b") comes first, then 1 and 3, which share the name "a".
  columns[7].AddColumn("cName", false).AddColumn("cID", true);
  dao::CSqlSession s("InventoryDB");
  // The 99 shows that found ids are added behind what the vector holds. That is why it is cleared
  // between the calls below.
  std::vector<int> ids{99};
  // The condition may come with or without "where": this call passes the bare term, the next one a
  // text that starts with the keyword.
  ASSERT_EQ(0u, TNFiberDBAccess::GetAllFiberIDByFilter(s, ids, 7, true, columns, " 1 = 1 "));
  EXPECT_EQ((std::vector<int>{99, 2, 1, 3}), ids);
  ids.clear();
  // An attribute without columns: by build time in the filter's direction.
  ASSERT_EQ(0u, TNFiberDBAccess::GetAllFiberIDByFilter(s, ids, 8, false, columns, " where cID > 0"));
  EXPECT_EQ((std::vector<int>{1, 3, 2}), ids);
  ids.clear();
  FiberFilterCondition filter;
  // The exact name "a" leaves the fibres 1 (time 30) and 3 (time 20). Ascending by build time,
  // that is 3, then 1.
  filter.m_strName = "a";
  filter.m_bFullMatch = true;
  filter.m_bCaseSensitive = true;
  std::string cond;
  BuildFiberAttrCondition(cond, filter);
  ASSERT_EQ(0u, TNFiberDBAccess::GetAllFiberIDByFilter(s, ids, 8, true, columns, cond));
  EXPECT_EQ((std::vector<int>{3, 1}), ids);
  ids.clear();
  // From a filter: its own column expressions; a sort attribute they lack
  // orders by build time in the filter's direction.
  FiberFilterCondition byFilter;
  // A sort attribute for which no columns are known. It must fall back to the build time and still
  // honour the direction: 30, 20, 10 gives 1, 3, 2.
  byFilter.m_iOrderBy = -12345;
  byFilter.m_bAscend = false;
  ASSERT_EQ(0u, TNFiberDBAccess::GetAllFiberIDByFilter(s, ids, byFilter, " where cID > 0"));
  EXPECT_EQ((std::vector<int>{1, 3, 2}), ids);
}

TEST_P(FiberDbTest, NinetyNineIdsInlineAHundredThroughATemporaryTable) {
  for (int id = 1; id <= 150; ++id) ASSERT_EQ(0u, TNFiberDBAccess::CreateFiber(Fiber(id, 0x300001, 0x300002)));
  std::vector<int> ids99, ids100;
  // Since 151 is prime, i * 3 % 151 gives 99 different ids between 1 and 150 and never 0, so each
  // one has a row. The order is not sorted: 3, 6 ... 150, then 2, 5 and so on.
  for (int i = 1; i <= 99; ++i) ids99.push_back(i * 3 % 151);
  for (int i = 1; i <= 100; ++i) ids100.push_back(i + 40);

  dao::CSqlSession s("InventoryDB");
  std::string cond;
  {
    // With 99 ids the guard makes no table, which shows in its empty name, and the condition then
    // lists the ids inline.
    IDTempTableGuard guard(&s, ids99);
    EXPECT_TRUE(guard.m_strTableName.empty());
    BuildFiberIDCondition(ids99, cond, guard);
    EXPECT_EQ(0u, cond.find(" where cID in (3,6,"));
    // The inline list is closed with -1: ",-1)" are the last four characters. This also keeps the
    // list valid SQL when there are no ids at all.
    EXPECT_EQ(cond.size() - 4, cond.find(",-1)"));
  }
  // Declared outside the block because the name is needed after the guard is gone, to show that
  // the table went with it.
  std::string table;
  {
    // The hundredth id is where the guard changes to a table. The result has to be checked before
    // the condition is used, since the condition names the table in either case.
    IDTempTableGuard guard(&s, ids100);
    ASSERT_EQ(0u, guard.m_iResult);
    table = guard.m_strTableName;
    EXPECT_EQ(0u, table.find("tmp_fiberId_"));
    BuildFiberIDCondition(ids100, cond, guard);
    EXPECT_EQ(" where cID in (select id from " + table + ") ", cond);
    std::list<TELinkweave> out;
    // The read has to run on the session the guard was made with: a temporary table belongs to its
    // connection, and another connection would not find it. The guard must also live until the
    // read is done.
    ASSERT_EQ(0u, TNFiberDBAccess::GetFiberInfoByCondition(cond, out, s));
    ASSERT_EQ(100u, out.size());
    EXPECT_EQ(41, out.front().m_iFiberID);
    EXPECT_EQ(140, out.back().m_iFiberID);
  }
  // Dropped with the guard.
  dao::CExecResult r;
  EXPECT_FALSE(
      s.ExecSql_OnlyForFrame("t", dao::SQL_TYPE_ANY, "select count(*) from " + table, dao::no_param, r).IsOK());

  std::list<TELinkweave> out;
  // These calls get no guard from the caller and cope with both sizes. The list is replaced each
  // time: 99 after the second call, not 199.
  ASSERT_EQ(0u, TNFiberDBAccess::GetFiberByIDs(ids100, out));
  EXPECT_EQ(100u, out.size());
  ASSERT_EQ(0u, TNFiberDBAccess::GetFiberByIDs(ids99, out));
  EXPECT_EQ(99u, out.size());
}

// A guard whose table cannot be made (its name taken by a view of the
// connection) answers 0x42008125 and still keeps the name and the join text.
TEST_P(FiberDbTest, AFailedTemporaryTableKeepsItsNameAndFilter) {
  std::vector<int> ids;
  for (int i = 1; i <= 100; ++i) ids.push_back(i);
  dao::CSqlSession s("InventoryDB");
  dao::CExecResult r;
  // The view lives on this session's connection and takes the very name the guard will choose, so
  // creating the table fails without any damage to the database.
  ASSERT_TRUE(s.ExecSql_OnlyForFrame("t", dao::SQL_TYPE_ANY, "create temporary view tmp_fiberId_66 as select 1 as id",
                                     dao::no_param, r)
                  .IsOK());
  // Fixes the number of the next table, so the guard below runs into the name just taken. The view
  // has to exist first.
  IDTempTableGuard::SetNextTempTableNumber(66);
  {
    IDTempTableGuard guard(&s, ids);
    // The only sign of the failure is m_iResult; the name and the filter look as they do after
    // success. A caller that skips this check would query a table that was never made.
    EXPECT_EQ(static_cast<int>(FIBER_ERR_DB), guard.m_iResult);
    EXPECT_EQ("tmp_fiberId_66", guard.m_strTableName);
    EXPECT_EQ("in (select id from tmp_fiberId_66) ", guard.m_strFilter.substr(guard.m_strFilter.find("in (")));
  }
  // The view is removed by hand because it belongs to the connection, which may serve later
  // sessions, and not to the guard.
  EXPECT_TRUE(s.ExecSql_OnlyForFrame("t", dao::SQL_TYPE_ANY, "drop view tmp_fiberId_66", dao::no_param, r).IsOK());
}

TEST(FiberQueryCond, TableNamesWrapAndTermsAreBuilt) {
  // 524287 is the last number (2 to the 19th, less 1), and after it the count starts again at 0. A
  // name is therefore unique only among 524288 tables in a row.
  IDTempTableGuard::SetNextTempTableNumber(524287);
  EXPECT_EQ("tmp_fiberId_524287", IDTempTableGuard::NextTempTableName());
  EXPECT_EQ("tmp_fiberId_0", IDTempTableGuard::NextTempTableName());
  // A guard without session and ids has no table, so the texts built with it list the ids inline.
  IDTempTableGuard none;
  EXPECT_EQ(" in (7,9,12)", IDTempTableGuardDAO::GenerateFilterSql_JoinTmpTblSql(none, {7, 9, 12}));
  // Without ids this function returns no text at all, and it adds no closing -1.
  // BuildFiberIDCondition below behaves otherwise and still builds a complete condition.
  EXPECT_EQ("", IDTempTableGuardDAO::GenerateFilterSql_JoinTmpTblSql(none, {}));
  std::string cond;
  BuildFiberIDCondition({}, cond, none);
  // No ids must not mean every fibre. "in (-1)" is valid SQL, whereas a list with nothing in it
  // would be a syntax error.
  EXPECT_EQ(" where cID in (-1)", cond);

  struct Level {
    int level;
    const char* term;
  } levels[] = {{61439, " cLevel = 61439"},
                {61440, " cLevel not in (65535100,65535102,65535101) and cLevel > 61440"},
                {65535101, " cLevel = 65535101"}};
  for (const auto& l : levels) {
    std::string c;
    // A level is normally compared for equality. 61440 stands for a range instead, with three
    // values left out of it, and one of those three, 65535101, is matched exactly when asked for
    // by itself.
    AppendLevelCondition(c, l.level);
    EXPECT_EQ(l.term, c);
  }
  FiberFilterCondition empty;
  cond.clear();
  BuildFiberAttrCondition(cond, empty);
  // A filter without any entry still gives a true term, so the caller can put "where" in front of
  // it without testing for empty text.
  EXPECT_EQ(" 1 = 1 ", cond);
  FiberFilterCondition lengthMinOnly;
  // A length range needs both ends. With the lower one alone the term is left out and the filter
  // matches every length.
  lengthMinOnly.m_strLengthBegin = "3";
  cond.clear();
  BuildFiberAttrCondition(cond, lengthMinOnly);
  EXPECT_EQ(" 1 = 1 ", cond);
  FiberFilterCondition notNumber;
  notNumber.m_strLengthBegin = "1";
  // The length texts go into the SQL as numbers without quotes, so a text that is not a number
  // never gets there: the whole range is dropped, the valid lower end included.
  notNumber.m_strLengthEnd = "1 or 1=1";
  cond.clear();
  BuildFiberAttrCondition(cond, notNumber);
  EXPECT_EQ(" 1 = 1 ", cond);
  EXPECT_EQ(" cName ASC, cLevel DESC", BuildOrderByList({{"cName", true}, {"cLevel", false}}));
  EXPECT_EQ(" cName ASC", BuildOrderByList({{"cName", true}}));
  // The comma stays at the end, so whoever uses this text has to put another column after it.
  // BuildOrderByList above puts its comma only between the terms.
  EXPECT_EQ("a,b,", JoinColumnList({"a", "b"}));
  EXPECT_EQ("(1,2)", StripInPrefix(" in (1,2)"));

  std::list<TELinkweave> fibers(2);
  fibers.front().m_iFiberID = 1;
  // The port id holds a sub-slot in the bits from 24 up and the port below them: 3 << 24 plus 5 is
  // sub-slot 3, port 5. Fibre 2 with a plain 5 has no such bits and is not collected.
  fibers.front().m_llSrcPortID = (3L << 24) | 5;
  fibers.back().m_iFiberID = 2;
  fibers.back().m_llSrcPortID = 5;
  std::list<int> ids;
  CollectSubSlotFibres(fibers, ids);
  EXPECT_EQ(std::list<int>{1}, ids);
  // The function changes the fibres it is given: the sub-slot is copied into its own field while
  // the port id keeps its full value, so the sub-slot is then present in both.
  EXPECT_EQ(3, fibers.front().m_iSrcSubSlotID);
  EXPECT_EQ((3L << 24) | 5, fibers.front().m_llSrcPortID);

  EXPECT_EQ(" cpipeId = 4 and    cfiberId = 7", BuildPipeRelCondition(4, {7}));
  // With several fibres the "or" terms stand in brackets, because "and" binds tighter: without
  // them only the first fibre would be tied to pipe 4.
  EXPECT_EQ(" cpipeId = 4 and (   cfiberId = 1  or cfiberId = 2  or cfiberId = 3 ) ",
            BuildPipeRelCondition(4, {1, 2, 3}));
  // No fibres means no fibre term. Used in a deletion, this condition covers all relations of the
  // pipe, so callers have to deal with an empty list before they build it.
  EXPECT_EQ(" cpipeId = 4", BuildPipeRelCondition(4, {}));
}

TEST_P(FiberDbTest, NamesWithQuotePercentAndUnderscoreMatchLiterally) {
  // The names come in pairs that differ just where an unescaped pattern would not: "50%" and
  // "500", "x_y" and "xzy". Ids follow this order, which is the order the results are compared in.
  const char* names[] = {"a'b", "50%", "500", "x_y", "xzy", "back\\slash", "Mixed", "Plain", "plain", "PLAIN"};
  int id = 0;
  for (const char* n : names) {
    TELinkweave f = Fiber(++id, 0x300001, 0x300002);
    f.m_strName = n;
    ASSERT_EQ(0u, TNFiberDBAccess::CreateFiber(f));
  }
  // With exact false the filter is looked for anywhere in the name; with exact true the whole name
  // must be equal. "MIXED" with both exact and case-insensitive therefore finds "Mixed".
  struct Case {
    const char* filter;
    bool exact, caseSensitive;
    std::vector<std::string> want;
  } cases[] = {
      {"'", false, true, {"a'b"}},
      {"a'b", true, true, {"a'b"}},
      {"%", false, true, {"50%"}},
      {"_", false, false, {"x_y"}},
      {"x_y", true, false, {"x_y"}},
      {"\\", false, true, {"back\\slash"}},
      {"mixed", false, false, {"Mixed"}},
      {"MIXED", true, false, {"Mixed"}},
      {"mixed", true, true, {}},
      // Case-sensitive or not, the same rows on either server.
      {"pla", false, true, {"plain"}},
      {"pla", false, false, {"Plain", "plain", "PLAIN"}},
      {"PLAIN", true, true, {"PLAIN"}},
  };
  dao::CSqlSession s("InventoryDB");
  for (const auto& c : cases) {
    FiberFilterCondition filter;
    filter.m_strName = c.filter;
    filter.m_bFullMatch = c.exact;
    filter.m_bCaseSensitive = c.caseSensitive;
    std::string cond;
    BuildFiberAttrCondition(cond, filter);
    std::list<TELinkweave> out;
    // The condition is put into the message because a name that is not quoted properly fails here
    // as broken SQL, before any result is compared.
    ASSERT_EQ(0u, TNFiberDBAccess::GetFiberInfoByCondition(" where " + cond, out, s)) << cond;
    std::vector<std::string> got;
    for (const auto& f : out) got.push_back(f.m_strName);
    EXPECT_EQ(c.want, got) << c.filter << " exact=" << c.exact << ": " << cond;
  }
  FiberFilterCondition users;
  // No fibre has this builder. What counts is that the read succeeds: the quote in a field other
  // than the name has to be escaped as well.
  users.m_strBuildPerson = "o'neil";
  users.m_bCaseSensitive = true;
  std::string cond;
  BuildFiberAttrCondition(cond, users);
  std::list<TELinkweave> out;
  EXPECT_EQ(0u, TNFiberDBAccess::GetFiberInfoByCondition(" where " + cond, out, s));
  EXPECT_TRUE(out.empty());
}

TEST_P(FiberDbTest, PipesRelationsAndCounts) {
  TEFiberPipe a, b;
  a.m_iPipeId = 1;
  a.m_strName = "north";
  a.m_strMemo = "first memo";
  a.m_iBuildTime = 100;
  a.m_strBuildUser = "ann";
  a.GenUniqueId();
  b.m_iPipeId = 2;
  b.m_strName = "south";
  b.m_iBuildTime = 200;
  ASSERT_EQ(0u, TNFiberPipeDBAccess::CreatePipe(a));
  ASSERT_EQ(0u, TNFiberPipeDBAccess::CreatePipe(b));
  // The unique id ends with " - " and the pipe id, for pipe 1 the four characters " - 1".
  // GenUniqueId therefore has to be called after m_iPipeId is set.
  EXPECT_EQ(a.m_strUniqueId.size() - 4, a.m_strUniqueId.rfind(" - 1"));

  // A rename to another pipe's name is refused and writes nothing; its own
  // name is no conflict; an empty name counts as taken.
  TEFiberPipe clash = b;
  clash.m_strName = "north";
  // The name check belongs to the manager. TNFiberPipeDBAccessDAO::ModifPipe, used further down,
  // writes the row or answers that there was none.
  EXPECT_EQ(FIBER_ERR_PIPE_NAME_EXISTS, TEFiberPipeMgr::Instance()->ModifyPipe(clash));
  EXPECT_EQ("south", Value("select cName from InventoryDB..tFiberPipe where cID = 2"));
  TEFiberPipe same = a;
  same.m_strMemo = "changed";
  EXPECT_EQ(0u, TEFiberPipeMgr::Instance()->ModifyPipe(same));
  EXPECT_EQ("changed", Value("select cMemo from InventoryDB..tFiberPipe where cID = 1"));
  bool exists = false;
  TEFiberPipe unnamed;
  EXPECT_EQ(0u, TNFiberPipeDBAccessDAO::IsExistPipe(unnamed, exists));
  EXPECT_TRUE(exists);
  TEFiberPipe quoted = b;
  quoted.m_strName = "o'clock";
  // The flag still holds true from the call before, so it is reset to make this answer readable on
  // its own.
  exists = false;
  EXPECT_EQ(0u, TNFiberPipeDBAccessDAO::IsExistPipe(quoted, exists));
  EXPECT_FALSE(exists);
  TEFiberPipe ghost;
  ghost.m_iPipeId = 99;
  ghost.m_strName = "ghost";
  EXPECT_EQ(FIBER_ERR_NO_ROW, TNFiberPipeDBAccessDAO::ModifPipe(ghost));

  for (int f : {10, 11}) ASSERT_EQ(0u, TNFiberRelPipeDBAccessDAO::CreateFiberRelPipe(f, 1));
  ASSERT_EQ(0u, TNFiberRelPipeDBAccessDAO::CreateFiberRelPipe(10, 1));  // a duplicate row
  std::vector<int> pipes{77};
  // One entry is added for each relation row, not for each pipe: fibre 10 has two rows and fibre
  // 11 one, so pipe 1 comes three times behind the 77. Callers that need each pipe once have to
  // remove the repeats.
  ASSERT_EQ(0u, TNFiberRelPipeDBAccessDAO::GetPipeIDByFiber({10, 11}, pipes));
  EXPECT_EQ((std::vector<int>{77, 1, 1, 1}), pipes);

  // The count map holds the pipes with relations only, whatever it held before.
  std::map<int, int> counts{{42, 9}};
  ASSERT_EQ(0u, TNFiberRelPipeDBAccessDAO::GetFiberCountMap(counts));
  // Three rows but two different fibres, so the count is 2. The entry 42 is gone: the map is
  // emptied before it is filled.
  EXPECT_EQ((std::map<int, int>{{1, 2}}), counts);
  // The count query on its own: one row per pipe, its distinct fibres.
  dao::CCursorTable countRows;
  TNFiberRelPipeDBAccessDAO::GetFiberCountMap__ExecSql(countRows);
  ASSERT_TRUE(countRows.FetchNextRow());
  int countPipe = 0, countFibres = 0;
  // The extraction follows the column order of the query, pipe first and count second.
  // FetchNextRow has to be called before the first row can be read.
  countRows >> countPipe >> countFibres;
  EXPECT_EQ(1, countPipe);
  EXPECT_EQ(2, countFibres);
  EXPECT_FALSE(countRows.FetchNextRow());

  // Counts: distinct fibres; a pipe without relations gets 0.
  Exec("update InventoryDB..tFiberPipe set cFiberCnt = 5");
  // The vector form takes the counts from the relations, and the wrong 5 set above shows which
  // rows it wrote. The map form used next writes the numbers it is given.
  ASSERT_EQ(0u, TNFiberPipeDBAccessDAO::ModifFiberCnt(std::vector<int>{1, 2}));
  EXPECT_EQ(2, Count("select cFiberCnt from InventoryDB..tFiberPipe where cID = 1"));
  EXPECT_EQ(0, Count("select cFiberCnt from InventoryDB..tFiberPipe where cID = 2"));
  // Pipe 9 has no row, so the call answers FIBER_ERR_NO_ROW, yet pipe 2 behind it still gets its
  // 4. An error from this form does not mean that nothing was written.
  EXPECT_EQ(FIBER_ERR_NO_ROW, TNFiberPipeDBAccessDAO::ModifFiberCnt(std::map<int, int>{{9, 1}, {2, 4}}, {9, 2}));
  EXPECT_EQ(4, Count("select cFiberCnt from InventoryDB..tFiberPipe where cID = 2"));

  // The one record already there shows the difference: an empty id list leaves the vector alone,
  // while a list with ids replaces its content. Pipe 5 does not exist and is left out without an
  // error.
  std::vector<TEFiberPipe> got(1);
  EXPECT_EQ(0u, TNFiberPipeDBAccessDAO::GetPartPipe({}, got));
  EXPECT_EQ(1u, got.size());
  ASSERT_EQ(0u, TNFiberPipeDBAccessDAO::GetPartPipe({2, 1, 5}, got));
  ASSERT_EQ(2u, got.size());
  TEFiberPipeFilter byMemo;
  // The memo is matched as a part: "chang" finds the "changed" written above. The count read with
  // the pipe is the 2 from the recount.
  byMemo.m_strMemo = "chang";
  ASSERT_EQ(0u, TNFiberPipeDBAccessDAO::FilterFiberPipe(byMemo, got));
  ASSERT_EQ(1u, got.size());
  EXPECT_EQ("north", got[0].m_strName);
  EXPECT_EQ("ann", got[0].m_strBuildUser);
  EXPECT_EQ(2, got[0].m_iFiberCnt);
  TEFiberPipeFilter pct;
  // Taken literally, "%" occurs in neither name. As a wildcard it would return both pipes.
  pct.m_strName = "%";
  ASSERT_EQ(0u, TNFiberPipeDBAccessDAO::FilterFiberPipe(pct, got));
  EXPECT_TRUE(got.empty());
  ASSERT_EQ(0u, TNFiberPipeDBAccessDAO::GetAllPipe(got));
  EXPECT_EQ(2u, got.size());

  dao::CExecStatus st;
  // Takes fibre 11 out of pipe 1. Of the three rows the two of fibre 10 are left, the duplicate
  // included.
  TNFiberRelPipeDBAccessDAO::RemoveFiberAndPipeRel__ExecSql(st, BuildPipeRelCondition(1, {11}));
  EXPECT_TRUE(st.IsOK());
  EXPECT_EQ(2, Count("select count(*) from InventoryDB..tFiberPipeRel"));

  EXPECT_EQ(0u, TEFiberPipeMgr::Instance()->DeletePipes({}));
  ASSERT_EQ(0u, TEFiberPipeMgr::Instance()->DeletePipes({1, 2}));
  EXPECT_EQ(0, Count("select count(*) from InventoryDB..tFiberPipe"));
  EXPECT_EQ(0, Count("select count(*) from InventoryDB..tFiberPipeRel"));
  // Relations already gone: still success.
  EXPECT_EQ(0u, TNFiberPipeDBAccess::DeletePipesAndRels({1}));

  // The pipes, their relations and the pipes once more are one unit: when
  // the relations cannot be deleted, the pipe rows stay.
  Exec("insert into InventoryDB..tFiberPipe (cID, cName) values (5, 'kept')");
  // Without the relation table the deletion fails after the pipe row has already been deleted, so
  // the row is still there only if the whole unit was rolled back.
  Exec("drop table InventoryDB..tFiberPipeRel");
  EXPECT_NE(0u, TNFiberPipeDBAccess::DeletePipesAndRels({5}));
  EXPECT_EQ(1, Count("select count(*) from InventoryDB..tFiberPipe where cID = 5"));
  // Makes the dropped relation table again.
  ASSERT_EQ(0u, TNFiberDBAccess::EnsureTables());
}

// Relations of deleted fibres: fibres in no pipe delete nothing and answer 0;
// a fibre in a pipe leaves it, and the pipe's count is taken again.
TEST_P(FiberDbTest, PipeRelationsOfDeletedFibres) {
  TEFiberPipe a;
  a.m_iPipeId = 1;
  a.m_strName = "east";
  ASSERT_EQ(0u, TNFiberPipeDBAccess::CreatePipe(a));
  for (int f : {10, 11}) ASSERT_EQ(0u, TNFiberRelPipeDBAccessDAO::CreateFiberRelPipe(f, 1));
  // A count that is wrong on purpose: it stays 5 as long as nothing is recounted and changes to
  // the true number as soon as the pipe is touched.
  Exec("update InventoryDB..tFiberPipe set cFiberCnt = 5");
  EXPECT_EQ(0u, DeleteFiberPipeRelByFiber({}));
  EXPECT_EQ(0u, DeleteFiberPipeRelByFiber({30, 31}));
  EXPECT_EQ(2, Count("select count(*) from InventoryDB..tFiberPipeRel"));
  EXPECT_EQ(5, Count("select cFiberCnt from InventoryDB..tFiberPipe where cID = 1"));
  // Only fibre 11 is in a pipe. Fibre 30 does no harm in the same call, and the recount gives 1
  // for the remaining fibre 10.
  EXPECT_EQ(0u, DeleteFiberPipeRelByFiber({11, 30}));
  EXPECT_EQ(1, Count("select count(*) from InventoryDB..tFiberPipeRel"));
  EXPECT_EQ(1, Count("select cFiberCnt from InventoryDB..tFiberPipe where cID = 1"));
  // The last fibre leaves. The pipe no longer appears in the grouped count of the relations, so
  // its 0 has to be written for it explicitly.
  EXPECT_EQ(0u, DeleteFiberPipeRelByFiber({10}));
  EXPECT_EQ(0, Count("select count(*) from InventoryDB..tFiberPipeRel"));
  EXPECT_EQ(0, Count("select cFiberCnt from InventoryDB..tFiberPipe where cID = 1"));
}

// The relations of deleted fibres and the pipes' recount are one unit: when
// the counts cannot be written, the relations stay and the error is returned.
TEST_P(FiberDbTest, PipeRelationsOfDeletedFibresStayWhenTheRecountFails) {
  TEFiberPipe a;
  a.m_iPipeId = 1;
  a.m_strName = "east";
  ASSERT_EQ(0u, TNFiberPipeDBAccess::CreatePipe(a));
  for (int f : {10, 11}) ASSERT_EQ(0u, TNFiberRelPipeDBAccessDAO::CreateFiberRelPipe(f, 1));
  // Without the pipe table the relations can still be deleted, but the count after them cannot be
  // written. This reaches the point where half of the work is done.
  Exec("drop table InventoryDB..tFiberPipe");
  EXPECT_NE(0u, DeleteFiberPipeRelByFiber({10}));
  EXPECT_EQ(2, Count("select count(*) from InventoryDB..tFiberPipeRel"));
  ASSERT_EQ(0u, TNFiberDBAccess::EnsureTables());
}

// Pipe names with wildcard characters and case variants match literally and
// with their case, on either server; fibres leave a pipe 1200 at a time and
// a duplicate name is refused at creation.
TEST_P(FiberDbTest, PipeNamesMatchLiterallyAndLargeRemovals) {
  int id = 0;
  for (const char* n : {"a_b", "axb", "50%", "500", "Plain", "plain", "PLAIN"}) {
    TEFiberPipe p;
    p.m_iPipeId = ++id;
    p.m_strName = n;
    p.m_iBuildTime = 100;
    ASSERT_EQ(0u, TNFiberPipeDBAccess::CreatePipe(p));
  }
  const struct {
    const char* name;
    std::vector<std::string> want;
  } cases[] = {{"_", {"a_b"}}, {"a_b", {"a_b"}}, {"%", {"50%"}}, {"pla", {"plain"}}, {"PLA", {"PLAIN"}}};
  // The pipe filter has no switches for exact or case-insensitive matching, unlike the fibre
  // filter: it looks for a part of the name in the given case, so "pla" finds "plain" but neither
  // "Plain" nor "PLAIN".
  for (const auto& c : cases) {
    TEFiberPipeFilter f;
    f.m_strName = c.name;
    std::vector<TEFiberPipe> got;
    ASSERT_EQ(0u, TNFiberPipeDBAccessDAO::FilterFiberPipe(f, got)) << c.name;
    std::vector<std::string> names;
    for (const auto& p : got) names.push_back(p.m_strName);
    EXPECT_EQ(c.want, names) << c.name;
  }
  TEFiberPipe taken;
  taken.m_strName = "plain";
  // The record has no id, yet it is refused for its name alone. The seven rows counted next show
  // that nothing was inserted.
  EXPECT_EQ(FIBER_ERR_PIPE_NAME_EXISTS, TEFiberPipeMgr::Instance()->CreatePipe(taken));
  EXPECT_EQ(7, Count("select count(*) from InventoryDB..tFiberPipe"));

  std::vector<FiberPipeRel> rels;
  std::list<int> fibres;
  for (int f = 1; f <= 1200; ++f) {
    rels.push_back(FiberPipeRel{1, f});
    fibres.push_back(f);
  }
  // One more relation, which is not in the list of fibres to remove. It shows that a large removal
  // takes the given fibres only and does not empty the pipe.
  rels.push_back(FiberPipeRel{1, 5000});
  // The batch insert also brings the pipe's stored count up to date: 1200 + 1 = 1201, although no
  // count function is called here.
  ASSERT_EQ(0u, TNFiberRelPipeDBAccessDAO::CreateBatchFiberRelPipe(rels));
  EXPECT_EQ(1201, Count("select cFiberCnt from InventoryDB..tFiberPipe where cID = 1"));
  // The same holds for the removal: fibre 5000 is left and the stored count goes from 1201 to 1.
  ASSERT_EQ(0u, RemoveFiberAndPipeRel(1, fibres));
  EXPECT_EQ(1, Count("select count(*) from InventoryDB..tFiberPipeRel"));
  EXPECT_EQ(1, Count("select cFiberCnt from InventoryDB..tFiberPipe where cID = 1"));
}

TEST_P(FiberDbTest, JumpersCreateModifyLoadDelete) {
  TEJumper j;
  j.m_iJumperID = 4;
  j.m_iFiberID = 7;
  // Needs more than 32 bits: cut to 32, it would read back as 1.
  j.m_ulInIndex = 0x100000001ULL;
  j.m_ulOutIndex = 3;
  j.m_strName = "j'4";
  j.m_strAddress = "rack 1";
  j.m_strMemo = "m";
  ASSERT_EQ(0u, TNJumperDBAccessDAO::CreateJumper(j));
  j.m_strName = "j4b";
  ASSERT_EQ(0u, TNJumperDBAccessDAO::ModifyJumper(j));
  TEJumper other = j;
  // The change succeeds although there is no jumper 5. This differs from the pipe's ModifPipe,
  // which answers FIBER_ERR_NO_ROW, so a caller cannot learn from the result that the jumper is
  // missing.
  other.m_iJumperID = 5;
  EXPECT_EQ(0u, TNJumperDBAccessDAO::ModifyJumper(other));  // no row: not examined
  std::vector<TEJumper> all;
  ASSERT_EQ(0u, TNJumperDBAccessDAO::LoadJumper(all));
  ASSERT_EQ(1u, all.size());
  EXPECT_EQ("j4b", all[0].m_strName);
  EXPECT_EQ(0x100000001ULL, all[0].m_ulInIndex);
  EXPECT_EQ("rack 1", all[0].m_strAddress);
  EXPECT_EQ(7, all[0].m_iFiberID);

  // Through the facade: the row first, then the cache.
  ASSERT_EQ(0u, pSDHDataManager->AddJumper(j));
  j.m_strMemo = "facade";
  ASSERT_EQ(0u, TNSDHDataMgrIF::ModifyJumper(j));
  TEJumper cached;
  ASSERT_EQ(0u, pSDHDataManager->GetJumperbyID(4, cached));
  EXPECT_EQ("facade", cached.m_strMemo);
  EXPECT_EQ("facade", Value("select cMemo from InventoryDB..tJumper where cID = 4"));

  ASSERT_EQ(0u, TNJumperDBAccess::DeleteJumper(4));
  // The row went with the call before, so the batch form has nothing to delete and says so, as the
  // fibre deletion does.
  EXPECT_EQ(FIBER_ERR_NO_ROW, TNJumperDBAccess::DeleteBatchJumper({4}));
}

TEST_P(FiberDbTest, IdToNameRowsInsertUpdateAndNoOp) {
  ID2NameIndex ne;
  ne.m_neID = 0x300001;
  // An empty name is not stored and is no error. Rows without a name would otherwise pile up for
  // boards and ports whose name is unknown.
  EXPECT_EQ(0u, TNFiberDBAccess::CreateIDName(ne, ""));
  EXPECT_EQ(0, Count("select count(*) from InventoryDB..tbl_FiberID2Names"));
  ASSERT_EQ(0u, TNFiberDBAccess::CreateIDName(ne, "NE-1"));
  EXPECT_EQ("NE-1", Value("select cName from InventoryDB..tbl_FiberID2Names where neID = 3145729"));
  // The stored name gets spaces around it. The comparison ignores them, so the same name does not
  // cause an update and the spaces stay in the row.
  Exec("update InventoryDB..tbl_FiberID2Names set cName = '  NE-1 ' where neID = 3145729");
  ASSERT_EQ(0u, TNFiberDBAccess::CreateIDName(ne, "NE-1"));  // same after trimming: nothing changes
  EXPECT_EQ("  NE-1 ", Value("select cName from InventoryDB..tbl_FiberID2Names where neID = 3145729"));
  // A different name changes the existing row. The count of 1 below shows that no second row was
  // added for the NE.
  ASSERT_EQ(0u, TNFiberDBAccess::CreateIDName(ne, "NE-1'new"));
  EXPECT_EQ("NE-1'new", Value("select cName from InventoryDB..tbl_FiberID2Names where neID = 3145729"));
  EXPECT_EQ(1, Count("select count(*) from InventoryDB..tbl_FiberID2Names"));

  // A port row with another CLI name is not this port's row.
  ID2NameIndex port;
  port.m_neID = 0x300001;
  port.m_shelfID = 1;
  port.m_slotID = 2;
  port.m_portID = 3;
  port.m_cliName = "eth0";
  ASSERT_EQ(0u, TNFiberDBAccess::CreateIDName(port, "P3"));
  // The CLI name is part of the key. The same port 3 with "eth1" is therefore a new row and not a
  // rename of the "eth0" row.
  port.m_cliName = "eth1";
  ASSERT_EQ(0u, TNFiberDBAccess::CreateIDName(port, "P3b"));
  EXPECT_EQ(2, Count("select count(*) from InventoryDB..tbl_FiberID2Names where portID = 3"));
  // A new row's texts go into the inserted SQL as quoted literals.
  ID2NameIndex quoted = port;
  quoted.m_portID = 4;
  quoted.m_cliName = "eth'4";
  ASSERT_EQ(0u, TNFiberDBAccess::CreateIDName(quoted, "P4'x"));
  EXPECT_EQ("P4'x", Value("select cName from InventoryDB..tbl_FiberID2Names where cliName = 'eth''4'"));
  Exec("delete from InventoryDB..tbl_FiberID2Names where portID = 4");
  // Texts that read as SQL or as statement placeholders are stored as they
  // are, inserted and updated alike.
  struct Hostile {
    const char* cli;
    const char* name;
    const char* renamed;
  };
  const Hostile hostile[] = {
      {"a\\b", "x'); delete from InventoryDB..tbl_FiberID2Names; --", "y' or '1'='1"},
      {"{index.m_cliName}", "{name}", "{strUpdateName}"},
      {"c'--", "100%_\\'", "$1 ?"},
  };
  // These ports start at 10, away from port 3, so that one statement can remove them all
  // afterwards and the two rows of port 3 can be counted undisturbed.
  int hostilePort = 10;
  for (const Hostile& h : hostile) {
    SCOPED_TRACE(h.name);
    ID2NameIndex odd = port;
    odd.m_portID = hostilePort++;
    odd.m_cliName = h.cli;
    ASSERT_EQ(0u, TNFiberDBAccess::CreateIDName(odd, h.name));
    const std::string where = " from InventoryDB..tbl_FiberID2Names where portID = " + std::to_string(odd.m_portID);
    EXPECT_EQ(1, Count("select count(*)" + where));
    EXPECT_EQ(h.name, Value("select cName" + where));
    EXPECT_EQ(h.cli, Value("select cliName" + where));
    // The second call takes the update path, which builds its text differently from the insert, so
    // each odd text goes through both. The count stays at 1.
    ASSERT_EQ(0u, TNFiberDBAccess::CreateIDName(odd, h.renamed));
    EXPECT_EQ(h.renamed, Value("select cName" + where));
    EXPECT_EQ(1, Count("select count(*)" + where));
  }
  EXPECT_EQ(2, Count("select count(*) from InventoryDB..tbl_FiberID2Names where portID = 3"));
  Exec("delete from InventoryDB..tbl_FiberID2Names where portID >= 10");
  // port still carries the CLI name "eth1", so only that row is renamed and the "eth0" row of the
  // same port keeps "P3".
  ASSERT_EQ(0u, TNFiberDBAccess::ModifyIDName(port, "P3c"));
  EXPECT_EQ("P3c", Value("select cName from InventoryDB..tbl_FiberID2Names where cliName = 'eth1'"));
  EXPECT_EQ("P3", Value("select cName from InventoryDB..tbl_FiberID2Names where cliName = 'eth0'"));

  // The second argument sets how far the deletion reaches: 3 removes the row of this one port and
  // CLI name, 2 removes all rows of the NE whatever the other ids of the index say.
  ASSERT_EQ(0u, TNFiberDBAccess::DeleteIDName(port, 3));
  EXPECT_EQ(1, Count("select count(*) from InventoryDB..tbl_FiberID2Names where portID = 3"));
  ASSERT_EQ(0u, TNFiberDBAccess::DeleteIDName(port, 2));  // every row of the NE
  EXPECT_EQ(0, Count("select count(*) from InventoryDB..tbl_FiberID2Names"));

  // The ends of a fibre; rows without a name are cleaned up.
  TELinkweave f = Fiber(1, 0x300001, 0x300002);
  f.m_llSrcOneID = 9;
  f.m_strSrcOneName = "ONE-9";
  f.m_strSrcSlotName = "slot";
  f.m_strSrcPortName = "port";
  ASSERT_EQ(0u, CreateFiberIDNames(f));
  // The source end gives a ONE, an NE, a board and a port name. The sink end has only its NE name,
  // because names left empty make no row: 4 + 1 = 5.
  EXPECT_EQ(5, Count("select count(*) from InventoryDB..tbl_FiberID2Names"));
  Exec(
      "insert into InventoryDB..tbl_FiberID2Names (oneID, neID, shelfID, slotID, subSlotID, portID, cliName, cName) "
      "values (-1, 5, -1, -1, -1, -1, '', '')");
  // This statement removes the nameless row added above, which takes the table from 6 rows back to
  // 5. The named rows are not touched.
  ASSERT_EQ(0u, NeDBaccessDAO::InsertID2Names__ExecSql());
  EXPECT_EQ(5, Count("select count(*) from InventoryDB..tbl_FiberID2Names"));

  // The stored end names from the table.
  ASSERT_EQ(0u, TNFiberDBAccess::CreateFiber(f));
  // slotID = -1 picks the row of the NE itself; its board and port rows have the same neID and
  // keep their names.
  Exec("update InventoryDB..tbl_FiberID2Names set cName = 'fresh' where neID = 3145729 and slotID = -1");
  dao::CSqlSession s("InventoryDB");
  // Copies the names of the table into the fibre rows. The NE's stored name becomes "fresh", and
  // the ONE name stays because the table holds the same one.
  TNFiberDBAccessDAO::ModifyFiberNames(s);
  EXPECT_EQ("fresh", Value("select cANEName from InventoryDB..tFiber where cID = 1"));
  EXPECT_EQ("ONE-9", Value("select cAONEName from InventoryDB..tFiber where cID = 1"));
}

TEST_P(FiberDbTest, FibreIdToNameRowsEndAsNameByNameWritingLeavesThem) {
  const char* const seed[] = {"(-1, 3145729, -1, -1, -1, -1, '', 'NE-1')",         // the same name
                              "(-1, 3145730, -1, -1, -1, -1, '', ' old ')",        // another name
                              "(-1, 3145729, -1, 1, -1, -1, '', '  slot ')",       // the same after trimming
                              "(-1, 3145729, -1, 1, -1, 7, 'eth0', 'P7')",         // renamed
                              "(-1, 3145729, -1, 1, -1, 7, 'eth1', 'other')",      // another CLI name: kept
                              "(9, -1, -1, -1, -1, -1, '', 'ONE-old')",            // a ONE renamed
                              "(-1, 3145729, -1, 1, -1, 700, 'eth0', 'far-old')",  // the highest port: renamed
                              "(-1, 3145730, -1, 1, -1, 700, 'eth0', 'far-z')",    // the same name
                              "(-1, 3145729, -1, 1, -1, 300, 'eth0', 'between')",  // among the ports, not met
                              "(-1, 3145733, -1, -1, -1, -1, '', 'elsewhere')"};   // not met
  // Four fibres whose ends meet the seed rows above in different ways: same name, other name,
  // other CLI name, no row yet. The expected rows at the end can be traced through these settings.
  auto fibres = [] {
    std::vector<TELinkweave> out;
    TELinkweave a = Fiber(7, 0x300001, 0x300002);
    a.m_llSrcOneID = 9;
    a.m_strSrcOneName = "ONE-9";
    a.m_strSrcNeName = "NE-1";
    a.m_strSnkNeName = "NE-2";
    a.m_strSrcSlotName = "slot";
    a.m_strSrcCliName = "eth0";
    a.m_strSrcPortName = "P7new";
    a.m_strSnkCliName = "eth0";
    a.m_strSnkPortName = "Z7";
    out.push_back(a);
    TELinkweave b = Fiber(8, 0x300001, 0x300003);
    b.m_strSrcNeName = "NE-1";
    b.m_strSnkNeName = "NE-3";
    b.m_strSrcSlotName = "slot";
    b.m_strSrcPortName = "P8";  // no CLI name
    // An empty port name writes no row, so NE 0x300003 gets its NE name and nothing for its port.
    b.m_strSnkPortName = "";
    out.push_back(b);
    TELinkweave c = Fiber(9, 0x300002, 0x300003);
    c.m_strSrcNeName = "NE-2b";  // the later name of the same NE wins
    c.m_strSnkNeName = "NE-3";
    c.m_llSnkOneID = 10;
    c.m_strSnkOneName = "ONE-10";
    out.push_back(c);
    // Port 700 lies far above the ports 7, 8 and 9. The seed row of port 300 falls between them
    // without belonging to any fibre here, so a lookup by a range of ports would meet it; it must
    // keep its name.
    TELinkweave d = Fiber(700, 0x300001, 0x300002);
    d.m_strSrcNeName = "NE-1";
    d.m_strSnkNeName = "NE-2b";
    d.m_strSrcCliName = "eth0";
    d.m_strSrcPortName = "far";
    d.m_strSnkCliName = "eth0";
    d.m_strSnkPortName = "far-z";
    out.push_back(d);
    return out;
  }();
  auto table = [this] {
    dao::CSqlSession s("InventoryDB");
    dao::CExecResult r;
    EXPECT_TRUE(s.ExecSql_OnlyForFrame("test", dao::SQL_TYPE_ANY,
                                       "select oneID, neID, shelfID, slotID, subSlotID, portID, cliName, cName from "
                                       "InventoryDB..tbl_FiberID2Names",
                                       dao::no_param, r)
                    .IsOK());
    // A multiset, so that a row stored twice makes the comparison fail, while the order in which
    // the server returns the rows does not matter.
    std::multiset<std::string> rows;
    while (r.FetchNextRow()) {
      std::string row;
      for (int i = 0; i < 8; ++i) row += r.GetValue(i).AsText() + "|";
      rows.insert(row);
    }
    return rows;
  };
  // Both ways of writing have to start from the same rows, otherwise the two tables could not be
  // compared.
  auto reseed = [&] {
    Exec("delete from InventoryDB..tbl_FiberID2Names");
    for (const char* v : seed)
      Exec(std::string("insert into InventoryDB..tbl_FiberID2Names (oneID, neID, shelfID, slotID, subSlotID, portID, "
                       "cliName, cName) values ") +
           v);
  };
  // Name by name, fibre after fibre.
  reseed();
  for (const TELinkweave& f : fibres) {
    std::list<ID2NameIndex> names;
    // Turns a fibre into the list of its names with their ids. Writing these one at a time gives
    // the reference result for CreateFiberIDNames below.
    BuildFiberID2Names(f, names);
    for (const ID2NameIndex& i : names) ASSERT_EQ(0u, TNFiberDBAccess::CreateIDName(i, i.m_name));
  }
  const std::multiset<std::string> oneByOne = table();
  // Fibre after fibre, as a creation writes them.
  reseed();
  for (const TELinkweave& f : fibres) ASSERT_EQ(0u, CreateFiberIDNames(f));
  // The order of the fibres matters for this comparison: NE 0x300002 is "NE-2" in the first fibre
  // and "NE-2b" in the later ones, and the last writer wins in both ways.
  EXPECT_EQ(oneByOne, table());
  EXPECT_EQ(1u, oneByOne.count("-1|3145729|-1|1|-1|7|eth0|P7new|"));
  EXPECT_EQ(1u, oneByOne.count("-1|3145729|-1|1|-1|7|eth1|other|"));
  // The spaces are still there: " slot " and "slot" count as the same name, so the row was not
  // written.
  EXPECT_EQ(1u, oneByOne.count("-1|3145729|-1|1|-1|-1||  slot |"));
  EXPECT_EQ(1u, oneByOne.count("-1|3145730|-1|-1|-1|-1||NE-2b|"));
  EXPECT_EQ(1u, oneByOne.count("9|-1|-1|-1|-1|-1||ONE-9|"));
  EXPECT_EQ(1u, oneByOne.count("10|-1|-1|-1|-1|-1||ONE-10|"));
  EXPECT_EQ(1u, oneByOne.count("-1|3145729|-1|1|-1|8||P8|"));
  EXPECT_EQ(1u, oneByOne.count("-1|3145729|-1|1|-1|700|eth0|far|"));
  EXPECT_EQ(0u, oneByOne.count("-1|3145729|-1|1|-1|700|eth0|far-old|"));
  EXPECT_EQ(1u, oneByOne.count("-1|3145730|-1|1|-1|700|eth0|far-z|"));
  EXPECT_EQ(1u, oneByOne.count("-1|3145729|-1|1|-1|300|eth0|between|"));
}

// Creations naming the ends of the same NEs at once leave each name once; a
// creation on other NEs goes on beside them.
TEST_P(FiberDbTest, ConcurrentIdToNameWritersLeaveEachNameOnce) {
  Exec("delete from InventoryDB..tbl_FiberID2Names");
  constexpr int kWriters = 6, kFibres = 20;
  // One batch more than kWriters: the last one is for the writer on the other pair of NEs.
  std::vector<std::vector<TELinkweave>> batches(kWriters + 1);
  for (int w = 0; w <= kWriters; ++w)
    for (int i = 0; i < kFibres; ++i) {
      // Every writer names the same ports of NEs 1 and 2; the last one those
      // of NEs 3 and 4.
      const long a = w < kWriters ? 0x300001 : 0x300003;
      TELinkweave f = Fiber(1000 * w + i, a, a + 1);
      // The port numbers depend on i alone, so the six writers want to store exactly the same 20
      // ports. The fibre ids differ and play no part in the names.
      f.m_llSrcPortID = f.m_llSnkPortID = i + 1;
      f.m_strSrcNeName = "NE-a";
      f.m_strSnkNeName = "NE-b";
      f.m_strSrcCliName = f.m_strSnkCliName = "p" + std::to_string(i + 1);
      f.m_strSrcPortName = f.m_strSnkPortName = "port " + std::to_string(i + 1);
      batches[w].push_back(f);
    }
  std::vector<std::thread> writers;
  // Starts with 1 in each place, so a writer that never stored its result counts as failed. The
  // vector has its full size before the threads start, and each thread writes its own element, so
  // it needs no lock.
  std::vector<uint32_t> results(kWriters + 1, 1);
  for (int w = 0; w <= kWriters; ++w)
    writers.emplace_back([&, w] {
      uint32_t rc = 0;
      for (const TELinkweave& f : batches[w])
        if (const uint32_t r = CreateFiberIDNames(f); r != 0 && rc == 0) rc = r;
      results[w] = rc;
    });
  for (std::thread& t : writers) t.join();
  EXPECT_EQ(std::vector<uint32_t>(kWriters + 1, 0u), results);
  dao::CSqlSession s("InventoryDB");
  dao::CExecResult r;
  ASSERT_TRUE(s.ExecSql_OnlyForFrame("test", dao::SQL_TYPE_ANY,
                                     "select count(*), count(distinct neID * 100000 + slotID * 1000 + portID) from "
                                     "InventoryDB..tbl_FiberID2Names",
                                     dao::no_param, r)
                  .IsOK());
  ASSERT_TRUE(r.FetchNextRow());
  // Per NE its own row and one per port (the slot and board have no name).
  EXPECT_EQ(4 * (kFibres + 1), r.GetValue(0).AsInt64());
  // The key of the distinct count joins NE, slot and port into one number. Slot 1 and ports up to
  // 20 cannot run into each other, so fewer distinct keys than rows means that a name was stored
  // twice.
  EXPECT_EQ(r.GetValue(0).AsInt64(), r.GetValue(1).AsInt64()) << "a name stored twice";
}

TEST_P(FiberDbTest, RenamesReachFibreAndLinkRows) {
  TELinkweave f = Fiber(1, 0x300001, 0x300002);
  f.m_iSrcShelfID = 1;
  f.m_llSrcSlotID = 2;
  ASSERT_EQ(0u, TNFiberDBAccess::CreateFiber(f));
  // On the link the two NEs stand the other way round: NE 0x300001 is the Z end here but the A end
  // of the fibre. One rename therefore has to reach a source name and a destination name.
  Exec(
      "insert into InventoryDB..tbl_Link (cID, cANE, cZNE, cAShelfID, cASlot, cAPort) values (1, 3145730, 3145729, 1, "
      "2, 1)");

  ASSERT_EQ(0u, TNFiberDBAccess::ModifyNeName(0x300001, "NE o'one"));
  EXPECT_EQ("NE o'one", Value("select cANEName from InventoryDB..tFiber where cID = 1"));
  EXPECT_EQ("NE o'one", Value("select dstNeName from InventoryDB..tbl_Link where cID = 1"));
  // The link was inserted without ONE ids, and renaming ONE 0 still reaches it, so 0 is treated as
  // an id like others here.
  ASSERT_EQ(0u, TNFiberDBAccess::ModifyONEName(0, "ONE-0"));
  EXPECT_EQ("ONE-0", Value("select srcOneName from InventoryDB..tbl_Link where cID = 1"));

  ID2NameIndex board;
  board.m_neID = 0x300001;
  board.m_shelfID = 1;
  board.m_slotID = 2;
  // A board is found by NE, shelf and slot together, so the index needs all three; the port rename
  // below adds the port number to the same index.
  ASSERT_EQ(0u, TNFiberDBAccess::ModifyCpName(board, "B2"));
  EXPECT_EQ("B2", Value("select cASlotName from InventoryDB..tFiber where cID = 1"));
  ID2NameIndex port = board;
  port.m_portID = 1;
  ASSERT_EQ(0u, TNFiberDBAccess::ModifyPortName(port, "P1"));
  EXPECT_EQ("P1", Value("select cAPortName from InventoryDB..tFiber where cID = 1"));
  // An empty name is accepted and changes nothing, so a rename cannot wipe out a known name.
  EXPECT_EQ(0u, TNFiberDBAccess::ModifyPortName(port, ""));
  EXPECT_EQ("P1", Value("select cAPortName from InventoryDB..tFiber where cID = 1"));

  // A failing third update: the rename is undone, the fibre rows keep their
  // names as the link rows do.
  ASSERT_TRUE(m_backend->AddFailTrigger("InventoryDB", "tbl_Link", "update", "new.srcNeName = 'boom'"));
  // Puts the renamed NE on both ends of the link, so that the update of srcNeName meets this row
  // and sets off the trigger. This statement itself does not, because srcNeName is not "boom".
  Exec("update InventoryDB..tbl_Link set cANE = 3145729, cZNE = 3145729 where cID = 1");
  EXPECT_EQ(FIBER_ERR_DB, TNFiberDBAccess::ModifyNeName(0x300001, "boom"));
  ASSERT_TRUE(m_backend->DropFailTrigger("InventoryDB", "tbl_Link", "update"));
  EXPECT_EQ("NE o'one", Value("select cANEName from InventoryDB..tFiber where cID = 1"));
  EXPECT_EQ("NE o'one", Value("select dstNeName from InventoryDB..tbl_Link where cID = 1"));
}

// A load has to replace the whole content of the cache, including the port use and the id counter
// that are derived from the fibres, and not just add the rows it read.
TEST_P(FiberDbTest, LoadAllFibresReplacesTheCachedFibres) {
  for (int id : {4, 2, 9}) ASSERT_EQ(0u, TNFiberDBAccess::CreateFiber(Fiber(id, 0x300001, 0x300002)));
  TELinkweave v = Fiber(5, 0x300003, 0x300004, 311);
  ASSERT_EQ(0u, TNFiberDBAccess::CreateFiber(v));
  TEJumper j;
  j.m_iJumperID = 6;
  j.m_iFiberID = 4;
  ASSERT_EQ(0u, TNJumperDBAccessDAO::CreateJumper(j));

  SDHDataManager cache;
  // Fibre 77 is in the cache but not in the table. After the load neither the fibre nor the use of
  // its port may be left.
  ASSERT_EQ(0u, cache.AddFiber(Fiber(77, 0x300009, 0x30000A)));
  ASSERT_EQ(0u, cache.LoadALLMBfromDB());
  EXPECT_EQ(4u, cache.GetFiberCount());
  EXPECT_EQ(nullptr, cache.FindFiber(77));
  EXPECT_EQ(0u, cache.GetPortUseState(Port(0x300009, 77)));
  std::list<TELinkweave> all;
  ASSERT_EQ(0u, cache.GetAllFiber(all, 100));
  std::vector<int> order;
  for (const auto& f : all) order.push_back(f.m_iFiberID);
  EXPECT_EQ((std::vector<int>{2, 4, 5, 9}), order);
  // The virtual fibre is cached and known by native id, but uses no port.
  int byNative = 0;
  EXPECT_EQ(0u, cache.GetFiberIdByNativeID(v.GetNativeID(), byNative));
  EXPECT_EQ(5, byNative);
  EXPECT_EQ(0u, cache.GetPortUseState(Port(0x300003, 5)));
  EXPECT_NE(0u, cache.GetPortUseState(Port(0x300001, 4)));
  // The next free id follows the highest one loaded, 9 + 1 = 10. The 77 that was cached earlier no
  // longer counts.
  EXPECT_EQ(10u, cache.AllocateID(SDHDataManager::TYPE_FIBER));
  TEJumper cj;
  EXPECT_EQ(0u, cache.GetJumperbyID(6, cj));
  std::vector<int> ne;
  cache.GetFiberIDByNE(0x300001, ne);
  EXPECT_EQ((std::vector<int>{2, 4, 9}), ne);

  // A failed read leaves no fibres.
  Exec("drop table InventoryDB..tFiber");
  // A failed load does not keep the old fibres: the error is returned and the cache is empty, so
  // the caller has to check the result before it trusts an empty cache.
  EXPECT_EQ(FIBER_ERR_DB, cache.LoadALLFibers());
  EXPECT_EQ(0u, cache.GetFiberCount());
  EXPECT_EQ(0u, cache.GetPortUseState(Port(0x300001, 4)));
}

TEST_P(FiberDbTest, DeletionTakesTheLockBeforeTouchingRows) {
  ASSERT_EQ(0u, TNFiberDBAccess::CreateFiber(Fiber(3, 0x300001, 0x300002)));
  ASSERT_EQ(0u, pSDHDataManager->AddFiber(Fiber(3, 0x300001, 0x300002)));
  TEFiberPipe p;
  p.m_iPipeId = 1;
  p.m_strName = "p";
  ASSERT_EQ(0u, TNFiberPipeDBAccess::CreatePipe(p));
  ASSERT_EQ(0u, TNFiberRelPipeDBAccessDAO::CreateFiberRelPipe(3, 1));
  ASSERT_EQ(0u, TNFiberPipeDBAccessDAO::ModifFiberCnt(1, 1));

  // While a reader holds the fibre, the deletion waits and nothing is gone.
  auto* c = TNLockTable::Instance().GetContainer(1);
  // The start value is not 0, so a deletion that never ran cannot be taken for a success. It is
  // atomic because the deleting thread writes it.
  std::atomic<uint32_t> rc{0xFFFFFFFF};
  // Declared outside the block so that the reader's guard is released at the end of the block,
  // before the join. A join inside it would wait forever, since the deletion waits for that guard.
  std::thread deleter;
  {
    TNGuard reader(1, 3, 2);
    ASSERT_EQ(0, reader.m_iResult);
    deleter = std::thread([&] { rc = TNSDHDataMgrIF::DeleteTEFiber(3); });
    // Waits up to 1000 times 10 ms, ten seconds, until the deletion is queued for the fibre.
    // Checking the rows earlier would prove nothing, as the thread might not have started.
    for (int i = 0; i < 1000 && c->ObjectWaiterCount(3) == 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(1u, c->ObjectWaiterCount(3));
    EXPECT_EQ(1, Count("select count(*) from InventoryDB..tFiber where cID = 3"));
    EXPECT_EQ(1, Count("select count(*) from InventoryDB..tFiberPipeRel"));
    EXPECT_NE(nullptr, pSDHDataManager->FindFiber(3));
  }
  deleter.join();
  EXPECT_EQ(0u, rc.load());
  EXPECT_EQ(0, Count("select count(*) from InventoryDB..tFiber"));
  EXPECT_EQ(0, Count("select count(*) from InventoryDB..tFiberPipeRel"));
  EXPECT_EQ(0, Count("select cFiberCnt from InventoryDB..tFiberPipe where cID = 1"));
  EXPECT_EQ(nullptr, pSDHDataManager->FindFiber(3));
  // No lock entry is left for the fibre, neither the reader's nor the deletion's.
  EXPECT_FALSE(c->HasObjectLock(3));

  // A failed row deletion leaves the cache as it was and releases the lock.
  ASSERT_EQ(0u, TNFiberDBAccess::CreateFiber(Fiber(4, 0x300001, 0x300002)));
  ASSERT_EQ(0u, pSDHDataManager->AddFiber(Fiber(4, 0x300001, 0x300002)));
  // Only the deletion of the row with id 4 fails. The cache is changed after the database, so the
  // fibre has to be still cached afterwards.
  ASSERT_TRUE(m_backend->AddFailTrigger("InventoryDB", "tFiber", "delete", "old.cID = 4"));
  EXPECT_NE(0u, TNSDHDataMgrIF::DeleteTEFiber(4));
  ASSERT_TRUE(m_backend->DropFailTrigger("InventoryDB", "tFiber", "delete"));
  EXPECT_NE(nullptr, pSDHDataManager->FindFiber(4));
  EXPECT_FALSE(c->HasObjectLock(4));

  // A failed relation deletion (after the row's) leaves the row, its pipe
  // relation, the pipe's count and the cached fibre.
  ASSERT_EQ(0u, TNFiberRelPipeDBAccessDAO::CreateFiberRelPipe(4, 1));
  ASSERT_EQ(0u, TNFiberPipeDBAccessDAO::ModifFiberCnt(1, 1));
  // This failure comes one step later than the one before: the fibre row is already deleted when
  // the relation fails. The row can be there afterwards only if both deletions are one unit.
  ASSERT_TRUE(m_backend->AddFailTrigger("InventoryDB", "tFiberPipeRel", "delete", "old.cfiberId = 4"));
  EXPECT_NE(0u, TNSDHDataMgrIF::DeleteTEFiber(4));
  ASSERT_TRUE(m_backend->DropFailTrigger("InventoryDB", "tFiberPipeRel", "delete"));
  EXPECT_EQ(1, Count("select count(*) from InventoryDB..tFiber where cID = 4"));
  EXPECT_EQ(1, Count("select count(*) from InventoryDB..tFiberPipeRel where cfiberId = 4"));
  EXPECT_EQ(1, Count("select cFiberCnt from InventoryDB..tFiberPipe where cID = 1"));
  EXPECT_NE(nullptr, pSDHDataManager->FindFiber(4));
  EXPECT_FALSE(c->HasObjectLock(4));

  // Not cached: the rows go, the result is 0.
  EXPECT_EQ(0u, TNSDHDataMgrIF::DeleteTEFiber(0));
  // Takes the fibre out of the cache only. Its row and its relation remain, and the deletion has
  // to clear both although the cache no longer knows the fibre.
  pSDHDataManager->RemoveNode(4, SDHDataManager::TYPE_FIBER);
  EXPECT_EQ(0u, TNSDHDataMgrIF::DeleteTEFiber(4));
  EXPECT_EQ(0, Count("select count(*) from InventoryDB..tFiber"));
  EXPECT_EQ(0, Count("select count(*) from InventoryDB..tFiberPipeRel"));
}

// Rows of several statements (300 rows each) are stored together: a row of
// the third statement that fails leaves none of the 700, with no deletion
// to undo the first two (here deletions fail too).
TEST_P(FiberDbTest, BatchCreationIsAllOrNothing) {
  std::list<TELinkweave> fibers;
  // 700 rows make three statements of 300, 300 and 100. The failing id 650 is in the third, when
  // 600 rows are already inserted.
  for (int id = 1; id <= 700; ++id) fibers.push_back(Fiber(id, 0x300001, 0x300002));
  ASSERT_TRUE(m_backend->AddFailTrigger("InventoryDB", "tFiber", "insert", "new.cID = 650"));
  ASSERT_TRUE(m_backend->AddFailTrigger("InventoryDB", "tFiber", "delete", "old.cID > 0"));
  EXPECT_NE(0u, TNFiberDBAccess::CreateBatchFiber(fibers));
  // Both triggers have to go before the second attempt, which uses the same list and shows that
  // the failure left nothing behind that would clash with it.
  ASSERT_TRUE(m_backend->DropFailTrigger("InventoryDB", "tFiber", "insert"));
  ASSERT_TRUE(m_backend->DropFailTrigger("InventoryDB", "tFiber", "delete"));
  EXPECT_EQ(0, Count("select count(*) from InventoryDB..tFiber"));
  ASSERT_EQ(0u, TNFiberDBAccess::CreateBatchFiber(fibers));
  EXPECT_EQ(700, Count("select count(*) from InventoryDB..tFiber"));
}

TEST_P(FiberDbTest, FibreOrPipeCheckOfThePipeCommand) {
  ASSERT_EQ(0u, pSDHDataManager->AddFiber(Fiber(1, 0x300001, 0x300002)));
  TEFiberPipe p;
  p.m_iPipeId = 8;
  p.m_strName = "p8";
  ASSERT_EQ(0u, TNFiberPipeDBAccess::CreatePipe(p));
  {
    // Fibre 2 is unknown. It is taken out of the caller's list, and the call still succeeds; the
    // return code 1 in the answer is the only hint that something was left out.
    std::list<int> pipes{8}, fibres{1, 2};
    std::list<TELinkweave> found;
    AsnSingleReturn r;
    EXPECT_EQ(0, CheckFiberOrPipeExist(pipes, fibres, found, r));
    EXPECT_EQ(std::list<int>{1}, fibres);
    EXPECT_EQ(std::list<int>{8}, pipes);
    ASSERT_NE(nullptr, r.retCode.get());
    EXPECT_EQ(1, r.retCode.get()->Value());
  }
  {
    // Without an existing pipe there is nothing to work on, so the call fails and the answer
    // carries -1, even though fibre 1 is known.
    std::list<int> pipes{9}, fibres{1};
    std::list<TELinkweave> found;
    AsnSingleReturn r;
    EXPECT_EQ(-1, CheckFiberOrPipeExist(pipes, fibres, found, r));
    ASSERT_NE(nullptr, r.retCode.get());
    EXPECT_EQ(-1, r.retCode.get()->Value());
  }
  {
    std::list<int> pipes{8}, fibres{1};
    std::list<TELinkweave> found;
    AsnSingleReturn r;
    EXPECT_EQ(0, CheckFiberOrPipeExist(pipes, fibres, found, r));
    // When everything exists, no return code is set at all. Callers must test the pointer before
    // they read a value from it.
    EXPECT_EQ(nullptr, r.retCode.get());
  }
  // The facade's reads.
  TELinkweave out;
  out.m_strName = "untouched";
  // Id 0 succeeds and leaves the record alone, whereas an unknown id such as 5 answers
  // FIBER_ERR_NOT_CACHED. After an id of 0 the record must not be taken for a fibre.
  EXPECT_EQ(0u, TNSDHDataMgrIF::GetFiberbyID(0, out));
  EXPECT_EQ("untouched", out.m_strName);
  EXPECT_EQ(FIBER_ERR_NOT_CACHED, TNSDHDataMgrIF::GetFiberbyID(5, out));
  EXPECT_EQ(0u, TNSDHDataMgrIF::GetFiberbyID(1, out));
  EXPECT_EQ("f1", out.m_strName);
  EXPECT_EQ(1, TEFiberPipeMgr::Instance()->GetFiberByUniqueStr("u1"));
  // 0 is the answer for a unique id nobody has, so it cannot be used as a real fibre id.
  EXPECT_EQ(0, TEFiberPipeMgr::Instance()->GetFiberByUniqueStr("nope"));
}

// The work table's rebuild cuts the database's log after its last insert:
// on SQLite the write-ahead log is left empty; PostgreSQL keeps its own.
TEST_P(FiberDbTest, ResourceTableRebuildCutsTheLog) {
  // The two NE ranges do not overlap, so no end is shared: 20 fibres with 2 ends give 40 NEs, 40
  // boards and 40 ports, 120 rows in all.
  for (int id = 1; id <= 20; ++id) ASSERT_EQ(0u, TNFiberDBAccess::CreateFiber(Fiber(id, 0x300000 + id, 0x300100 + id)));
  ASSERT_EQ(0u, NeDBaccess::CreateResourceTmpTable());
  EXPECT_EQ(120, Count("select count(*) from InventoryDB..tbl_FiberResTmpTable"));  // NEs, boards, ports
  if (GetParam() != "sqlite") return;
  // busy|frames in the log|frames checkpointed
  const std::vector<std::string> rows = lwtest::QueryRows("pragma InventoryDB.wal_checkpoint(passive)", "|");
  ASSERT_EQ(1u, rows.size());
  EXPECT_EQ("0|0|0", rows.front()) << "frames left in the log";
}

// The name inserts expand into SQL text that the caller runs: the ONE names
// of the ONE list into the id-to-name table, and each kind of name of that
// table into a table of the caller's choice.
TEST_P(FiberDbTest, NameInsertTextsRunAsTheCallerChooses) {
  Exec("insert into MCDB..tTEDWDMNE (cDWDMNEID, cName, cType) values (7, 'one-a', 1)");
  std::string sql;
  NeDBaccess::GenInsertOneNameSQL(sql);
  ASSERT_FALSE(sql.empty());
  Exec(sql);
  EXPECT_EQ("one-a", Value("select cName from InventoryDB..tbl_FiberID2Names where oneID = 7"));

  // One row for each kind, told apart by which ids are set: NE alone, shelf and slot, a port
  // without sub-slot, a port with sub-slot 4. Each of the four texts has to pick exactly its own
  // row.
  const char* const rows[] = {"(-1, 3145729, -1, -1, -1, -1, '', 'ne')", "(-1, 3145729, 1, 2, -1, -1, '', 'board')",
                              "(-1, 3145729, 1, 2, -1, 3, 'eth3', 'port')", "(-1, 3145729, 1, 2, 4, 5, 'eth5', 'sub')"};
  for (const char* r : rows)
    Exec(std::string("insert into InventoryDB..tbl_FiberID2Names (oneID, neID, shelfID, slotID, subSlotID, portID, "
                     "cliName, cName) values ") +
         r);
  Exec("drop table if exists InventoryDB..tbl_NameCopy");
  Exec(
      "create table InventoryDB..tbl_NameCopy (oneID bigint, neID bigint, shelfID bigint, slotID bigint, "
      "subSlotID bigint, portID bigint, cliName varchar(64), cName varchar(256))");
  using Gen = void (*)(std::string&, const std::string&, const std::string&);
  const std::pair<Gen, const char*> cases[] = {{&NeDBaccessDAO::GenInsertNeNameSQL__JoinSql, "ne"},
                                               {&NeDBaccessDAO::GenInsertCpNameSQL__JoinSql, "board"},
                                               {&NeDBaccessDAO::GenInsertPortNameSQL__JoinSql, "port"},
                                               {&NeDBaccessDAO::GenInsertPTNSubSlotPortNameSQL__JoinSql, "sub"}};
  for (const auto& [gen, name] : cases) {
    SCOPED_TRACE(name);
    // Emptied before each text, so the comparison sees only the rows of this one.
    Exec("delete from InventoryDB..tbl_NameCopy");
    std::string text;
    gen(text, "InventoryDB", "tbl_NameCopy");
    ASSERT_FALSE(text.empty());
    Exec(text);
    EXPECT_EQ((std::vector<std::string>{name}), lwtest::QueryRows("select cName from InventoryDB..tbl_NameCopy", ":"));
  }
  // A table name that is no plain name expands to nothing.
  std::string refused = "kept";
  // The output text is left as it was, and no error is returned. A caller has to start with an
  // empty string and treat a still empty one as a refusal.
  NeDBaccessDAO::GenInsertNeNameSQL__JoinSql(refused, "InventoryDB", "tbl_NameCopy; drop table tFiber");
  EXPECT_EQ("kept", refused);
  Exec("drop table InventoryDB..tbl_NameCopy");
}

TEST_P(FiberDbTest, ResourceTablesOnesAndAddresses) {
  TELinkweave f = Fiber(1, 0x300001, 0x300002);
  f.m_llSrcOneID = 7;
  f.m_iSrcShelfID = 1;
  f.m_llSrcSlotID = 2;
  ASSERT_EQ(0u, TNFiberDBAccess::CreateFiber(f));
  ASSERT_EQ(0u, NeDBaccess::InitResourceTable());
  // ONE 7; NEs 1 and 2; boards (1,1,2) and (2,-1,1); ports of both ends.
  EXPECT_EQ(7, Count("select count(*) from InventoryDB..tbl_FiberResTmpTable"));
  ID2NameIndex ne;
  ne.m_neID = 0x300001;
  ASSERT_EQ(0u, TNFiberDBAccess::CreateIDName(ne, "NE-1"));
  std::list<ID2NameIndex> missing;
  // Seven resources are known and one of them, NE 0x300001, has just got a name, so six are left.
  // They are returned without a name, for the caller to fill in.
  ASSERT_EQ(0u, NeDBaccess::GetResNotInIDNameTable(missing));
  EXPECT_EQ(6u, missing.size());
  EXPECT_EQ(7, missing.back().m_oneID);  // ONE rows have every other id -1
  EXPECT_EQ("", missing.back().m_name);

  Exec("insert into InventoryDB..tbl_Reg_TypeInfo (id, type) values (3, 17)");
  Exec("insert into InventoryDB..tbl_Reg_TypeInfo (id, type) values (4, 18)");
  std::vector<int> types{1};
  // Only the row with id 3 counts as a virtual NE type, so 17 is added and 18 is not. The 1
  // already in the vector stays.
  ASSERT_EQ(0u, TNFiberDBAccess::GetVirtualNeType(types));
  EXPECT_EQ((std::vector<int>{1, 17}), types);

  Exec("insert into MCDB..tTEDWDMNE (cDWDMNEID, cName, cType) values (7, 'one-a', 1)");
  Exec("insert into MCDB..tTEDWDMNE (cDWDMNEID, cName, cType) values (7, 'one-b', 2)");
  std::map<uint64_t, OneInfo> ones;
  ASSERT_EQ(0u, NeDBaccess::GetOneInfoMap(ones));
  ASSERT_EQ(1u, ones.size());
  // Two rows share the ONE id 7. The map keeps one entry, with the name and the type of the later
  // row.
  EXPECT_EQ("one-b", ones[7].m_name);
  EXPECT_EQ(2, ones[7].m_type);

  Exec("insert into MCDB..nw_usedIPInfo (ip, portfdn) values (167772161, 'p''1')");
  Exec("insert into MCDB..nw_usedIPInfo (ip, portfdn) values (167772161, 'p2')");
  dao::CExecResult cursor;
  ASSERT_EQ(0u, TNFiberDBAccessDAO::CheckIpUseStatus__ExecSql(cursor, 167772161u, "p'1"));
  ASSERT_TRUE(cursor.FetchNextRow());
  EXPECT_EQ(1, cursor.GetValue(0).AsInt64());

  // FDN back-fill from a registered port view; a set FDN stays.
  Exec(
      "create table if not exists InventoryDB..tPortFdnView (cFdn varchar(64), iDevId int, iShelfNo int, "
      "iSlotNo int, iSubSlotNo int, iPortDomainNo int)");
  Exec("delete from InventoryDB..tPortFdnView");
  Exec("insert into InventoryDB..tPortFdnView values ('NE=1,P=1', 3145729, 1, 2, -1, 1)");
  Exec("insert into InventoryDB..tPortFdnView values ('NE=2,P=1', 3145730, -1, 1, -1, 1)");
  Exec("update InventoryDB..tFiber set cAFDN = '', cZFDN = 'kept'");
  Exec("insert into InventoryDB..tbl_RegResourceView values (41, 'InventoryDB', 'tPortFdnView', 0)");
  // A registered view that does not exist. The back-fill below still has to serve the other view
  // and answer 0, so one bad registration does not stop the rest.
  Exec("insert into InventoryDB..tbl_RegResourceView values (40, 'InventoryDB', 'noSuchView', 0)");
  std::list<RegViewInfo> views;
  ASSERT_EQ(0u, NeDBaccess::QueryResourceViewInfo(views));
  ASSERT_EQ(2u, views.size());
  EXPECT_EQ(0u, NeDBaccess::UpdateFiberFdn(views));
  EXPECT_EQ("NE=1,P=1", Value("select cAFDN from InventoryDB..tFiber where cID = 1"));
  EXPECT_EQ("kept", Value("select cZFDN from InventoryDB..tFiber where cID = 1"));

  std::map<uint64_t, int> neTypes{{9, 5}};
  EXPECT_EQ(0u, NeDBaccess::GetNeTypeMap(neTypes));  // no NE proxy here: the map keeps what it had
  EXPECT_EQ(5, neTypes[9]);
  // LoadNeTypeMap empties the map first, so the old entry 9 is gone. GetNeTypeMap above only adds
  // to it, which is why the entry survived that call.
  EXPECT_EQ(0u, LoadNeTypeMap(neTypes));
  EXPECT_EQ(0u, neTypes.count(9));
}

TEST_P(FiberDbTest, IdleOneEndsTakeTheOneOfTheirBoard) {
  Exec("delete from MCDB..vOneShelfCP");
  // CPSLOTID packs shelf and slot as shelf * 65536 + slot: 2 * 65536 + 5 = 131077. The column
  // named SHELFID holds the NE id, here 0x300001.
  Exec("insert into MCDB..vOneShelfCP (ONEID, SHELFID, CPSLOTID) values (4, 3145729, 131077)");  // shelf 2, slot 5
  Exec("insert into MCDB..vOneShelfCP (ONEID, SHELFID, CPSLOTID) values (6, 3145730, 7)");       // no shelf, slot 7
  TELinkweave a = Fiber(1, 0x300001, 0x300002);
  // 4063232 is the ONE id that marks an end as idle in these tests; ends with another id are not
  // changed.
  a.m_llSrcOneID = 4063232;
  a.m_iSrcShelfID = 2;
  a.m_llSrcSlotID = 5;
  a.m_llSnkOneID = 4063232;
  a.m_iSnkShelfID = -1;
  a.m_llSnkSlotID = 7;
  TELinkweave b = Fiber(2, 0x300001, 0x300002);
  // Shelf 1 and slot 5 give 65541, which no row of the view has. The same slot on shelf 2 would
  // match, so this checks that the shelf is part of the comparison.
  b.m_llSrcOneID = 4063232;  // no board of the view: stays idle
  b.m_iSrcShelfID = 1;
  b.m_llSrcSlotID = 5;
  b.m_llSnkOneID = 9;  // not idle: kept
  b.m_llSnkSlotID = 7;
  ASSERT_EQ(0u, TNFiberDBAccess::CreateFiber(a));
  ASSERT_EQ(0u, TNFiberDBAccess::CreateFiber(b));
  ASSERT_EQ(0u, SyncIdleOne());
  EXPECT_EQ(4, Count("select cAONE from InventoryDB..tFiber where cID = 1"));
  EXPECT_EQ(6, Count("select cZONE from InventoryDB..tFiber where cID = 1"));
  EXPECT_EQ(4063232, Count("select cAONE from InventoryDB..tFiber where cID = 2"));
  EXPECT_EQ(9, Count("select cZONE from InventoryDB..tFiber where cID = 2"));

  dao::CSqlSession s("InventoryDB");
  {
    TmpvOneShelfCPGuard guard(&s);
    ASSERT_TRUE(guard.m_bExists);
    EXPECT_EQ((std::vector<uint64_t>{4, 6}), guard.m_oneIds) << "the rows, read as the guard is made";
    EXPECT_EQ(4u, FindOneByShelfSlot(guard, 0x300001, 2, 5));
    // With shelf -1 the slot is compared as it is, 7. The next line asks for shelf 1, which makes
    // it 65543, finds nothing and returns 0.
    EXPECT_EQ(6u, FindOneByShelfSlot(guard, 0x300002, -1, 7));
    EXPECT_EQ(0u, FindOneByShelfSlot(guard, 0x300002, 1, 7));
  }
  dao::CExecResult r;
  EXPECT_FALSE(
      s.ExecSql_OnlyForFrame("t", dao::SQL_TYPE_ANY, "select count(*) from #vOneShelfCP", dao::no_param, r).IsOK())
      << "the guard's table goes with it";
  EXPECT_EQ(2, Count("select count(*) from MCDB..vOneShelfCP")) << "the centre's rows stay";
}

// The SQL lines the data-access trace guards write, as "<function>: <text>".
std::mutex g_sqlLinesMutex;
// Shared between the log sink, which is a plain function and cannot carry state, and TracedSql.
// Access goes through g_sqlLinesMutex, since lines may be logged from other threads.
std::vector<std::string> g_sqlLines;
void CaptureSqlLine(int, const char* component, const char* text) {
  static const std::regex re("^(\\S+) \\S+:\\d+ sql: (.*)$");
  std::cmatch m;
  if (std::string(component) != "dao" || !std::regex_match(text, m, re)) return;
  std::lock_guard<std::mutex> lock(g_sqlLinesMutex);
  g_sqlLines.push_back(m[1].str() + ": " + m[2].str());
}
// Runs the given code with the log at trace level and returns the SQL lines it wrote, in order.
// The lines of an earlier run are dropped first.
std::vector<std::string> TracedSql(const std::function<void()>& run) {
  {
    // The lock has its own block because the sink takes the same mutex: holding it while run()
    // logs would block for good.
    std::lock_guard<std::mutex> lock(g_sqlLinesMutex);
    g_sqlLines.clear();
  }
  // The level is remembered and set back, so the tests after this one do not log at trace level.
  const int level = ZetoHostLogGetLevel();
  ZetoHostLogSetLevel(ZETO_HLOG_TRACE);
  ZetoHostLogSetSink(&CaptureSqlLine);
  run();
  // The sink is removed before the lines are copied, so nothing more is added to the result.
  ZetoHostLogSetSink(nullptr);
  ZetoHostLogSetLevel(level);
  std::lock_guard<std::mutex> lock(g_sqlLinesMutex);
  return g_sqlLines;
}

// The view record and the id-to-name record are described to the reflection
// library; the view record is the FDN back-fill's parameter.
TEST(FiberRecords, ViewAndIdToNameRecordsAreDescribedForReflection) {
  const refl::CClassInfor& view = refl::CClassInfor::GetClassInforImpl<RegViewInfo>();
  EXPECT_STREQ("RegViewInfo", view.GetName());
  std::vector<std::string> names;
  for (size_t i = 0; i < view.GetAttribCount(); ++i) names.push_back(view.GetAttrib(i).GetName());
  // Names and order both count: they are the member names by which the statements find their
  // parameters, so renaming a member means changing the SQL that uses it.
  EXPECT_EQ((std::vector<std::string>{"m_resourceType", "m_dbName", "m_viewName", "m_iviewUpdatable"}), names);
  // The object comes as a plain void pointer, so delete cannot be used on it; it has to go back to
  // the class description that made it.
  void* made = view.CreateObject();
  ASSERT_NE(nullptr, made);
  view.DestroyObject(made);

  RegViewInfo v;
  v.m_resourceType = 41;
  v.m_dbName = "InventoryDB";
  v.m_viewName = "tPortFdnView";
  v.m_iviewUpdatable = 1;
  const dao::CParamSet p = dao::MakeParamSet(v);
  ASSERT_NE(nullptr, p.Find("m_viewName"));
  EXPECT_EQ("tPortFdnView", p.Find("m_viewName")->Scalar().AsText());
  ASSERT_NE(nullptr, p.Find("m_resourceType"));
  EXPECT_EQ(41, p.Find("m_resourceType")->Scalar().AsInt64());

  const refl::CClassInfor& idName = refl::CClassInfor::GetClassInforImpl<ID2NameIndex>();
  EXPECT_STREQ("ID2NameIndex", idName.GetName());
  names.clear();
  for (size_t i = 0; i < idName.GetAttribCount(); ++i) names.push_back(idName.GetAttrib(i).GetName());
  EXPECT_EQ((std::vector<std::string>{"m_oneID", "m_neID", "m_shelfID", "m_slotID", "m_subSlotID", "m_portID",
                                      "m_cliName", "m_name"}),
            names);
  auto* rec = static_cast<ID2NameIndex*>(idName.CreateObject());
  ASSERT_NE(nullptr, rec);
  // An object from the factory starts with ids of 0, but a default-constructed ID2NameIndex has
  // -1, as the parameter set below shows. Since -1 is the value for "not set" in the table, a
  // record from the factory needs its ids set before use.
  EXPECT_EQ((std::vector<int64_t>{0, 0, 0, 0, 0, 0}),
            (std::vector<int64_t>{rec->m_oneID, rec->m_neID, rec->m_shelfID, rec->m_slotID, rec->m_subSlotID,
                                  rec->m_portID}))
      << "the factory's record has every id 0";
  EXPECT_TRUE(rec->m_cliName.empty());
  EXPECT_TRUE(rec->m_name.empty());
  idName.DestroyObject(rec);
  // Its statements still bind the record by its layout (ids -1 by default).
  const dao::CParamSet row = dao::MakeParamSet(ID2NameIndex());
  ASSERT_NE(nullptr, row.Find("m_portID"));
  EXPECT_EQ(-1, row.Find("m_portID")->Scalar().AsInt64());

  // The idle-ONE table's fill takes the guard's three vectors, each described
  // as a container of kind "std::vector", as its list parameters.
  const refl::CClassInfor& fill = refl::CClassInfor::GetClassInforImpl<OneShelfCPTempTableGuard>();
  names.clear();
  for (size_t i = 0; i < fill.GetAttribCount(); ++i) {
    names.push_back(fill.GetAttrib(i).GetName());
    // A null container description would mean that the member is taken for a single value and not
    // for a list, and the loop would go on to dereference it, hence the ASSERT.
    const refl::CContainerInfor* c = fill.GetAttrib(i).GetType().GetContainer();
    ASSERT_NE(nullptr, c) << names.back();
    EXPECT_STREQ("std::vector", c->GetKind()) << names.back();
  }
  EXPECT_EQ((std::vector<std::string>{"m_vecOneId", "m_vecShelfId", "m_vecCpSlotId"}), names);
  // Made without a session, so no table is involved; only its vectors are used, as parameters.
  OneShelfCPTempTableGuard guard(nullptr);
  guard.m_vecOneId = {4063232, 9};
  guard.m_vecShelfId = {7, 8};
  guard.m_vecCpSlotId = {3, 131075};
  const dao::CParamSet lists = dao::MakeParamSet(guard);
  for (const char* name : {"m_vecOneId", "m_vecShelfId", "m_vecCpSlotId"}) {
    ASSERT_NE(nullptr, lists.Find(name)) << name;
    EXPECT_EQ(2u, lists.Find(name)->Items().size()) << name;
  }
  // The second element is still the second one in the list. The three lists belong together by
  // position, each place describing one board, so the order has to be kept.
  EXPECT_EQ(131075, lists.Find("m_vecCpSlotId")->Items()[1].AsInt64());
}

// The FDN statement takes the view record: a view whose name is no plain
// name is refused without running.
TEST_P(FiberDbTest, FdnStatementTakesTheViewRecord) {
  Exec(
      "create table if not exists InventoryDB..tPortFdnView (cFdn varchar(64), iDevId int, iShelfNo int, "
      "iSlotNo int, iSubSlotNo int, iPortDomainNo int)");
  Exec("delete from InventoryDB..tPortFdnView");
  Exec("insert into InventoryDB..tPortFdnView values ('NE=1,P=1', 3145729, 1, 2, -1, 1)");
  Exec("insert into InventoryDB..tPortFdnView values ('NE=2,P=1', 3145730, -1, 1, -1, 1)");
  TELinkweave f = Fiber(1, 0x300001, 0x300002);
  f.m_iSrcShelfID = 1;
  f.m_llSrcSlotID = 2;
  // The shelf, slot, sub-slot and port of both ends must equal those of a view row, -1 included,
  // because the statement joins on all of them.
  f.m_iSrcSubSlotID = -1;
  f.m_llSrcPortID = 1;
  f.m_iSnkShelfID = -1;
  f.m_llSnkSlotID = 1;
  f.m_iSnkSubSlotID = -1;
  f.m_llSnkPortID = 1;
  ASSERT_EQ(0u, TNFiberDBAccess::CreateFiber(f));
  // One end gets an empty text and the other null. Both count as "no FDN yet" and have to be
  // filled.
  Exec("update InventoryDB..tFiber set cAFDN = '', cZFDN = null");
  RegViewInfo view;
  view.m_resourceType = 41;
  view.m_dbName = "InventoryDB";
  view.m_viewName = "tPortFdnView";
  EXPECT_EQ(0u, NeDBaccessDAO::UpdateFiberFdn__ExecSql(view));
  EXPECT_EQ("NE=1,P=1", Value("select cAFDN from InventoryDB..tFiber where cID = 1"));
  // The A end and the Z end are two separate statements, and each fills its own column. Running
  // one alone leaves the other end as it is.
  EXPECT_EQ(0u, NeDBaccessDAO::UpdateFiberFdn__ExecSql_2(view));
  EXPECT_EQ("NE=2,P=1", Value("select cZFDN from InventoryDB..tFiber where cID = 1"));

  Exec("update InventoryDB..tFiber set cAFDN = ''");
  // The view name becomes part of the SQL text, so this one would bring a second table into the
  // statement. It is refused before anything runs, and the FDN stays empty.
  view.m_viewName = "tPortFdnView fdn, tFiber";
  EXPECT_NE(0u, NeDBaccessDAO::UpdateFiberFdn__ExecSql(view));
  EXPECT_EQ("", Value("select cAFDN from InventoryDB..tFiber where cID = 1"));

  // A view whose names are not plain fails its statements only: the views
  // after it are still read, and the answer is 0.
  Exec("update InventoryDB..tFiber set cAFDN = '', cZFDN = ''");
  RegViewInfo good = view;
  good.m_viewName = "tPortFdnView";
  RegViewInfo badDb = good;
  badDb.m_dbName = "InventoryDB..tPortFdnView fdn, InventoryDB";
  // The good view stands last on purpose: it is reached only if the two refused ones before it do
  // not end the loop.
  EXPECT_EQ(0u, NeDBaccess::UpdateFiberFdn({view, badDb, good}));
  EXPECT_EQ("NE=1,P=1", Value("select cAFDN from InventoryDB..tFiber where cID = 1"));
  EXPECT_EQ("NE=2,P=1", Value("select cZFDN from InventoryDB..tFiber where cID = 1"));
}

// The FDN back-fill and the idle-ONE updates: caller and statement trace one
// text, the statement's own, which is what runs.
TEST_P(FiberDbTest, FdnAndIdleOneTextsAreTheirStatementsOwn) {
  Exec(
      "create table if not exists InventoryDB..tPortFdnView (cFdn varchar(64), iDevId int, iShelfNo int, "
      "iSlotNo int, iSubSlotNo int, iPortDomainNo int)");
  RegViewInfo view;
  view.m_resourceType = 41;
  view.m_dbName = "InventoryDB";
  view.m_viewName = "tPortFdnView";
  // Compared character by character, the two spaces before "where" included. Changing the
  // statement's layout means changing this text and the one for the Z end.
  const std::string a =
      "update tFiber set cAFDN=fdn.cFdn from InventoryDB.tPortFdnView fdn  where (cAFDN = '' or cAFDN is null) "
      "and cANE=fdn.iDevId and cAShelf=fdn.iShelfNo and cASlot=fdn.iSlotNo and cASubSlot=fdn.iSubSlotNo and "
      "cAPort=fdn.iPortDomainNo";
  const std::string z =
      "update tFiber set cZFDN=fdn.cFdn from InventoryDB.tPortFdnView fdn  where (cZFDN = '' or cZFDN is null) "
      "and cZNE=fdn.iDevId and cZShelf=fdn.iShelfNo and cZSlot=fdn.iSlotNo and cZSubSlot=fdn.iSubSlotNo and "
      "cZPort=fdn.iPortDomainNo";
  // For each end the caller writes its line first and then the statement writes its own, the A end
  // before the Z end.
  EXPECT_EQ((std::vector<std::string>{"UpdateFiberFdn: " + a, "NeDBaccessDAO::UpdateFiberFdn__ExecSql: " + a,
                                      "UpdateFiberFdn: " + z, "NeDBaccessDAO::UpdateFiberFdn__ExecSql_2: " + z}),
            TracedSql([&] { EXPECT_EQ(0u, NeDBaccess::UpdateFiberFdn({view})); }));

  dao::CSqlSession s("InventoryDB");
  std::vector<std::string> idle;
  for (const char* name : {"NeDBaccessDAO::SyncIdleOne__ExecSql", "NeDBaccessDAO::SyncIdleOne__ExecSql_2"}) {
    std::string text;
    // Expands the named statement without parameters and without running it. This gives the
    // expected text, so the test need not hold a copy of it.
    ASSERT_TRUE(impl_dao::CSqlSession_Impl::JoinNamed(s, name, dao::CParamSet(), text).IsOK()) << name;
    const std::vector<std::string> lines = TracedSql([&] {
      dao::CExecStatus st;
      // The two functions are told apart by the last character of the statement name; keep this in
      // mind when adding a name to the list.
      if (std::string(name).back() == '2')
        NeDBaccessDAO::SyncIdleOne__ExecSql_2(s, st);
      else
        NeDBaccessDAO::SyncIdleOne__ExecSql(s, st);
      EXPECT_TRUE(st.IsOK()) << st.GetErrMsg();
    });
    EXPECT_EQ((std::vector<std::string>{std::string(name) + ": " + text}), lines);
    // Collects the lines that a whole run is expected to write, one from SyncIdleOne and one from
    // its statement for each end, for the comparison below.
    idle.push_back("SyncIdleOne: " + text);
    idle.push_back(std::string(name) + ": " + text);
  }
  // The run traces each end's text, then its statement does.
  std::vector<std::string> run = TracedSql([] { EXPECT_EQ(0u, SyncIdleOne()); });
  // A run also traces statements of the guards around the updates. Only lines with "SyncIdleOne"
  // are compared, so changes to those guards do not touch this test.
  run.erase(std::remove_if(run.begin(), run.end(),
                           [](const std::string& l) { return l.find("SyncIdleOne") == std::string::npos; }),
            run.end());
  EXPECT_EQ(idle, run);
}

TEST_P(FiberDbTest, IdleOneTableIsFilledFromTheInventoryServiceAndTheUpdatesRunWhateverItGave) {
  Exec("delete from MCDB..vOneShelfCP");
  Exec("insert into MCDB..vOneShelfCP (ONEID, SHELFID, CPSLOTID) values (6, 3145730, 7)");
  std::vector<std::list<uint64_t>> asked;
  uint32_t answer = 0;
  // Stands in for the inventory service. It records what was asked and returns the answer variable
  // by reference, so the test can make it fail later. It hands out boards in either case.
  NeDBaccess::SetOneBoardSource([&](const std::list<uint64_t>& ones, std::vector<FiberOneBoardIndex>& out) {
    asked.push_back(ones);
    FiberOneBoardIndex b;
    b.oneID = 4063232;
    b.neID = 3145731;
    b.shelf = 2;
    b.bigSlot = 131075;
    out.push_back(b);
    b.neID = 3145732;
    b.shelf = -1;
    b.bigSlot = 4;
    out.push_back(b);
    return answer;
  });
  dao::CSqlSession s("InventoryDB");
  // Uses the test's own session, because the guard's temporary table is visible on that connection
  // only. The text "no table" keeps a failed read apart from an empty one.
  auto rows = [&s] {
    dao::CExecResult r;
    std::vector<std::string> out;
    if (!s.ExecSql_OnlyForFrame("t", dao::SQL_TYPE_ANY,
                                "select ONEID, SHELFID, CPSLOTID from MCDB..vOneShelfCP order by ONEID, SHELFID",
                                dao::no_param, r)
             .IsOK())
      return std::vector<std::string>{"no table"};
    while (r.FetchNextRow())
      out.push_back(r.GetValue(0).AsText() + ":" + r.GetValue(1).AsText() + ":" + r.GetValue(2).AsText());
    return out;
  };
  {
    OneShelfCPTempTableGuard guard(&s);
    EXPECT_TRUE(guard.m_bUsable);
    EXPECT_EQ((std::vector<uint64_t>{4063232, 4063232}), guard.m_vecOneId);
    EXPECT_EQ((std::vector<uint64_t>{3145731, 3145732}), guard.m_vecShelfId);
    EXPECT_EQ((std::vector<uint64_t>{131075, 4}), guard.m_vecCpSlotId);
    // While the guard lives, the centre's name shows its own row together with the two boards from
    // the service. The next check shows that the added ones vanish with the guard.
    EXPECT_EQ((std::vector<std::string>{"6:3145730:7", "4063232:3145731:131075", "4063232:3145732:4"}), rows());
  }
  EXPECT_EQ((std::vector<std::string>{"6:3145730:7"}), rows()) << "the name means the centre's table again";
  ASSERT_EQ(1u, asked.size());
  EXPECT_EQ((std::list<uint64_t>{4063232}), asked[0]) << "the idle ONE's boards";

  // A failed query leaves the table unfilled and unusable; the ends are
  // still given their ONE.
  answer = 0x4F;
  TELinkweave a = Fiber(1, 0x300001, 0x300002);
  // The source end has an ordinary ONE and stays. The sink end is idle, and its slot 7 on NE
  // 3145730 is in the centre's view with ONE 6.
  a.m_llSrcOneID = 9;
  a.m_llSnkOneID = 4063232;
  a.m_iSnkShelfID = -1;
  a.m_llSnkSlotID = 7;
  ASSERT_EQ(0u, TNFiberDBAccess::CreateFiber(a));
  {
    OneShelfCPTempTableGuard guard(&s);
    EXPECT_FALSE(guard.m_bUsable);
    EXPECT_TRUE(guard.m_vecOneId.empty());
    dao::CExecResult r;
    EXPECT_FALSE(
        s.ExecSql_OnlyForFrame("t", dao::SQL_TYPE_ANY, "select count(*) from #vOneShelfCP", dao::no_param, r).IsOK())
        << "an unfilled table is dropped at once";
  }
  EXPECT_EQ((std::vector<std::string>{"6:3145730:7"}), rows());
  ASSERT_EQ(0u, SyncIdleOne());
  // Once for each of the two guards above and once for the guard that SyncIdleOne makes itself.
  EXPECT_EQ(3u, asked.size());
  EXPECT_EQ(6, Count("select cZONE from InventoryDB..tFiber where cID = 1"));

  // An answer without boards: the insert runs with empty lists and adds
  // nothing; the table stays usable.
  NeDBaccess::SetOneBoardSource([](const std::list<uint64_t>&, std::vector<FiberOneBoardIndex>&) { return 0u; });
  {
    OneShelfCPTempTableGuard guard(&s);
    EXPECT_TRUE(guard.m_bUsable);
    EXPECT_TRUE(guard.m_vecOneId.empty());
    EXPECT_EQ((std::vector<std::string>{"6:3145730:7"}), rows());
  }
  // An empty source takes the place of the test's own. It has to be removed, since it is kept
  // beyond the test and the first lambda refers to local variables.
  NeDBaccess::SetOneBoardSource(FiberOneBoardSource());
}

// The boards the inventory service gives for the idle ONE are what the
// idle-ONE updates read under the centre's view name; the centre's table
// keeps its rows, and a guard made where none was before drops nothing of it.
TEST_P(FiberDbTest, IdleOneUpdatesReadTheBoardsTheGuardFilledIn) {
  Exec("delete from MCDB..vOneShelfCP");
  Exec("insert into MCDB..vOneShelfCP (ONEID, SHELFID, CPSLOTID) values (6, 3145730, 7)");
  NeDBaccess::SetOneBoardSource([](const std::list<uint64_t>&, std::vector<FiberOneBoardIndex>& out) {
    FiberOneBoardIndex b;
    b.oneID = 12;
    b.neID = 3145731;
    b.shelf = 2;
    b.bigSlot = 131075;  // shelf 2, slot 3
    out.push_back(b);
    b.oneID = 13;
    b.neID = 3145732;
    b.shelf = -1;
    b.bigSlot = 4;
    out.push_back(b);
    return 0u;
  });
  // The two ends get their ONE from different places: NE 3145731 with shelf 2 and slot 3 (131075)
  // is a board of the service, NE 3145730 with slot 7 a row of the centre.
  TELinkweave a = Fiber(1, 3145731, 3145730);
  a.m_llSrcOneID = 4063232;
  a.m_iSrcShelfID = 2;
  a.m_llSrcSlotID = 3;
  a.m_llSnkOneID = 4063232;
  a.m_iSnkShelfID = -1;
  a.m_llSnkSlotID = 7;
  TELinkweave b = Fiber(2, 3145732, 3145733);
  b.m_llSrcOneID = 4063232;
  b.m_iSrcShelfID = -1;
  b.m_llSrcSlotID = 4;
  b.m_llSnkOneID = 4063232;  // a board nobody knows: stays idle
  b.m_iSnkShelfID = -1;
  b.m_llSnkSlotID = 9;
  ASSERT_EQ(0u, TNFiberDBAccess::CreateFiber(a));
  ASSERT_EQ(0u, TNFiberDBAccess::CreateFiber(b));
  // Makes its own guard, which asks the source set above; the test need not create one.
  ASSERT_EQ(0, NeDBaccess::SyncIdleOne());
  EXPECT_EQ(12, Count("select cAONE from InventoryDB..tFiber where cID = 1")) << "a board the service gave";
  EXPECT_EQ(6, Count("select cZONE from InventoryDB..tFiber where cID = 1")) << "a board of the centre's view";
  EXPECT_EQ(13, Count("select cAONE from InventoryDB..tFiber where cID = 2"));
  EXPECT_EQ(4063232, Count("select cZONE from InventoryDB..tFiber where cID = 2"));
  EXPECT_EQ(1, Count("select count(*) from MCDB..vOneShelfCP")) << "the centre's table, untouched";

  // On a thread whose connection has no table of its own, the guard's first
  // drop leaves the centre's table alone.
  std::thread([] {
    dao::CSqlSession s("InventoryDB");
    OneShelfCPTempTableGuard guard(&s);
    EXPECT_TRUE(guard.m_bUsable);
  }).join();
  std::thread([] {
    dao::CSqlSession s("InventoryDB");
    TmpvOneShelfCPGuard guard(&s);
    EXPECT_TRUE(guard.m_bExists);
    // This guard copies the rows of the centre's view and does not ask the service, so ONE 12 and
    // 13 are not among them.
    EXPECT_EQ((std::vector<uint64_t>{6}), guard.m_oneIds);
  }).join();
  EXPECT_EQ(1, Count("select count(*) from MCDB..vOneShelfCP"));
  EXPECT_EQ(6, Count("select ONEID from MCDB..vOneShelfCP"));
  NeDBaccess::SetOneBoardSource(FiberOneBoardSource());
}

TEST_P(FiberDbTest, AFibreWithoutARowIsLeftOutOfMessages) {
  ASSERT_EQ(0u, TNFiberDBAccess::CreateFiber(Fiber(3, 0x300001, 0x300002)));
  int converted = 0;
  // The counter tells whether the converter was called at all; the message alone would not show a
  // call that wrote the same text.
  auto convert = [&converted](const TELinkweave& f, std::string& msg) {
    ++converted;
    msg = f.m_strName;
  };
  std::string msg = "untouched";
  int id = 4;
  // Without a row the converter is not called and the message stays as it was, so the caller can
  // leave this fibre out of its answer.
  EXPECT_EQ(FIBER_ERR_NOT_CACHED, tnfiberutil::FiberInfo2AsnFiber(id, msg, convert));
  EXPECT_EQ("untouched", msg);
  EXPECT_EQ(0, converted);
  id = 3;
  // Fibre 3 was only written to the table and never added to the cache, so this read goes to the
  // database.
  EXPECT_EQ(0u, tnfiberutil::FiberInfo2AsnFiber(id, msg, convert));
  EXPECT_EQ("f3", msg);
  EXPECT_EQ(1, converted);
}

TEST_P(FiberDbTest, OneAndBoardEventsRenameTheEnds) {
  TELinkweave f = Fiber(1, 0x300001, 0x300002);
  f.m_llSrcOneID = 7;
  f.m_iSrcShelfID = 1;
  f.m_llSrcSlotID = 2;
  f.m_iSnkShelfID = -1;
  f.m_llSnkSlotID = 3;
  ASSERT_EQ(0u, TNFiberDBAccess::CreateFiber(f));
  // Encodes a message into the body of an event the way the handlers expect to receive it, so they
  // run through their decoding as well.
  auto event = [](unsigned long id, const AsnType& msg) {
    std::string body;
    AsnEncode(msg, body);
    return VUDO_util::ReliableEventParam(id, body, 1, 1);
  };

  qinvinventoryone::QAsnSetONEAttribReq one;
  one.oneInfo.get()->oneID.Set(7);
  one.oneInfo.get()->name.Set("ONE seven");
  // A missing event has to be ignored without touching anything.
  OnOneModify(nullptr);
  auto noTemplate = event(0x217015, one);
  OnOneModify(&noTemplate);
  EXPECT_EQ("", Value("select cAONEName from InventoryDB..tFiber where cID = 1"));
  // The template says which attributes a request sets. Although the name is filled in, it counts
  // only once the template has its name entry too, which is created in the next step.
  one.attrTemplate.GetOrCreate();
  auto noName = event(0x217015, one);
  OnOneModify(&noName);
  EXPECT_EQ("", Value("select cAONEName from InventoryDB..tFiber where cID = 1"));
  one.attrTemplate.get()->name.GetOrCreate();
  auto named = event(0x217015, one);
  OnOneModify(&named);
  EXPECT_EQ("ONE seven", Value("select cAONEName from InventoryDB..tFiber where cID = 1"));
  // A body that cannot be decoded has to be dropped by the handler; there is no result to check,
  // only that the call returns.
  VUDO_util::ReliableEventParam garbage(0x217015, "not ber", 2, 1);
  OnOneModify(&garbage);

  // Two boards; the first rename fails, the second is still written.
  qinventorycp::QAsnCPInfoChgRpt boards;
  qinventorycp::QAsnCPInfo* first = boards.cpInfoList.Append();
  first->cpIndex.get()->neID.Set(0x300001);
  // The shelf is optional in the message. The second board leaves it out and has to match the sink
  // end, whose shelf is -1.
  first->cpIndex.get()->shelfID.GetOrCreate()->Set(1);
  first->cpIndex.get()->slotID.Set(2);
  first->name.Set("bad");
  qinventorycp::QAsnCPInfo* second = boards.cpInfoList.Append();
  second->cpIndex.get()->neID.Set(0x300002);
  second->cpIndex.get()->slotID.Set(3);
  second->name.Set("B3");
  // Only the update to the name "bad" fails, so the second board of the same message can still be
  // written.
  ASSERT_TRUE(m_backend->AddFailTrigger("InventoryDB", "tFiber", "update", "new.cASlotName = 'bad'"));
  auto cp = event(0x21700e, boards);
  OnCpModify(&cp);
  ASSERT_TRUE(m_backend->DropFailTrigger("InventoryDB", "tFiber", "update"));
  EXPECT_EQ("", Value("select cASlotName from InventoryDB..tFiber where cID = 1"));
  EXPECT_EQ("B3", Value("select cZSlotName from InventoryDB..tFiber where cID = 1"));
}

TEST(FiberFacade, FibresByPortPairsIncludeVirtualFibres) {
  ASSERT_EQ(0u, pSDHDataManager->LoadRecords({Fiber(1, 0x300001, 0x300002), Fiber(2, 0x300003, 0x300004, 311)}, {}));
  // The third pair belongs to no fibre. It adds nothing to the result and causes no error.
  std::list<TNSDHDataMgrIF::PortPair> pairs{{Port(0x300001, 1), Port(0x300002, 1)},
                                            {Port(0x300003, 2), Port(0x300004, 2)},
                                            {Port(0x300005, 9), Port(0x300006, 9)}};
  std::list<TELinkweave> out;
  ASSERT_EQ(0u, TNSDHDataMgrIF::GetFiberInfoByPortIndex(pairs, out));
  std::vector<int> ids;
  for (const auto& f : out) ids.push_back(f.m_iFiberID);
  EXPECT_EQ((std::vector<int>{1, 2}), ids);
  // Synchronisation of NE 0x300001: both ends on it stay; one end only needs
  // both NEs to keep fibres themselves (no inventory interface here: they
  // do not); other NEs' fibres and type 6 go.
  ASSERT_EQ(0u, pSDHDataManager->LoadRecords({Fiber(1, 0x300001, 0x300001), Fiber(2, 0x300001, 0x300002),
                                              Fiber(3, 0x300003, 0x300004), Fiber(4, 0x300001, 0x300001, 6)},
                                             {}));
  std::list<TELinkweave> syn;
  // Of the four fibres only the first is left: 2 has one end on the NE, 3 has none, and 4 has both
  // but is of type 6.
  ASSERT_EQ(0u, GetFiberOnNMForSYN(0x300001, syn));
  ASSERT_EQ(1u, syn.size());
  EXPECT_EQ(1, syn.front().m_iFiberID);

  std::vector<int> none;
  std::list<TELinkweave> empty;
  EXPECT_EQ(0u, TNSDHDataMgrIF::GetFiberbyID(none, empty));
  EXPECT_TRUE(empty.empty());
  // These tests have no fixture that empties the shared cache, so it is emptied here for whoever
  // runs next.
  pSDHDataManager->LoadRecords({}, {});
}

TEST(FiberCache, TheSameFibreFollowsLoadsAddsUpdatesAndRemovals) {
  SDHDataManager cache;
  auto dir = [](TELinkweave f, unsigned char d) {
    f.m_ucDirection = d;
    return f;
  };
  // Returns the id of the matching fibre, or 0 for none, which keeps the checks below to one
  // number each.
  auto same = [&](const TELinkweave& asked) {
    TELinkweave found;
    return cache.GetSameFiber(asked, found) ? found.m_iFiberID : 0;
  };
  // Fibre 3 runs 0x300001:3 -> 0x300002:3, fibre 4 the other way round.
  TELinkweave back = Fiber(4, 0x300002, 0x300001);
  // Fiber() gave both ends port 4. They are set to port 3 so that this fibre is exactly the
  // reverse of fibre 3.
  back.SetSrcPort(Port(0x300002, 3));
  back.SetSnkPort(Port(0x300001, 3));
  ASSERT_EQ(0u, cache.LoadRecords({dir(Fiber(3, 0x300001, 0x300002), 2), dir(back, 1)}, {}));
  // The id 50 is in no cache and does not matter for the search. The ports are replaced because
  // Fiber() would have made them 50.
  TELinkweave asked = dir(Fiber(50, 0x300001, 0x300002), 2);
  asked.SetSrcPort(Port(0x300001, 3));
  asked.SetSnkPort(Port(0x300002, 3));
  EXPECT_EQ(3, same(asked));
  // A reversible fibre also matches one that starts at its sink port.
  TELinkweave rev = asked;
  rev.m_ucDirection = 1;
  // Fibre 3 has the same ports but direction 2, so it does not match a request with direction 1.
  // Fibre 4 has direction 1 and starts at the sink of the request.
  EXPECT_EQ(4, same(rev));
  // Both match: the lowest id wins.
  ASSERT_EQ(0u, cache.AddFiber(dir(Fiber(3, 0x300001, 0x300002), 1)));
  EXPECT_EQ(3, same(rev));
  ASSERT_EQ(0u, cache.AddFiber(dir(Fiber(3, 0x300001, 0x300002), 2)));
  ASSERT_EQ(0u, cache.AddFiber(dir(back, 2)));
  EXPECT_EQ(3, same(asked));
  // Other type, level or NE pair: not the same.
  TELinkweave other = asked;
  other.m_usType = 311;
  EXPECT_EQ(0, same(other));
  other = asked;
  other.m_iLevel = 7;
  EXPECT_EQ(0, same(other));
  other = asked;
  other.m_llSnkNeID = 0x300009;
  EXPECT_EQ(0, same(other));
  // A fibre moved to other ports is found at its new ports only.
  TELinkweave moved = dir(Fiber(3, 0x300001, 0x300002), 2);
  moved.SetSrcPort(Port(0x300001, 8));
  ASSERT_EQ(0u, cache.UpdateFiber(moved));
  // The search uses an index that has to follow each change of a fibre's ports; an entry left at
  // the old port would still find fibre 3 here.
  EXPECT_EQ(0, same(asked));
  asked.SetSrcPort(Port(0x300001, 8));
  EXPECT_EQ(3, same(asked));
  cache.RemoveNode(3, SDHDataManager::TYPE_FIBER);
  EXPECT_EQ(0, same(asked));
  ASSERT_EQ(0u, cache.AddFiber(moved));
  EXPECT_EQ(3, same(asked));
  // An empty load has to clear this index together with the fibres.
  ASSERT_EQ(0u, cache.LoadRecords({}, {}));
  EXPECT_EQ(0, same(asked));
}

TEST(FiberListUtil, VirtualFibresFirstOrLast) {
  auto make = [](int id, unsigned short type) {
    TELinkweave f;
    f.m_iFiberID = id;
    f.m_usType = type;
    return f;
  };
  auto ids = [](const std::list<TELinkweave>& l) {
    std::vector<int> v;
    for (const auto& f : l) v.push_back(f.m_iFiberID);
    return v;
  };
  const std::list<TELinkweave> in{make(1, 310), make(2, 311), make(3, 312), make(4, 311)};
  std::list<TELinkweave> l = in;
  VUDO_fiber::AdjustFiberSequence(l, 0);
  // Mode 0 puts the virtual fibres (type 311) in front and mode 1 puts them at the end. In both
  // cases the fibres of each group keep their order. Type 312 counts as not virtual.
  EXPECT_EQ((std::vector<int>{2, 4, 1, 3}), ids(l));
  l = in;
  VUDO_fiber::AdjustFiberSequence(l, 1);
  EXPECT_EQ((std::vector<int>{1, 3, 2, 4}), ids(l));
  l = in;
  VUDO_fiber::AdjustFiberSequence(l, 2);
  // Mode 2 orders nothing and empties the list, so an unexpected mode costs the caller its fibres.
  EXPECT_TRUE(l.empty());

  std::map<int, int> m{{5, 1}};
  std::vector<std::pair<int, int>> v;
  AppendPairIfKeyMissing(m, 5, v, {1, 0});
  EXPECT_TRUE(v.empty());
  // For a missing key the given pair is added with its second value replaced by the key: {1, 0}
  // and key 6 give {1, 6}. Key 5 was in the map, so nothing was added for it.
  AppendPairIfKeyMissing(m, 6, v, {1, 0});
  EXPECT_EQ((std::vector<std::pair<int, int>>{{1, 6}}), v);
}

// A renewed unique id is made from the ends and carried into the DN too.
TEST(FiberListUtil, RenewedUniqueIdReachesTheDn) {
  TELinkweave f;
  f.SetSrcPort(TNCPPortIndex(0, 3145729, -1, 1, -1, 1));
  f.SetSnkPort(TNCPPortIndex(0, 3145730, -1, 1, -1, 2));
  // Both fields start from the same old text, so it shows that both are replaced and not only the
  // unique id.
  f.m_strUniqueID = f.m_strDN = "old";
  EXPECT_EQ(0, RenewFiberUniqueID(f));
  EXPECT_EQ(f.GetUniqueString(), f.m_strUniqueID);
  EXPECT_EQ(f.m_strUniqueID, f.m_strDN);
}

// Runs each TEST_P of this fixture once for each back end name, which GetParam() then returns. The
// plain TEST cases above need no fixture database and run once.
INSTANTIATE_TEST_SUITE_P(Backends, FiberDbTest, ::testing::ValuesIn(tolva_test::DbBackendNames()));

}  // namespace
