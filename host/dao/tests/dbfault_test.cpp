// The data-access layer when its database server goes away and comes back
// (a PostgreSQL cluster of the test's own stopped and started again under a
// flow of requests, and one that is down when the first session opens), and
// when the volume of its files and the log fills.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "DaoTransaction.h"
#include "PgAdmin.h"
#include "SmallVolume.h"
#include "SysConfReader.h"
#include "TestSupport.h"
#include "ZetoHostLog.h"
#include "udao.h"

namespace {

tolva_test::CaughtLines g_log;
void CatchLog(int level, const char* component, const char* text) {
  if (level >= ZETO_HLOG_WARN) g_log.Add(std::string(component) + ": " + text);
}

// What the layer says when a server goes away and when it answers again.
constexpr const char* kDownLine = "sessions fail until it answers";
constexpr const char* kUpLine = "answers again";

std::string Exec(const std::string& sql, dao::CSqlSession* on = nullptr) {
  std::optional<dao::CSqlSession> own;
  dao::CSqlSession& s = on != nullptr ? *on : own.emplace();
  dao::CExecResult r;
  const dao::CExecStatus st = s.ExecSql_OnlyForFrame("t", dao::SQL_TYPE_ANY, sql, dao::no_param, r);
  return st.IsOK() ? std::string() : st.GetErrMsg().empty() ? std::string("failed without a message") : st.GetErrMsg();
}

int64_t Count(const std::string& sql) {
  dao::CSqlSession s;
  dao::CExecResult r;
  if (!s.ExecSql_OnlyForFrame("t", dao::SQL_TYPE_SELECT, sql, dao::no_param, r).IsOK() || !r.FetchNextRow()) return -1;
  int64_t n = -1;
  r >> n;
  return n;
}

class DbFaultTest : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(m_pg.Start(&error)) << error;
    tolva_test::WriteFile(m_dir.File("deploy.json"), R"({ "dataDir": ")" + m_dir.Path() +
                                                         R"(", "defaultDatabase": "tolva", "databases": { "*": [ )" +
                                                         m_pg.DeployEntry() + " ] } }");
    ZETOcommon::SysConfReader::Instance()->LoadFromFile(m_dir.File("deploy.json"));
    g_log.Clear();
    ZetoHostLogSetSink(CatchLog);
  }
  void TearDown() override { ZetoHostLogSetSink(nullptr); }

  size_t LogLinesWith(const std::string& text) const { return g_log.With(text).size(); }

  tolva_test::TempDir m_dir;
  tolva_test::PrivatePostgres m_pg{m_dir.Path()};
};

// Threads each opening a session per request and writing one row, as a
// process's request threads do; every request's outcome is kept.
class RequestFlow {
 public:
  struct Outcome {
    std::chrono::steady_clock::time_point began;
    int64_t id;
    std::string error;  // empty: reported written
  };

  explicit RequestFlow(int threads) {
    for (int t = 0; t < threads; ++t) m_threads.emplace_back([this] { Run(); });
  }
  ~RequestFlow() { End(); }
  void End() {
    m_stop = true;
    for (auto& t : m_threads)
      if (t.joinable()) t.join();
  }
  // The outcomes of requests begun after `since`.
  std::vector<Outcome> Since(std::chrono::steady_clock::time_point since) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<Outcome> out;
    for (const auto& o : m_outcomes)
      if (o.began >= since) out.push_back(o);
    return out;
  }
  size_t Served(std::chrono::steady_clock::time_point since) const {
    size_t n = 0;
    for (const auto& o : Since(since)) n += o.error.empty() ? 1 : 0;
    return n;
  }
  size_t Failed(std::chrono::steady_clock::time_point since) const {
    size_t n = 0;
    for (const auto& o : Since(since)) n += o.error.empty() ? 0 : 1;
    return n;
  }

 private:
  void Run() {
    while (!m_stop) {
      Outcome o{std::chrono::steady_clock::now(), ++m_next, {}};
      dao::CSqlSession s;
      dao::CExecResult r;
      const dao::CExecStatus st =
          s.ExecSql_OnlyForFrame("flow", dao::SQL_TYPE_ANY, "insert into tFlow (cID) values ({id})",
                                 dao::CValueRow().Set("id", dao::CDbValue::Int(o.id)), r);
      if (!st.IsOK()) o.error = st.GetErrMsg().empty() ? "failed without a message" : st.GetErrMsg();
      std::lock_guard<std::mutex> lock(m_mutex);
      // Bounded: a flow of a minute at most is kept.
      if (m_outcomes.size() < 2000000) m_outcomes.push_back(std::move(o));
      // A server that is away fails requests at once: the flow stays a
      // flow of requests rather than a spin.
      if (!st.IsOK()) tolva_test::WaitFor([this] { return m_stop.load(); }, 2, 1);
    }
  }

  std::atomic<bool> m_stop{false};
  std::atomic<int64_t> m_next{0};
  mutable std::mutex m_mutex;
  std::vector<Outcome> m_outcomes;
  std::vector<std::thread> m_threads;
};

