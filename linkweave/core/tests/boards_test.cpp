// The adapter's board cache and bulk loads over the host inventory module
// (test network, both back ends): which requests the cache answers, the
// boards a miss brings in, the domain checks, the life of the caches with
// the adapter's users, the bulk load of many NEs and the board-name load in
// batches of 50 NEs.
#include <gtest/gtest.h>

#include "AdapterTestEnv.h"
#include "FiberErrors.h"

namespace {

using namespace adaptertest;

using Boards = AdapterTest;

TEST_P(Boards, OnlyShelfMinusOneIsCached) {
  TNAdapterGuard guard;
  TNCPInfo b;
  ASSERT_EQ(0u, TNFiberAdapter::GetCP(NE_A, -1, 1, b));
  EXPECT_EQ("SL16", b.m_strName.substr(b.m_strName.find('-') + 1));
  ASSERT_EQ(0u, TNFiberAdapter::GetCP(NE_A, -1, 1, b));
  ASSERT_EQ(0u, TNFiberAdapter::GetCP(NE_A, -1, 3, b));  // brought in by the first miss
  EXPECT_EQ(1, m_c->Calls("GetCircuitPackInfo"));
  // Any shelf but -1 goes to the inventory every time, also right after a load.
  ASSERT_EQ(0u, TNFiberAdapter::GetCP(NE_A, 2, 1, b));
  ASSERT_EQ(0u, TNFiberAdapter::GetCP(NE_A, 2, 1, b));
  EXPECT_EQ(3, m_c->Calls("GetCircuitPackInfo"));
  // A slot the NE does not have: not found, its boards cached all the same.
  EXPECT_EQ(FIBER_ERR_BOARD_NOT_FOUND, TNFiberAdapter::GetCP(NE_B, -1, 7, b));
  EXPECT_EQ(0u, TNFiberAdapter::GetCP(NE_B, -1, 3, b));
  EXPECT_EQ(4, m_c->Calls("GetCircuitPackInfo"));
  // A failing inventory answer keeps what came back.
  m_c->Fail("GetCircuitPackInfo", 0x4F0000AB, true);
  EXPECT_EQ(0u, TNFiberAdapter::GetCP(NE_M, -1, 1, b));
  HideInterface(true);
  EXPECT_EQ(FIBER_ERR_NO_INVENT_ACCESS, TNFiberAdapter::GetCP(NE_P, -1, 2, b));
  EXPECT_EQ(0u, TNFiberAdapter::GetCP(NE_A, -1, 1, b));  // cached
  HideInterface(false);
}

TEST_P(Boards, DomainChecksAndNames) {
  TNAdapterGuard guard;
  struct Case {
    unsigned long ne, slot;
    bool preset, sdh, eth, ifs;
  };
  for (const Case& c : std::vector<Case>{
           {NE_A, 1, false, true, false, false},
           {NE_A, 3, true, true, true, false},  // no SDH domain: the preset flag stays
           {NE_A, 3, false, false, true, false},
           {NE_M, 1, false, false, false, true},
       }) {
    bool sdh = c.preset, eth = true, ifs = true;
    ASSERT_EQ(0u, TNFiberAdapter::IsSDHSlot(c.ne, -1, c.slot, sdh));
    ASSERT_EQ(0u, TNFiberAdapter::IsETHSlot(c.ne, -1, c.slot, eth));
    ASSERT_EQ(0u, TNFiberAdapter::IsIFSlot(c.ne, -1, c.slot, ifs));
    EXPECT_EQ(c.sdh, sdh) << c.ne << " " << c.slot;
    EXPECT_EQ(c.eth, eth) << c.ne << " " << c.slot;
    EXPECT_EQ(c.ifs, ifs) << c.ne << " " << c.slot;
  }
  bool flag = true;
  EXPECT_EQ(FIBER_ERR_BOARD_NOT_FOUND, TNFiberAdapter::IsETHSlot(NE_A, -1, 9, flag));
  EXPECT_FALSE(flag);
  std::string name = "unchanged";
  EXPECT_EQ(FIBER_ERR_BOARD_NOT_FOUND, TNFiberAdapter::GetCPName(NE_A, -1, 9, name));
  EXPECT_EQ("unchanged", name);
  ASSERT_EQ(0u, TNFiberAdapter::GetCPName(NE_M, -1, 1, name));
  EXPECT_NE(std::string::npos, name.find("ISU2"));
}

TEST_P(Boards, CachesLiveWhileAUserDoes) {
  TNCPInfo b;
  {
    TNAdapterGuard first;
    {
      TNAdapterGuard second;
      ASSERT_EQ(0u, TNFiberAdapter::GetCP(NE_A, -1, 1, b));
    }
    ASSERT_EQ(0u, TNFiberAdapter::GetCP(NE_A, -1, 1, b));
    EXPECT_EQ(1, m_c->Calls("GetCircuitPackInfo"));
  }
  TNAdapterGuard again;
  ASSERT_EQ(0u, TNFiberAdapter::GetCP(NE_A, -1, 1, b));
  EXPECT_EQ(2, m_c->Calls("GetCircuitPackInfo"));

  // A rebuild replaces the whole board cache; a later board of the same NE
  // and slot wins.
  TNCPInfo x;
  x.m_ulNeID = NE_A;
  x.m_ulSlotID = 1;
  x.m_strName = "first";
  TNCPInfo y = x;
  y.m_strName = "second";
  TNFiberAdapter::BuildCPInfoIndex({x, y});
  ASSERT_EQ(0u, TNFiberAdapter::GetCP(NE_A, -1, 1, b));
  EXPECT_EQ("second", b.m_strName);
  // Slot 3 left the cache with the rebuild: asked again.
  const int calls = m_c->Calls("GetCircuitPackInfo");
  ASSERT_EQ(0u, TNFiberAdapter::GetCP(NE_A, -1, 3, b));
  EXPECT_EQ(calls + 1, m_c->Calls("GetCircuitPackInfo"));
}

TEST_P(Boards, BulkLoadOfManyNEs) {
  TNAdapterGuard guard;
  std::list<unsigned long> nes{NE_B, NE_A, NE_B, NE_M};
  TNFiberAdapter::GetAllResourse(nes);
  EXPECT_EQ((std::list<unsigned long>{NE_A, NE_B, NE_M}), nes);  // sorted and unique in place
  EXPECT_EQ(1, m_c->Calls("GetCircuitPackInfo"));
  EXPECT_EQ(1, m_c->Calls("GetNeInfo"));
  EXPECT_EQ(1, m_c->Calls("IsSupportCSFiber"));
  // The NE-side answers are kept: asking for one NE asks the inventory no more.
  TNFiberAdapter::IsSupportCSFiber(NE_A);
  EXPECT_EQ(1, m_c->Calls("IsSupportCSFiber"));
  TNCPInfo b;
  for (auto [ne, slot] : std::vector<std::pair<unsigned long, unsigned long>>{{NE_A, 1}, {NE_A, 3}, {NE_B, 1}, {NE_M, 1}})
    EXPECT_EQ(0u, TNFiberAdapter::GetCP(ne, -1, slot, b)) << ne;
  TNNEInfo ne;
  EXPECT_EQ(0u, TNFiberAdapter::GetNE(NE_M, ne));
  EXPECT_EQ(1, m_c->Calls("GetCircuitPackInfo"));
  EXPECT_EQ(1, m_c->Calls("GetNeInfo"));
  // Without the inventory nothing happens.
  HideInterface(true);
  std::list<unsigned long> more{NE_P};
  TNFiberAdapter::GetAllResourse(more);
  HideInterface(false);
  EXPECT_EQ(1, m_c->Calls("GetCircuitPackInfo"));
}

TEST_P(Boards, BoardNamesInBatchesOfFifty) {
  std::list<unsigned long> nes{NE_A, NE_M};
  for (unsigned long i = 0; i < 118; ++i) nes.push_back(0x310000 + i);  // 120 NEs, most unknown
  nes.push_back(NE_A);
  const std::list<TNCPPortIndex> ports{AdmPort(NE_A, 1), AdmPort(NE_B, 2)};
  std::map<unsigned long, std::map<unsigned long, std::pair<std::string, unsigned short>>> slots{{1, {}}};
  std::map<TNCPPortIndex, TNPortName> names{{AdmPort(NE_B, 3), TNPortName()}};
  ASSERT_EQ(0u, TNFiberAdapter::GetSomeResourse(nes, ports, slots, names));
  EXPECT_EQ(120u, nes.size());
  EXPECT_EQ(3, m_c->Calls("GetCircuitPackInfo"));  // 50, 50, 20
  EXPECT_EQ(0u, slots.count(1));                    // emptied first
  ASSERT_EQ(1u, slots.count(NE_A));
  EXPECT_EQ(101, slots[NE_A][1].second);  // the board type
  EXPECT_EQ(1u, slots.count(NE_M));
  EXPECT_EQ(2u, names.size());
  EXPECT_EQ(0u, names.count(AdmPort(NE_B, 3)));

  // A failing batch ends the load with its code.
  m_c->Reset();
  m_c->Fail("GetCircuitPackInfo", 0x4F0000AC);
  EXPECT_EQ(0x4F0000ACu, TNFiberAdapter::GetSomeResourse(nes, ports, slots, names));
  EXPECT_EQ(1, m_c->Calls("GetCircuitPackInfo"));
  EXPECT_EQ(0, m_c->Calls("GetPortName"));
  m_c->Reset();
  m_c->Fail("GetPortName", 0x4F0000AD);
  EXPECT_EQ(0x4F0000ADu, TNFiberAdapter::GetSomeResourse(nes, ports, slots, names));
  HideInterface(true);
  EXPECT_EQ(FIBER_ERR_NO_INVENT_ACCESS, TNFiberAdapter::GetSomeResourse(nes, ports, slots, names));
  HideInterface(false);
}

ADAPTER_BOTH_BACKENDS(Boards);

}  // namespace
