// Candidate ports of a new fibre over a test network in the host inventory
// (through the inventory access module), with the shipped fibre-type and
// port configuration: use states 0-3 for source and sink, the signal and
// level rules, ports on WDM boards, microwave port types, the virtual-port
// kinds, the PTN rule's link type, a port without a board, and the two
// commands with the managed-NE check (both back ends).
#include <gtest/gtest.h>

#include <cstdlib>

#include "AsnCodec.h"
#include "AsnFiberNeSide.h"
#include "AsnFiberRecord.h"
#include "FiberDBAccess.h"
#include "FiberEndOps.h"
#include "FiberPortChoice.h"
#include "Fiber_TypeMapping.h"
#include "HostInvStore.h"
#include "HostOneBoards.h"
#include "LinkweaveDbEnv.h"
#include "LinkweaveTestEnv.h"
#include "LinkweaveUsers.h"
#include "MantlePaths.h"
#include "ModuleMgr.h"
#include "SDHDataManager.h"
#include "SysConfReader.h"
#include "TNInvtDataLayerIF.h"
#include "TNFiberAdapter.h"
#include "TestDatabase.h"
#include "TestSupport.h"
#include "VirtualFiberConf.h"
#include "ZetoKeyStore.h"
#include "ZetoSecStore.h"
#include "ZetoSecurityToken.h"
#include "asnglobal.h"

namespace {

using lwtest::Exec;

using ns_utilmib::TELinkweave;
using ns_utilmib::TNCPPortIndex;

constexpr unsigned long NE_A = 0x300001, NE_B = 0x300002, NE_T = 0x300005, NE_M = 0x300201, NE_N = 0x300202;
constexpr unsigned long kGetPort = 11534919, kFilterPort = 11534923;

const char* const kNetwork = R"({
  "neTypes": {
    "adm": { "neType": 21, "domains": [1],
      "boards": [
        { "slot": 1, "name": "SL16", "boardType": 101, "domains": [1],
          "ports": { "count": 6, "kind": 0, "portType": 1, "level": 16, "signalKind": 1, "prefix": "STM" } },
        { "slot": 2, "name": "VE", "boardType": 102, "domains": [1],
          "ports": { "count": 1, "kind": 0, "portType": 65572, "level": 16, "prefix": "VE" } },
        { "slot": 4, "name": "OAU", "boardType": 103, "domains": [3],
          "ports": { "count": 1, "kind": 0, "portType": 1, "level": 5, "signalKind": 1, "prefix": "OUT" } },
        { "slot": 5, "name": "OA", "boardType": 106, "domains": [3],
          "ports": { "count": 1, "kind": 0, "portType": 31, "level": 16, "prefix": "OA" } } ] },
    "ptn": { "neType": 23, "domains": [1, 16],
      "boards": [ { "slot": 1, "name": "PT", "boardType": 104, "domains": [1, 16],
                    "ports": { "count": 2, "kind": 0, "portType": 1, "level": 4097, "signalKind": 1, "prefix": "GE" } } ] },
    "mw": { "neType": 60, "domains": [11],
      "boards": [ { "slot": 1, "name": "ISU2", "boardType": 105, "domains": [11],
                    "ports": { "count": 1, "kind": 0, "portType": 1802, "level": 61, "prefix": "IF" } },
                  { "slot": 2, "name": "SL", "boardType": 101, "domains": [1],
                    "ports": { "count": 1, "kind": 0, "portType": 1, "level": 16, "signalKind": 1, "prefix": "STM" } } ] }
  },
  "nes": [ { "neID": 3145729, "name": "A", "type": "adm" }, { "neID": 3145730, "name": "B", "type": "adm" },
           { "neID": 3145733, "name": "T", "type": "ptn" }, { "neID": 3146241, "name": "M", "type": "mw" },
           { "neID": 3146242, "name": "N", "type": "mw" } ]
})";

