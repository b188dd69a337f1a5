// Fingerprint GETs per second through the device access manager's resource
// on ZETOWebServer (token and right check, named select, JSON answer) with a
// keep-alive client, next to the raw select of the same row through the
// driver, on SQLite in one run:
//
//   build/bench/bench_warden_rest
#include <Poco/Net/HTTPClientSession.h>
#include <Poco/Net/HTTPRequest.h>
#include <Poco/Net/HTTPResponse.h>
#include <Poco/StreamCopier.h>
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>

#include "BenchSupport.h"
#include "GatehouseRest.h"
#include "SshFingerprintStore.h"
#include "SysConfReader.h"
#include "TestSupport.h"
#include "ZETOWebServer.h"
#include "ZetoHostLog.h"
#include "ZetoKeyStore.h"
#include "ZetoSecStore.h"
#include "ZetoSecurityToken.h"
#include "udao.h"

namespace {

// Setup inserts DevID 1 to kRows and both benchmarks wrap their counter at kRows, so each lookup
// names a row that exists.
constexpr int kRows = 10000;
tolva_bench::BenchDatabases g_bench;
// Rates under the keys "rest" and "raw". A benchmark that the library runs again overwrites its
// entry, so the last run counts.
std::map<std::string, double> g_perSecond;
std::string g_token;
int g_port = 0;

bool Exec(const std::string& sql) {
  dao::CSqlSession s;
  dao::CExecResult r;
  return s.ExecSql_OnlyForFrame("bench", dao::SQL_TYPE_ANY, sql, dao::no_param, r).IsOK();
}

// Stops at the first failed step. The configuration must be loaded before the table, user and
// server steps, which run on that deployment.
bool Setup() {
  if (!g_bench.CreateSqlite("bench_warden_rest", "MCDB")) return false;
  g_port = tolva_test::FreePort();
  // The bench deployment with a web server of its own.
  std::string conf = tolva_test::ReadFile(g_bench.sqliteConf);
  // The web section goes in right after the first brace, with a trailing comma because the members
  // of the existing object follow it.
  const size_t brace = conf.find('{');
  conf = conf.substr(0, brace + 1) + R"( "web": {"bind": "127.0.0.1", "port": )" + std::to_string(g_port) + "}," +
         conf.substr(brace + 1);
  const std::string path = g_bench.dir + "/deploy-web.json";
  tolva_test::WriteFile(path, conf);
  if (ZETOcommon::SysConfReader::Instance()->LoadFromFile(path) != 0) return false;
  ZetoKeyStore::Instance().SetPath(g_bench.dir + "/keys/tolva.key");
  if (Warden::CreateSshFingerprintTable() != 0) return false;
  std::string values;
  for (int i = 1; i <= kRows; ++i)
    values += (i > 1 ? ", (" : "(") + std::to_string(i) + ", '10.9." + std::to_string(i / 256) + "." +
              std::to_string(i % 256) + "', 'SHA256:known" + std::to_string(i) + "', '--')";
  if (!Exec("insert into MCDB..tbl_SshFingerprint (DevID, DevIP, Fingerprint, NewFingerprint) values " + values))
    return false;
  uint32_t user = 0;
  if (ZetoGetSecStore().AddUser("bench", user) != 0) return false;
  if (ZetoGetSecStore().AddRight(user, ZetoRight{201, 320, -1, -1}) != 0) return false;
  // The token belongs to the user granted the right above and names the loopback address from
  // which the benchmark client connects.
  if (ZETOsm::IssueToken(user, "127.0.0.1", 3600, g_token) != 0) return false;
  ZETOWebServer::Instance()->regURI(GATEHOUSE_INIT::kFingerprintPath,
                                    new GATEHOUSE_INIT::GatehouseFingerPrintHandlerFactory());
  return ZETOWebServer::Instance()->start() == 0;
}

// The server goes first, so it is no longer there to take requests when the database is dropped.
void Teardown() {
  ZETOWebServer::Destroy();
  ZetoKeyStore::Instance().SetPath("");
  g_bench.Drop();
}

void BM_FingerprintGet(benchmark::State& state) {
  Poco::Net::HTTPClientSession session("127.0.0.1", static_cast<Poco::UInt16>(g_port));
  session.setKeepAlive(true);
  int64_t n = 0;
  auto t0 = std::chrono::steady_clock::now();
  for (auto _ : state) {
    // The counter 0 gives id 1, 9999 gives 10000, and 10000 starts again at 1.
    const int id = 1 + static_cast<int>(n % kRows);
    Poco::Net::HTTPRequest req(Poco::Net::HTTPRequest::HTTP_GET,
                               std::string(GATEHOUSE_INIT::kFingerprintPath) + "?DevID=" + std::to_string(id),
                               Poco::Net::HTTPMessage::HTTP_1_1);
    req.set("x-user-token", g_token);
    session.sendRequest(req);
    Poco::Net::HTTPResponse rsp;
    std::istream& in = session.receiveResponse(rsp);
    std::ostringstream body;
    // The body is read to its end because the next request reuses this connection, where unread
    // bytes would precede the next answer.
    Poco::StreamCopier::copyStream(in, body);
    if (rsp.getStatus() != Poco::Net::HTTPResponse::HTTP_OK) state.SkipWithError("GET failed");
    ++n;
  }
  g_perSecond["rest"] = n / std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void BM_RawSelect(benchmark::State& state) {
  sqlite3* db = nullptr;
  std::string file;
  // Tries both spellings of the file name; if both exist, the later one is used.
  for (const char* f : {"/db/mcdb.db", "/db/MCDB.db"}) {
    struct stat st;
    if (stat((g_bench.dir + f).c_str(), &st) == 0) file = g_bench.dir + f;
  }
  if (file.empty() || sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
    return state.SkipWithError("no database file");
  sqlite3_stmt* st = nullptr;
  // Prepared once before the clock starts, so the rate covers bind, step and column reads but not
  // SQL compilation.
  sqlite3_prepare_v2(db, "select DevID, DevIP, Fingerprint, NewFingerprint from tbl_SshFingerprint where DevID = ?", -1,
                     &st, nullptr);
  int64_t n = 0;
  auto t0 = std::chrono::steady_clock::now();
  for (auto _ : state) {
    sqlite3_bind_int(st, 1, 1 + static_cast<int>(n % kRows));
    while (sqlite3_step(st) == SQLITE_ROW)
      for (int c = 0; c < 4; ++c) benchmark::DoNotOptimize(sqlite3_column_text(st, c));
    // SQLite refuses to bind to a statement that has been stepped and not reset.
    sqlite3_reset(st);
    ++n;
  }
  g_perSecond["raw"] = n / std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  // The statement must be finalized first, as sqlite3_close refuses a connection that still has
  // one.
  sqlite3_finalize(st);
  sqlite3_close(db);
}

void PrintSummary() {
  // With a benchmark filter one rate may be missing, and then there is no ratio to print.
  if (g_perSecond.count("rest") == 0 || g_perSecond.count("raw") == 0) return;
  // The ratio is raw over REST: 200000 raw and 10000 REST reads per second print 20.00.
  std::printf("\nfingerprint reads per second: REST %.0f, raw select %.0f (ratio %.2f)\n", g_perSecond["rest"],
              g_perSecond["raw"], g_perSecond["raw"] / g_perSecond["rest"]);
}

}  // namespace

BENCHMARK(BM_FingerprintGet)->MinTime(2.0);
BENCHMARK(BM_RawSelect)->MinTime(1.0);

int main(int argc, char** argv) {
  ZetoHostLogSetLevel(ZETO_HLOG_ERROR);
  return tolva_bench::RunBenchmarks(argc, argv, Setup, PrintSummary, Teardown);
}
