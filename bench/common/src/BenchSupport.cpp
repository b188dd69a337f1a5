/*
 * Builds what a benchmark run needs around its cases and turns their timings into printed
 * comparisons. A BenchDatabases object writes the deploy files, and their paths go to
 * LoadDeployment; an empty PostgreSQL path is the sign that there is no server and the case is to
 * be skipped. Rates reach a summary by two separate roads: Done() fills the process-wide map
 * behind Rates(), while RatioReporter gathers its own table from the reported runs. CreateSqlite
 * has to come before CreatePostgres, which writes into the same folder, and Drop() comes last.
 */
#include "BenchSupport.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "SysConfReader.h"
#include "TestSupport.h"

namespace tolva_bench {

bool LoadDeployment(benchmark::State& state, const std::string& conf) {
  if (conf.empty()) {
    state.SkipWithError("TOLVA_TEST_PG_CONNINFO is not set");
    return false;
  }
  // The reader is one instance for the process, so a case loads its own file before it opens
  // sessions; any result but 0 counts as failure.
  if (ZETOcommon::SysConfReader::Instance()->LoadFromFile(conf) != 0) {
    state.SkipWithError("cannot load the deployment file");
    return false;
  }
  return true;
}

void UseBuildTree() {
  if (std::getenv("TOLVA_BINARY_DIR") != nullptr) return;
  char buf[PATH_MAX] = {0};
  // readlink adds no terminating zero, so the text is cut by the count it returns.
  const ssize_t n = readlink("/proc/self/exe", buf, sizeof(buf) - 1);
  const std::string exe(buf, n > 0 ? static_cast<size_t>(n) : 0);
  // Two cuts at the last slash: "/b/bench/bench_dao" gives "/b/bench", then "/b" as the build
  // tree.
  const std::string dir = exe.substr(0, exe.rfind('/'));
  setenv("TOLVA_BINARY_DIR", dir.substr(0, dir.rfind('/')).c_str(), 1);
}

std::map<std::string, double>& Rates() {
  static std::map<std::string, double> rates;
  return rates;
}

void Done(benchmark::State& state, const std::string& name, double secs, int64_t items) {
  // A later run under the same name replaces the earlier rate; 2000 items in 0.5 s are kept as
  // 4000.
  if (secs > 0 && items > 0) Rates()[name] = items / secs;
  state.SetItemsProcessed(items);
}

void Rate::Done(benchmark::State& state, int64_t items) {
  // The namespace is spelled out because a plain Done here would find the member function.
  tolva_bench::Done(state, m_name, std::chrono::duration<double>(std::chrono::steady_clock::now() - m_start).count(),
                    items);
}

void WriteFile(const std::string& path, const std::string& text) {
  FILE* f = fopen(path.c_str(), "w");
  if (f == nullptr) return;
  fputs(text.c_str(), f);
  fclose(f);
}

// The result is freed unread, so a failed statement passes silently; use it where the caller needs
// no outcome.
void PgExec(PGconn* c, const std::string& sql) { PQclear(PQexec(c, sql.c_str())); }

namespace {
// The piece ends in a comma, so another member must follow it in the JSON; an empty name adds
// nothing.
std::string DefaultDatabase(const std::string& name) {
  return name.empty() ? std::string() : R"("defaultDatabase": ")" + name + R"(", )";
}
}  // namespace

bool BenchDatabases::CreateSqlite(const std::string& folder, const std::string& defaultDatabase) {
  const char* tmp = getenv("TMPDIR");
  std::string base = std::string(tmp != nullptr ? tmp : "/tmp") + "/" + folder + ".XXXXXX";
  // mkdtemp overwrites the six X in place, hence the writable buffer; dir is set only on success,
  // so Drop() never removes a folder that was not made.
  if (mkdtemp(&base[0]) == nullptr) return false;
  dir = base;
  sqliteConf = dir + "/sqlite.json";
  WriteFile(sqliteConf, R"({ "dataDir": ")" + dir + R"(/db", )" + DefaultDatabase(defaultDatabase) +
                            R"("databases": { "*": [ { "type": "sqlite" } ] } })");
  return true;
}

void BenchDatabases::CreatePostgres(const std::string& pgPrefix, const std::string& defaultDatabase) {
  const char* ci = getenv("TOLVA_TEST_PG_CONNINFO");
  if (ci == nullptr || *ci == 0) return;
  pgConnInfo = ci;
  // The process id keeps runs side by side apart: prefix "tolva_bench_" in process 4321 gives
  // "tolva_bench_4321".
  pgDatabase = pgPrefix + std::to_string(getpid());
  PGconn* c = PQconnectdb(ci);
  if (PQstatus(c) == CONNECTION_OK) {
    PgExec(c, "create database " + pgDatabase);
    m_pgCreated = true;
    auto kv = tolva_test::ParseConnInfo(ci);
    pgConf = dir + "/pg.json";
    WriteFile(pgConf, "{ " + DefaultDatabase(defaultDatabase) +
                          R"("databases": { "*": [ { "type": "postgresql", "user": ")" + kv["user"] +
                          R"(", "accessHost": ")" + (kv.count("host") ? kv["host"] : "127.0.0.1") +
                          R"(", "accessPort": )" + (kv.count("port") ? kv["port"] : "5432") + R"(, "serviceName": ")" +
                          pgDatabase + R"(" } ] } })");
  }
  // A connection that failed still holds memory, so it is finished on both paths.
  PQfinish(c);
}

