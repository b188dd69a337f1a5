// GetAll over snmpd's 20 000-row snmptable table (one column) next to
// net-snmp's own tools on the same table, in the same run: the GETBULK walk
// against `snmpbulkwalk -Cr<same max-repetitions>`, the GETNEXT walk against
// `snmpwalk`, for v2c and SNMPv3 authPriv; and Get round trips of the facade
// against net-snmp's snmp_synch_response with the same PDU (three columns).
//
//   build/bench/pollster_walk [--benchmark_filter=...]
//   POLLSTER_WALK_ROWS=100000 build/bench/pollster_walk  (a larger table: the
//   walks run at the agent's pace, some thousands of rows a second, so a
//   100 000-row table takes minutes)

#include <benchmark/benchmark.h>
#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "PollsterAgent.h"
#include "SnmpOperations.h"

using namespace UFSNMP;

namespace {

const bool g_root = ptest::InstallRoot();
const int kMaxRep = 10;

int Rows() {
  const char* r = std::getenv("POLLSTER_WALK_ROWS");
  return r != nullptr && std::atoi(r) > 0 ? std::atoi(r) : 20000;
}

ptest::Agent& Agent() {
  static ptest::Agent* a = [] {
    ptest::Agent* agent = new ptest::Agent();
    if (!agent->Start(Rows()) || !ptest::LoadTables()) std::abort();
    return agent;
  }();
  return *a;
}

const std::string kColumn = std::string(ptest::kTableBase) + ".1.1.2";

std::vector<std::string> ToolArgs(int version, bool bulk) {
  std::vector<std::string> a = {bulk ? "snmpbulkwalk" : "snmpwalk"};
  if (version == 3) {
    a.insert(a.end(), {"-v3", "-l", "authPriv", "-u", ptest::kUser, "-a", "SHA", "-A", ptest::kAuthPass, "-x", "AES",
                       "-X", ptest::kPrivPass});
  } else {
    a.insert(a.end(), {"-v2c", "-c", ptest::kReadCommunity});
  }
  if (bulk) a.push_back("-Cr" + std::to_string(kMaxRep));
  a.insert(a.end(), {"-On", "-Oq", "127.0.0.1:" + std::to_string(Agent().port), kColumn});
  return a;
}

// args: version, bulk
void BM_GetAll(benchmark::State& state) {
  const int version = static_cast<int>(state.range(0));
  const bool bulk = state.range(1) != 0;
  ptest::Agent& agent = Agent();
  long rows = 0;
  for (auto _ : state) {
    CUfSnmp f;
    stDevSNMPPara p = agent.Para(version);
    p.ucBulkFlag = bulk ? 1 : 0;
    p.usMaxRepetitions = kMaxRep;
    p.usTimeout = 5;
    if (!ptest::InitFacade(f, p, OPER_GETALL, "DENSE1")) {
      state.SkipWithError("Init failed");
      return;
    }
    auto t0 = std::chrono::steady_clock::now();
    int rc = f.SendSnmpRequest(1);
    auto t1 = std::chrono::steady_clock::now();
    if (rc != 0 || f.GetRowCount() != Rows()) {
      state.SkipWithError("walk failed");
      return;
    }
    rows += f.GetRowCount();
    state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
  }
  state.counters["rows/s"] = benchmark::Counter(static_cast<double>(rows), benchmark::Counter::kIsRate);
}

void BM_NetSnmpTool(benchmark::State& state) {
  const int version = static_cast<int>(state.range(0));
  const bool bulk = state.range(1) != 0;
  tolva_test::TempDir d;
  long rows = 0;
  for (auto _ : state) {
    std::string out;
    auto t0 = std::chrono::steady_clock::now();
    int rc =
        tolva_test::RunToEnd(ToolArgs(version, bulk), {"MIBS=", "MIBDIRS=/nonexistent"}, d.File("out"), 600000, out);
    auto t1 = std::chrono::steady_clock::now();
    size_t lines = tolva_test::SplitLines(out).size();
    if (rc != 0 || lines != static_cast<size_t>(Rows())) {
      state.SkipWithError("tool failed");
      return;
    }
    rows += static_cast<long>(lines);
    state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
  }
  state.counters["rows/s"] = benchmark::Counter(static_cast<double>(rows), benchmark::Counter::kIsRate);
}

const int kGets = 2000;

void BM_FacadeGet(benchmark::State& state) {
  const int version = static_cast<int>(state.range(0));
  ptest::Agent& agent = Agent();
  CUfSnmp f;
  stDevSNMPPara p = agent.Para(version);
  if (!ptest::InitFacade(f, p, OPER_GET, "DENSE")) {
    state.SkipWithError("Init failed");
    return;
  }
  long n = 0;
  for (auto _ : state) {
    for (int i = 0; i < kGets; ++i) {
      f.AddInputPara("dIndex", TEValue(1 + i % 1000));
      if (f.SendSnmpRequest(1) != 0) {
        state.SkipWithError("get failed");
        return;
      }
    }
    n += kGets;
  }
  state.counters["gets/s"] = benchmark::Counter(static_cast<double>(n), benchmark::Counter::kIsRate);
}

void BM_SynchResponse(benchmark::State& state) {
  const int version = static_cast<int>(state.range(0));
  ptest::Agent& agent = Agent();
  static bool init = (setenv("MIBS", "", 1), setenv("MIBDIRS", "/nonexistent", 1),
                      netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_DONT_READ_CONFIGS, 1),
                      init_snmp("pollster_walk"), true);
  (void)init;
  netsnmp_session s;
  snmp_sess_init(&s);
  std::string peer = "udp:127.0.0.1:" + std::to_string(agent.port);
  s.peername = &peer[0];
  std::string community = ptest::kReadCommunity;
  std::string user = ptest::kUser;
  if (version == 3) {
    s.version = SNMP_VERSION_3;
    s.securityName = &user[0];
    s.securityNameLen = user.size();
    s.securityLevel = SNMP_SEC_LEVEL_AUTHPRIV;
    s.securityAuthProto = usmHMACSHA1AuthProtocol;
    s.securityAuthProtoLen = USM_AUTH_PROTO_SHA_LEN;
    s.securityAuthKeyLen = USM_AUTH_KU_LEN;
    generate_Ku(s.securityAuthProto, static_cast<u_int>(s.securityAuthProtoLen),
                reinterpret_cast<const u_char*>(ptest::kAuthPass), std::strlen(ptest::kAuthPass), s.securityAuthKey,
                &s.securityAuthKeyLen);
    s.securityPrivProto = usmAESPrivProtocol;
    s.securityPrivProtoLen = USM_PRIV_PROTO_AES_LEN;
    s.securityPrivKeyLen = USM_PRIV_KU_LEN;
    generate_Ku(s.securityAuthProto, static_cast<u_int>(s.securityAuthProtoLen),
                reinterpret_cast<const u_char*>(ptest::kPrivPass), std::strlen(ptest::kPrivPass), s.securityPrivKey,
                &s.securityPrivKeyLen);
  } else {
    s.version = SNMP_VERSION_2c;
    s.community = reinterpret_cast<u_char*>(&community[0]);
    s.community_len = community.size();
  }
  void* sp = snmp_sess_open(&s);
  if (sp == nullptr) {
    state.SkipWithError("snmp_sess_open failed");
    return;
  }
  long n = 0;
  for (auto _ : state) {
    for (int i = 0; i < kGets; ++i) {
      netsnmp_pdu* pdu = snmp_pdu_create(SNMP_MSG_GET);
      for (int col : {2, 3, 4}) {
        oid name[] = {1, 3, 6, 1, 4, 1, 99999, 1, 1, static_cast<oid>(col), static_cast<oid>(1 + i % 1000)};
        snmp_add_null_var(pdu, name, OID_LENGTH(name));
      }
      netsnmp_pdu* response = nullptr;
      int rc = snmp_sess_synch_response(sp, pdu, &response);
      bool ok = rc == STAT_SUCCESS && response != nullptr && response->errstat == SNMP_ERR_NOERROR;
      if (response != nullptr) snmp_free_pdu(response);
      if (!ok) {
        state.SkipWithError("get failed");
        snmp_sess_close(sp);
        return;
      }
    }
    n += kGets;
  }
  snmp_sess_close(sp);
  state.counters["gets/s"] = benchmark::Counter(static_cast<double>(n), benchmark::Counter::kIsRate);
}

void WalkArgs(benchmark::internal::Benchmark* b) {
  for (int version : {1, 3}) {
    for (int bulk : {1, 0}) b->Args({version, bulk});
  }
  b->ArgNames({"version", "bulk"})->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);
}

// One get at a time for SNMP v1 and v3.
void GetArgs(benchmark::internal::Benchmark* b) {
  b->Arg(1)->Arg(3)->ArgName("version")->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);
}

}  // namespace

BENCHMARK(BM_GetAll)->Apply(WalkArgs);
BENCHMARK(BM_NetSnmpTool)->Apply(WalkArgs);
BENCHMARK(BM_FacadeGet)->Apply(GetArgs);
BENCHMARK(BM_SynchResponse)->Apply(GetArgs);

BENCHMARK_MAIN();