// The server stopped under a flow of requests (pg_ctl's mode: "fast" ends
// the sessions, "immediate" ends everything at once) and started again: a
// statement running at the stop fails with the server's error (a unit of
// work with it leaves nothing), requests meanwhile fail with a clear error
// that the log says once, not once a request; once the server is back the requests are
// served again within the bounded back-off, a session opened while it was
// away serves too, and every row reported written is there.
TEST_P(DbFaultTest, PostgresRestartedUnderTraffic) {
  ASSERT_EQ(Exec("create table tFlow (cID bigint primary key)"), "");
  using Clock = std::chrono::steady_clock;
  const auto begun = Clock::now();
  RequestFlow flow(4);
  ASSERT_TRUE(tolva_test::WaitFor([&] { return flow.Served(begun) >= 100; }, 30000, 10));

  // In flight at the stop: a query, and a unit of work whose row is written
  // before the server goes.
  std::string queryError;
  int txResult = 0;
  std::string txError;
  std::thread query([&] {
    dao::CSqlSession s;
    queryError = Exec("select pg_sleep(60)", &s);
  });
  std::thread unit([&] {
    dao::CSqlSession s;
    txResult = dao::RunInTransaction(
        s,
        [&](dao::CSqlSession& t) {
          if (!Exec("insert into tFlow (cID) values (-1)", &t).empty()) return 1;
          txError = Exec("select pg_sleep(60)", &t);
          return txError.empty() ? 0 : 2;
        },
        [](dao::TransactionStep, const dao::CExecStatus&) { return 3; });
  });
  std::string asleep;
  ASSERT_TRUE(tolva_test::WaitFor(
      [&] {
        return tolva_test::PgAdminExec(m_pg.ConnInfo(),
                                       "select count(*) from pg_stat_activity where query = 'select pg_sleep(60)'",
                                       nullptr, &asleep) &&
               asleep == "2";
      },
      30000, 20))
      << asleep;

  std::string error;
  ASSERT_TRUE(m_pg.Stop(GetParam(), &error)) << error;
  const auto down = Clock::now();
  query.join();
  unit.join();
  EXPECT_FALSE(queryError.empty()) << "a query cut off by the stop was reported as answered";
  EXPECT_NE(txResult, 0) << "a unit of work cut off by the stop was reported as committed";
  EXPECT_FALSE(txError.empty());

  // Away: every request fails with its error; the log says so once.
  ASSERT_TRUE(tolva_test::WaitFor([&] { return flow.Failed(down) >= 200; }, 30000, 10));
  dao::CSqlSession openedWhileDown;
  EXPECT_FALSE(openedWhileDown.GetConnectStatus().IsOK());
  const auto whileDown = flow.Since(down);
  EXPECT_EQ(flow.Served(down), 0u);
  ASSERT_FALSE(whileDown.empty());
  EXPECT_NE(whileDown.back().error.find("database tolva"), std::string::npos) << whileDown.back().error;
  EXPECT_EQ(LogLinesWith(kDownLine), 1u);
  const size_t warnings = g_log.All().size();
  EXPECT_LE(warnings, 20u) << warnings << " warnings for " << whileDown.size()
                           << " requests while the server was away, the first: " << g_log.All().front();

  // Back: served again within the longest wait between attempts.
  ASSERT_TRUE(m_pg.Start(&error)) << error;
  const auto up = Clock::now();
  ASSERT_TRUE(tolva_test::WaitFor([&] { return flow.Served(up) >= 1; }, 15000, 10))
      << "no request served 15 s after the server came back";
  const auto firstServed = Clock::now();
  EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(firstServed - up).count(), 8000);
  ASSERT_TRUE(tolva_test::WaitFor([&] { return flow.Served(firstServed) >= 100; }, 30000, 10));
  EXPECT_EQ(flow.Failed(firstServed + std::chrono::milliseconds(100)), 0u);
  flow.End();
  EXPECT_EQ(LogLinesWith(kUpLine), 1u);
  EXPECT_EQ(Exec("select 1", &openedWhileDown), "") << "a session opened while the server was away never serves";

  // Nothing reported written is missing; the cut-off unit of work left nothing.
  size_t written = 0;
  std::string ids;
  for (const auto& o : flow.Since(begun)) {
    if (!o.error.empty()) continue;
    ++written;
    ids += (ids.empty() ? "" : ",") + std::to_string(o.id);
  }
  EXPECT_EQ(Count("select count(*) from tFlow where cID in (" + ids + ")"), static_cast<int64_t>(written));
  EXPECT_EQ(Count("select count(*) from tFlow where cID = -1"), 0);
}

