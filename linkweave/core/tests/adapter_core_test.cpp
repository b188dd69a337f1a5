// The adapter's user count and guards, predicates, board, sub-board and name
// queries, fibres on NEs and default edge points, against the host module.
#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "AdapterTestEnv.h"
#include "FiberErrors.h"
#include "UtilMibIds.h"

namespace adaptertest {
namespace {

using ns_utilmib::TELinkweave;

// A fibre between two ports given as indexes.
TELinkweave Fiber(int id, const TNCPPortIndex& a, const TNCPPortIndex& z) {
  TELinkweave f;
  f.m_iFiberID = id;
  f.SetSrcPort(a);
  f.SetSnkPort(z);
  return f;
}

class AdapterCore : public AdapterTest {};

TEST_P(AdapterCore, CachesLiveWhileAGuardDoesNestedGuardsIncluded) {
  TNNEInfo ne;
  {
    TNAdapterGuard outer;
    ASSERT_EQ(0u, TNFiberAdapter::GetNE(NE_A, ne));
    {
      TNAdapterGuard inner;
      ASSERT_EQ(0u, TNFiberAdapter::GetNE(NE_A, ne));
    }
    ASSERT_EQ(0u, TNFiberAdapter::GetNE(NE_A, ne));
    EXPECT_EQ(1, m_c->Calls("GetNeInfo")) << "the inner guard's end keeps the caches";
  }
  ASSERT_EQ(0u, TNFiberAdapter::GetNE(NE_A, ne));
  EXPECT_EQ(2, m_c->Calls("GetNeInfo")) << "the last guard's end empties them";
  EXPECT_EQ("ADM-A", ne.m_strName);
}

TEST_P(AdapterCore, ReleaseWithoutInitThenInitCountsOneUser) {
  TNFiberAdapter::Release();
  EXPECT_EQ(-1, TNFiberAdapter::UserCount());
  TNFiberAdapter::Init();
  EXPECT_EQ(1, TNFiberAdapter::UserCount());
  TNFiberAdapter::Init();
  TNNEInfo ne;
  ASSERT_EQ(0u, TNFiberAdapter::GetNE(NE_A, ne));
  TNFiberAdapter::Release();  // one user left
  ASSERT_EQ(0u, TNFiberAdapter::GetNE(NE_A, ne));
  EXPECT_EQ(1, m_c->Calls("GetNeInfo"));
  TNFiberAdapter::Release();
  ASSERT_EQ(0u, TNFiberAdapter::GetNE(NE_A, ne));
  EXPECT_EQ(2, m_c->Calls("GetNeInfo"));
}

TEST_P(AdapterCore, Predicates) {
  struct PortCase {
    unsigned long portNo;
    bool wdm, eth;
  };
  for (const PortCase& c : std::vector<PortCase>{{(4UL << 16) | 1, false, true},
                                                 {(3UL << 16) | 1, true, false},
                                                 {(1UL << 24) | (4UL << 16) | 1, false, false},
                                                 {(1UL << 24) | (3UL << 16) | 1, false, false},
                                                 {1, false, false}}) {
    TNCPPort p;
    p.m_index.m_ulPortID = c.portNo;
    EXPECT_EQ(c.wdm, TNFiberAdapter::IsWDMPort(p)) << std::hex << c.portNo;
    EXPECT_EQ(c.eth, TNFiberAdapter::IsETHPort(p)) << std::hex << c.portNo;
  }
  TNCPInfo board;
  board.m_lstDomain = {1, 3};
  EXPECT_TRUE(TNFiberAdapter::IsSDHSlot(board));
  EXPECT_TRUE(TNFiberAdapter::IsWDMSlot(board));
  EXPECT_FALSE(TNFiberAdapter::IsETHSlot(board));
  EXPECT_FALSE(TNFiberAdapter::IsIFSlot(board));
  board.m_lstDomain = {4, 11};
  EXPECT_TRUE(TNFiberAdapter::IsETHSlot(board));
  EXPECT_TRUE(TNFiberAdapter::IsIFSlot(board));
  TNNEInfo ne;
  ne.m_lstDomain = {1, 16};
  EXPECT_TRUE(TNFiberAdapter::IsPTNNe(ne));
  EXPECT_TRUE(TNFiberAdapter::IsWDMNe(ONE));
  EXPECT_FALSE(TNFiberAdapter::IsWDMNe(NE_A));
  EXPECT_EQ(0, m_c->TotalCalls());
}

TEST_P(AdapterCore, EdgePointCombinesShelfAndSlot) {
  TELinkweave f = Fiber(1, TNCPPortIndex(ONE, SHELF3, 2, 5, -1, 7, "OUT7"), AdmPort(NE_A, 1));
  PairPort pair;
  TNFiberAdapter::GetEdgePoint(pair, f);
  EXPECT_EQ(ns_utilmib::GetBigSlotByShelfSlot(2, 5), pair.m_srcPort.m_ulSlotID);
  EXPECT_NE(5u, pair.m_srcPort.m_ulSlotID);
  EXPECT_EQ(SHELF3, pair.m_srcPort.m_ulNeID);
  EXPECT_EQ(2, pair.m_srcPort.m_iShelfID);
  EXPECT_EQ(7u, pair.m_srcPort.m_ulPortID);
  EXPECT_EQ(0u, pair.m_srcPort.m_ulOneID) << "ONE id, sub-slot and CLI name keep an index's defaults";
  EXPECT_EQ(-1, pair.m_srcPort.m_iSubSlotID);
  EXPECT_EQ("", pair.m_srcPort.m_strCliName);
  EXPECT_EQ(1u, pair.m_snkPort.m_ulSlotID) << "no shelf: the slot alone";
}

TEST_P(AdapterCore, OneBoardSlotAbove65536IsAskedByItsLow16Bits) {
  TNCPInfo board;
  ASSERT_EQ(0u, TNFiberAdapter::GetCPInfo(NE_A, -1, 0x10001, board));
  ASSERT_EQ(1u, m_c->cpInfoKeys.size());
  EXPECT_EQ(1u, m_c->cpInfoKeys[0].at(0).m_ulSlotID);
  EXPECT_EQ("1-SL16", board.m_strName);

  TNCPInfo untouched;
  untouched.m_strName = "before";
  const size_t mark = utiltest::Mark();
  EXPECT_EQ(FIBER_ERR_BOARD_NOT_FOUND, TNFiberAdapter::GetCPInfo(NE_A, -1, 0x10000, untouched));
  EXPECT_EQ(0x10000u, m_c->cpInfoKeys.at(1).at(0).m_ulSlotID);
  EXPECT_EQ("before", untouched.m_strName);
  EXPECT_TRUE(utiltest::Has(utiltest::Since(mark),
                            "[TNFiberAdapter::GetCPInfo]Failed to get the information of slot! "
                            "slot:ne 3145729 shelf -1 slot 65536 !"));

  // The inventory answers boards, none of them the one asked for.
  EXPECT_EQ(FIBER_ERR_BOARD_NOT_FOUND, TNFiberAdapter::GetCPInfo(NE_A, 7, 1, untouched));
  // No caching: every call asks.
  ASSERT_EQ(0u, TNFiberAdapter::GetCPInfo(NE_A, -1, 1, board));
  EXPECT_EQ(4, m_c->Calls("GetCPInfo(list)"));

  m_c->Fail("GetCPInfo(list)", 0x4711);
  EXPECT_EQ(0x4711u, TNFiberAdapter::GetCPInfo(NE_A, -1, 1, board));
  HideInterface(true);
  EXPECT_EQ(FIBER_ERR_NO_INVENT_ACCESS, TNFiberAdapter::GetCPInfo(NE_A, -1, 1, board));
}

TEST_P(AdapterCore, WdmSlots) {
  struct Case {
    unsigned long ne;
    int shelf;
    unsigned long slot;
    unsigned int rc;
    bool wdm;
  };
  for (const Case& c : std::vector<Case>{{SHELF3, 3, 5, 0, true},
                                         {NE_A, -1, 1, 0, false},
                                         {NE_A, -1, 3, 0, false},
                                         {NE_A, -1, 9, FIBER_ERR_BOARD_NOT_FOUND, false}}) {
    bool wdm = !c.wdm;
    EXPECT_EQ(c.rc, TNFiberAdapter::IsWDMSlot(c.ne, c.shelf, c.slot, wdm)) << c.ne << "/" << c.slot;
    EXPECT_EQ(c.wdm, wdm) << c.ne << "/" << c.slot;
  }
}

TEST_P(AdapterCore, AllBoardsOfNEs) {
  std::map<TNCircuitPack, TNCPInfo> boards;
  ASSERT_EQ(0u, TNFiberAdapter::GetCPInfo(std::list<unsigned long>{NE_B, NE_A}, boards));
  ASSERT_EQ(1u, m_c->cpInfoKeys.size());
  const auto& keys = m_c->cpInfoKeys[0];
  ASSERT_EQ(2u, keys.size());
  EXPECT_EQ(NE_B, keys[0].m_ulNeID) << "one key per NE, in list order";
  EXPECT_EQ(0x7FFFFFFF, keys[0].m_iShelfID);
  EXPECT_EQ(0u, keys[0].m_ulSlotID);
  EXPECT_EQ(-1, keys[0].m_iSubSlotID);
  EXPECT_EQ(6u, boards.size()) << "two boards and a sub-board on each NE";
  ASSERT_EQ(0u, TNFiberAdapter::GetCPInfo(NE_M, boards));
  EXPECT_EQ(7u, boards.size()) << "the caller's map is added to";
}

TEST_P(AdapterCore, SubBoardNamesOfFibreEnds) {
  const unsigned long sub1 = (1UL << 24) | (4UL << 16);
  TNCPPortIndex a1(0, NE_A, -1, 3, 1, sub1 | 1, "GE1"), a2(0, NE_A, -1, 3, 1, sub1 | 2, "GE2");
  TNCPPortIndex b1(0, NE_B, -1, 3, 1, sub1 | 1, "GE1");
  TNCPPortIndex ghost(0, NE_B, -1, 1, 2, (2UL << 24) | 1, "X");  // a sub-board the inventory lacks
  std::list<TELinkweave> fibers{Fiber(1, a1, AdmPort(NE_B, 1)), Fiber(2, a2, b1), Fiber(3, ghost, AdmPort(NE_A, 2))};
  fibers.back().m_strSrcSubSlotName = "kept";
  fibers.front().m_strSnkSubSlotName = "untouched";
  ASSERT_EQ(0u, TNFiberAdapter::GetSubSlotName(fibers));
  ASSERT_EQ(1u, m_c->subSlotAsks.size());
  EXPECT_EQ(3u, m_c->subSlotAsks[0].size()) << "two fibres sharing a sub-board ask for it once";
  std::vector<std::string> src, snk;
  for (const auto& f : fibers) {
    src.push_back(f.m_strSrcSubSlotName);
    snk.push_back(f.m_strSnkSubSlotName);
  }
  // "3-EX2-SFP" keeps what follows its first "-".
  EXPECT_EQ((std::vector<std::string>{"EX2-SFP", "EX2-SFP", "kept"}), src);
  EXPECT_EQ((std::vector<std::string>{"untouched", "EX2-SFP", ""}), snk);

  std::map<ns_utilmib::TNSubSlotIndex, std::string> none;
  HideInterface(true);
  EXPECT_EQ(0u, TNFiberAdapter::GetSubSlotName(none)) << "an empty map asks nothing";
  std::list<TELinkweave> empty;
  EXPECT_EQ(0u, TNFiberAdapter::GetSubSlotName(empty));
}

TEST_P(AdapterCore, SubBoardNamesFilledOnlyWhenTheFirstFibreLacksOne) {
  const unsigned long sub1 = (1UL << 24) | (4UL << 16);
  TNCPPortIndex a1(0, NE_A, -1, 3, 1, sub1 | 1, "GE1");
  std::list<TELinkweave> named{Fiber(1, a1, AdmPort(NE_B, 1))};
  named.front().m_strSrcSubSlotName = "SFP";
  TNFiberAdapter::FillSubSlotNameIfMissing(named);
  EXPECT_EQ(0, m_c->Calls("GetSubSlotName"));
  std::list<TELinkweave> unnamed{Fiber(1, a1, AdmPort(NE_B, 1))};
  TNFiberAdapter::FillSubSlotNameIfMissing(unnamed);
  EXPECT_EQ(1, m_c->Calls("GetSubSlotName"));
  EXPECT_EQ("EX2-SFP", unnamed.front().m_strSrcSubSlotName);
}

TEST_P(AdapterCore, NameRowsOfNEsBoardsAndPorts) {
  std::list<ID2NameIndex> rows;
  const size_t mark = utiltest::Mark();
  ASSERT_EQ(0u, TNFiberAdapter::GetNeNameList({NE_A, NE_UNKNOWN, NE_B}, rows));
  EXPECT_TRUE(
      utiltest::Has(utiltest::Since(mark), "Failed to Batch Get the Ne information lstNeID.size=3, neInfoList.size=2"));
  ASSERT_EQ(2u, rows.size());
  EXPECT_EQ(-1, rows.front().m_oneID);
  EXPECT_EQ(static_cast<int64_t>(NE_A), rows.front().m_neID);
  EXPECT_EQ(-1, rows.front().m_slotID);
  EXPECT_EQ("ADM-A", rows.front().m_name);

  rows.clear();
  ASSERT_EQ(0u, TNFiberAdapter::GetCpNameList({static_cast<int>(NE_M)}, rows));
  ASSERT_EQ(1u, rows.size());
  EXPECT_EQ(1, rows.front().m_slotID);
  EXPECT_EQ(-1, rows.front().m_subSlotID);
  EXPECT_EQ("1-ISU2", rows.front().m_name);

  rows.clear();
  const size_t mark2 = utiltest::Mark();
  ASSERT_EQ(0u, TNFiberAdapter::GetPortNameList({AdmPort(NE_A, 2), AdmPort(NE_A, 9)}, rows));
  EXPECT_TRUE(utiltest::Has(utiltest::Since(mark2), "in TNFiberAdapter::GetPortNameList portname not found!"));
  ASSERT_EQ(1u, rows.size());
  EXPECT_EQ(2, rows.front().m_portID);
  EXPECT_EQ("STM2", rows.front().m_cliName);
  EXPECT_EQ("1-SL16-STM-2", rows.front().m_name);

  m_c->Fail("GetNeInfo", 0x99);
  rows.clear();
  EXPECT_EQ(0u, TNFiberAdapter::GetNeNameList({NE_A}, rows)) << "an inventory error is only logged";
  HideInterface(true);
  EXPECT_EQ(0u, TNFiberAdapter::GetPortNameList({}, rows)) << "an empty list needs no interface";
  EXPECT_EQ(FIBER_ERR_NO_INVENT_ACCESS, TNFiberAdapter::GetPortNameList({AdmPort(NE_A, 2)}, rows));
  EXPECT_EQ(FIBER_ERR_NO_INVENT_ACCESS, TNFiberAdapter::GetNeNameList({NE_A}, rows));
}

TEST_P(AdapterCore, PortTypeFromTheCacheOrItsBoard) {
  int type = -5;
  ASSERT_EQ(0u, TNFiberAdapter::GetPortType(AdmPort(NE_A, 2), type));
  EXPECT_EQ(1, type);
  ASSERT_EQ(0u, TNFiberAdapter::GetPortType(AdmPort(NE_A, 2), type));
  EXPECT_EQ(2, m_c->Calls("GetPortList")) << "a board read for the type is not cached";
  TNCPPort record;
  ASSERT_EQ(0u, TNFiberAdapter::GetPort(AdmPort(NE_A, 2), record, false));
  const int before = m_c->Calls("GetPortList");
  ASSERT_EQ(0u, TNFiberAdapter::GetPortType(AdmPort(NE_A, 2), type));
  EXPECT_EQ(before, m_c->Calls("GetPortList")) << "a cached port answers without the inventory";
  type = -5;
  EXPECT_EQ(FIBER_ERR_PORT_NOT_FOUND, TNFiberAdapter::GetPortType(AdmPort(NE_A, 9), type))
      << "a port its board does not list is not reported as found";
  EXPECT_EQ(-5, type);
}

// A port type's board read runs under the adapter's cache lock: a cached NE
// asked for meanwhile is answered only after the board read has ended.
TEST_P(AdapterCore, APortTypeReadHoldsTheCacheLockWhileItAsksTheInventory) {
  TNNEInfo ne;
  ASSERT_EQ(0u, TNFiberAdapter::GetNE(NE_A, ne));  // cached from here on
  std::atomic<bool> inRead{false};
  std::atomic<bool> first{true};
  std::future<bool> other;
  m_c->BeforeCall("GetPortList", [&] {
    if (!first.exchange(false)) return;
    inRead = true;
    other = std::async(std::launch::async, [&] {
      TNNEInfo n;
      TNFiberAdapter::GetNE(NE_A, n);
      return inRead.load();
    });
    // The NE read must not end while the board read is under way.
    other.wait_for(std::chrono::milliseconds(300));
    inRead = false;
  });
  int type = -5;
  ASSERT_EQ(0u, TNFiberAdapter::GetPortType(AdmPort(NE_A, 2), type));
  EXPECT_EQ(1, type);
  ASSERT_TRUE(other.valid());
  EXPECT_FALSE(other.get()) << "the NE cache was read while the port type's board read held no lock";
  m_c->BeforeCall("GetPortList", nullptr);
}

TEST_P(AdapterCore, FibresOnNEs) {
  const TNCPPortIndex src(ONE, SHELF3, 3, 5, -1, (3UL << 16) | 1, "OUT1");
  const TNCPPortIndex snk(ONE, SHELF4, 4, 5, -1, (3UL << 16) | 1, "OUT1");
  TESingleReturn r = TNFiberAdapter::CreateFiberFromNE(src, snk);
  ASSERT_EQ(0u, r.m_ulResult) << r.m_strReason;
  const PairPort& sent = m_c->pairsOf["CreateFiberFromNE"].at(0).front();
  EXPECT_EQ(ns_utilmib::GetBigSlotByShelfSlot(3, 5), sent.m_srcPort.m_ulSlotID);
  EXPECT_EQ(ns_utilmib::GetBigSlotByShelfSlot(4, 5), sent.m_snkPort.m_ulSlotID);

  std::list<PairPort> onNe{PairPort()};
  ASSERT_EQ(0u, TNFiberAdapter::QueryFiberOnNe(SHELF3, onNe));
  ASSERT_EQ(1u, onNe.size()) << "the list is emptied first";
  EXPECT_EQ(SHELF4, onNe.front().m_snkPort.m_ulNeID);

  // NE_P keeps no fibres of its own: the inventory's refusal, slots logged as given.
  const size_t mark = utiltest::Mark();
  TNCPPortIndex p(0, NE_P, -1, 2, -1, 1, "P1"), q(0, SHELF3, 3, 5, -1, (3UL << 16) | 2, "OUT2");
  r = TNFiberAdapter::CreateFiberFromNE(p, q);
  EXPECT_EQ(FIA_ERR_NOT_SUPPORTED, r.m_ulResult);
  const std::string line = utiltest::LineWith(utiltest::Since(mark), "Fail to create the fiber on ne");
  EXPECT_NE(std::string::npos, line.find("srcne 3146497 srcslot 2 srcport 1 ; snkne 3145985 snkslot 5")) << line;

  EXPECT_EQ(FIA_ERR_NE_NOT_FOUND, TNFiberAdapter::QueryFiberOnNe(NE_UNKNOWN, onNe));
  HideInterface(true);
  EXPECT_EQ(FIBER_ERR_NO_INVENT_ACCESS, TNFiberAdapter::CreateFiberFromNE(src, snk).m_ulResult);
  EXPECT_EQ(FIBER_ERR_NO_INVENT_ACCESS, TNFiberAdapter::DeleteFiberFromNE(src, snk).m_ulResult);
  EXPECT_EQ(FIBER_ERR_NO_INVENT_ACCESS, TNFiberAdapter::QueryFiberOnNe(SHELF3, onNe));
}

TEST_P(AdapterCore, NeSideDeletionRefusedInTheExemptRangeCountsAsDone) {
  struct Case {
    unsigned long srcNe, snkNe;
    unsigned long expected;
  };
  m_c->Fail("DeleteFiberFromNE", 0x4242);
  for (const Case& c : std::vector<Case>{
           {0x100001, 0x300000, 0}, {0x300000, 0x2FFFFF, 0}, {0x100000, 0x300000, 0x4242}, {NE_A, NE_B, 0x4242}}) {
    TESingleReturn r = TNFiberAdapter::DeleteFiberFromNE(TNCPPortIndex(0, c.srcNe, -1, 1, -1, 1),
                                                         TNCPPortIndex(0, c.snkNe, -1, 1, -1, 1));
    EXPECT_EQ(c.expected, r.m_ulResult) << std::hex << c.srcNe << " " << c.snkNe;
  }
  m_c->Reset();
  const TNCPPortIndex src(ONE, SHELF3, 3, 5, -1, (3UL << 16) | 1, "OUT1");
  const TNCPPortIndex snk(ONE, SHELF4, 4, 5, -1, (3UL << 16) | 1, "OUT1");
  ASSERT_EQ(0u, TNFiberAdapter::CreateFiberFromNE(src, snk).m_ulResult);
  ASSERT_EQ(0u, TNFiberAdapter::DeleteFiberFromNE(src, snk).m_ulResult);
  std::list<PairPort> onNe;
  ASSERT_EQ(0u, TNFiberAdapter::QueryFiberOnNe(SHELF3, onNe));
  EXPECT_TRUE(onNe.empty());
}

TEST_P(AdapterCore, DefaultEdgePoints) {
  const TELinkweave wdm = Fiber(1, OauPort(SHELF3, 3, 1), OauPort(SHELF4, 4, 1));
  const TELinkweave sameNe = Fiber(2, OauPort(SHELF3, 3, 1), OauPort(SHELF3, 3, 2));
  const TELinkweave sdh = Fiber(3, AdmPort(NE_A, 1), AdmPort(NE_B, 1));
  const TELinkweave noBoard = Fiber(4, TNCPPortIndex(0, NE_A, -1, 9, -1, 1), OauPort(SHELF4, 4, 2));

  ASSERT_EQ(0u, TNFiberAdapter::BacthDefaultCreateEdgePoint({wdm, sameNe, sdh}));
  ASSERT_EQ(1u, m_c->pairsOf["CreateEdgePoint"].size()) << "one call for the list";
  EXPECT_EQ(3u, m_c->pairsOf["CreateEdgePoint"][0].size());
  ASSERT_EQ(0u, TNFiberAdapter::DefaultCreateEdgePoint(wdm));

  // Both ends on WDM boards of one NE, or an SDH fibre: nothing deleted.
  EXPECT_EQ(0u, TNFiberAdapter::DefaultDelEdgePointBatch({sameNe, sdh}));
  EXPECT_EQ(0, m_c->Calls("DelEdgePoint"));
  // The first fibre fails (its board is unknown), the last succeeds: 0.
  EXPECT_EQ(0u, TNFiberAdapter::DefaultDelEdgePointBatch({noBoard, wdm}));
  EXPECT_EQ(1, m_c->Calls("DelEdgePoint"));
  // The last fibre's failure is the result.
  EXPECT_EQ(FIBER_ERR_BOARD_NOT_FOUND, TNFiberAdapter::DefaultDelEdgePointBatch({wdm, noBoard}));
  EXPECT_EQ(2, m_c->Calls("DelEdgePoint"));
  m_c->Fail("DelEdgePoint", 0x51);
  EXPECT_EQ(0x51u, TNFiberAdapter::DefaultDelEdgePoint(wdm));

  HideInterface(true);
  EXPECT_EQ(0u, TNFiberAdapter::BacthDefaultCreateEdgePoint({})) << "an empty list asks nothing";
  EXPECT_EQ(0u, TNFiberAdapter::DefaultDelEdgePointBatch({}));
  EXPECT_EQ(FIBER_ERR_NO_INVENT_ACCESS, TNFiberAdapter::BacthDefaultCreateEdgePoint({wdm}));
  EXPECT_EQ(FIBER_ERR_NO_INVENT_ACCESS, TNFiberAdapter::DefaultCreateEdgePoint(wdm));
  EXPECT_EQ(FIBER_ERR_NO_INVENT_ACCESS, TNFiberAdapter::DefaultDelEdgePoint(wdm));
}

TEST_P(AdapterCore, OnesAndCapabilityLists) {
  std::list<unsigned long> shelves;
  ASSERT_EQ(0u, TNFiberAdapter::GetNEListbyONE(ONE, shelves));
  EXPECT_EQ((std::list<unsigned long>{SHELF3, SHELF4}), shelves);
  EXPECT_EQ(FIA_ERR_NE_NOT_FOUND, TNFiberAdapter::GetNEListbyONE(0x3E0099, shelves));
  std::string name;
  ASSERT_EQ(0u, TNFiberAdapter::GetONEName(ONE, name));
  EXPECT_EQ("ONE-North", name);
  std::map<unsigned long, bool> sync;
  ASSERT_EQ(0u, TNFiberAdapter::IsNeSupportFiberSync(std::list<unsigned long>{NE_A, NE_P}, sync));
  EXPECT_TRUE(sync[NE_A]);
  EXPECT_FALSE(sync[NE_P]);
  std::map<TNCPPortIndex, std::vector<int>> waves;
  ASSERT_EQ(0u, TNFiberAdapter::TranceWaveFByPortInfo({OauPort(SHELF3, 3, 1)}, waves));
  EXPECT_EQ((std::vector<int>{1, 2}), waves[OauPort(SHELF3, 3, 1)]);
  HideInterface(true);
  EXPECT_EQ(0u, TNFiberAdapter::TranceWaveFByPortInfo({OauPort(SHELF3, 3, 1)}, waves));
  EXPECT_EQ(FIBER_ERR_NO_INVENT_ACCESS, TNFiberAdapter::GetONEName(ONE, name));
  EXPECT_EQ(FIBER_ERR_NO_INVENT_ACCESS, TNFiberAdapter::IsNeSupportFiberSync(std::list<unsigned long>{NE_A}, sync));
}

TEST_P(AdapterCore, ConcurrentUsersSeeConsistentAnswers) {
  // Workers start and end guards while others read through the caches.
  std::atomic<int> wrong{0};
  std::vector<std::thread> workers;
  for (int t = 0; t < 6; ++t) {
    workers.emplace_back([t, &wrong] {
      for (int i = 0; i < 60; ++i) {
        TNAdapterGuard guard;
        TNNEInfo ne;
        if (TNFiberAdapter::GetNE(t % 2 ? NE_A : NE_B, ne) != 0 || ne.m_strName != (t % 2 ? "ADM-A" : "ADM-B")) ++wrong;
        TNCPPort port;
        const unsigned long n = static_cast<unsigned long>(i % 3 + 1);
        if (TNFiberAdapter::GetPort(AdmPort(NE_A, n), port, false) != 0 || port.m_index.m_ulPortID != n) ++wrong;
        std::list<std::string> names;
        if (TNFiberAdapter::BatchGetNeName({NE_A, NE_B}, names) != 0 || names.size() != 2) ++wrong;
        if (!TNFiberAdapter::IsSupportCSFiber(NE_A)) ++wrong;
      }
    });
  }
  for (auto& w : workers) w.join();
  EXPECT_EQ(0, wrong.load());
  EXPECT_EQ(0, TNFiberAdapter::UserCount());
}

ADAPTER_BOTH_BACKENDS(AdapterCore);

}  // namespace
}  // namespace adaptertest
