// The foreign-NE table and its temporary-table guards on SQLite and
// PostgreSQL: which insert and update branches run, literal and table-backed
// id sets (the id table read from another connection and dropped after),
// appends, first-row lookups, and database failures reported as 0x42008125
// without a guard table left behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "DbTestEnv.h"
#include "OutlanderUtil.h"
#include "SysConfReader.h"
#include "TempTableGuard.h"
#include "TestServices.h"
#include "TestSupport.h"
#include "ThirdNeDBAccess.h"
#include "asnemsif.h"
#include "udao.h"

namespace {

std::mutex g_linesMutex;
std::vector<std::string> g_lines;
void Watch(const char*, int, const std::string& text) {
  std::lock_guard<std::mutex> lock(g_linesMutex);
  g_lines.push_back(text);
}
bool Saw(const std::string& text) {
  std::lock_guard<std::mutex> lock(g_linesMutex);
  return std::find(g_lines.begin(), g_lines.end(), text) != g_lines.end();
}

ThirdNeDevInfo Dev(int id, const std::string& ip, const std::string& name, int type = 256) {
  ThirdNeDevInfo d;
  d.iDevID = id;
  d.iDevType = type;
  d.strDevIPAddress = ip;
  d.strDevName = name;
  return d;
}

std::string RowText(const ThirdNeDevInfo& d) {
  return std::to_string(d.iDevID) + "|" + std::to_string(d.iDevType) + "|" + d.strDevIPAddress + "|" + d.strDevName;
}

class OutlanderDb : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    const std::string deploy = m_dir.File("deploy.json");
    std::string why = tolva_test::WriteDbDeployFile(deploy, GetParam(), m_dir.Path() + "/db");
    if (tolva_test::ServiceMissing(why)) return;
    ASSERT_EQ(0, ZETOcommon::SysConfReader::Instance()->LoadFromFile(deploy));
    ASSERT_EQ(0, CThirdNeDBAccess::CreateTable());
    Exec("delete from MCDB..tbl_ThirdNeDev");
    SetOutlanderLineObserver(&Watch);
    std::lock_guard<std::mutex> lock(g_linesMutex);
    g_lines.clear();
  }
  void TearDown() override {
    SetOutlanderLineObserver(nullptr);
    ZETOcommon::SysConfReader::Instance()->LoadDefaults();
  }

  static dao::CExecStatus Exec(const std::string& sql) {
    dao::CSqlSession s("MCDB");
    dao::CExecResult r;
    return s.ExecSql_OnlyForFrame("test", dao::SQL_TYPE_ANY, sql, dao::no_param, r);
  }
  static std::vector<std::string> Rows(dao::CSqlSession& s, const std::string& sql, bool* ok = nullptr) {
    dao::CExecResult r;
    dao::CExecStatus st = s.ExecSql_OnlyForFrame("test", dao::SQL_TYPE_SELECT, sql, dao::no_param, r);
    if (ok != nullptr) *ok = st.IsOK();
    std::vector<std::string> out;
    while (st.IsOK() && r.FetchNextRow()) {
      std::string row;
      for (size_t c = 0; c < r.GetColumnCount(); ++c) {
        std::string v;
        r >> v;
        row += (c ? "|" : "") + v;
      }
      out.push_back(row);
    }
    return out;
  }
  static std::vector<std::string> Table() {
    dao::CSqlSession s("MCDB");
    return Rows(s, "select DevID, DevType, DevIPAddress, DevName from MCDB..tbl_ThirdNeDev order by DevID");
  }
  static bool TableExists(const std::string& name) {
    dao::CSqlSession s("MCDB");
    bool exists = false;
    EXPECT_TRUE(s.IsTableExists(name, exists).IsOK());
    return exists;
  }
  static void InsertIds(int from, int count) {
    std::list<ThirdNeDevInfo> devs;
    for (int i = 0; i < count; ++i) devs.push_back(Dev(from + i, "10.0.0." + std::to_string(i % 250), "ne"));
    ASSERT_EQ(0, CThirdNeDBAccess::InsertDevToDB(devs));
  }

  tolva_test::TempDir m_dir;
};

