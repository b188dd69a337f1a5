// Database helpers on both data-access back ends: SQLite in a temporary
// folder and PostgreSQL in a fresh database of the cluster named by
// TOLVA_TEST_PG_CONNINFO.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <new>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "AutoPassword.h"
#include "DaoCursor.h"
#include "DaoSession.h"
#include "PgAdmin.h"
#include "PlinthDb.h"
#include "PlinthDbScript.h"
#include "PlinthLog.h"
#include "SysConfReader.h"
#include "TESqlManager.h"
#include "TestServices.h"
#include "TestSupport.h"

// Watches one array being freed and keeps a copy of its bytes.
const void* g_watched = nullptr;
size_t g_watchedLen = 0;
std::string g_freedBytes;
void WatchNextDelete(const char* p, size_t n) {
  g_watched = p;
  g_watchedLen = n;
  g_freedBytes = "unfreed";
}

void operator delete[](void* p) noexcept {
  if (p != nullptr && p == g_watched) {
    g_freedBytes.assign(static_cast<const char*>(p), g_watchedLen);
    g_watched = nullptr;
  }
  std::free(p);
}
void operator delete[](void* p, size_t) noexcept { operator delete[](p); }
void* operator new[](size_t n) {
  void* p = std::malloc(n ? n : 1);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}
void* operator new[](size_t n, const std::nothrow_t&) noexcept { return std::malloc(n ? n : 1); }

namespace {

struct Backend {
  std::unique_ptr<tolva_test::TempDir> dir;
  std::string conf, skip;
  tolva_test::PgScratchDb pg;
};

Backend& GetBackend(const std::string& name) {
  static std::map<std::string, Backend> all;
  static std::mutex m;
  std::lock_guard<std::mutex> lock(m);
  Backend& b = all[name];
  if (b.dir) return b;
  b.dir = std::make_unique<tolva_test::TempDir>();
  std::string entry = R"({ "type": "sqlite", "user": "bob", "password": "" })";
  if (name == "postgresql") {
    const char* ci = std::getenv("TOLVA_TEST_PG_CONNINFO");
    if (ci == nullptr || *ci == '\0') {
      b.skip = "TOLVA_TEST_PG_CONNINFO is not set";
      return b;
    }
    if (!b.pg.Create(ci, "tolva_plinth_" + std::to_string(getpid()))) {
      b.skip = "cannot create a database";
      return b;
    }
    entry = b.pg.DeployEntry();
  }
  b.conf = b.dir->File("deploy.json");
  tolva_test::WriteFile(b.conf, R"({ "dataDir": ")" + b.dir->Path() + R"(/db", "defaultDatabase": "MCDB",
    "databases": { "*": [ )" + entry + R"( ] } })");
  return b;
}

class DbTest : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    Backend& b = GetBackend(GetParam());
    if (tolva_test::ServiceMissing(b.skip)) return;
    ASSERT_EQ(ZETOcommon::SysConfReader::Instance()->LoadFromFile(b.conf), 0);
    m_session = std::make_unique<dao::CSqlSession>();
    ASSERT_TRUE(m_session->GetConnectStatus().IsOK()) << m_session->GetConnectStatus().GetErrMsg();
    Plinth::SetLogTap([this](int level, unsigned int, const std::string& text) {
      std::lock_guard<std::mutex> lock(m_lock);
      if (level == Plinth::PL_WARN) m_warnings.push_back(text);
    });
  }
  void TearDown() override {
    Plinth::SetLogTap(nullptr);
    m_session.reset();
  }
  std::vector<std::string> Warnings() {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_warnings;
  }
  void ClearWarnings() {
    std::lock_guard<std::mutex> lock(m_lock);
    m_warnings.clear();
  }
  std::string Script(const std::string& name, const std::string& text) {
    std::string path = m_dir.File(name);
    tolva_test::WriteFile(path, text);
    return path;
  }
  int64_t Count(const std::string& table) {
    Plinth::TESqlManager sql(m_session.get());
    dao::CCursorTable r;
    if (sql.ExecSql("select count(*) from " + table, r) != 0) return -1;
    int64_t n = -1;
    if (r.FetchNextRow()) r >> n;
    return n;
  }
  // A unique table name per back end and test.
  std::string Table(const std::string& base) { return base + "_" + std::to_string(getpid()); }

  std::unique_ptr<dao::CSqlSession> m_session;
  tolva_test::TempDir m_dir;
  std::mutex m_lock;
  std::vector<std::string> m_warnings;
};

TEST(PlinthDbKind, ServerTypesMapToFrameCodes) {
  struct {
    int server, frame;
  } map[] = {{1, 0}, {2, 1}, {7, 2}, {3, 3}, {6, 4}, {4, 5}, {5, 5}, {8, 5}, {0, 5}, {-1, 5}};
  for (const auto& m : map) EXPECT_EQ(Plinth::MapDbServerType(m.server), m.frame) << m.server;
}

