#pragma once
// The adapter's tests run against the host module "FiberInventAccess" over
// the inventory tables of a test network, on both database back ends. A
// counting wrapper takes the module's place under its name: it forwards every
// call to the module, counts the calls and records what the adapter asked,
// and can make an operation answer a failure code (before or after the
// module has filled the outputs) or take the interface away altogether.

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "FiberInventAccessIF.h"
#include "HostInvStore.h"
#include "HostOneBoards.h"
#include "ModuleMgr.h"
#include "SysConfReader.h"
#include "TNFiberAdapter.h"
#include "TestDatabase.h"
#include "TestServices.h"
#include "UtilTestLog.h"
#include "udao.h"

namespace adaptertest {

using ns_utilmib::TNCPPortIndex;

constexpr unsigned long NE_A = 0x300001;    // SDH ADM
constexpr unsigned long NE_B = 0x300002;    // SDH ADM
constexpr unsigned long NE_Q = 0x300004;    // SONET, no boards
constexpr unsigned long NE_T = 0x300005;    // SDH and PTN, no boards
constexpr unsigned long NE_M = 0x300201;    // microwave
constexpr unsigned long NE_P = 0x300301;    // no domains, no NE-side fibres
constexpr unsigned long ONE = 0x3E0001;     // ONE of two WDM shelves
constexpr unsigned long SHELF3 = 0x300101;  // its shelf 3
constexpr unsigned long SHELF4 = 0x300102;  // its shelf 4
constexpr unsigned long ONE_S = 0x3E0002;   // ONE of one WDM shelf
constexpr unsigned long SOUTH1 = 0x300103;  // its shelf 1
constexpr unsigned long NE_UNKNOWN = 0x399999;

const char* const kNetwork = R"({
  "neTypes": {
    "adm": { "neType": 21, "typeName": "ADM-16", "domains": [1], "fiberSync": true, "csFiber": true,
      "boards": [
        { "slot": 1, "name": "SL16", "boardType": 101, "domains": [1],
          "ports": { "count": 3, "kind": 0, "portType": 1, "level": 16, "signalKind": 1, "prefix": "STM" } },
        { "slot": 3, "name": "EX2", "boardType": 202, "domains": [4, 16],
          "ports": { "count": 2, "kind": 4, "portType": 22, "level": 31, "prefix": "XGE" },
          "subBoards": [ { "subSlot": 1, "name": "3-EX2-SFP",
                           "ports": { "count": 2, "kind": 4, "portType": 21, "level": 30, "prefix": "GE" } } ] } ] },
    "sonet": { "neType": 22, "domains": [2] },
    "sdhptn": { "neType": 23, "domains": [1, 16] },
    "plain": { "neType": 24, "domains": [],
      "boards": [ { "slot": 2, "name": "PL", "domains": [1],
                    "ports": { "count": 1, "kind": 0, "portType": 1, "level": 5, "prefix": "P" } } ] },
    "mw": { "neType": 60, "domains": [11], "fiberSync": true,
      "boards": [ { "slot": 1, "name": "ISU2", "domains": [11],
                    "ports": { "count": 2, "kind": 0, "portType": 1802, "level": 61, "prefix": "IF", "waveLevel": 7 } } ] },
    "otn": { "neType": 80, "domains": [3], "csFiber": true,
      "boards": [ { "slot": 5, "name": "OAU", "domains": [3],
                    "ports": { "count": 2, "kind": 3, "portType": 31, "prefix": "OUT", "waves": [1, 2] } } ] }
  },
  "ones": [ { "oneID": 4063233, "name": "ONE-North",
              "shelves": [ { "neID": 3145985, "name": "North-3", "shelf": 3, "type": "otn" },
                           { "neID": 3145986, "name": "North-4", "shelf": 4, "type": "otn" } ] },
            { "oneID": 4063234, "name": "ONE-South",
              "shelves": [ { "neID": 3145987, "name": "South-1", "shelf": 1, "type": "otn" } ] } ],
  "nes": [
    { "neID": 3145729, "name": "ADM-A", "type": "adm" },
    { "neID": 3145730, "name": "ADM-B", "type": "adm" },
    { "neID": 3145732, "name": "SONET-Q", "type": "sonet" },
    { "neID": 3145733, "name": "SDHPTN-T", "type": "sdhptn" },
    { "neID": 3146241, "name": "MW-M", "type": "mw" },
    { "neID": 3146497, "name": "PLAIN-P", "type": "plain" }
  ]
})";

