// Pre-allocated device ids, server records and the connection check, on
// SQLite and PostgreSQL.

#include <gtest/gtest.h>

#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "AutoPassword.h"
#include "DBConnectionPool.h"
#include "PlinthDb.h"
#include "PlinthLog.h"
#include "PreallocDevID.h"
#include "PreallocRows.h"
#include "SysConfReader.h"
#include "TestDatabase.h"
#include "TestServices.h"
#include "TestSupport.h"
#include "ZETOAESCipher.h"
#include "ZetoKeyStore.h"
#include "udao.h"

namespace {

// Runs each test once per database backend, named by the parameter. SetUp loads that backend's
// deployment and collects the library's log lines, which Traced searches; Rows reads the whole
// table back for comparison.
class ScrivelDb : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    auto& b = Backend();
    if (tolva_test::ServiceMissing(b.SkipReason())) return;
    ASSERT_EQ(0, ZETOcommon::SysConfReader::Instance()->LoadFromFile(b.DeployFile()));
    Plinth::SetLogTap([this](int, unsigned int, const std::string& text) {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_lines.push_back(text);
    });
    // Rows of earlier tests go; the table is the library's own.
    ASSERT_EQ(Plinth::FreePreDevID(5), 0);
    // With 5 above, these are the ids the tests insert. Rows compares the whole table, so a test
    // that uses a new id needs it added here, or leftovers will disturb the others.
    for (int id : {6, -1, 13}) Plinth::FreePreDevID(id);
  }
  void TearDown() override {
    // The tap holds a pointer to this fixture and must be gone before the fixture is destroyed.
    Plinth::SetLogTap(nullptr);
    ZETOcommon::SysConfReader::Instance()->LoadDefaults();
  }
  tolva_test::DbBackend& Backend() { return tolva_test::DbBackend::Get(GetParam()); }

  std::set<std::vector<long long>> Rows() { return scriveltest::PreallocRows(); }
  // Looks for the text anywhere in a line, among all lines logged since SetUp set the tap.
  bool Traced(const std::string& text) {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const auto& l : m_lines)
      if (l.find(text) != std::string::npos) return true;
    return false;
  }
  // A deployment whose database cannot be reached.
  std::string UnreachableDeployment() {
    // A regular file stands where the data directory's parent should be, so no SQLite database can
    // be created below it. PostgreSQL is instead given a port on which nothing is expected to
    // listen.
    tolva_test::WriteFile(m_dir.File("plain-file"), "x");
    std::string entry = Backend().IsPostgres()
                            ? R"({ "type": "postgresql", "user": "postgres", "password": "", "accessHost": "127.0.0.1",
                                  "accessPort": )" +
                                  std::to_string(tolva_test::FreePort()) + R"(, "serviceName": "nothing" })"
                            : R"({ "type": "sqlite", "user": "", "password": "" })";
    std::string path = m_dir.File("unreachable.json");
    tolva_test::WriteFile(path, R"({ "dataDir": ")" + m_dir.File("plain-file") +
                                    R"(/db", "defaultDatabase": "MCDB", "databases": { "*": [ )" + entry + R"( ] } })");
    return path;
  }

  tolva_test::TempDir m_dir;
  std::mutex m_mutex;
  std::vector<std::string> m_lines;
};