// The server is down when the first session opens: a clear error, said once
// in the log however often sessions try; it is served within the bounded
// back-off once the server starts.
TEST_P(DbFaultTest, PostgresDownAtStartUp) {
  std::string error;
  ASSERT_TRUE(m_pg.Stop(GetParam(), &error)) << error;
  g_log.Clear();
  using Clock = std::chrono::steady_clock;
  int attempts = 0;
  std::string first;
  for (; attempts < 300; ++attempts) {
    dao::CSqlSession s;
    const std::string e = Exec("select 1", &s);
    ASSERT_FALSE(e.empty());
    if (first.empty()) first = e;
  }
  EXPECT_NE(first.find("database tolva"), std::string::npos) << first;
  EXPECT_NE(first.find("127.0.0.1:" + std::to_string(m_pg.Port())), std::string::npos) << first;
  EXPECT_EQ(LogLinesWith(kDownLine), 1u);
  EXPECT_LE(g_log.All().size(), 2u) << g_log.All().size() << " warnings for " << attempts << " sessions";

  ASSERT_TRUE(m_pg.Start(&error)) << error;
  const auto up = Clock::now();
  ASSERT_TRUE(tolva_test::WaitFor([&] { return Exec("select 1").empty(); }, 15000, 10));
  EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - up).count(), 8000);
  EXPECT_EQ(LogLinesWith(kUpLine), 1u);
}

INSTANTIATE_TEST_SUITE_P(StopModes, DbFaultTest, ::testing::Values("fast", "immediate"));

}  // namespace

namespace {

// Standard error onto a file for as long as the object lives.
class StderrTo {
 public:
  explicit StderrTo(const std::string& file) {
    fflush(stderr);
    m_saved = dup(STDERR_FILENO);
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (fd >= 0) {
      dup2(fd, STDERR_FILENO);
      ::close(fd);
    }
  }
  ~StderrTo() {
    dup2(m_saved, STDERR_FILENO);
    ::close(m_saved);
  }

 private:
  int m_saved = -1;
};

// Letters a server cannot compress into less room.
std::string Incompressible(int64_t seed, size_t bytes) {
  std::string text(bytes, ' ');
  uint64_t x = static_cast<uint64_t>(seed) * 6364136223846793005ULL + 1442695040888963407ULL;
  for (char& c : text) {
    x = x * 6364136223846793005ULL + 1442695040888963407ULL;
    c = static_cast<char>('a' + (x >> 60));
  }
  return text;
}

// One insert of a row with a text of `bytes` bytes in a session of its own;
// its error, empty when it was reported written.
std::string InsertRow(int64_t id, size_t bytes, dao::CSqlSession* on = nullptr) {
  std::optional<dao::CSqlSession> own;
  dao::CSqlSession& s = on != nullptr ? *on : own.emplace();
  dao::CExecResult r;
  const dao::CExecStatus st = s.ExecSql_OnlyForFrame(
      "fill", dao::SQL_TYPE_ANY, "insert into tFill (cID, cText) values ({id}, {text})",
      dao::CValueRow().Set("id", dao::CDbValue::Int(id)).Set("text", dao::CDbValue::Text(Incompressible(id, bytes))),
      r);
  return st.IsOK() ? std::string() : st.GetErrMsg().empty() ? std::string("failed without a message") : st.GetErrMsg();
}

}  // namespace

// The volume of the database files and the log at 100 % (SQLite's files, or
// a PostgreSQL cluster's data folder): writes fail with their errors (a unit
// of work leaves nothing), logging drops lines instead of waiting and counts
// them, nothing crashes; once space returns, writes succeed and the log says
// how many lines it dropped.
class FullDiskTest : public ::testing::TestWithParam<std::string> {};

