// NE reports (11537909) of 100 new NEs each, taken by the detection module of
// this process (3022 over a private NATS server, SQLite by default) into
// detected records, against the raw floor of the same work: the same report
// bytes sent to an echo peer (9102) over the same NATS server and back, plus
// raw inserts of the same 100 rows, in the same run. Counters give NEs per
// second.
//
//   build/bench/bench_scoutry                 (SCOUTRY_BENCH_BACKEND=postgresql for PostgreSQL)
#include <benchmark/benchmark.h>
#include <limits.h>
#include <nats/nats.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "AsnCodec.h"
#include "BenchPeers.h"
#include "BenchSupport.h"
#include "CAsnCmd.h"
#include "DbTestEnv.h"
#include "ModuleMgr.h"
#include "NEDectDataMgr.h"
#include "PeerHarness.h"
#include "QScoutry.h"
#include "SysConfReader.h"
#include "TEScoutryDBOper.h"
#include "TestSupport.h"
#include "ZetoAppMgr.h"
#include "ZetoKeyStore.h"
#include "ZetoProcess.h"
#include "ZetoTaskMgr.h"
#include "ZetoTransport.h"
#include "qcommon.h"
#include "udao.h"

namespace {

constexpr int kNes = 100;
constexpr int kEchoPeer = 9102;
std::atomic<uint32_t> g_nextPhy{0x10000};
std::atomic<long long> g_nextSerial{1000000000};

// A report of 100 NEs never reported before: one gateway and 99 behind it.
void MakeReport(q_scoutry::QAsnReportNEReq& req, uint32_t first) {
  for (int i = 0; i < kNes; ++i) {
    q_scoutry::QAsnNeReportInfo* n = req.oReportNeLst.Append();
    n->phyID.Set(static_cast<long long>(static_cast<int32_t>(first + static_cast<uint32_t>(i))));
    n->neName.Set("bench-" + std::to_string(first + static_cast<uint32_t>(i)));
    n->gneID.Set(static_cast<long long>(static_cast<int32_t>(first)));
    n->gneName.Set("bench-gw");
    n->gneIp.Set("10.1.2.3");
    n->gnePort.Set(1400);
  }
}

void BM_Report100NesIntoRecords(benchmark::State& state) {
  const CProcID self(3022, ZetoGetProcHandle());
  for (auto _ : state) {
    q_scoutry::QAsnReportNEReq req;
    MakeReport(req, g_nextPhy.fetch_add(kNes));
    q_scoutry::QAsnReportNERsp rsp;
    if (CAsnPhyCmd::Exec(11537909, req, rsp, self, 60, 1, 0) != 0 || rsp.erroResult->result.Value() != 0 ||
        (rsp.erroResult->errList && rsp.erroResult->errList->Count() != 0)) {
      state.SkipWithError("report not taken");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations() * kNes);
}

// The same bytes over NATS to the echo peer, then the same rows inserted one
// statement each (as the module stores them), with bound values.
void BM_RawNatsPlusInserts100(benchmark::State& state) {
  auto* nc = static_cast<natsConnection*>(ZetoTransport::Instance()->NatsConnection());
  const std::string subject = "bench.raw." + std::to_string(kEchoPeer);
  for (auto _ : state) {
    const uint32_t first = g_nextPhy.fetch_add(kNes);
    q_scoutry::QAsnReportNEReq req;
    MakeReport(req, first);
    std::string bytes;
    AsnEncode(req, bytes);
    if (!tolva_bench::RawRequest(nc, subject, bytes)) {
      state.SkipWithError("no reply");
      break;
    }
    dao::CSqlSession s("MCDB");
    for (int i = 0; i < kNes; ++i) {
      dao::CParamSet p;
      const uint32_t phy = first + static_cast<uint32_t>(i);
      p.Set("serial", dao::CParamValue(dao::CDbValue::Int(g_nextSerial.fetch_add(1))));
      p.Set("phy", dao::CParamValue(dao::CDbValue::Int(phy)));
      p.Set("name", dao::CParamValue(dao::CDbValue::Text("bench-" + std::to_string(phy))));
      p.Set("gne", dao::CParamValue(dao::CDbValue::Int(first)));
      dao::CExecResult r;
      if (!s.ExecSql_OnlyForFrame("bench", dao::SQL_TYPE_ANY,
                                  "insert into MCDB..tbl_scoutry_ne (Serial, NeID, PhyID, NeName, GneType, GneID, "
                                  "GneName, GneIP, GnePort, Tp4GneAddr, Tp4GneSAP, Result) values "
                                  "({serial}, 0, {phy}, {name}, 1, {gne}, 'bench-gw', '10.1.2.3', 1400, '', '', 0)",
                                  p, r)
               .IsOK()) {
        state.SkipWithError("insert failed");
        return;
      }
    }
  }
  state.SetItemsProcessed(state.iterations() * kNes);
}

// 300000 records at most: a few thousand reports of 100 stay well below.
BENCHMARK(BM_Report100NesIntoRecords)->Threads(1)->Threads(4)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_RawNatsPlusInserts100)->Threads(1)->Threads(4)->UseRealTime()->MinTime(1.0);

}  // namespace

int main(int argc, char** argv) {
  const char* backend = std::getenv("SCOUTRY_BENCH_BACKEND");
  tolva_test::TempDir dir;
  peer_harness::Nats nats;
  if (!tolva_bench::StartNats(dir, nats)) return 1;
  const std::string deploy = dir.File("deploy.json");
  std::string why = tolva_test::WriteDbDeployFile(deploy, backend != nullptr ? backend : "sqlite", dir.Path() + "/db",
                                                  R"("nats": {"url": ")" + nats.url + R"("})");
  if (!why.empty() || ZETOcommon::SysConfReader::Instance()->LoadFromFile(deploy) != 0) {
    std::fprintf(stderr, "no deployment: %s\n", why.c_str());
    return 1;
  }
  if (!InitProcessEnv(3022, nullptr, false, 0, nullptr, true)) return 1;
  auto* tm = new ZetoGnlTaskMgr(ZetoAppMgr::Instance(), ZetoGetThrMgr(), 1, 8);
  if (tm->InitEnv() != 1 || ZetoAppMgr::Instance()->TMInsertTaskMgr(tm, false) != 0) return 1;
  ZetoKeyStore::Instance().SetPath(dir.File("keys/tolva.key"));
  if (ZetoKeyStore::Instance().Init() != 0 || TEScoutryDBOper::CreateTables() != 0) return 1;
  if (ModuleMgr::Instance()->FindModule("scoutry") == nullptr) ModuleMgr::Instance()->LoadModuleByName("scoutry", 0);
  ModuleObject* m = ModuleMgr::Instance()->FindModule("scoutry");
  if (m == nullptr || m->Init() != 0) {
    std::fprintf(stderr, "the detection module does not start\n");
    return 1;
  }
  // Detection on, creation off: the reports only become records.
  TEUserPara p;
  p.mEnableNew = true;
  if (NEDectDataMgr::instance().SetUsrPara(p) != 0) return 1;
  peer_harness::Peer echo;
  if (!tolva_bench::StartPeer(echo, dir, nats, kEchoPeer)) return 1;
  return tolva_bench::RunThenExit(argc, argv);
}