TNCPPortIndex Port(unsigned long ne, unsigned long slot, unsigned long n, const std::string& prefix) {
  return TNCPPortIndex(0, ne, -1, slot, -1, n, prefix + std::to_string(n));
}
TNCPPortIndex Stm(unsigned long ne, unsigned long n) { return Port(ne, 1, n, "STM"); }

// "<ne>:<slot>.<port>=<usable>" per candidate, in order.
std::vector<std::string> Marks(const std::list<TEFiberPort>& ports) {
  std::vector<std::string> out;
  for (const TEFiberPort& p : ports) {
    if (p.portFDN == "virtualFiber") {
      out.push_back("virtual");
      continue;
    }
    const std::map<uint64_t, std::string> names = {{NE_A, "A"}, {NE_B, "B"}, {NE_T, "T"}, {NE_M, "M"}, {NE_N, "N"}};
    out.push_back(names.at(p.neID) + ":" + std::to_string(p.slotID) + "." + std::to_string(p.portID) + "=" +
                  (p.usable ? "1" : "0"));
  }
  return out;
}


// A ONE of one shelf (NE S, shelf 3) with two boards, slots 5 and 6.
const char* const kOneNetwork = R"({
  "neTypes": {
    "shelf": { "neType": 80, "domains": [1],
      "boards": [ { "slot": 5, "name": "L5", "boardType": 101, "domains": [1],
                    "ports": { "count": 1, "kind": 0, "portType": 1, "level": 16, "signalKind": 1, "prefix": "L" } },
                  { "slot": 6, "name": "L6", "boardType": 101, "domains": [1],
                    "ports": { "count": 1, "kind": 0, "portType": 1, "level": 16, "signalKind": 1, "prefix": "L" } } ] }
  },
  "ones": [ { "oneID": 4063233, "name": "ONE-1",
              "shelves": [ { "neID": 3145985, "name": "S", "shelf": 3, "type": "shelf" } ] } ]
})";
constexpr unsigned long ONE_1 = 4063233, NE_S = 0x300101;

TNInvtDataLayerIF* RealDataLayer() {
  static bool loaded = ModuleMgr::Instance()->LoadModuleByName("tn_invtdatalayer", 0) != nullptr;
  if (!loaded) return nullptr;
  uint64_t version = TNINVTDATALAYER_IF_VERSION;
  return dynamic_cast<TNInvtDataLayerIF*>(
      ModuleMgr::Instance()->GetModuleInterface("tn_invtdatalayer", "TNInvtDataLayerIF", &version));
}

// "<slot>=<usable>" per candidate of NE S.
std::vector<std::string> OneMarks(const std::list<TEFiberPort>& ports) {
  std::vector<std::string> out;
  for (const TEFiberPort& p : ports)
    if (p.neID == NE_S) out.push_back(std::to_string(p.slotID) + "=" + (p.usable ? "1" : "0"));
  return out;
}

using lwtest::Call;

