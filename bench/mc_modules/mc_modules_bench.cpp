// The management centre's look-ups in this process (3001 over a private NATS
// server, SQLite): 1134599 for a code no process serves (answered from the
// miss cache) and for a code two processes serve (a database read each time),
// 11534351 over a table of 10 000 NE-IP ranges; against raw NATS
// request/reply of the same answer bytes to an echo peer (9102) and the raw
// selects of the same rows, in the same run.
//
//   build/bench/bench_mc_modules
#include <benchmark/benchmark.h>
#include <limits.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "BenchPeers.h"
#include "BenchSupport.h"
#include "CAsnCmd.h"
#include "DbTestEnv.h"
#include "McModulesBench.h"
#include "ModuleMgr.h"
#include "NetwrightFrame.h"
#include "PeerHarness.h"
#include "SysConfReader.h"
#include "TestSupport.h"
#include "ZetoAppMgr.h"
#include "ZetoProcess.h"
#include "ZetoTaskMgr.h"
#include "udao.h"

namespace {

using namespace asn_frame;

// Has to stay a multiple of 500, because main() sends the rows only when a block of 500 is full.
// It is also the row count that the raw select expects.
constexpr int kRanges = 10000;

void NodeIp(benchmark::State& state, uint32_t code) {
  const CProcID self(3001, ZetoGetProcHandle());
  AsnOctsList req;
  *req.Append() = "10.0.39.7";
  for (auto _ : state) {
    AsnFrameGetNodeIPResponse rsp;
    if (CAsnPhyCmd::Exec(code, req, rsp, self, 10, 200, 0) != 0 || rsp.nodeIPList.Count() != 1) {
      state.SkipWithError("no answer");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations());
}

// Session and result are created in each round, so their cost is part of the figure. Fetching all
// rows makes the read count too, and the comparison with want stops a select over missing data
// from passing as a fast one.
void Raw(benchmark::State& state, const char* sql, size_t want) {
  for (auto _ : state) {
    dao::CSqlSession s;
    dao::CExecResult r;
    if (!s.ExecSql_OnlyForFrame("bench", dao::SQL_TYPE_ANY, sql, dao::no_param, r).IsOK()) {
      state.SkipWithError("select failed");
      break;
    }
    size_t n = 0;
    while (r.FetchNextRow()) ++n;
    if (n != want) {
      state.SkipWithError("wrong row count");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_CmdProcRawSelect(benchmark::State& s) {
  // The two rows are processes 3001 and 3006, whose modules main() both enters for this command.
  Raw(s, "select iProcID from MCDB..ProcCmdView where iCmdID = 4193199", 2);
}
void BM_NmsIpByNeIp10000(benchmark::State& s) { NodeIp(s, 11534351); }
void BM_NmsIpRawNats(benchmark::State& s) {
  AsnFrameGetNodeIPResponse rsp;
  // One entry with the address that main() stores for every range, so the echoed bytes correspond
  // to the answer NodeIp() receives.
  rsp.nodeIPList.Append()->nmsIP = "1.1.1.1";
  RawNatsRoundTrip(s, rsp);
}
void BM_NeIpRawSelect10000(benchmark::State& s) {
  Raw(s, "select beginNEIP, endNEIP, nmsip, natip from MCDB..tbl_neip2nmsip", kRanges);
}

BENCHMARK(BM_CmdProcRawSelect)->Threads(1)->UseRealTime();
// The look-up and its NATS baseline use the same thread counts, so their figures can be compared
// at 1 and at 8 callers.
BENCHMARK(BM_NmsIpByNeIp10000)->Threads(1)->Threads(8)->UseRealTime();
BENCHMARK(BM_NmsIpRawNats)->Threads(1)->Threads(8)->UseRealTime();
BENCHMARK(BM_NeIpRawSelect10000)->Threads(1)->UseRealTime();

bool Exec(const std::string& sql) {
  dao::CSqlSession s;
  dao::CExecResult r;
  return s.ExecSql_OnlyForFrame("bench", dao::SQL_TYPE_ANY, sql, dao::no_param, r).IsOK();
}

}  // namespace

int main(int argc, char** argv) {
  tolva_test::TempDir dir;
  peer_harness::Nats nats;
  if (!tolva_bench::StartNats(dir, nats)) return 1;
  const std::string deploy = dir.File("deploy.json");
  // Returns the reason as text, so an empty string means success.
  std::string why = tolva_test::WriteDbDeployFile(
      deploy, "sqlite", dir.Path() + "/db",
      R"("nats": {"url": ")" + nats.url + R"("}, "defaultDatabase": "MCDB", "web": {"bind": "127.0.0.1", "port": )" +
          std::to_string(tolva_test::FreePort()) + "}");
  if (!why.empty() || ZETOcommon::SysConfReader::Instance()->LoadFromFile(deploy) != 0) {
    std::fprintf(stderr, "no deployment: %s\n", why.c_str());
    return 1;
  }
  if (!InitProcessEnv(3001, nullptr, false, 0, nullptr, true)) return 1;
  ZetoAppMgr* app = ZetoAppMgr::Instance();
  // Requests come from this process and are served in it as well. The manager with id 200 has 16
  // threads, more than the 8 callers of the largest case.
  for (auto [id, threads] : {std::pair<int, int>{200, 16}, {1, 2}}) {
    auto* mgr = new ZetoGnlTaskMgr(app, ZetoGetThrMgr(), static_cast<uint8_t>(id), threads);
    if (mgr->InitEnv() == 0) return 1;
    app->TMInsertTaskMgr(mgr, true);
  }
  for (const char* m : {"routebook", "netwright"}) {
    // Loads a module only if it is not present yet, then looks it up again, so a failed load shows
    // as null.
    if (ModuleMgr::Instance()->FindModule(m) == nullptr) ModuleMgr::Instance()->LoadModuleByName(m, 0);
    ModuleObject* mod = ModuleMgr::Instance()->FindModule(m);
    if (mod == nullptr || mod->Init() != 0) return 1;
  }
  {
    dao::CSqlSession s;
    if (!s.ExecAnySql("RoutebookTablesDAO::Create__ExecSql", dao::no_param).IsOK() ||
        !s.ExecAnySql("NetwrightTablesDAO::Create__ExecSql", dao::no_param).IsOK())
      return 1;
  }
  // Two processes with one module each, and both modules list command 4193199: that code leads to
  // two processes. Other codes have no row here and find none.
  if (!Exec("insert into MCDB..tbl_ProcModule(iProcID, cmodule) values (3001, 'mc'), (3006, 'mon')") ||
      !Exec("insert into MCDB..tbl_ModuleCmd(cModule, iCmdID) values ('mc', 4193199), ('mon', 4193199)"))
    return 1;
  std::string rows;
  for (int i = 0; i < kRanges; ++i) {
    const std::string net = "10." + std::to_string(i / 256) + "." + std::to_string(i % 256) + ".";
    rows += std::string(rows.empty() ? "" : ", ") + "('" + net + "1', '" + net + "255', '1.1.1.1', '')";
    // Sends 500 rows a statement, 20 statements in all, and starts the list afresh so that no row
    // is inserted twice.
    if ((i + 1) % 500 == 0) {
      if (!Exec("insert into MCDB..tbl_neip2nmsip(beginNEIP, endNEIP, nmsip, natip) values " + rows)) return 1;
      rows.clear();
    }
  }
  peer_harness::Peer echo;
  // The raw NATS cases need this peer to answer them, so it has to be up before the benchmarks
  // run.
  if (!tolva_bench::StartPeer(echo, dir, nats, kEchoPeer)) return 1;
  return tolva_bench::RunThenExit(argc, argv);
}
