// TEFiberIF as other modules are built against it: the interface fetched by
// name through the module manager, each operation in its fixed virtual slot
// (other modules call by slot), and the operations over the inventory of the
// test network (both back ends): port states asked in batches for the
// colours, ends that are not asked, the colours through the alarm interface,
// the alarm-state notice and the default link styles.
#include <gtest/gtest.h>

#include <cstring>

#include "AdapterTestEnv.h"
#include "AlarmCommonIF.h"
#include "FiberErrors.h"
#include "SDHDataManager.h"
#include "TEFiberIF.h"

namespace {

using namespace adaptertest;
using ns_utilmib::TELinkweave;

// The virtual slot of a member function (Itanium C++ ABI: a pointer to a
// virtual member holds 1 + the slot's byte offset in the table).
template <class M>
size_t Slot(M member) {
  struct {
    uintptr_t ptr;
    ptrdiff_t adj;
  } raw;
  static_assert(sizeof(member) == sizeof(raw), "pointer to member layout");
  std::memcpy(&raw, &member, sizeof(raw));
  EXPECT_EQ(1u, raw.ptr % 2) << "not a virtual member";
  return (raw.ptr - 1) / sizeof(void*);
}

TEST(FiberIFSlots, OperationsInTheirFixedSlots) {
  // Slots 0 and 1 are the two destructors.
  const std::vector<std::pair<const char*, size_t>> slots{
      {"GetInterfaceName", Slot(&TEFiberIF::GetInterfaceName)},
      {"GetInterfaceVersion", Slot(&TEFiberIF::GetInterfaceVersion)},
      {"IsMatch", Slot(&TEFiberIF::IsMatch)},
      {"GetAllFiberID", Slot(&TEFiberIF::GetAllFiberID)},
      {"GetFiberByID", Slot(&TEFiberIF::GetFiberByID)},
      {"GetFiberByNativeID", Slot(&TEFiberIF::GetFiberByNativeID)},
      {"GetNativeIDByFiberIDs", Slot(&TEFiberIF::GetResIDByFiberIDs)},
      {"GetNativeIDByFiberID", Slot(&TEFiberIF::GetResIDByFiberID)},
      {"GetFiberIDByNativeID", Slot(&TEFiberIF::GetFiberIDByNativeID)},
      {"GetAllFiberPort", Slot(&TEFiberIF::GetAllFiberPort)},
      {"CreateIDName", Slot(&TEFiberIF::ModifyPortName)},
      {"DeleteIDName", Slot(&TEFiberIF::DeleteIDName)},
      {"SendAlmChangeToClient", Slot(&TEFiberIF::SendAlmChangeToClient)},
      {"GetAllFiberColor", Slot(&TEFiberIF::GetAllFiberColor)},
      {"GetFiberColorByNE", Slot(&TEFiberIF::GetFiberColorByNE)},
      {"GetFiberIDByPort", Slot(&TEFiberIF::GetFiberIDByPort)},
      {"GetAllFiberNEID", Slot(&TEFiberIF::GetAllFiberNEID)},
      {"GetFiberbyID", Slot(&TEFiberIF::GetFiberbyID)},
      {"GetFiberbyNativeIDs", Slot(&TEFiberIF::GetFiberbyNativeIDs)},
      {"GetUniqueFiberByNE", Slot(&TEFiberIF::GetUniqueFiberByNE)},
      {"GetFiberLinkStyle", Slot(&TEFiberIF::GetFiberLinkStyle)},
      {"GetFiberbyID2", Slot(&TEFiberIF::GetFiberbyID2)},
      {"GetFiberEndNames", Slot(&TEFiberIF::GetFiberEndNames)},
      {"GetAllFiber", Slot(&TEFiberIF::GetAllFiber)},
      {"GetFiberInfoByPortIndex", Slot(&TEFiberIF::GetFiberInfoByPortIndex)},
      {"GetVirtualFiberByPort", Slot(&TEFiberIF::GetVirtualFiberByPort)},
  };
  for (size_t i = 0; i < slots.size(); ++i) EXPECT_EQ(i + 2, slots[i].second) << slots[i].first;
}

class FiberIFOps : public AdapterTest {
 protected:
  void SetUp() override {
    AdapterTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    uint64_t v = TEFIBERIF_VERSION;
    m_if = dynamic_cast<TEFiberIF*>(ModuleMgr::Instance()->GetModuleInterface("linkweave", TEFIBERIF_NAME, &v));
    ASSERT_NE(nullptr, m_if);
  }
  void TearDown() override {
    pSDHDataManager->LoadRecords({}, {});
    AdapterTest::TearDown();
  }
  static TELinkweave Fiber(int id, const TNCPPortIndex& a, const TNCPPortIndex& z) {
    TELinkweave f;
    f.m_iFiberID = id;
    f.m_strUniqueID = "u" + std::to_string(id);
    f.m_strDN = "dn" + std::to_string(id);
    f.SetSrcPort(a);
    f.SetSnkPort(z);
    return f;
  }
  TEFiberIF* m_if = nullptr;
};

TEST_P(FiberIFOps, PortStatesInBatchesAndColours) {
  std::vector<TELinkweave> fibers;
  for (int i = 1; i <= 125; ++i) fibers.push_back(Fiber(i, AdmPort(NE_A, i), AdmPort(NE_B, i)));
  // An end on an id that is no NE: -1 and never asked.
  fibers.push_back(Fiber(200, TNCPPortIndex(0, 0x100005, -1, 1, -1, 1), AdmPort(NE_B, 1)));
  ASSERT_EQ(0u, pSDHDataManager->LoadRecords(fibers, {}));

  std::map<TNCPPortIndex, int64_t> states;
  const std::list<TELinkweave> all(fibers.begin(), fibers.end());
  ASSERT_EQ(0u, GetPortStatusMap(states, all));
  std::vector<size_t> batches;
  for (const auto& ask : m_c->statusAsks) batches.push_back(ask.size());
  // Both ends of a fibre go in before the count is looked at.
  EXPECT_EQ((std::vector<size_t>{102, 102, 47}), batches);
  EXPECT_EQ(-1, states[TNCPPortIndex(0, 0x100005, -1, 1, -1, 1)]);
  EXPECT_EQ(1u, states.count(AdmPort(NE_A, 1)));  // a port the inventory knows
  EXPECT_EQ(0u, states.count(AdmPort(NE_A, 9)));  // one it does not: no entry

  // A failing batch is remembered, the others still asked.
  m_c->Reset();
  m_c->Fail("GetPortStatusFromNEMgr", 0x4F0000AE);
  EXPECT_EQ(0x4F0000AEu, GetPortStatusMap(states, all));
  EXPECT_EQ(3u, m_c->statusAsks.size());
  HideInterface(true);
  EXPECT_EQ(FIBER_ERR_NO_INVENT_ACCESS, GetPortStatusMap(states, all));
  EXPECT_EQ(0u, GetPortStatusMap(states, {}));
  HideInterface(false);
}

TEST_P(FiberIFOps, ColoursLinkStylesAndAlarmNotice) {
  ASSERT_NE(nullptr, ModuleMgr::Instance()->LoadModuleByName("invcore", 0));
  ASSERT_EQ(0u, pSDHDataManager->LoadRecords(
                    {Fiber(1, AdmPort(NE_A, 1), AdmPort(NE_B, 1)),
                     Fiber(2, TNCPPortIndex(0, 0x100005, -1, 1, -1, 1), TNCPPortIndex(0, 0x100006, -1, 1, -1, 1))},
                    {}));
  // By link id; the fibre whose ends were not asked (no NE ids) has no
  // colour and is left out.
  FiberColorList colours;
  ASSERT_EQ(0u, m_if->GetAllFiberColor(colours));
  ASSERT_EQ(1u, colours.size());
  EXPECT_EQ("dn1", colours[0].first);
  EXPECT_LE(0, colours[0].second);
  FiberColorList byNe;
  EXPECT_EQ(0u, m_if->GetFiberColorByNE({}, byNe));
  EXPECT_TRUE(byNe.empty());
  ASSERT_EQ(0u, m_if->GetFiberColorByNE({NE_A}, byNe));
  EXPECT_EQ(colours, byNe);

  // Colours by link id from the ends' alarm values; a port not in the map
  // enters it with zeros.
  uint64_t v = ALARMCOMMON_IF_VERSION;
  auto* alarm = dynamic_cast<AlarmCommonIF*>(ModuleMgr::Instance()->GetModuleInterface("invcore", "AlarmCommonIF", &v));
  ASSERT_NE(nullptr, alarm);
  std::map<TNCPPortIndex, std::pair<int, int>> alarms{{AdmPort(NE_A, 1), {3, 0}}};
  std::vector<std::pair<std::string, int>> byLink;
  std::list<TELinkweave> two;
  ASSERT_EQ(0u, m_if->GetAllFiber(two));
  CalcFiberAlarmColor(byLink, alarms, two);
  ASSERT_EQ(2u, byLink.size());
  EXPECT_EQ("dn1", byLink[0].first);
  EXPECT_EQ(alarm->GetFiberColor(NE_A, NE_B, 3, 0, 0, 0), byLink[0].second);
  EXPECT_EQ(alarm->GetFiberColor(0x100005, 0x100006, 0, 0, 0, 0), byLink[1].second);
  EXPECT_EQ(4u, alarms.size());
  EXPECT_EQ(std::make_pair(0, 0), alarms[AdmPort(NE_B, 1)]);

  FiberLinkStyleMap styles{{999, {1, 2}}};
  EXPECT_EQ(0u, m_if->GetFiberLinkStyle(styles));
  EXPECT_EQ(1u, styles.count(999));  // entries of other types stay
  EXPECT_EQ(0u, m_if->SendAlmChangeToClient({}));
}

ADAPTER_BOTH_BACKENDS(FiberIFOps);

}  // namespace