class PortChoice : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    lwtest::StartProcess();
    if (lwtest::LoadBackend(GetParam()) == nullptr) return;
    ASSERT_NO_FATAL_FAILURE(lwtest::EnsureInventoryTables());
    lwtest::ClearTables({"tbl_HostONE", "tbl_HostNE", "tbl_HostBoard", "tbl_HostPort"});
    ASSERT_NO_FATAL_FAILURE(lwtest::LoadNetwork(kNetwork));
    static bool conf = [] {
      if (!lwtest::InstallFibreConf()) return false;
      VirtualFiberConf::Instance();
      Fiber_TypeMapping::Instance()->Init();
      TNFiberAdapter::SetTopoStarted(true);  // as the module's Init does
      return ModuleMgr::Instance()->LoadModuleByName("FiberInventAccess", 0) != nullptr;
    }();
    ASSERT_TRUE(conf);
    // Inventory use states on A: 2 sink-only in use (3), 3 source-only (2),
    // 4 both (1); on B the same; B 5 is electrical, B 6 of another level.
    for (unsigned long ne : {NE_A, NE_B}) {
      SetState(Stm(ne, 2), 3);
      SetState(Stm(ne, 3), 2);
      SetState(Stm(ne, 4), 1);
    }
    Modify(Stm(NE_B, 5), [](TNCPPort& p) { p.m_ucSignalKind = 2; });
    Modify(Stm(NE_B, 6), [](TNCPPort& p) { p.m_uiLevel = 5; });
    SDHDataManager::Instance()->LoadRecords({}, {});
    TNFiberAdapter::Init();
    ZetoKeyStore::Instance().SetPath(m_dir.File("keys/tolva.key"));
    m_token = User("pc-" + GetParam(), {NE_A, NE_B});
    m_onlyA = User("pca-" + GetParam(), {NE_A});
  }
  void TearDown() override {
    TNFiberAdapter::Release();
    ZetoKeyStore::Instance().SetPath("");
  }
  template <class F>
  void Modify(const TNCPPortIndex& port, F change) {
    std::map<TNCPPortIndex, ns_hostinv::HostPort> found;
    ASSERT_EQ(0, ns_hostinv::FindPorts({port}, found));
    ASSERT_EQ(1u, found.size()) << port.m_strCliName;
    ns_hostinv::HostPort hp = found.begin()->second;
    change(hp.port);
    ASSERT_EQ(0, ns_hostinv::PutPort(hp));
  }
  void SetState(const TNCPPortIndex& port, unsigned short state) {
    Modify(port, [state](TNCPPort& p) { p.m_usUseState = state; });
  }
  std::string User(const std::string& name, const std::vector<uint32_t>& nes) {
    return lwtest::UserToken(ZetoGetSecStore(), name, {}, nes);
  }

  tolva_test::TempDir m_dir;
  std::string m_token, m_onlyA;
};

TEST_P(PortChoice, SourceAndSinkByUseStateSignalLevelAndBoard) {
  std::list<TEFiberPort> ports;
  // Source: free (0) and sink-only in use (3) are offered; the virtual ETH
  // port is not a fibre's end; the WDM board's port is offered too.
  ASSERT_EQ(0u, GetSrcFiberPort({NE_A}, 0, 0, ports, 310));
  EXPECT_EQ((std::vector<std::string>{"A:1.1=1", "A:1.2=1", "A:1.3=0", "A:1.4=0", "A:1.5=1", "A:1.6=1", "A:4.1=1"}),
            Marks(ports));
  // Sink of A:1.1 (level 16, optical): free and source-only (2); the port
  // of another signal type (2) and the port of level 5 are refused.
  int linkType = 310;
  ASSERT_EQ(0u, GetDstFiberPort({NE_B}, 0, 0, Stm(NE_A, 1), ports, linkType));
  EXPECT_EQ((std::vector<std::string>{"B:1.1=1", "B:1.2=0", "B:1.3=1", "B:1.4=0", "B:1.5=0", "B:1.6=0", "B:4.1=1"}),
            Marks(ports));
  EXPECT_EQ(310, linkType);
  // From a port on a WDM board (level 5) the level rule is not applied (B
  // 1.1 of level 16 stays usable); the signal rule still is.
  ASSERT_EQ(0u, GetDstFiberPort({NE_B}, 0, 0, Port(NE_A, 4, 1, "OUT"), ports, linkType));
  EXPECT_EQ((std::vector<std::string>{"B:1.1=1", "B:1.2=0", "B:1.3=1", "B:1.4=0", "B:1.5=0", "B:1.6=1", "B:4.1=1"}),
            Marks(ports));
  // The cache's use state counts as well: A:1.1 as the sink of a one-way
  // fibre is still a source, no longer a sink.
  TELinkweave oneWay;
  oneWay.m_iFiberID = 5;
  oneWay.m_strUniqueID = "u5";
  oneWay.m_ucDirection = 2;
  oneWay.SetSrcPort(Stm(NE_B, 1));
  oneWay.SetSnkPort(Stm(NE_A, 1));
  ASSERT_EQ(0u, SDHDataManager::Instance()->LoadRecords({oneWay}, {}));
  ASSERT_EQ(0u, GetSrcFiberPort({NE_A}, 0, 1, ports, 310));
  EXPECT_EQ("A:1.1=1", Marks(ports).front());
  ASSERT_EQ(0u, GetDstFiberPort({NE_A}, 0, 1, Stm(NE_B, 3), ports, linkType));
  EXPECT_EQ("A:1.1=0", Marks(ports).front());
}