// Port n of the SL16 board of NE_A (or another ADM).
inline TNCPPortIndex AdmPort(unsigned long ne, unsigned long n) {
  return TNCPPortIndex(0, ne, -1, 1, -1, n, "STM" + std::to_string(n));
}
// Port n of the OAU board (slot 5) of a ONE shelf.
inline TNCPPortIndex OauPort(unsigned long ne, int shelf, unsigned long n) {
  return TNCPPortIndex(ONE, ne, shelf, 5, -1, (3UL << 16) | n, "OUT" + std::to_string(n));
}

// A failure an operation answers instead of (or after) the module's answer.
struct Fault {
  unsigned long code = 0;
  bool afterCall = false;  // let the module fill the outputs first
};

class CountingInventAccess : public FiberInventAccessIF {
 public:
  explicit CountingInventAccess(FiberInventAccessIF* real) : m_real(real) {}

  int Calls(const std::string& op) {
    std::lock_guard<std::mutex> l(m_mutex);
    return m_calls[op];
  }
  int TotalCalls() {
    std::lock_guard<std::mutex> l(m_mutex);
    int n = 0;
    for (const auto& c : m_calls) n += c.second;
    return n;
  }
  void Fail(const std::string& op, unsigned long code, bool afterCall = false) {
    std::lock_guard<std::mutex> l(m_mutex);
    m_faults[op] = Fault{code, afterCall};
  }
  // The one-board port read answers every port of the board, whatever CLI
  // name it is given.
  void ListWholeBoard(bool all) {
    std::lock_guard<std::mutex> l(m_mutex);
    m_bWholeBoard = all;
  }
  // Runs `hook` on the caller's thread each time the operation is called,
  // before it runs (null: none).
  void BeforeCall(const std::string& op, std::function<void()> hook) {
    std::lock_guard<std::mutex> l(m_mutex);
    if (hook)
      m_hooks[op] = std::move(hook);
    else
      m_hooks.erase(op);
  }
  void Reset() {
    std::lock_guard<std::mutex> l(m_mutex);
    m_bWholeBoard = false;
    m_calls.clear();
    m_faults.clear();
    m_hooks.clear();
    neInfoAsks.clear();
    portListBoards.clear();
    portListClis.clear();
    cpInfoKeys.clear();
    pairsOf.clear();
    topoLinks.clear();
    topoDNs.clear();
    topoAttrs.clear();
    topoModes.clear();
    portNameAsks.clear();
    subSlotAsks.clear();
    statusAsks.clear();
  }

  // What the adapter asked.
  std::vector<std::list<unsigned long>> neInfoAsks;
  std::vector<TNCircuitPack> portListBoards;
  std::vector<std::string> portListClis;
  std::vector<std::vector<TNCircuitPack>> cpInfoKeys;
  std::map<std::string, std::vector<std::list<PairPort>>> pairsOf;
  std::vector<std::list<LinkStruct>> topoLinks;
  std::vector<std::list<std::string>> topoDNs;
  std::vector<std::list<std::string>> topoAttrs;
  std::vector<int> topoModes;
  std::vector<std::list<TNCPPortIndex>> portNameAsks;
  std::vector<std::map<ns_utilmib::TNSubSlotIndex, std::string>> subSlotAsks;
  std::vector<std::list<TNCPPortIndex>> statusAsks;