TEST(PlinthAutoPassword, BytesAreWipedAndTerminated) {
  AutoPassword empty;
  EXPECT_EQ(empty.GetData(), nullptr);
  EXPECT_EQ(empty.GetLength(), 0u);

  AutoPassword p;
  EXPECT_EQ(p.Set("", 0), 0);
  ASSERT_NE(p.GetData(), nullptr);
  EXPECT_EQ(p.GetData()[0], '\0');
  EXPECT_EQ(p.GetLength(), 0u);

  EXPECT_EQ(p.Set("abcdef", 3), 0);
  EXPECT_STREQ(p.GetData(), "abc");
  EXPECT_EQ(p.GetLength(), 3u);
  const char withZero[] = {'a', '\0', 'b'};
  EXPECT_EQ(p.Set(withZero, 3), 0);
  EXPECT_EQ(std::string(p.GetData(), 4), std::string("a\0b\0", 4));
  EXPECT_EQ(p.Assign(nullptr), -1);
  EXPECT_EQ(p.Set(nullptr, 2), -1);
  EXPECT_EQ(p.GetLength(), 3u);  // unchanged
  EXPECT_EQ(p.Assign("secret"), 0);
  EXPECT_EQ(p.GetLength(), 6u);

  // Released arrays were overwritten first: the test binary's operator
  // delete[] copies the bytes of the watched array as it is freed.
  {
    AutoPassword holder;
    holder.Assign("topsecret");
    WatchNextDelete(holder.GetData(), 9);
    holder.Assign("other");
    EXPECT_EQ(g_freedBytes, std::string(9, '\0'));
    WatchNextDelete(holder.GetData(), 5);
  }
  EXPECT_EQ(g_freedBytes, std::string(5, '\0'));

  Plinth::s_DBUserInfo info;
  info.strUser = "u";
  info.strPassword = "pw12";
  info.Wipe();
  EXPECT_EQ(info.strPassword, std::string(4, static_cast<char>(0xCC)));
  EXPECT_EQ(info.strUser, "u");
}

TEST_P(DbTest, DbTypeAndUserInfoFollowTheBackEnd) {
  EXPECT_EQ(Plinth::GetDbType(), GetParam() == "sqlite" ? 3 : 4);
  Plinth::s_DBUserInfo info = Plinth::FrameGetUserInfo("InventoryDB");
  if (GetParam() == "sqlite") {
    EXPECT_EQ(info.strUser, "bob");
  }
  EXPECT_EQ(info.strPassword, "");  // none configured
}

TEST_P(DbTest, ErrorCodesWarnOnlyWithContextAndFailure) {
  Plinth::TESqlManager sql(m_session.get());
  dao::CCursorTable r;
  int64_t code = sql.ExecSql("select * from plinth_missing_table", r);
  EXPECT_NE(code, 0);
  EXPECT_EQ(Plinth::GetDBErrCode(r, nullptr), code);
  EXPECT_TRUE(Warnings().empty());
  EXPECT_EQ(Plinth::GetDBErrCode(r, "step one"), code);
  EXPECT_EQ(Plinth::GetDBErrCode(r.GetExecStatus(), "step two"), code);
  dao::CExecStatus ok;
  EXPECT_EQ(Plinth::GetDBErrCode(ok, "not logged"), 0);
  EXPECT_EQ(Warnings(), (std::vector<std::string>{"step one", "step two"}));
}

TEST_P(DbTest, SqlManagerOwnsOnlyItsOwnSession) {
  {
    Plinth::TESqlManager own(nullptr);
    EXPECT_TRUE(own.OwnsSession());
    EXPECT_EQ(own.ExecSql(CStdString("select 1")), 0);
  }
  {
    Plinth::TESqlManager borrowed(m_session.get());
    EXPECT_FALSE(borrowed.OwnsSession());
  }
  // The borrowed session still works.
  Plinth::TESqlManager again(m_session.get());
  dao::CCursorTable r;
  ASSERT_EQ(again.ExecSql("select 7", r), 0);
  ASSERT_TRUE(r.FetchNextRow());
  int64_t v = 0;
  r >> v;
  EXPECT_EQ(v, 7);
  // A procedure run without its result set leaves the cursor's rows alone.
  dao::CCursorTable keep;
  ASSERT_EQ(again.ExecSql("select 1 union all select 2", keep), 0);
  int64_t rc = again.ExecProc("plinth_no_such_proc", keep, false);
  EXPECT_NE(rc, 0);
  EXPECT_EQ(keep.GetRowCount(), 2u);
  EXPECT_EQ(keep.GetErrCode(), rc);
  EXPECT_NE(again.ExecProc("plinth_no_such_proc"), 0);
}