// Each candidate carries its board's kinds and the port's further
// attributes as the inventory has them, in the records and in the answer.
TEST_P(PortChoice, CandidatesCarryBoardKindsAndPortAttributes) {
  Modify(Stm(NE_A, 1), [](TNCPPort& p) {
    p.m_strText5 = "10000";
    p.m_uiNumber3 = 1;
    p.m_ucFiberDir = 3;
  });
  TNFiberAdapter::Release();
  TNFiberAdapter::Init();
  std::list<TEFiberPort> ports;
  ASSERT_EQ(0u, GetSrcFiberPort({NE_A}, 0, 0, ports, 310));
  std::map<std::string, const TEFiberPort*> byMark;
  const std::vector<std::string> marks = Marks(ports);
  auto at = ports.begin();
  for (const std::string& m : marks) byMark[m.substr(0, m.find('='))] = &*at++;
  ASSERT_EQ(1u, byMark.count("A:1.1"));
  const TEFiberPort& stm = *byMark.at("A:1.1");
  EXPECT_EQ("10000", stm.speed);
  EXPECT_EQ(1, stm.tdd);
  EXPECT_EQ(3, stm.direction);
  EXPECT_FALSE(stm.portFDN.empty());
  EXPECT_EQ("", byMark.at("A:1.2")->speed);
  struct Case {
    const char* port;
    bool eth, wdm, ifBoard;
  };
  for (const Case& c : std::vector<Case>{{"A:1.1", false, false, false}, {"A:4.1", false, true, false}}) {
    ASSERT_EQ(1u, byMark.count(c.port)) << c.port;
    EXPECT_EQ(c.eth, byMark.at(c.port)->bETH) << c.port;
    EXPECT_EQ(c.wdm, byMark.at(c.port)->bWDM) << c.port;
    EXPECT_EQ(c.ifBoard, byMark.at(c.port)->bIF) << c.port;
  }
  ASSERT_EQ(0u, GetSrcFiberPort({NE_M}, 0, 0, ports, 313));
  ASSERT_EQ(1u, ports.size());
  EXPECT_TRUE(ports.front().bIF);
  EXPECT_FALSE(ports.front().bWDM);

  // The command's answer carries the speed.
  asnfiber::AsnGetBoardFromNeListReq req;
  req.userId = 1;
  req.slotID = 1;
  asnfiber::AsnOneIDShelfIDPair* pair = req.oneIDShelfIDPairList.Append();
  pair->oneID = 0;
  pair->shelfID = static_cast<long long>(NE_A);
  pair->linkType = 310;
  asnfiber::AsnGetFiberPortFromNeRsp rsp;
  ASSERT_EQ(0u, Call(kGetPort, req, m_token, rsp));
  ASSERT_EQ(6u, rsp.fiberPortList.Count());
  EXPECT_EQ("10000", rsp.fiberPortList.At(0)->speed.get()->str());
  EXPECT_EQ(1, rsp.fiberPortList.At(0)->isTDD.get()->Value());
}