  unsigned long GetPortList(const TNCircuitPack& board, const std::list<unsigned long>& portTypes,
                            std::list<TNCPPort>& ports, const std::string& cliName) override {
    bool whole = false;
    Record([&] {
      portListBoards.push_back(board);
      portListClis.push_back(cliName);
      whole = m_bWholeBoard;
    });
    return Run("GetPortList",
               [&] { return m_real->GetPortList(board, portTypes, ports, whole ? std::string() : cliName); });
  }
  unsigned long GetPortList(const std::list<TNCircuitPack>& boards, std::list<TNCPPort>& ports) override {
    return Run("GetPortList(boards)", [&] { return m_real->GetPortList(boards, ports); });
  }
  unsigned long GetShelfIDListByDWDMNEID(unsigned long oneID, std::list<unsigned long>& neIDs) override {
    return Run("GetShelfIDListByDWDMNEID", [&] { return m_real->GetShelfIDListByDWDMNEID(oneID, neIDs); });
  }
  unsigned long GetCircuitPackInfo(const std::vector<unsigned long>& neIDs, std::list<TNCPInfo>& boards) override {
    return Run("GetCircuitPackInfo", [&] { return m_real->GetCircuitPackInfo(neIDs, boards); });
  }
  unsigned long GetNeInfo(const std::list<unsigned long>& neIDs, std::list<TNNEInfo>& nes) override {
    Record([&] { neInfoAsks.push_back(neIDs); });
    return Run("GetNeInfo", [&] { return m_real->GetNeInfo(neIDs, nes); });
  }
  unsigned long GetNeSyncValue(const std::list<unsigned long>& neIDs,
                               std::map<unsigned long, unsigned long>& values) override {
    return Run("GetNeSyncValue", [&] { return m_real->GetNeSyncValue(neIDs, values); });
  }
  unsigned long IsNeSupportFiberSync(const std::list<unsigned long>& neIDs,
                                     std::map<unsigned long, bool>& flags) override {
    return Run("IsNeSupportFiberSync", [&] { return m_real->IsNeSupportFiberSync(neIDs, flags); });
  }
  unsigned long GetPortName(const std::list<TNCPPortIndex>& ports,
                            std::map<TNCPPortIndex, TNPortName>& names) override {
    Record([&] { portNameAsks.push_back(ports); });
    return Run("GetPortName", [&] { return m_real->GetPortName(ports, names); });
  }
  unsigned long TranceWaveFByPortInfo(const std::list<TNCPPortIndex>& ports,
                                      std::map<TNCPPortIndex, std::vector<int>>& waves) override {
    return Run("TranceWaveFByPortInfo", [&] { return m_real->TranceWaveFByPortInfo(ports, waves); });
  }
  unsigned long GetONEName(unsigned long oneID, std::string& name, int flag) override {
    return Run("GetONEName", [&] { return m_real->GetONEName(oneID, name, flag); });
  }
  unsigned long GetCPInfo(const std::vector<TNCircuitPack>& keys, std::list<TNCPInfo>& boards) override {
    Record([&] { cpInfoKeys.push_back(keys); });
    return Run("GetCPInfo(list)", [&] { return m_real->GetCPInfo(keys, boards); });
  }
  unsigned long GetCPInfo(const std::vector<TNCircuitPack>& keys, std::map<TNCircuitPack, TNCPInfo>& boards) override {
    Record([&] { cpInfoKeys.push_back(keys); });
    return Run("GetCPInfo(map)", [&] { return m_real->GetCPInfo(keys, boards); });
  }
  unsigned long GetSubSlotName(std::map<ns_utilmib::TNSubSlotIndex, std::string>& names) override {
    Record([&] { subSlotAsks.push_back(names); });
    return Run("GetSubSlotName", [&] { return m_real->GetSubSlotName(names); });
  }
  unsigned long CreateEdgePoint(const std::list<PairPort>& pairs) override {
    Record([&] { pairsOf["CreateEdgePoint"].push_back(pairs); });
    return Run("CreateEdgePoint", [&] { return m_real->CreateEdgePoint(pairs); });
  }
  unsigned long DelEdgePoint(const std::list<PairPort>& pairs) override {
    Record([&] { pairsOf["DelEdgePoint"].push_back(pairs); });
    return Run("DelEdgePoint", [&] { return m_real->DelEdgePoint(pairs); });
  }
  TESingleReturn CreateFiberFromNE(const std::list<PairPort>& pairs, std::list<NEFiberPortPair>& onNe) override {
    Record([&] { pairsOf["CreateFiberFromNE"].push_back(pairs); });
    return RunSingle("CreateFiberFromNE", [&] { return m_real->CreateFiberFromNE(pairs, onNe); });
  }
  TESingleReturn DeleteFiberFromNE(const std::list<PairPort>& pairs, std::list<NEFiberPortPair>& onNe) override {
    Record([&] { pairsOf["DeleteFiberFromNE"].push_back(pairs); });
    return RunSingle("DeleteFiberFromNE", [&] { return m_real->DeleteFiberFromNE(pairs, onNe); });
  }
  unsigned long QueryFiberOnNe(unsigned long neID, std::list<PairPort>& pairs) override {
    return Run("QueryFiberOnNe", [&] { return m_real->QueryFiberOnNe(neID, pairs); });
  }
  unsigned long SendCreateFiberToTopo(const std::list<LinkStruct>& links, int mode) override {
    Record([&] {
      topoLinks.push_back(links);
      topoModes.push_back(mode);
    });
    return Run("SendCreateFiberToTopo", [&] { return m_real->SendCreateFiberToTopo(links, mode); });
  }
  unsigned long SendChangeFiberToTopo(const std::list<LinkStruct>& links,
                                      const std::list<std::string>& attrNames) override {
    Record([&] {
      topoLinks.push_back(links);
      topoAttrs.push_back(attrNames);
    });
    return Run("SendChangeFiberToTopo", [&] { return m_real->SendChangeFiberToTopo(links, attrNames); });
  }
  unsigned long SendDeleteFiberToTopo(const std::list<LinkStruct>& links) override {
    return Run("SendDeleteFiberToTopo(links)", [&] { return m_real->SendDeleteFiberToTopo(links); });
  }
  unsigned long SendDeleteFiberToTopo(const std::list<std::string>& fiberDNs) override {
    Record([&] { topoDNs.push_back(fiberDNs); });
    return Run("SendDeleteFiberToTopo", [&] { return m_real->SendDeleteFiberToTopo(fiberDNs); });
  }
  unsigned long IsSupportCSFiber(const std::list<unsigned long>& neIDs, std::map<unsigned long, bool>& flags) override {
    return Run("IsSupportCSFiber", [&] { return m_real->IsSupportCSFiber(neIDs, flags); });
  }
  unsigned long GetWavePortLevel(const std::list<TNCPPortIndex>& ports, std::map<TNCPPortIndex, int>& levels) override {
    return Run("GetWavePortLevel", [&] { return m_real->GetWavePortLevel(ports, levels); });
  }
  unsigned long IsPortReg(const std::list<TNCPPortIndex>& ports, std::map<TNCPPortIndex, bool>& flags) override {
    return Run("IsPortReg", [&] { return m_real->IsPortReg(ports, flags); });
  }
  unsigned long GetONEAttribList(const std::list<unsigned long>& oneIDs, std::list<TNONEInfo>& ones) override {
    return Run("GetONEAttribList", [&] { return m_real->GetONEAttribList(oneIDs, ones); });
  }
  unsigned long GetPortStatusFromNEMgr(const std::list<TNCPPortIndex>& ports,
                                       std::map<TNCPPortIndex, TNPortStatus>& states) override {
    Record([&] { statusAsks.push_back(ports); });
    return Run("GetPortStatusFromNEMgr", [&] { return m_real->GetPortStatusFromNEMgr(ports, states); });
  }
  unsigned long GetPortFdnByIndex(const std::vector<TNCPPortIndex>& ports,
                                  std::map<TNCPPortIndex, std::string>& fdns) override {
    return Run("GetPortFdnByIndex", [&] { return m_real->GetPortFdnByIndex(ports, fdns); });
  }
  unsigned long GetPortByScriptPortKey(const std::list<TNScriptPortKey>& keys,
                                       std::map<TNScriptPortKey, TNCPPortIndex>& ports) override {
    return Run("GetPortByScriptPortKey", [&] { return m_real->GetPortByScriptPortKey(keys, ports); });
  }
  unsigned long CheckScriptPortKey(const std::list<TNScriptPortKey>& keys,
                                   const std::map<TNScriptPortKey, TNCPPortIndex>& ports) override {
    return Run("CheckScriptPortKey", [&] { return m_real->CheckScriptPortKey(keys, ports); });
  }
  unsigned long GetPortIpAndDescFromNEMgr(const std::list<TNCPPortIndex>& ports,
                                          std::map<TNCPPortIndex, TNPortIpDesc>& info) override {
    return Run("GetPortIpAndDescFromNEMgr", [&] { return m_real->GetPortIpAndDescFromNEMgr(ports, info); });
  }