TEST_P(ScrivelDb, PreallocationRowsAppearAndDisappear) {
  ASSERT_EQ(Plinth::PreallocDevID(5, 1, 100), 0);
  EXPECT_TRUE(
      Traced("[PreallocDevID] sql = insert into MCDB.tbl_PreallocDevID(neID, procType, procHandle)values(5,1, 100)"));
  // A second row for NE 5 and rows for two other ids, so that the delete below shows both that it
  // takes all rows of one id and that it spares the rest.
  ASSERT_EQ(Plinth::PreallocDevID(5, 2, 7), 0);
  ASSERT_EQ(Plinth::PreallocDevID(6, 1, 100), 0);
  ASSERT_EQ(Plinth::PreallocDevID(-1, 3, 4), 0);
  EXPECT_EQ(Rows(), (std::set<std::vector<long long>>{{5, 1, 100}, {5, 2, 7}, {6, 1, 100}, {-1, 3, 4}}));

  ASSERT_EQ(Plinth::FreePreDevID(5), 0);
  EXPECT_TRUE(Traced("[FreePreDevID] sql = delete from MCDB.tbl_PreallocDevID where neID = 5"));
  EXPECT_EQ(Rows(), (std::set<std::vector<long long>>{{6, 1, 100}, {-1, 3, 4}})) << "every row of NE 5, and only those";
  ASSERT_EQ(Plinth::FreePreDevID(-1), 0);
  EXPECT_TRUE(Traced("where neID = -1"));
  ASSERT_EQ(Plinth::FreePreDevID(6), 0);
  EXPECT_TRUE(Rows().empty());
  EXPECT_EQ(Plinth::FreePreDevID(99), 0) << "freeing nothing is no failure";
}

TEST_P(ScrivelDb, AFailedStatementIsReported) {
  // The trigger makes only inserts with neID 13 fail, so the error comes from the database while
  // the connection itself works.
  ASSERT_TRUE(Backend().AddFailTrigger("MCDB", "tbl_PreallocDevID", "insert", "new.neID = 13"));
  EXPECT_NE(Plinth::PreallocDevID(13, 1, 1), 0);
  // The table is used by other tests as well, so the trigger must not stay behind.
  Backend().DropFailTrigger("MCDB", "tbl_PreallocDevID", "insert");
  EXPECT_TRUE(Rows().empty());

  // From here on it is the connection that fails, not the statement. TearDown puts the default
  // configuration back.
  ASSERT_EQ(0, ZETOcommon::SysConfReader::Instance()->LoadFromFile(UnreachableDeployment()));
  EXPECT_NE(Plinth::PreallocDevID(5, 1, 1), 0);
  EXPECT_NE(Plinth::FreePreDevID(5), 0);
}

TEST_P(ScrivelDb, ConnectionCheckIsTrueOnALiveSessionAndFalseOnADeadOne) {
  EXPECT_FALSE(Plinth::IsDBConnectValid(nullptr));
  {
    dao::CSqlSession live;
    EXPECT_TRUE(Plinth::IsDBConnectValid(&live));
    EXPECT_TRUE(Traced("DBConnetion: "));
  }
  // SQLite runs inside the process and has no server side that could end a connection, so this
  // case is for PostgreSQL alone.
  if (Backend().IsPostgres()) {
    // The server ends the session's connection.
    dao::CSqlSession s;
    dao::CExecResult r;
    // Asked through the session under test, so the pid is that of the very connection to be ended.
    ASSERT_TRUE(s.ExecSql_OnlyForFrame("t", 0, "select pg_backend_pid()", dao::no_param, r).IsOK());
    int pid = 0;
    ASSERT_TRUE(r.FetchNextRow());
    r >> pid;
    ASSERT_TRUE(Backend().AdminExec("select pg_terminate_backend(" + std::to_string(pid) + ")"));
    // pg_terminate_backend only sends a signal and may return before the backend has gone. The
    // loop asks until no such pid is listed; starting from "1" makes it ask at least once.
    std::string left = "1";
    for (int i = 0; i < 200 && left != "0"; ++i)
      Backend().AdminExec("select count(*) from pg_stat_activity where pid = " + std::to_string(pid), nullptr, &left);
    EXPECT_FALSE(Plinth::IsDBConnectValid(&s));
  }
  ASSERT_EQ(0, ZETOcommon::SysConfReader::Instance()->LoadFromFile(UnreachableDeployment()));
  dao::CSqlSession dead;
  EXPECT_FALSE(Plinth::IsDBConnectValid(&dead));
}