TEST_P(PortChoice, PortKindsMicrowaveAndPtn) {
  std::list<TEFiberPort> ports;
  // Virtual fibres: the virtual ETH port is read, the virtual entry first.
  ASSERT_EQ(0u, GetSrcFiberPort({NE_A}, 0, 2, ports, 311));
  EXPECT_EQ((std::vector<std::string>{"virtual", "A:2.1=1"}), Marks(ports));
  // Microwave links: only the microwave port types are read.
  ASSERT_EQ(0u, GetSrcFiberPort({NE_M}, 0, 0, ports, 313));
  EXPECT_EQ((std::vector<std::string>{"M:1.1=1"}), Marks(ports));
  // The PTN rule: from a PTN port of level 4097 the link type becomes 7.
  int linkType = 310;
  ASSERT_EQ(0u, GetDstFiberPort({NE_B}, 0, 0, Port(NE_T, 1, 1, "GE"), ports, linkType));
  EXPECT_EQ(7, linkType);
  // A level of 16389 towards a non-PTN NE: the rule stays out.
  Modify(Port(NE_T, 1, 2, "GE"), [](TNCPPort& p) { p.m_uiLevel = 16389; });
  TNFiberAdapter::Release();
  TNFiberAdapter::Init();
  linkType = 310;
  ASSERT_EQ(0u, GetDstFiberPort({NE_B}, 0, 0, Port(NE_T, 1, 2, "GE"), ports, linkType));
  EXPECT_EQ(310, linkType);
  // A port whose board the inventory does not list fails the whole call.
  ns_hostinv::HostPort stray;
  stray.port.m_index = Port(NE_A, 9, 1, "X");
  stray.port.m_iPortType = 1;
  stray.port.m_uiLevel = 16;
  stray.port.m_usUseState = 0;
  ASSERT_EQ(0, ns_hostinv::PutPort(stray));
  TNFiberAdapter::Release();
  TNFiberAdapter::Init();
  EXPECT_EQ(FIBER_ERR_PORT_BOARD_MISSING, GetSrcFiberPort({NE_A}, 0, 0, ports, 310));
}

TEST_P(PortChoice, CommandsCheckTheManagedNEs) {
  asnfiber::AsnGetBoardFromNeListReq req;
  req.userId = 1;
  req.slotID = 1;
  for (unsigned long ne : {NE_A, NE_B}) {
    asnfiber::AsnOneIDShelfIDPair* p = req.oneIDShelfIDPairList.Append();
    p->oneID = 0;
    p->shelfID = static_cast<long long>(ne);
    p->linkType = 310;
  }
  asnfiber::AsnGetFiberPortFromNeRsp rsp;
  ASSERT_EQ(0u, Call(kGetPort, req, m_token, rsp));
  EXPECT_TRUE(rsp.result->isSuccess.Value());
  EXPECT_EQ(12u, rsp.fiberPortList.Count());  // the six SL16 ports of each
  EXPECT_EQ("A", rsp.fiberPortList.At(0)->neName.str());
  asnfiber::AsnGetFiberPortFromNeRsp refused;
  ASSERT_EQ(0u, Call(kGetPort, req, m_onlyA, refused));
  EXPECT_FALSE(refused.result->isSuccess.Value());
  EXPECT_EQ(0x42005079, static_cast<long long>(*refused.result->retCode.get()));
  EXPECT_EQ(0u, refused.fiberPortList.Count());

  // Only the usable ports of one NE (state not 1) for the link type.
  asnfiber::AsnGetFiberPortFromNeReq filter;
  filter.userId = 1;
  asnfiber::AsnOneIDShelfIDPair* p = filter.oneIDShelfIDPairList.Append();
  p->oneID = 0;
  p->shelfID = static_cast<long long>(NE_A);
  p->linkType = 310;
  asnfiber::AsnGetFiberPortFromNeRsp filtered;
  ASSERT_EQ(0u, Call(kFilterPort, filter, m_token, filtered));
  EXPECT_TRUE(filtered.result->isSuccess.Value());
  std::vector<long> pids;
  for (const asnfiber::AsnPhyFiberPort& x : filtered.fiberPortList) pids.push_back(static_cast<long>(x.pid.Value()));
  // Every port not in use both ways.
  EXPECT_EQ((std::vector<long>{1, 2, 3, 5, 6, 1}), pids);
}

