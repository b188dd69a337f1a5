// Fibre-capable ports as client port messages, with the NE names from the
// host's inventory module over the test network on both back ends and the
// fibre and medium types of the fibre configuration; port status values and
// the link state from the inventory and alarm modules.
#include <gtest/gtest.h>

#include "AdapterTestEnv.h"
#include "AsnFiberRecord.h"
#include "FiberCreate.h"
#include "FiberEndOps.h"
#include "FiberErrors.h"
#include "FiberPort.h"
#include "Fiber_TypeMapping.h"

namespace {

using namespace adaptertest;

// Adds nothing to the base fixture; it gives the suite its name, and the TEST_P bodies run once
// for each back end.
class FiberPortList : public AdapterTest {};

// Slot and type are the same for all ports, so entries differ only by NE, port number and codes.
// The shelf is not set here, and the converted message is expected to show it as -1.
TEFiberPort Port(unsigned long ne, unsigned long port, std::vector<int> codes) {
  TEFiberPort p;
  p.neID = ne;
  p.slotID = 1;
  p.portID = port;
  p.type = 1;
  p.portName = "P" + std::to_string(port);
  p.codes = std::move(codes);
  p.usable = true;
  p.nvList = {{"k", "v"}};
  return p;
}

TEST_P(FiberPortList, NeNamesOncePerNeAndTheConfiguredTypes) {
  Fiber_TypeMapping* conf = Fiber_TypeMapping::Instance();
  ASSERT_NE(nullptr, conf);
  // Taken by value: the configuration is a shared instance, and the entries written below would
  // otherwise still be there for later tests.
  auto savedPorts = conf->m_mapPort2Fiber;
  auto savedMedia = conf->m_mapFiber2Medium;
  conf->m_mapPort2Fiber[1] = {310, 312};
  conf->m_mapFiber2Medium[310] = {1, 2};
  conf->m_mapFiber2Medium[312] = {6, 7};

  asnfiber::AsnFiberPortList out;
  // Four ports on three NEs. The unknown NE makes the result non-zero but does not cut the list
  // short: its port is still converted, with an empty name.
  const int rc = FiberPortList2AsnPhyFiberPort(
      0x3E0001, {Port(NE_A, 1, {310, 312}), Port(NE_A, 2, {310}), Port(NE_B, 1, {}), Port(NE_UNKNOWN, 1, {310})}, out);
  EXPECT_NE(0, rc) << "the unknown NE's name error";
  // One call each for NE_A, NE_B and NE_UNKNOWN; the failed lookup counts too.
  EXPECT_EQ(3, m_c->Calls("GetNeInfo")) << "NE A once for its two ports";
  ASSERT_EQ(4u, out.Count());
  EXPECT_EQ("ADM-A", out.At(0)->neName.str());
  EXPECT_EQ("ADM-A", out.At(1)->neName.str());
  EXPECT_EQ("ADM-B", out.At(2)->neName.str());
  EXPECT_EQ("", out.At(3)->neName.str());
  const asnfiber::AsnPhyFiberPort& a = *out.At(0);
  EXPECT_EQ(0x3E0001, a.oneID.Value());
  EXPECT_EQ("P1", a.portName.str());
  EXPECT_TRUE(a.usable.Value());
  EXPECT_EQ(-1, a.shelf.get()->Value());
  EXPECT_EQ("v", a.nvList.get()->First()->value.str());
  std::vector<long long> types, media, media1, media2;
  for (const AsnInt& t : a.supportLinkTypeList) types.push_back(t.Value());
  for (const AsnInt& m : a.supportMediumType) media.push_back(m.Value());
  for (const AsnInt& m : out.At(1)->supportMediumType) media1.push_back(m.Value());
  for (const AsnInt& m : out.At(2)->supportMediumType) media2.push_back(m.Value());
  EXPECT_EQ((std::vector<long long>{310, 312}), types);
  // Codes 310 and 312 map to {1, 2} and {6, 7}. The sets are not merged: the first port gets only
  // those of 312, its last code, the second those of 310, and the third, without codes, none.
  EXPECT_EQ((std::vector<long long>{6, 7}), media) << "the last code decides";
  EXPECT_EQ((std::vector<long long>{1, 2}), media1);
  EXPECT_TRUE(media2.empty());
  EXPECT_EQ(nullptr, a.subslotName.get());

  conf->m_mapPort2Fiber = savedPorts;
  conf->m_mapFiber2Medium = savedMedia;
}

TNCPPort Ported(const TNCPPortIndex& index, unsigned int s1 = 0xFFFFFFFF, unsigned int s2 = 0xFFFFFFFF) {
  TNCPPort p;
  p.m_index = index;
  p.m_uiNumber1 = s1;
  p.m_uiNumber2 = s2;
  return p;
}

TEST_P(FiberPortList, PortStatusAndLinkState) {
  // The two ends start from different values, 0xFFFFFFFF and 5, so the zeros expected for the
  // unknown NE must have been written by the call.
  TNCPPort a = Ported(AdmPort(NE_A, 1));
  TNCPPort unknown = Ported(AdmPort(NE_UNKNOWN, 1), 5, 5);
  updatePortStatus(a, unknown);
  EXPECT_EQ(1u, a.m_uiNumber1) << "up";
  EXPECT_EQ(0u, a.m_uiNumber2);
  EXPECT_EQ(0u, unknown.m_uiNumber1) << "not answered: 0 and 0";
  EXPECT_EQ(0u, unknown.m_uiNumber2);
  HideInterface(true);
  TNCPPort kept = Ported(AdmPort(NE_A, 2), 7, 7);
  TNCPPort kept2 = Ported(AdmPort(NE_B, 2), 7, 7);
  updatePortStatus(kept, kept2);
  EXPECT_EQ(7u, kept.m_uiNumber1) << "no interface: unchanged";
  HideInterface(false);

  // The body runs again for the other back end; the static makes the load happen once per process
  // and keeps its result for the later run.
  static bool loaded = ModuleMgr::Instance()->LoadModuleByName("invcore", 0) != nullptr;
  ASSERT_TRUE(loaded);
  SrcSnkResource res;
  res.m_srcNe.m_ulNeID = NE_A;
  res.m_snkNe.m_ulNeID = NE_B;
  ns_utilmib::TELinkweave f;
  struct Case {
    const char* what;
    unsigned int s1, s2;
    int before, after;
    int calls;
  };
  // With both ends at 0xFFFFFFFF the seeded state 9 must survive without a query. With both at 2
  // it becomes 0 after a single query covering the two ends.
  for (const Case& c : std::vector<Case>{{"no status values yet: nothing", 0xFFFFFFFF, 0xFFFFFFFF, 9, 9, 0},
                                         {"both ends up: 0", 2, 2, 9, 0, 1}}) {
    res.m_srcPort = Ported(AdmPort(NE_A, 1), c.s1, c.s1);
    res.m_snkPort = Ported(AdmPort(NE_B, 1), c.s2, c.s2);
    // The call counter already includes the queries made earlier in this body, so each case checks
    // the increase.
    const int before = m_c->Calls("GetPortStatusFromNEMgr");
    f.m_iLinkState = c.before;
    FillFiberLinkState(res, f);
    EXPECT_EQ(c.after, f.m_iLinkState) << c.what;
    EXPECT_EQ(before + c.calls, m_c->Calls("GetPortStatusFromNEMgr")) << c.what;
  }
}

ADAPTER_BOTH_BACKENDS(FiberPortList);

}  // namespace