std::string BenchDatabases::PgBenchConnInfo() const {
  auto kv = tolva_test::ParseConnInfo(pgConnInfo);
  // Only the database name changes; host, user and the other settings stay those of the given
  // string.
  kv["dbname"] = pgDatabase;
  std::string ci;
  for (const auto& p : kv) ci += p.first + "=" + p.second + " ";
  return ci;
}

PGconn* BenchDatabases::OpenPg(benchmark::State& state) const {
  if (pgConf.empty()) {
    state.SkipWithError("TOLVA_TEST_PG_CONNINFO is not set");
    return nullptr;
  }
  PGconn* c = PQconnectdb(PgBenchConnInfo().c_str());
  if (PQstatus(c) != CONNECTION_OK) {
    // The message belongs to the connection and must be read before PQfinish. On success the
    // caller owns the connection.
    state.SkipWithError(PQerrorMessage(c));
    PQfinish(c);
    return nullptr;
  }
  PgExec(c, "set client_min_messages to warning");
  return c;
}

void BenchDatabases::Drop() {
  if (m_pgCreated) {
    // Connects with the original string, since PostgreSQL refuses to drop the database a session
    // is connected to; "force" ends sessions still open on it.
    PGconn* c = PQconnectdb(pgConnInfo.c_str());
    if (PQstatus(c) == CONNECTION_OK) PgExec(c, "drop database if exists " + pgDatabase + " with (force)");
    PQfinish(c);
    m_pgCreated = false;
  }
  if (!dir.empty()) {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    if (ec) fprintf(stderr, "could not remove %s: %s\n", dir.c_str(), ec.message().c_str());
    // With the flag and the folder name cleared, a second call does nothing.
    dir.clear();
  }
}

int RunBenchmarks(int argc, char** argv, bool (*setup)(), void (*summary)(), void (*teardown)()) {
  benchmark::Initialize(&argc, argv);
  if (!setup()) return 1;
  benchmark::RunSpecifiedBenchmarks();
  summary();
  benchmark::Shutdown();
  teardown();
  return 0;
}

std::string TakeBackend(int& argc, char** argv) {
  std::string backend;
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    // 10 is the length of "--backend=". The other arguments move down over the gap, and the last
    // back end given wins.
    if (std::strncmp(argv[i], "--backend=", 10) == 0)
      backend = argv[i] + 10;
    else
      argv[kept++] = argv[i];
  }
  argc = kept;
  return backend;
}

