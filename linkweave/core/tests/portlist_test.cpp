// Fibre-capable ports as client port messages, with the NE names from the
// host's inventory module over the test network on both back ends and the
// fibre and medium types of the fibre configuration.
#include <gtest/gtest.h>

#include "AdapterTestEnv.h"
#include "AsnFiberRecord.h"
#include "FiberErrors.h"
#include "FiberPort.h"
#include "Fiber_TypeMapping.h"

namespace {

using namespace adaptertest;

class FiberPortList : public AdapterTest {};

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
  auto savedPorts = conf->m_mapPort2Fiber;
  auto savedMedia = conf->m_mapFiber2Medium;
  conf->m_mapPort2Fiber[1] = {310, 312};
  conf->m_mapFiber2Medium[310] = {1, 2};
  conf->m_mapFiber2Medium[312] = {6, 7};

  asnfiber::AsnFiberPortList out;
  const int rc = FiberPortList2AsnPhyFiberPort(
      0x3E0001, {Port(NE_A, 1, {310, 312}), Port(NE_A, 2, {310}), Port(NE_B, 1, {}), Port(NE_UNKNOWN, 1, {310})},
      out);
  EXPECT_NE(0, rc) << "the unknown NE's name error";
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
  EXPECT_EQ((std::vector<long long>{6, 7}), media) << "the last code decides";
  EXPECT_EQ((std::vector<long long>{1, 2}), media1);
  EXPECT_TRUE(media2.empty());
  EXPECT_EQ(nullptr, a.subslotName.get());

  conf->m_mapPort2Fiber = savedPorts;
  conf->m_mapFiber2Medium = savedMedia;
}

ADAPTER_BOTH_BACKENDS(FiberPortList);

}  // namespace