TEST_P(OutlanderDb, InsertTakesOneRowOrABatchAndNothingForNone) {
  EXPECT_EQ(0, CThirdNeDBAccess::InsertDevToDB({}));
  EXPECT_TRUE(Table().empty());
  EXPECT_EQ(0, CThirdNeDBAccess::InsertDevToDB({Dev(7, "1.1.1.7", "seven")}));
  EXPECT_EQ(
      0, CThirdNeDBAccess::InsertDevToDB({Dev(9, "1.1.1.9", "nine"), Dev(8, std::string("1.1.1.8\0x", 9), "eight")}));
  EXPECT_EQ(Table(), (std::vector<std::string>{"7|256|1.1.1.7|seven", "8|256|1.1.1.8|eight", "9|256|1.1.1.9|nine"}));
  // A stored id is refused by the table's unique key.
  EXPECT_EQ(OUTLANDER_ERR_DB, CThirdNeDBAccess::InsertDevToDB({Dev(7, "x", "again")}));
  EXPECT_TRUE(Saw("Failed to inserter single data to DB when CThirdNeDBAccess::InsertDevToDB!"));
  EXPECT_EQ(Table().size(), 3u);

  // Without the table every statement fails, and the trace tells which one
  // ran; none and an update with nothing to set run nothing.
  ASSERT_TRUE(Exec("drop table MCDB..tbl_ThirdNeDev").IsOK());
  EXPECT_EQ(0, CThirdNeDBAccess::InsertDevToDB({}));
  EXPECT_EQ(OUTLANDER_ERR_DB, CThirdNeDBAccess::InsertDevToDB({Dev(1, "a", "b"), Dev(2, "c", "d")}));
  EXPECT_TRUE(Saw("Failed to inserter data to DB when CThirdNeDBAccess::InsertDevToDB 2!"));
  AsnEmsIfUpdateDevReq none;
  none.iDevID = 1;
  EXPECT_EQ(0, CThirdNeDBAccess::UpdateDevFromDB(&none));
  EXPECT_EQ(0, CThirdNeDBAccess::DeleteDevFromDB({}));
  EXPECT_EQ(OUTLANDER_ERR_DB, CThirdNeDBAccess::DeleteDevFromDB({1, 2}));
  EXPECT_TRUE(Saw("executeSql error"));
  ThirdNeDevInfo d = Dev(0, "", "");
  EXPECT_EQ(OUTLANDER_ERR_DB, CThirdNeDBAccess::SelectDevFromDB("a", d));
  EXPECT_TRUE(Saw("Failed to query CThirdNeDBAccess::SelectDevFromDB!"));
  std::list<ThirdNeDevInfo> all{Dev(1, "", "")};
  CThirdNeDBAccess::SelectDevFromDB(all);
  EXPECT_TRUE(all.empty());
  std::list<ThirdNeDevInfo> some;
  EXPECT_EQ(OUTLANDER_ERR_DB, CThirdNeDBAccess::SelectNEInstFromDB({1}, some));
  EXPECT_TRUE(some.empty());
  AsnEmsIfUpdateDevReq name;
  name.iDevID = 1;
  name.strDevName = new AsnOcts("n");
  EXPECT_EQ(OUTLANDER_ERR_DB, CThirdNeDBAccess::UpdateDevFromDB(&name));
}