TEST_P(DbTest, ScriptsSplitIntoBatchesPerDatabaseKind) {
  const std::string t = Table("plinth_go");
  // GO in any case ends a batch everywhere; a leading separator is skipped.
  std::string path = Script("go.sql", "  go \ncreate table " + t + " (id int)\nGO\ninsert into " + t +
                                          " values (1)\n\n   Go  \r\ninsert into " + t + " values (2)\n");
  EXPECT_EQ(Plinth::Execute(*m_session, path.c_str()), 0u);
  EXPECT_EQ(Count(t), 2);

  // Which lines end a batch shows in the failing batch's text, logged as a
  // warning: "/" only under kind 2, ";" only under kind 3.
  struct {
    const char* sep;
    int kind;
    bool splits;
  } cases[] = {{"/", 2, true}, {"/", 3, false}, {"/", 4, false},
               {";", 3, true}, {";", 2, false}, {";", 4, false}};
  for (const auto& c : cases) {
    ClearWarnings();
    std::string p = Script("sep.sql", std::string("select * from plinth_missing_x\n") + c.sep + "\nselect 2\n");
    EXPECT_NE(Plinth::ExecuteForKind(*m_session, p.c_str(), c.kind), 0u) << c.sep << c.kind;
    std::vector<std::string> w = Warnings();
    ASSERT_FALSE(w.empty()) << c.sep << c.kind;
    std::string want = c.splits ? "select * from plinth_missing_x\n"
                                : std::string("select * from plinth_missing_x\n") + c.sep + "\nselect 2\n";
    EXPECT_EQ(w.back(), want) << c.sep << " kind " << c.kind;
  }

  // The database's own kind decides for Execute: ";" splits on SQLite only.
  const std::string s = Table("plinth_semi");
  std::string semi = Script("semi.sql", "create table " + s + " (id int)\n;\ninsert into " + s + " values (1)\n");
  unsigned int rc = Plinth::Execute(*m_session, semi.c_str());
  if (GetParam() == "sqlite") {
    EXPECT_EQ(rc, 0u);
    EXPECT_EQ(Count(s), 1);
  } else {
    ClearWarnings();
    Plinth::Execute(*m_session, semi.c_str());
    // One batch holding both statements, whatever the server makes of it.
    for (const auto& w : Warnings()) EXPECT_NE(w.find(";\ninsert"), std::string::npos) << w;
  }
}

TEST_P(DbTest, ScriptLimitsAndUnreadableFiles) {
  EXPECT_EQ(Plinth::Execute(*m_session, m_dir.File("absent.sql").c_str()), 0x0B00001Au);
  EXPECT_EQ(Plinth::Execute(*m_session, Script("empty.sql", "").c_str()), 0u);
  EXPECT_EQ(Plinth::Execute(*m_session, nullptr), 0x0B00001Au);

  const std::string t = Table("plinth_long");
  // A 1022-character line is read whole.
  std::string head = "create table " + t + " (id int)";
  std::string line1022 = head + std::string(1022 - head.size(), ' ');
  ASSERT_EQ(line1022.size(), 1022u);
  EXPECT_EQ(Plinth::Execute(*m_session, Script("ok.sql", line1022 + "\n").c_str()), 0u);
  EXPECT_EQ(Count(t), 0);
  // One of 1023 ends the run before any batch runs.
  const std::string u = Table("plinth_toolong");
  std::string tooLong = "select 1" + std::string(1023 - 8, ' ');
  EXPECT_EQ(Plinth::Execute(*m_session, Script("bad.sql", "create table " + u + " (id int)\nGO\n" + tooLong + "\n")
                                            .c_str()),
            0x42000004u);
  EXPECT_EQ(Count(u), -1);  // never created

  bool unicode = true;
  EXPECT_EQ(Plinth::CheckFileIsUnicode(Script("a.sql", "ab").c_str(), &unicode), 0u);
  EXPECT_FALSE(unicode);
  EXPECT_EQ(Plinth::CheckFileIsUnicode(Script("u.sql", "\xFF\xFEx").c_str(), &unicode), 0u);
  EXPECT_TRUE(unicode);
  EXPECT_EQ(Plinth::CheckFileIsUnicode(Script("one.sql", "a").c_str(), &unicode), 0x42000004u);
  EXPECT_EQ(Plinth::CheckFileIsUnicode(m_dir.File("none").c_str(), &unicode), 0x42000004u);
}

INSTANTIATE_TEST_SUITE_P(Backends, DbTest, ::testing::Values("sqlite", "postgresql"),
                         [](const ::testing::TestParamInfo<std::string>& i) { return i.param; });

}  // namespace
