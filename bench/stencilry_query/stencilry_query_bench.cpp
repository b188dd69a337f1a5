// The NE managers' device-property query (44015) over 1000 NEs with four
// stored credentials each: the handler reads every row, deciphers each
// credential (AES) and puts it in transport form (RSA-OAEP with the system
// key pair), against a raw select with the same AES and OpenSSL RSA calls.
// SQLite, then PostgreSQL when the test cluster is reachable. The system key
// pair comes from the management-centre stand-in over a private NATS server.
//
//   build/bench/bench_stencilry_query            both back ends
//   build/bench/bench_stencilry_query --backend=sqlite
#include <benchmark/benchmark.h>
#include <libpq-fe.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <sqlite3.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "AsnCodec.h"
#include "BenchSealed.h"
#include "BenchSupport.h"
#include "CmdMSG.h"
#include "DbTestEnv.h"
#include "DmfResChunnelParaDBOper.h"
#include "StencilryModule.h"
#include "SysConfReader.h"
#include "TelnetRSA.h"
#include "TestDatabase.h"
#include "TestSupport.h"
#include "ZETOAESCipher.h"
#include "ZetoAppMgr.h"
#include "ZetoKeyStore.h"
#include "ZetoProcess.h"
#include "ZetoTaskMgr.h"
#include "asndevproperties.h"
#include "dmf_res_asn.h"
#include "dmf_res_private_asn.h"
#include "udao.h"

namespace {

constexpr int kNes = 1000;
std::string g_backend, g_sqliteFile, g_pgConnInfo, g_pem;

std::string Enc(const std::string& plain) { return tolva_bench::Sealed(plain); }
std::string Dec(const std::string& text) {
  std::string out;
  ZETOAESCipher::decryptEx(text, out, ZETOAESCipher::ALGID_AES256_GCM);
  return out;
}

// The command as an NE manager sends it (task manager 8 of this process),
// the answer decoded.
void BM_Query44015(benchmark::State& state) {
  asndevproperties::AsnDevPropertiesLstReq req;
  req.oFilterType.Set(0);
  std::string enc;
  AsnEncode(req, enc);
  for (auto _ : state) {
    CmdMSG* m = ZetoMakeCmdMsg(enc.data(), enc.size());
    m->m_ulCmdCode = 44015;
    m->m_usDstProcId = 3022;
    m->m_usDstHandle = static_cast<uint16_t>(ZetoGetProcHandle());
    m->m_ucDstTmId = 8;
    m->m_ucKind = ZETO_MSG_SYN_REQ;
    CmdMSG* answer = nullptr;
    asndevproperties::AsnDevPropertiesLstRsp rsp;
    const bool ok = ZetoAppMgr::Instance()->ZetoSendSynMsgToMDP(m, answer, 60) && answer != nullptr &&
                    AsnDecode(rsp, reinterpret_cast<const char*>(answer->Body()), static_cast<long>(answer->BodyLen()));
    delete answer;
    if (!ok || rsp.iErrorCode.Value() != 0 || rsp.oDevPropertiesLst.Count() != kNes) {
      std::fprintf(stderr, "44015: %lld, %lu rows\n", rsp.iErrorCode.Value(), rsp.oDevPropertiesLst.Count());
      state.SkipWithError("query failed");
    }
  }
  state.SetItemsProcessed(state.iterations() * kNes);
}

// RSA-OAEP of one text with the key pair, hex-coded (as the transport form).
std::string RsaHex(EVP_PKEY* key, const std::string& plain) {
  EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(key, nullptr);
  std::string hex;
  if (ctx != nullptr && EVP_PKEY_encrypt_init(ctx) == 1 &&
      EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_PKCS1_OAEP_PADDING) == 1) {
    const size_t block = 256 - 42;
    for (size_t at = 0; at < plain.size(); at += block) {
      const std::string part = plain.substr(at, block);
      size_t n = 0;
      EVP_PKEY_encrypt(ctx, nullptr, &n, reinterpret_cast<const unsigned char*>(part.data()), part.size());
      std::vector<unsigned char> out(n);
      EVP_PKEY_encrypt(ctx, out.data(), &n, reinterpret_cast<const unsigned char*>(part.data()), part.size());
      static const char* digits = "0123456789ABCDEF";
      for (size_t i = 0; i < n; ++i) {
        hex += digits[out[i] >> 4];
        hex += digits[out[i] & 15];
      }
    }
  }
  EVP_PKEY_CTX_free(ctx);
  return hex;
}