TEST_P(OutlanderDb, UpdateBranches) {
  InsertIds(1, 2);
  struct Case {
    const char* name;
    const char* ip;
    const char* devName;
    int id;
    std::vector<std::string> want;
  };
  const std::vector<Case> cases = {
      {"name only keeps the address", nullptr, "first", 1, {"1|256|10.0.0.0|first", "2|256|10.0.0.1|ne"}},
      {"address only keeps the name", "9.9.9.9", nullptr, 1, {"1|256|9.9.9.9|first", "2|256|10.0.0.1|ne"}},
      {"both", "8.8.8.8", "second", 2, {"1|256|9.9.9.9|first", "2|256|8.8.8.8|second"}},
      {"neither runs nothing", nullptr, nullptr, 2, {"1|256|9.9.9.9|first", "2|256|8.8.8.8|second"}},
      {"unknown id changes nothing", "7.7.7.7", "x", 99, {"1|256|9.9.9.9|first", "2|256|8.8.8.8|second"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AsnEmsIfUpdateDevReq req;
    req.iDevID = c.id;
    if (c.ip != nullptr) req.strDevIPAddr = new AsnOcts(c.ip);
    if (c.devName != nullptr) req.strDevName = new AsnOcts(c.devName);
    EXPECT_EQ(0, CThirdNeDBAccess::UpdateDevFromDB(&req));
    EXPECT_EQ(Table(), c.want);
  }
  // Octet strings are taken up to their first NUL.
  AsnEmsIfUpdateDevReq nul;
  nul.iDevID = 1;
  nul.strDevName = new AsnOcts(std::string("ab\0cd", 5));
  EXPECT_EQ(0, CThirdNeDBAccess::UpdateDevFromDB(&nul));
  EXPECT_EQ(Table()[0], "1|256|9.9.9.9|ab");
  EXPECT_EQ(0, CThirdNeDBAccess::UpdateDevFromDB(nullptr));
}

TEST_P(OutlanderDb, IdGuardLiteralBelowAHundredTableFromAHundred) {
  dao::CSqlSession s("MCDB");
  {
    std::vector<int> ids;
    for (int i = 0; i < 99; ++i) ids.push_back(i % 2 == 0 ? i : -i);
    IDTempTableGuard g(&s, ids);
    EXPECT_TRUE(g.mStrTempTable.empty());
    EXPECT_EQ(g.mRetCode, 0);
    EXPECT_EQ(g.mStrInCond.substr(0, 9), " in (0,-1");
    EXPECT_EQ(g.mStrInCond.back(), ')');
    EXPECT_EQ(std::count(g.mStrInCond.begin(), g.mStrInCond.end(), ','), 98);
  }
  {
    IDTempTableGuard g(&s, {12, 7, 30, 7});
    EXPECT_EQ(g.mStrInCond, " in (12,7,30,7)");
  }
  {
    IDTempTableGuard g(&s, {});
    EXPECT_EQ(g.mStrInCond, "");
    EXPECT_TRUE(g.mStrTempTable.empty());
  }
  std::string name;
  {
    std::vector<int> ids(100, 0);
    for (int i = 0; i < 100; ++i) ids[i] = i < 50 ? 1000 + i : 1000 + i - 50;  // every id twice
    IDTempTableGuard g(&s, ids);
    name = g.mStrTempTable;
    ASSERT_EQ(name.compare(0, 12, "tmp_3rdNeId_"), 0) << name;
    EXPECT_EQ(g.mRetCode, 0);
    EXPECT_EQ(g.mStrInCond, " in ( select id from " + name + ")");
    // The table comes with its index on id, named after it.
    const std::string index = name + "idIndex";
    std::string folded = index;  // PostgreSQL folds unquoted names to lower case
    std::transform(folded.begin(), folded.end(), folded.begin(), [](unsigned char c) { return std::tolower(c); });
    bool listed = false;
    const std::vector<std::string> indexes =
        GetParam() == "sqlite"
            ? Rows(s, "select tbl_name from sqlite_master where type = 'index' and name = '" + index + "'", &listed)
            : Rows(s, "select tablename from pg_indexes where indexname = '" + folded + "'", &listed);
    ASSERT_TRUE(listed);
    EXPECT_EQ(indexes.size(), 1u) << index;
    // Another thread has a connection of its own: the table is a plain one.
    std::vector<std::string> seen;
    std::thread other([&] {
      dao::CSqlSession o("MCDB");
      seen = Rows(o, "select count(*), count(distinct id), min(id), max(id) from " + name);
    });
    other.join();
    EXPECT_EQ(seen, (std::vector<std::string>{"100|50|1000|1049"}));
  }
  EXPECT_FALSE(TableExists(name));
}

TEST_P(OutlanderDb, DeleteAndSelectByIdsLiteralAndThroughTheIdTable) {
  InsertIds(1, 200);
  std::list<int> three{5, 6, 5};
  EXPECT_EQ(0, CThirdNeDBAccess::DeleteDevFromDB(three));
  EXPECT_EQ(Table().size(), 198u);
  std::list<int> many;
  for (int i = 51; i <= 200; ++i) many.push_back(i);
  EXPECT_EQ(0, CThirdNeDBAccess::DeleteDevFromDB(many));
  EXPECT_EQ(Table().size(), 48u);
  EXPECT_TRUE(Saw("[DeleteDevFromDB]"));

  std::list<ThirdNeDevInfo> out{Dev(-1, "kept", "kept")};
  EXPECT_EQ(0, CThirdNeDBAccess::SelectNEInstFromDB({}, out));
  EXPECT_EQ(out.size(), 49u);
  EXPECT_EQ(RowText(out.front()), "-1|256|kept|kept");
  std::vector<int> ids;
  for (int i = 1; i <= 120; ++i) ids.push_back(i);  // 48 of them stored
  std::list<ThirdNeDevInfo> twice;
  EXPECT_EQ(0, CThirdNeDBAccess::SelectNEInstFromDB(ids, twice));
  EXPECT_EQ(0, CThirdNeDBAccess::SelectNEInstFromDB(ids, twice));
  EXPECT_EQ(twice.size(), 96u);
  std::list<ThirdNeDevInfo> few;
  EXPECT_EQ(0, CThirdNeDBAccess::SelectNEInstFromDB({1, 2, 999}, few));
  std::set<int> got;
  for (const auto& d : few) got.insert(d.iDevID);
  EXPECT_EQ(got, (std::set<int>{1, 2}));
  // No id table outlives its operation.
  dao::CSqlSession s("MCDB");
  bool ok = false;
  std::vector<std::string> left =
      Rows(s,
           GetParam() == "postgresql" ? "select count(*) from pg_tables where tablename like 'tmp_3rdneid_%'"
                                      : "select count(*) from sqlite_master where name like 'tmp_3rdNeId_%'",
           &ok);
  ASSERT_TRUE(ok);
  EXPECT_EQ(left, (std::vector<std::string>{"0"}));
}

TEST_P(OutlanderDb, SelectByAddressTakesTheFirstRowOrLeavesTheRecord) {
  ASSERT_EQ(0, CThirdNeDBAccess::InsertDevToDB({Dev(3, "2.2.2.2", "a", 256), Dev(4, "2.2.2.2", "b", 256)}));
  ThirdNeDevInfo d = Dev(0, "", "");
  d.strReserve1 = "mine";
  EXPECT_EQ(0, CThirdNeDBAccess::SelectDevFromDB("2.2.2.2", d));
  EXPECT_TRUE(d.iDevID == 3 || d.iDevID == 4);
  EXPECT_EQ(d.strDevIPAddress, "2.2.2.2");
  EXPECT_EQ(d.strReserve1, "mine");
  ThirdNeDevInfo none = Dev(0, "prepared", "prepared");
  EXPECT_EQ(0, CThirdNeDBAccess::SelectDevFromDB("3.3.3.3", none));
  EXPECT_EQ(RowText(none), "0|256|prepared|prepared");
  // An address is a bound value, not SQL.
  EXPECT_EQ(0, CThirdNeDBAccess::SelectDevFromDB("x' or '1'='1", none));
  EXPECT_EQ(none.iDevID, 0);
  std::list<ThirdNeDevInfo> all{Dev(1, "", "")};
  CThirdNeDBAccess::SelectDevFromDB(all);
  EXPECT_EQ(all.size(), 2u);
}

// An id table that cannot be made: a view stands under the name the guard
// draws, so creation fails, the statement reading it fails, the operation
// reports 0x42008125 and the guard's drop is harmless.
TEST_P(OutlanderDb, AGuardWhoseCreationFailedFailsTheStatementAndDropsSafely) {
  InsertIds(1, 150);
  IDTempTableGuard::SetIdNameCounter(4242);
  ASSERT_TRUE(Exec("create view tmp_3rdNeId_4242 as select 1 as x").IsOK());
  std::list<int> ids;
  for (int i = 1; i <= 150; ++i) ids.push_back(i);
  EXPECT_EQ(OUTLANDER_ERR_DB, CThirdNeDBAccess::DeleteDevFromDB(ids));
  EXPECT_TRUE(Saw("executeSql error"));
  EXPECT_EQ(Table().size(), 150u);
  ASSERT_TRUE(Exec("create view tmp_3rdNeId_4243 as select 1 as x").IsOK());
  std::list<ThirdNeDevInfo> out;
  EXPECT_EQ(OUTLANDER_ERR_DB, CThirdNeDBAccess::SelectNEInstFromDB(std::vector<int>(ids.begin(), ids.end()), out));
  EXPECT_TRUE(out.empty());
  {
    ASSERT_TRUE(Exec("create view tmp_3rdNeId_4244 as select 1 as x").IsOK());
    dao::CSqlSession s("MCDB");
    IDTempTableGuard g(&s, std::vector<int>(120, 1));
    EXPECT_EQ(g.mRetCode, OUTLANDER_ERR_DB);
    EXPECT_EQ(g.mStrTempTable, "tmp_3rdNeId_4244");
  }
  for (const char* v : {"tmp_3rdNeId_4242", "tmp_3rdNeId_4243", "tmp_3rdNeId_4244"})
    EXPECT_TRUE(Exec(std::string("drop view ") + v).IsOK());
  // A guard without a session drops nothing and does not crash.
  IDTempTableGuard orphan(nullptr, std::vector<int>(100, 1));
  EXPECT_EQ(orphan.mRetCode, OUTLANDER_ERR_DB);
}

TEST_P(OutlanderDb, DataGuardFillsATempdbTableOnItsSessionAndDropsIt) {
  dao::CSqlSession s("MCDB");
  std::string name;
  {
    DataTempTableGuard g(&s, {Dev(1, "1.1.1.1", "a"), Dev(2, std::string("2.2.2.2\0z", 9), "b"), Dev(1, "d", "dup")});
    name = g.m_strTempTable;
    EXPECT_EQ(g.m_retCode, 0);
    EXPECT_EQ(name.compare(0, 7, "tempdb."), 0) << name;
    bool ok = false;
    EXPECT_EQ(Rows(s, "select DevID, DevType, DevIPAddress, DevName from " + name + " order by DevName", &ok),
              (std::vector<std::string>{"1|256|1.1.1.1|a", "2|256|2.2.2.2|b", "1|256|d|dup"}));
    EXPECT_TRUE(ok);
  }
  bool ok = true;
  Rows(s, "select count(*) from " + name, &ok);
  EXPECT_FALSE(ok);
  {
    DataTempTableGuard empty(&s, {});
    EXPECT_EQ(empty.m_retCode, 0);
    EXPECT_EQ(Rows(s, "select count(*) from " + empty.m_strTempTable), (std::vector<std::string>{"0"}));
  }
}

INSTANTIATE_TEST_SUITE_P(Backends, OutlanderDb, ::testing::Values("sqlite", "postgresql"),
                         [](const ::testing::TestParamInfo<std::string>& i) { return i.param; });

// ---- names (no database) ----

TEST(OutlanderTempNames, CountersWrapAndEachKindCountsOnItsOwn) {
  IDTempTableGuard::SetIdNameCounter(OUTLANDER_TEMP_NAME_MAX);
  DataTempTableGuard::SetDataNameCounter(17);
  EXPECT_EQ(IDTempTableGuard::MakeIdTempTableName(), "tmp_3rdNeId_524287");
  EXPECT_EQ(IDTempTableGuard::MakeIdTempTableName(), "tmp_3rdNeId_0");
  EXPECT_EQ(DataTempTableGuard::MakeDataTempTableName(4), "tempdb.#tmp_3rdNeData_17");
  EXPECT_EQ(DataTempTableGuard::MakeDataTempTableName(0), "tempdb..tmp_3rdNeData_18");
  EXPECT_EQ(DataTempTableGuard::MakeDataTempTableName(3), "tempdb.tmp_3rdNeData_19");
  EXPECT_EQ(IDTempTableGuard::MakeIdTempTableName(), "tmp_3rdNeId_1");
  DataTempTableGuard::SetDataNameCounter(OUTLANDER_TEMP_NAME_MAX + 1);
  EXPECT_EQ(DataTempTableGuard::MakeDataTempTableName(5), "tempdb..tmp_3rdNeData_0");
}

TEST(OutlanderTempNames, EightThreadsDrawingAThousandNamesEachNeverCollide) {
  IDTempTableGuard::SetIdNameCounter(0);
  std::vector<std::vector<std::string>> drawn(8);
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&drawn, t] {
      for (int i = 0; i < 1000; ++i) drawn[t].push_back(IDTempTableGuard::MakeIdTempTableName());
    });
  for (auto& th : threads) th.join();
  std::set<std::string> all;
  for (const auto& v : drawn) all.insert(v.begin(), v.end());
  EXPECT_EQ(all.size(), 8000u);
}

}  // namespace