TEST_P(PortChoice, VirtualFibrePorts) {
  std::list<TEFiberPort> ports;
  // As a source: the virtual ETH port (a "virtualport" type) while no
  // virtual fibre ends on it; only the configured virtual-fibre types are
  // read.
  ASSERT_EQ(0u, GetSrcVirtualFiberPort(NE_A, 0, 0, ports, 311));
  EXPECT_EQ((std::vector<std::string>{"virtual", "A:2.1=1", "A:5.1=1"}), Marks(ports));
  // Towards a sink from the virtual ETH port: the listed pair (65572, 31)
  // joins, the unlisted (65572, 65572) does not.
  ASSERT_EQ(0u, GetDstVirtualFiberPort(NE_B, 0, 0, Port(NE_A, 2, 1, "VE"), ports, 311));
  EXPECT_EQ((std::vector<std::string>{"virtual", "B:2.1=0", "B:5.1=1"}), Marks(ports));
  // A port that already ends a virtual fibre is offered neither way.
  TELinkweave vf;
  vf.m_iFiberID = 8;
  vf.m_strUniqueID = "u8";
  vf.m_usType = 311;
  vf.SetSrcPort(Port(NE_A, 2, 1, "VE"));
  vf.SetSnkPort(Port(NE_B, 5, 1, "OA"));
  ASSERT_EQ(0u, SDHDataManager::Instance()->LoadRecords({vf}, {}));
  ASSERT_EQ(0u, GetSrcVirtualFiberPort(NE_A, 0, 0, ports, 311));
  EXPECT_EQ((std::vector<std::string>{"virtual", "A:2.1=0", "A:5.1=1"}), Marks(ports));
  ASSERT_EQ(0u, GetDstVirtualFiberPort(NE_B, 0, 0, Port(NE_A, 5, 1, "OA"), ports, 311));
  EXPECT_EQ("B:5.1=0", Marks(ports).back());

  // The command over an SDH NE.
  asnfiber::AsnGetBoardFromNeListReq req;
  req.userId = 1;
  req.slotID = 0;
  asnfiber::AsnOneIDShelfIDPair* p = req.oneIDShelfIDPairList.Append();
  p->oneID = 0;
  p->shelfID = static_cast<long long>(NE_A);
  p->linkType = 311;
  asnfiber::AsnGetFiberPortFromNeRsp rsp;
  ASSERT_EQ(0u, Call(11534929, req, m_token, rsp));
  EXPECT_TRUE(rsp.result->isSuccess.Value());
  EXPECT_EQ(3u, rsp.fiberPortList.Count());
}

// A port of a ONE's member NE is usable for the ONE only when its board
// (NE, shelf and slot) is one of the ONE's boards.
TEST_P(PortChoice, OnePortsAreThoseOfTheOnesBoards) {
  ASSERT_NO_FATAL_FAILURE(lwtest::LoadNetwork(kOneNetwork));
  TNFiberAdapter::Release();
  TNFiberAdapter::Init();
  ASSERT_NE(nullptr, RealDataLayer());
  std::list<TEFiberPort> ports;
  {
    lwtest::HostOneBoardSource boards;
    ASSERT_EQ(0u, GetSrcFiberPort({NE_S}, ONE_1, 0, ports, 310));
    EXPECT_EQ((std::vector<std::string>{"5=1", "6=1"}), OneMarks(ports));
  }
  {
    // The inventory service does not list slot 6 of the member NE.
    lwtest::HostOneBoardSource without(
        [](const FiberOneBoardIndex& b) { return b.neID == NE_S && (b.bigSlot & 0xFFFF) == 6; });
    ASSERT_EQ(0u, GetSrcFiberPort({NE_S}, ONE_1, 0, ports, 310));
    EXPECT_EQ((std::vector<std::string>{"5=1", "6=0"}), OneMarks(ports));
  }
  // Without a ONE, both are usable.
  ASSERT_EQ(0u, GetSrcFiberPort({NE_S}, 0, 0, ports, 310));
  EXPECT_EQ((std::vector<std::string>{"5=1", "6=1"}), OneMarks(ports));
}

INSTANTIATE_TEST_SUITE_P(Backends, PortChoice, ::testing::ValuesIn(tolva_test::DbBackendNames()));

}  // namespace
