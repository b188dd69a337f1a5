// NE telnet parameters of 1000 NEs written through SetTelnetPara (with its
// topology check against the resource-service stand-in and its existence
// query per NE) and read back deciphered through GetTelnetPara, next to the
// same rows inserted and selected with the raw driver (sqlite3 / libpq) and
// the same AES calls. SQLite, then PostgreSQL when the test cluster is
// reachable, in the same run.
//
//   build/bench/bench_stencilry_store            both back ends
//   build/bench/bench_stencilry_store --backend=sqlite
#include <benchmark/benchmark.h>
#include <libpq-fe.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <list>
#include <string>
#include <vector>

#include "BenchSealed.h"
#include "BenchSupport.h"
#include "CHttpClient.h"
#include "DbTestEnv.h"
#include "DmfResChunnelParaDBOper.h"
#include "ResourceService.h"
#include "SysConfReader.h"
#include "TestDatabase.h"
#include "TestSupport.h"
#include "ZETOAESCipher.h"
#include "ZetoKeyStore.h"
#include "dmf_res_asn.h"
#include "dmf_res_private_asn.h"
#include "udao.h"

namespace {

constexpr int kNes = 1000;
std::string g_backend, g_sqliteFile, g_pgConnInfo;
tolva_sim::ResourceService* g_rs = nullptr;

std::string Enc(const std::string& plain) { return tolva_bench::Sealed(plain); }
std::string Dec(const std::string& text) {
  std::string out;
  if (ZETOAESCipher::decryptEx(text, out, ZETOAESCipher::ALGID_AES256_GCM) != 0)
    ZETOAESCipher::decryptEx(text, out, ZETOAESCipher::ALGID_AES128_ECB);
  return out;
}

void Clear() {
  dao::CSqlSession s;
  dao::CExecResult r;
  s.ExecSql_OnlyForFrame("bench", dao::SQL_TYPE_DELETE, "delete from MCDB..tbl_TelnetPara", dao::no_param, r);
}

void BM_SetTelnetPara(benchmark::State& state) {
  dmf_res_private_asn::AsnUMResConfTelnetReq req;
  for (int i = 1; i <= kNes; ++i) {
    *req.lstDevID.Append() = i;
    dmf_res_asn::AsnResTelnetPara* p = req.oResTelnetPara.Append();
    p->strLoginUser = "ops";
    p->strLoginPwd = "login-" + std::to_string(i);
    p->strPrivilegePwd = "enable-" + std::to_string(i);
    p->strUsePrivateKey = std::string(1600, 'k');
    p->strUsePrivateKeyPwd = "kp";
    p->iPort = 22;
  }
  for (auto _ : state) {
    state.PauseTiming();
    Clear();
    state.ResumeTiming();
    dmf_res_private_asn::AsnUMSetTelnetResp rsp;
    stencilry::DmfResChunnelParaDBOper::SetTelnetPara(req, rsp);
    if (rsp.iCode.Value() != 0) state.SkipWithError("set failed");
  }
  state.SetItemsProcessed(state.iterations() * kNes);
}

void BM_GetTelnetPara(benchmark::State& state) {
  std::list<uint32_t> nes;
  for (int i = 1; i <= kNes; ++i) nes.push_back(i);
  for (auto _ : state) {
    std::list<uint32_t> notFound;
    stencilry::TelnetParaRecordList rows;
    if (stencilry::DmfResChunnelParaDBOper::GetTelnetPara(nes, notFound, rows, true) != 0 || rows.size() != kNes)
      state.SkipWithError("read failed");
  }
  state.SetItemsProcessed(state.iterations() * kNes);
}

const char* kInsert =
    "insert into %s (DevID, AuthMode, LoginUser, LoginPwd, ProtocolVersion, IsEnable, PrivilegeLevel, "
    "PrivilegePwd, LoginTimeout, ResponseTimeout, Port, ProtocolType, UserPrivateKey, UserPrivateKeyPwd) "
    "values (%s)";

void BM_RawInsert(benchmark::State& state) {
  const std::string key(1600, 'k');
  for (auto _ : state) {
    state.PauseTiming();
    Clear();
    state.ResumeTiming();
    if (g_backend == "sqlite") {
      sqlite3* db = nullptr;
      sqlite3_open(g_sqliteFile.c_str(), &db);
      sqlite3_busy_timeout(db, 30000);
      char sql[1024];
      std::snprintf(sql, sizeof sql, kInsert, "tbl_TelnetPara", "?,0,?,?,0,0,0,?,0,0,22,0,?,?");
      sqlite3_stmt* st = nullptr;
      sqlite3_prepare_v2(db, sql, -1, &st, nullptr);
      for (int i = 1; i <= kNes; ++i) {
        const std::string a = Enc("login-" + std::to_string(i)), b = Enc("enable-" + std::to_string(i)), c = Enc(key),
                          d = Enc("kp");
        sqlite3_bind_int(st, 1, i);
        sqlite3_bind_text(st, 2, "ops", -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 3, a.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 4, b.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_blob(st, 5, c.data(), static_cast<int>(c.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 6, d.c_str(), -1, SQLITE_TRANSIENT);
        if (sqlite3_step(st) != SQLITE_DONE) {
          state.SkipWithError("raw insert failed");
          break;
        }
        sqlite3_reset(st);
      }
      sqlite3_finalize(st);
      sqlite3_close(db);
    } else {
      PGconn* c = PQconnectdb(g_pgConnInfo.c_str());
      char sql[1024];
      std::snprintf(sql, sizeof sql, kInsert, "mcdb.tbl_TelnetPara", "$1::int,0,$2,$3,0,0,0,$4,0,0,22,0,$5::bytea,$6");
      PGresult* prep = PQprepare(c, "ins", sql, 6, nullptr);
      if (PQresultStatus(prep) != PGRES_COMMAND_OK) std::fprintf(stderr, "raw prepare: %s\n", PQerrorMessage(c));
      PQclear(prep);
      for (int i = 1; i <= kNes; ++i) {
        const std::string id = std::to_string(i), a = Enc("login-" + id), b = Enc("enable-" + id), k = Enc(key),
                          d = Enc("kp");
        const char* v[6] = {id.c_str(), "ops", a.c_str(), b.c_str(), k.c_str(), d.c_str()};
        int len[6] = {0, 0, 0, 0, static_cast<int>(k.size()), 0};
        int fmt[6] = {0, 0, 0, 0, 1, 0};
        PGresult* r = PQexecPrepared(c, "ins", 6, v, len, fmt, 0);
        const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
        if (!ok) std::fprintf(stderr, "raw insert: %s\n", PQerrorMessage(c));
        PQclear(r);
        if (!ok) {
          state.SkipWithError("raw insert failed");
          PQfinish(c);
          return;
        }
      }
      PQfinish(c);
    }
  }
  state.SetItemsProcessed(state.iterations() * kNes);
}

void BM_RawSelect(benchmark::State& state) {
  for (auto _ : state) {
    size_t n = 0;
    std::vector<std::string> keep;
    if (g_backend == "sqlite") {
      sqlite3* db = nullptr;
      sqlite3_open(g_sqliteFile.c_str(), &db);
      sqlite3_stmt* st = nullptr;
      sqlite3_prepare_v2(db,
                         "select DevID, AuthMode, LoginUser, LoginPwd, ProtocolVersion, IsEnable, PrivilegeLevel, "
                         "PrivilegePwd, LoginTimeout, ResponseTimeout, Port, ProtocolType, UserPrivateKey, "
                         "UserPrivateKeyPwd from tbl_TelnetPara",
                         -1, &st, nullptr);
      while (sqlite3_step(st) == SQLITE_ROW) {
        for (int col : {3, 7, 13}) keep.push_back(Dec(reinterpret_cast<const char*>(sqlite3_column_text(st, col))));
        keep.push_back(Dec(std::string(static_cast<const char*>(sqlite3_column_blob(st, 12)),
                                       static_cast<size_t>(sqlite3_column_bytes(st, 12)))));
        ++n;
      }
      sqlite3_finalize(st);
      sqlite3_close(db);
    } else {
      PGconn* c = PQconnectdb(g_pgConnInfo.c_str());
      PGresult* r = PQexecParams(c,
                                 "select DevID, AuthMode, LoginUser, LoginPwd, ProtocolVersion, IsEnable, "
                                 "PrivilegeLevel, PrivilegePwd, LoginTimeout, ResponseTimeout, Port, ProtocolType, "
                                 "UserPrivateKey, UserPrivateKeyPwd from mcdb.tbl_TelnetPara",
                                 0, nullptr, nullptr, nullptr, nullptr, 1);
      for (int row = 0; row < PQntuples(r); ++row) {
        for (int col : {3, 7, 12, 13})
          keep.push_back(Dec(std::string(PQgetvalue(r, row, col), static_cast<size_t>(PQgetlength(r, row, col)))));
        ++n;
      }
      PQclear(r);
      PQfinish(c);
    }
    if (n != kNes) state.SkipWithError("raw read failed");
  }
  state.SetItemsProcessed(state.iterations() * kNes);
}

bool Prepare(const std::string& backend, tolva_test::TempDir& dir) {
  std::string why = tolva_test::WriteDbDeployFile(dir.File(backend + ".json"), backend, dir.Path() + "/db");
  if (!why.empty()) {
    std::fprintf(stderr, "bench_stencilry_store: %s not measured: %s\n", backend.c_str(), why.c_str());
    return false;
  }
  ZETOcommon::SysConfReader::Instance()->LoadFromFile(dir.File(backend + ".json"));
  g_sqliteFile = dir.Path() + "/db/mcdb.db";
  if (backend == "postgresql") g_pgConnInfo = tolva_test::DbBackend::Get("postgresql", "tolva").ConnInfo();
  ZetoKeyStore::Instance().SetPath(dir.File("keys/tolva.key"));
  ZetoKeyStore::Instance().Init();
  {
    dao::CSqlSession s;
    dao::CExecResult r;
    s.ExecSql_OnlyForFrame("bench", dao::SQL_TYPE_ANY, "drop table if exists MCDB..tbl_TelnetPara", dao::no_param, r);
  }
  if (stencilry::DmfResChunnelParaDBOper::CreateTables() != 0) {
    std::fprintf(stderr, "bench_stencilry_store: %s: tables not created\n", backend.c_str());
    return false;
  }
  g_rs = new tolva_sim::ResourceService(dir.Path());
  for (int i = 1; i <= kNes; ++i) g_rs->AddNe(static_cast<uint32_t>(i));
  CHttpClient::setTrustedCAFile(g_rs->CertFile());
  tolva_test::WriteFile(dir.File("app.json"),
                        R"({"processes": {"bench_stencilry": {"IR": {"ip": "127.0.0.1", "port": )" +
                            std::to_string(g_rs->Port()) + "}}}}");
  setenv("APP_CONF_FILE", dir.File("app.json").c_str(), 1);
  setenv("PROCESS_NAME", "bench_stencilry", 1);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  g_backend = tolva_bench::TakeBackend(argc, argv);
  if (g_backend.empty()) return tolva_bench::RunEachBackend(argc, argv);
  tolva_test::TempDir dir;
  if (!Prepare(g_backend, dir)) return g_backend == "postgresql" ? 0 : 1;
  benchmark::Initialize(&argc, argv);
  for (auto& b : std::vector<std::pair<const char*, void (*)(benchmark::State&)>>{{"/SetTelnetPara", BM_SetTelnetPara},
                                                                                  {"/GetTelnetPara", BM_GetTelnetPara},
                                                                                  {"/RawInsert", BM_RawInsert},
                                                                                  {"/RawSelect", BM_RawSelect}})
    benchmark::RegisterBenchmark((g_backend + b.first).c_str(), b.second)->Iterations(3)->Unit(benchmark::kMillisecond);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
