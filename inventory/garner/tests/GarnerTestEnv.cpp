#include "GarnerTestEnv.h"

#include <unistd.h>

#include <algorithm>

#include <cstdlib>

#include "DaoCatalogue.h"
#include "LogTestSupport.h"
#include "GarnerSql.h"
#include "TestDatabase.h"
#include "TestServices.h"
#include "TestSupport.h"
#include "SysConfReader.h"

namespace {
int g_pgSeq = 0;

// The application root is read once per process: set it, and start the
// process log in it (every level, written at once), before main.
struct Root {
  tolva_test::TempDir dir;
  std::string logDir = tolva_test::StartProcessLog(dir.Path(), "garnertest");
};
Root& TheRoot() {
  static Root r;
  return r;
}
const bool g_early = (TheRoot(), true);
}  // namespace

std::string g_garnerExtraDeploy;

std::string GarnerAppRoot() { return TheRoot().dir.Path(); }

namespace {
std::string ProcessLogText() { return tolva_test::ReadLogFolder(TheRoot().logDir + "/Develop/garnertest"); }
}  // namespace

GarnerLogCatch::GarnerLogCatch() : m_mark(ProcessLogText().size()) {}

size_t GarnerLogCatch::LinesWith(const std::string& part) const {
  // A line of the process log may be echoed to the host layer: each source
  // is counted on its own, and the larger count taken.
  const size_t caught = m_host.LinesWith(part);
  size_t written = 0;
  const std::string text = ProcessLogText();
  for (const std::string& line : tolva_test::SplitLines(m_mark < text.size() ? text.substr(m_mark) : std::string()))
    if (line.find(part) != std::string::npos) ++written;
  return std::max(caught, written);
}

void GarnerTest::SetUp() {
  std::string entry = R"({ "type": "sqlite", "user": "", "password": "" })";
  if (GetParam() == "postgresql") {
    std::string ci = tolva_test::PostgresConnInfo();
    if (tolva_test::ServiceMissing(ci.empty() ? "no PostgreSQL: TOLVA_TEST_PG_CONNINFO is not set" : "")) return;
    ASSERT_TRUE(m_pg.Create(ci, "tolva_garner_" + std::to_string(getpid()) + "_" + std::to_string(++g_pgSeq)));
    entry = m_pg.DeployEntry();
  }
  const char* texts = std::getenv("GARNER_TEST_TEXTS");
  std::string udao = texts != nullptr && *texts == '1' ? R"("udao": {"IsEnableXDAOCode": "0"},)" : "";
  tolva_test::WriteFile(m_dir.File("deploy.json"), "{ " + udao + g_garnerExtraDeploy + R"( "dataDir": ")" +
                                                       m_dir.Path() +
                                                       R"(/db", "defaultDatabase": "MCDB",
    "databases": { "*": [ )" + entry + R"( ] } })");
  ASSERT_EQ(0, ZETOcommon::SysConfReader::Instance()->LoadFromFile(m_dir.File("deploy.json")));
  m_store = ZetoOpenMcdbSecStore();
  ZetoSetSecStore(m_store.get());
  uint32_t id = 1;
  ASSERT_EQ(0, m_store->AddUser("admin", id));
  id = 5;
  ASSERT_EQ(0, m_store->AddUser("operator", id));
  ASSERT_EQ(0u, VUDO_invda::EnsureGarnerTables());
  m_session.reset(new dao::CSqlSession("InventoryDB"));
  m_site.reset(new dao::CSqlSession());
  // The site and rack tables the engines clean up are the site module's,
  // made at installation from its catalogue in the default database (as
  // tolva-dbinit does).
  std::string error;
  ASSERT_EQ(0, dao::LoadCatalogueFile(tolva_test::LibraryDir() + "/sql/siteledger_tables.xml", error)) << error;
  dao::CExecStatus st = m_site->ExecAnySql("SiteledgerTablesDAO::Create__ExecSql", dao::no_param);
  ASSERT_TRUE(st.IsOK()) << st.GetErrMsg();
}

void GarnerTest::TearDown() {
  m_site.reset();
  m_session.reset();
  ZetoSetSecStore(nullptr);
  m_store.reset();
  ZETOcommon::SysConfReader::Instance()->LoadDefaults();
}

namespace {
void ExecOn(dao::CSqlSession& s, const std::string& sql) {
  dao::CExecResult r;
  dao::CExecStatus st = s.ExecSql_OnlyForFrame("GarnerTest::Exec", dao::SQL_TYPE_ANY, sql, dao::no_param, r);
  ASSERT_TRUE(st.IsOK()) << sql << ": " << st.GetErrMsg();
}
long CountOn(dao::CSqlSession& s, const std::string& sql) {
  dao::CExecResult r;
  dao::CExecStatus st = s.ExecSql_OnlyForFrame("GarnerTest::Count", dao::SQL_TYPE_ANY, sql, dao::no_param, r);
  EXPECT_TRUE(st.IsOK()) << sql << ": " << st.GetErrMsg();
  return r.FetchNextRow() ? static_cast<long>(r.GetValue(0).AsInt64()) : -1;
}
}  // namespace

void GarnerTest::Exec(const std::string& sql) { ExecOn(*m_session, sql); }
long GarnerTest::Count(const std::string& sql) { return CountOn(*m_session, sql); }
void GarnerTest::SiteExec(const std::string& sql) { ExecOn(*m_site, sql); }
long GarnerTest::SiteCount(const std::string& sql) { return CountOn(*m_site, sql); }

bool GarnerTest::RefuseSiteDeletes(const std::string& table, bool refuse) {
  tolva_test::FailTriggerTarget target;
  if (!m_pg.Name().empty()) {
    // The test database; the default database is the schema named after it.
    target.pgConnInfo = m_pg.ConnInfo();
    target.schema = "mcdb";
  } else {
    target.sqliteFile = m_dir.Path() + "/db/mcdb.db";
  }
  std::string error;
  const bool ok = tolva_test::SetFailTrigger(target, table, "delete", "", refuse, &error);
  EXPECT_TRUE(ok) << error;
  return ok;
}