void BM_RawSelectAesRsa(benchmark::State& state) {
  FILE* f = std::fopen(g_pem.c_str(), "r");
  EVP_PKEY* key = f != nullptr ? PEM_read_PrivateKey(f, nullptr, nullptr, nullptr) : nullptr;
  if (f != nullptr) std::fclose(f);
  if (key == nullptr) {
    state.SkipWithError("no key");
    return;
  }
  const char* sql =
      "select DevID, AuthMode, LoginUser, LoginPwd, ProtocolVersion, PrivilegeLevel, PrivilegePwd, LoginTimeout, "
      "ResponseTimeout, Port, ProtocolType, UserPrivateKey, UserPrivateKeyPwd from %s order by DevID";
  char text[512];
  for (auto _ : state) {
    size_t n = 0;
    std::vector<std::string> keep;
    auto handle = [&](const std::vector<std::string>& creds) {
      for (const std::string& c : creds) keep.push_back(RsaHex(key, Dec(c)));
      ++n;
    };
    if (g_backend == "sqlite") {
      sqlite3* db = nullptr;
      sqlite3_open(g_sqliteFile.c_str(), &db);
      std::snprintf(text, sizeof text, sql, "tbl_TelnetPara");
      sqlite3_stmt* st = nullptr;
      sqlite3_prepare_v2(db, text, -1, &st, nullptr);
      while (sqlite3_step(st) == SQLITE_ROW) {
        std::vector<std::string> creds;
        for (int col : {3, 6, 11, 12})
          creds.emplace_back(static_cast<const char*>(sqlite3_column_blob(st, col)),
                             static_cast<size_t>(sqlite3_column_bytes(st, col)));
        handle(creds);
      }
      sqlite3_finalize(st);
      sqlite3_close(db);
    } else {
      PGconn* c = PQconnectdb(g_pgConnInfo.c_str());
      std::snprintf(text, sizeof text, sql, "mcdb.tbl_TelnetPara");
      PGresult* r = PQexecParams(c, text, 0, nullptr, nullptr, nullptr, nullptr, 1);
      for (int row = 0; row < PQntuples(r); ++row) {
        std::vector<std::string> creds;
        for (int col : {3, 6, 11, 12})
          creds.emplace_back(PQgetvalue(r, row, col), static_cast<size_t>(PQgetlength(r, row, col)));
        handle(creds);
      }
      PQclear(r);
      PQfinish(c);
    }
    if (n != kNes) state.SkipWithError("raw read failed");
  }
  EVP_PKEY_free(key);
  state.SetItemsProcessed(state.iterations() * kNes);
}

bool Fill() {
  // Rows straight into the table (no topology service here), in stored form.
  dao::CSqlSession s;
  for (int i = 1; i <= kNes; ++i) {
    dao::CExecResult r;
    const std::string id = std::to_string(i);
    dao::CParamSet p;
    p.Set("a", dao::CParamValue(dao::CDbValue::Text(Enc("login-" + id))));
    p.Set("b", dao::CParamValue(dao::CDbValue::Text(Enc("enable-" + id))));
    p.Set("c", dao::CParamValue(dao::CDbValue::Blob(Enc(std::string(400, 'k')))));
    p.Set("d", dao::CParamValue(dao::CDbValue::Text(Enc("kp"))));
    if (!s.ExecSql_OnlyForFrame("bench", dao::SQL_TYPE_ANY,
                                "insert into MCDB..tbl_TelnetPara (DevID, AuthMode, LoginUser, LoginPwd, "
                                "ProtocolVersion, IsEnable, PrivilegeLevel, PrivilegePwd, LoginTimeout, "
                                "ResponseTimeout, Port, ProtocolType, UserPrivateKey, UserPrivateKeyPwd) values (" +
                                    id + ", 5, 'ops', {a}, 0, 0, 15, {b}, 30, 30, 22, 1, {c}, {d})",
                                p, r)
             .IsOK())
      return false;
  }
  return true;
}