TEST_P(FullDiskTest, DatabaseAndLogOnAFullVolume) {
  const bool pg = GetParam() == "postgresql";
  tolva_test::TempDir dir;
  // A cluster takes some 40 MB before its first row.
  tolva_test::SmallVolume volume(dir.File("vol"), pg ? "96m" : "4m");
  if (!volume.Mounted()) GTEST_SKIP() << volume.Why();
  const std::string data = dir.File("vol/db"), logDir = dir.File("vol/log");
  ASSERT_EQ(0, ::mkdir(data.c_str(), 0755));
  ASSERT_EQ(0, ::mkdir(logDir.c_str(), 0755));
  tolva_test::PrivatePostgres server(data);
  ::chmod(dir.Path().c_str(), 0755);  // the server's user passes through
  std::string entry = R"({ "type": "sqlite", "user": "", "password": "" })";
  if (pg) {
    std::string error;
    ASSERT_TRUE(server.Start(&error)) << error;
    entry = server.DeployEntry();
  }
  tolva_test::WriteFile(
      dir.File("deploy.json"),
      R"({ "dataDir": ")" + data + R"(", "defaultDatabase": "tolva", "databases": { "*": [ )" + entry + " ] } }");
  ZETOcommon::SysConfReader::Instance()->LoadFromFile(dir.File("deploy.json"));
  ASSERT_EQ(Exec("create table tFill (cID bigint primary key, cText text)"), "");
  std::set<int64_t> written;
  for (int64_t id = 1; id <= 10; ++id) {
    ASSERT_EQ(InsertRow(id, 1000), "");
    written.insert(id);
  }
  const std::string log = logDir + "/host.log";
  {
    StderrTo toLog(log);
    ZetoHostLog(ZETO_HLOG_WARN, "test", "before the volume fills");
    ASSERT_TRUE(volume.Fill(dir.File("vol/filler")));

    // Writes fail with their errors.
    std::vector<std::string> errors;
    for (int64_t id = 100; id < 200 && errors.size() < 5; ++id) {
      const std::string e = InsertRow(id, 16384);
      if (e.empty())
        written.insert(id);
      else
        errors.push_back(e);
    }
    ASSERT_FALSE(errors.empty()) << "no write failed on a full volume";
    // SQLite: "database or disk is full"; PostgreSQL: "... No space left on device".
    EXPECT_TRUE(errors.front().find("full") != std::string::npos ||
                errors.front().find("No space left") != std::string::npos)
        << errors.front();
    dao::CSqlSession s;
    const int rc = dao::RunInTransaction(
        s,
        [](dao::CSqlSession& t) {
          if (!InsertRow(-1, 10, &t).empty()) return 1;
          return InsertRow(-2, 65536, &t).empty() ? 0 : 2;
        },
        [](dao::TransactionStep, const dao::CExecStatus&) { return 3; });
    EXPECT_NE(rc, 0) << "a unit of work on a full volume was reported committed";

    // Logging goes on without waiting.
    std::atomic<bool> logged{false};
    std::thread logger([&] {
      for (int i = 0; i < 100; ++i) ZetoHostLog(ZETO_HLOG_WARN, "test", "on the full volume %d", i);
      logged = true;
    });
    EXPECT_TRUE(tolva_test::WaitFor([&] { return logged.load(); }, 20000, 10)) << "logging waits for a full disk";
    logger.join();

    // Space returns.
    ASSERT_EQ(0, ::unlink(dir.File("vol/filler").c_str()));
    ZetoHostLog(ZETO_HLOG_WARN, "test", "space is back");
    for (int64_t id = 1000; id < 1010; ++id) {
      EXPECT_EQ(InsertRow(id, 16384), "");
      written.insert(id);
    }
    EXPECT_EQ(InsertRow(-1, 10), "") << "the unit of work left its first row behind";
  }
  const std::vector<std::string> lines = tolva_test::SplitLines(tolva_test::FileText(log));
  // (The log file's last page may take a few lines still.)
  unsigned long long dropped = 0, onFull = 0;
  bool reportFirst = false, back = false;
  for (const std::string& l : lines) {
    const size_t at = l.find(" host: ");
    if (at != std::string::npos && l.find(" log lines dropped since ") != std::string::npos) {
      dropped = std::stoull(l.substr(at + 7));
      reportFirst = !back;
    }
    if (l.find("test: space is back") != std::string::npos) back = true;
    if (l.find("test: on the full volume") != std::string::npos) ++onFull;
  }
  EXPECT_TRUE(back);
  EXPECT_TRUE(reportFirst) << "no count of dropped lines before the first line written once space returned";
  EXPECT_LT(onFull, 100u);
  EXPECT_GE(dropped + onFull, 100u);
  std::string ids;
  for (int64_t id : written) ids += (ids.empty() ? "" : ",") + std::to_string(id);
  EXPECT_EQ(Count("select count(*) from tFill where cID in (" + ids + ")"), static_cast<int64_t>(written.size()));
  EXPECT_EQ(Count("select count(*) from tFill where cID = -2"), 0);
}

INSTANTIATE_TEST_SUITE_P(Backends, FullDiskTest, ::testing::Values("sqlite", "postgresql"));