 private:
  template <class F>
  void Record(F f) {
    std::lock_guard<std::mutex> l(m_mutex);
    f();
  }
  template <class F>
  unsigned long Run(const std::string& op, F call) {
    Fault fault;
    bool failing = false;
    std::function<void()> hook;
    {
      std::lock_guard<std::mutex> l(m_mutex);
      ++m_calls[op];
      auto it = m_faults.find(op);
      if (it != m_faults.end()) {
        fault = it->second;
        failing = true;
      }
      auto h = m_hooks.find(op);
      if (h != m_hooks.end()) hook = h->second;
    }
    if (hook) hook();
    if (!failing) return call();
    if (fault.afterCall) call();
    return fault.code;
  }
  template <class F>
  TESingleReturn RunSingle(const std::string& op, F call) {
    TESingleReturn out;
    const unsigned long rc = Run(op, [&] {
      out = call();
      return out.m_ulResult;
    });
    if (rc != out.m_ulResult) out = TESingleReturn(rc, "failure injected by the test");
    return out;
  }

  FiberInventAccessIF* m_real;
  std::mutex m_mutex;
  std::map<std::string, int> m_calls;
  std::map<std::string, Fault> m_faults;
  std::map<std::string, std::function<void()>> m_hooks;
  bool m_bWholeBoard = false;
};