bool Prepare(const std::string& backend, tolva_test::TempDir& dir, tolva_test::NatsServer& nats,
             tolva_test::ChildProcess& mc) {
  if (!nats.Start()) return false;
  const std::string conf = nats.WriteDeployFile();
  ZETOcommon::SysConfReader::Instance()->LoadFromFile(conf);
  if (!InitProcessEnv(3022, nullptr, false, 0, nullptr, true)) return false;
  auto* tm = new ZetoGnlTaskMgr(ZetoAppMgr::Instance(), ZetoGetThrMgr(), 8, 2);
  if (tm->InitEnv() != 1 || ZetoAppMgr::Instance()->TMInsertTaskMgr(tm, false) != 0) return false;
  const std::string keyFile = dir.File("keys/tolva.key");
  ZetoKeyStore::Instance().SetPath(keyFile);
  ZetoKeyStore::Instance().Init();
  g_pem = dir.File("rsa.pem");
  std::string out;
  if (tolva_test::RunToEnd(
          {"openssl", "genpkey", "-algorithm", "RSA", "-pkeyopt", "rsa_keygen_bits:2048", "-out", g_pem}, {},
          dir.File("openssl.log"), 60000, out) != 0)
    return false;
  const std::string ready = dir.File("mc.ready");
  if (!mc.Start({tolva_test::BinaryPath("tolva-launch"), "--name", "mcstandin", "mcstandin"},
                {"APP_CONF_FILE=" + conf, "MCSTANDIN_READY=" + ready, "MCSTANDIN_RSA_PEM=" + g_pem,
                 "TOLVA_KEY_FILE=" + keyFile, "TOLVA_MODULE_PATH=" + tolva_test::LibraryDir()},
                dir.File("mc.out")))
    return false;
  for (int i = 0; i < 1500 && !tolva_test::FileExists(ready); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  AsnOcts probe;
  probe.Set("x");
  if (stencilry::TelnetRSA::Encrypt(probe) != 0) return false;
  std::string why = tolva_test::WriteDbDeployFile(dir.File(backend + ".json"), backend, dir.Path() + "/db",
                                                  R"("nats": {"url": ")" + nats.Url() + R"("})");
  if (!why.empty()) {
    std::fprintf(stderr, "bench_stencilry_query: %s not measured: %s\n", backend.c_str(), why.c_str());
    return false;
  }
  ZETOcommon::SysConfReader::Instance()->LoadFromFile(dir.File(backend + ".json"));
  g_sqliteFile = dir.Path() + "/db/mcdb.db";
  if (backend == "postgresql") g_pgConnInfo = tolva_test::DbBackend::Get("postgresql", "tolva").ConnInfo();
  {
    dao::CSqlSession s;
    dao::CExecResult r;
    s.ExecSql_OnlyForFrame("bench", dao::SQL_TYPE_ANY, "drop table if exists MCDB..tbl_TelnetPara", dao::no_param, r);
  }
  return stencilry::DmfResChunnelParaDBOper::CreateTables() == 0 && Fill();
}

}  // namespace

int main(int argc, char** argv) {
  g_backend = tolva_bench::TakeBackend(argc, argv);
  if (g_backend.empty()) return tolva_bench::RunEachBackend(argc, argv);
  tolva_test::TempDir dir;
  tolva_test::NatsServer nats(dir.Path());
  tolva_test::ChildProcess mc;
  const bool ok = Prepare(g_backend, dir, nats, mc);
  if (ok) {
    benchmark::Initialize(&argc, argv);
    benchmark::RegisterBenchmark((g_backend + "/Query44015").c_str(), BM_Query44015)
        ->Iterations(3)
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark((g_backend + "/RawSelectAesRsa").c_str(), BM_RawSelectAesRsa)
        ->Iterations(3)
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
  }
  if (mc.Pid() > 0) {
    mc.Signal(SIGTERM);
    mc.Wait(10000);
  }
  return ok ? 0 : (g_backend == "postgresql" ? 0 : 1);
}