// The backend name becomes part of the test name, so it may hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Backends, ScrivelDb, ::testing::ValuesIn(tolva_test::DbBackendNames()),
                         [](const ::testing::TestParamInfo<std::string>& i) { return i.param; });

TEST(ScrivelServerRecords, RecordsAreProcessWideEmptyAndGiveTheCentrePassword) {
  tolva_test::TempDir dir;
  // Set before the password is enciphered and kept until the last one has been read, so that one
  // key store path serves both.
  ZetoKeyStore::Instance().SetPath(dir.File("keys/tolva.key"));
  std::string enciphered;
  ASSERT_EQ(0, ZETOAESCipher::encryptEx("centre-pass", enciphered, ZETOAESCipher::ALGID_AES256_GCM));
  tolva_test::WriteFile(dir.File("deploy.json"), R"({ "dataDir": ")" + dir.Path() + R"(/db",
    "databases": { "MCDB": [ { "type": "sqlite", "user": "mc", "password": ")" +
                                                     enciphered + R"(" } ] } })");
  ASSERT_EQ(0, ZETOcommon::SysConfReader::Instance()->LoadFromFile(dir.File("deploy.json")));
  const std::string want = Plinth::FrameGetUserInfo("MCDB").strPassword;
  // Confirms that the password was deciphered on the way in, which gives the checks below a known
  // value to compare with.
  ASSERT_EQ(want, "centre-pass");

  Plinth::CDefaultDBServer* d = Plinth::CDefaultDBServer::Instance();
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(Plinth::CDefaultDBServer::Instance(), d);
  EXPECT_EQ(d->DBMSType(), 0u);
  EXPECT_STREQ(d->ServerName(), "");
  EXPECT_STREQ(d->LoginUser(), "");
  EXPECT_STREQ(d->AccessLib(), "");
  EXPECT_STREQ(d->LoginPassword(), "");
  Plinth::CXmlDBServer* x = Plinth::CXmlDBServer::Instance();
  ASSERT_NE(x, nullptr);
  EXPECT_EQ(std::string(x->LoginPassword()), want);
  // The default record returned an empty string from LoginPassword() above, yet the overload that
  // fills an AutoPassword must give the centre password for both records.
  for (Plinth::CDBServer* s : {static_cast<Plinth::CDBServer*>(d), static_cast<Plinth::CDBServer*>(x)}) {
    AutoPassword p;
    EXPECT_EQ(s->LoginPassword(p), 0);
    ASSERT_NE(p.GetData(), nullptr);
    EXPECT_EQ(std::string(p.GetData()), want);
  }
  // The second call finds nothing to destroy and must do no harm; Instance then builds a new
  // record. The pointer d is not to be used from here on.
  Plinth::CDefaultDBServer::Destroy();
  Plinth::CDefaultDBServer::Destroy();
  EXPECT_NE(Plinth::CDefaultDBServer::Instance(), nullptr);
  Plinth::CDefaultDBServer::Destroy();
  Plinth::CXmlDBServer::Destroy();

  Plinth::DBConnectionPool pool("MCDB", 1, 10);
  // Neither the constructor arguments nor this call show in the pool's figures: idle connections
  // and capacity both stay 0.
  pool.SetCapacity(50);
  EXPECT_EQ(pool.NumOfIdleConn(), 0);
  EXPECT_EQ(pool.Capacity(), 0);
  Plinth::DBConnectionPoolImpl impl;
  EXPECT_EQ(impl.GetThreadFlag(), 3);
  EXPECT_TRUE(impl.CreateConn());
  EXPECT_EQ(impl.GetThreadFlagMutex(), nullptr);
  // The configuration and the key store are shared by the whole process, so both are set back for
  // the tests that follow.
  ZETOcommon::SysConfReader::Instance()->LoadDefaults();
  ZetoKeyStore::Instance().SetPath("");
}

}  // namespace