// The wrapper under the module's name.
class CountingModule : public ModuleObject {
 public:
  explicit CountingModule(CountingInventAccess* itf) : m_itf(itf) {}
  std::string GetModuleName() override { return "FiberInventAccess"; }
  ModuleInterface* QueryInterface(const std::string& name, uint64_t& version) override {
    return m_itf->IsMatch(name, version) ? m_itf : nullptr;
  }

 private:
  CountingInventAccess* m_itf;
};

// The wrapper, made once per process in place of the module.
inline CountingInventAccess& Counter() {
  static CountingInventAccess* counter = [] {
    ModuleMgr* mgr = ModuleMgr::Instance();
    EXPECT_NE(nullptr, mgr->LoadModuleByName("FiberInventAccess", 0));
    ModuleObject* real = mgr->FindModule("FiberInventAccess");
    uint64_t v = FIBERINVENTACCESS_IF_VERSION;
    auto* itf = real != nullptr
                    ? dynamic_cast<FiberInventAccessIF*>(real->QueryInterface(std::string("FiberInventAccessIF"), v))
                    : nullptr;
    EXPECT_NE(nullptr, itf);
    if (real != nullptr) mgr->UnregisterModule(real);
    auto* c = new CountingInventAccess(itf);
    static CountingModule module(c);
    mgr->RegisterModule(&module);
    return c;
  }();
  return *counter;
}

// Takes the interface away (true) or gives it back (false).
inline void HideInterface(bool hide) {
  static CountingModule* module = nullptr;
  ModuleMgr* mgr = ModuleMgr::Instance();
  ModuleObject* current = mgr->FindModule("FiberInventAccess");
  if (hide && current != nullptr) {
    module = dynamic_cast<CountingModule*>(current);
    mgr->UnregisterModule(current);
  } else if (!hide && current == nullptr && module != nullptr) {
    mgr->RegisterModule(module);
  }
}

inline void ClearAdapterCaches() {
  // One user more and one less empties the caches whatever the count was.
  TNFiberAdapter::Init();
  TNFiberAdapter::Release();
}

class AdapterTest : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    auto& b = tolva_test::DbBackend::Get(GetParam(), "InventoryDB");
    if (tolva_test::ServiceMissing(b.SkipReason())) return;
    ASSERT_EQ(0, ZETOcommon::SysConfReader::Instance()->LoadFromFile(b.DeployFile()));
    CountingInventAccess& c = Counter();
    ASSERT_EQ(0, ns_hostinv::EnsureTables());
    dao::CSqlSession s("InventoryDB");
    for (const char* t : {"tbl_HostONE", "tbl_HostNE", "tbl_HostBoard", "tbl_HostPort", "tbl_HostLink",
                          "tbl_HostTopoLink", "tbl_HostEdgePoint", "tbl_HostNEFiber", "tbl_HostAlarm", "tbl_HostTrail",
                          "tbl_HostFiberUUID", "tbl_HostFiberName"}) {
      dao::CExecResult r;
      dao::CExecStatus st = s.ExecSql_OnlyForFrame("AdapterTest::Clear", dao::SQL_TYPE_ANY,
                                                   std::string("delete from InventoryDB..") + t, dao::no_param, r);
      ASSERT_TRUE(st.IsOK()) << t << ": " << st.GetErrMsg();
    }
    long nes = 0;
    std::string error;
    ASSERT_EQ(0, ns_hostinv::LoadNetworkText(kNetwork, nes, error)) << error;
    HideInterface(false);
    ClearAdapterCaches();
    c.Reset();
    m_c = &c;
    // The boards of the ONEs as the inventory service would list them.
    m_boards.reset(new lwtest::HostOneBoardSource());
  }
  void TearDown() override {
    m_boards.reset();
    HideInterface(false);
    ClearAdapterCaches();
  }

  CountingInventAccess* m_c = nullptr;
  std::unique_ptr<lwtest::HostOneBoardSource> m_boards;
};

#define ADAPTER_BOTH_BACKENDS(suite) \
  INSTANTIATE_TEST_SUITE_P(Backends, suite, ::testing::ValuesIn(tolva_test::DbBackendNames()))

}  // namespace adaptertest