int RunEachBackend(int argc, char** argv) {
  int rc = 0;
  for (const char* b : {"--backend=sqlite", "--backend=postgresql"}) {
    std::vector<char*> args(argv, argv + argc);
    args.push_back(const_cast<char*>(b));
    args.push_back(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
      // Starts the same binary whatever argv[0] says. If that fails, _exit leaves without flushing
      // the parent's copied output buffers, and 127 counts as a failure below.
      execv("/proc/self/exe", args.data());
      _exit(127);
    }
    int status = 0;
    // Waiting here keeps the back ends from running at once; a child ended by a signal also gives
    // 1, and the next back end still runs.
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) rc = 1;
  }
  return rc;
}

void RatioReporter::ReportRuns(const std::vector<Run>& runs) {
  ConsoleReporter::ReportRuns(runs);
  for (const auto& run : runs) {
    auto it = run.counters.find("items_per_second");
    // Aggregates such as the mean are left out, as they would count the repetitions twice.
    if (run.error_occurred || run.run_type != Run::RT_Iteration || it == run.counters.end()) continue;
    int64_t rep = run.repetition_index < 0 ? 0 : run.repetition_index;
    // The function name carries no arguments, so "BM_x/8" and "BM_x/64" share a key and the later
    // one stays.
    m_rates[static_cast<int>(run.threads)][run.run_name.function_name][rep] = it->second.value;
  }
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  // An even count takes the mean of the middle two: 1, 2, 3, 4 give 2.5.
  return v.empty() ? 0 : v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

void PrintPairedRatios(const std::string& what, const std::string& oursName, const std::vector<double>& ours,
                       const std::string& baseName, const std::vector<double>& base) {
  // The two medians printed can differ: ours 100, 300 against 100, 200 gives ratios 1 and 1.5,
  // median 1.25, but medians 200 / 150 = 1.33.
  std::vector<double> ratios;
  for (size_t i = 0; i < ours.size() && i < base.size(); ++i)
    if (base[i] > 0) ratios.push_back(ours[i] / base[i]);
  if (ratios.empty()) return;
  const auto mm = std::minmax_element(ratios.begin(), ratios.end());
  std::printf(
      "%s: %s at %.2f / %.2f / %.2fx the %s (min / median / max of %zu runs paired by their order), %.2fx of the "
      "medians (%.0f / %.0f per second)\n",
      what.c_str(), oursName.c_str(), *mm.first, Median(ratios), *mm.second, baseName.c_str(), ratios.size(),
      Median(ours) / Median(base), Median(ours), Median(base));
}

void RatioReporter::PrintRatios() const {
  for (const auto& pair : m_pairs) {
    const std::string& oursName = pair.first;
    for (const auto& byThreads : m_rates) {
      auto ours = byThreads.second.find(oursName);
      if (ours == byThreads.second.end()) continue;
      for (const std::string& base : pair.second) {
        auto other = byThreads.second.find(base);
        if (other == byThreads.second.end()) continue;
        double oSum = 0, bSum = 0;
        std::vector<double> ratios;
        for (const auto& o : ours->second) {
          auto b = other->second.find(o.first);
          // A repetition without a usable baseline is left out of both sums, so the two means
          // cover the same repetitions.
          if (b == other->second.end() || b->second <= 0) continue;
          oSum += o.second;
          bSum += b->second;
          ratios.push_back(o.second / b->second);
        }
        if (ratios.empty()) continue;
        std::sort(ratios.begin(), ratios.end());
        const double n = static_cast<double>(ratios.size());
        std::printf("threads %d: %s %.0f/s, %s %.0f/s, ratio min %.3f median %.3f max %.3f (%zu run(s))\n",
                    byThreads.first, oursName.c_str(), oSum / n, base.c_str(), bSum / n, ratios.front(),
                    ratios[ratios.size() / 2], ratios.back(), ratios.size());
      }
    }
  }
}

}  // namespace tolva_bench
