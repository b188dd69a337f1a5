// Port index, port state, link port index and link model conversions.
#include <gtest/gtest.h>

#include <list>
#include <map>
#include <string>

#include "TransletPort.h"
#include "UtilMibLinkModel.h"
#include "UtilMibPortIndex.h"
#include "qcommon.h"
#include "qinventorylinkexterior.h"
#include "qinventoryport.h"

using namespace ns_translet;
using ns_utilmib::CLinkPortIndex;
using ns_utilmib::TNCPPortIndex;

TEST(VirtualPort, Ranges) {
  const std::pair<int, bool> cases[] = {
      {0x109C41, true}, {0x109FFF, true}, {0x109C40, false}, {0x10A000, false}, {0x10033, true},
      {0x100FF, true},  {0x10032, false}, {0x10100, false},  {-1, false},       {0, false},
  };
  for (const auto& c : cases) EXPECT_EQ(c.second, isVirtualPort(c.first)) << std::hex << c.first;
  EXPECT_FALSE(isVirtualPort(static_cast<int>(0xFFFF0033u)));
}

TEST(PortIndex, NoShelfTravelsAsAbsentAndComesBack) {
  TNCPPortIndex in(0x3E0001, 0x300001, -1, 3, -1, 7, "");
  qcommon::QAsnPortIndex asn;
  asn.shelfID->Set(9);
  Convert2QAsnPortIndex(in, asn);
  EXPECT_TRUE(asn.shelfID.IsNull());
  EXPECT_TRUE(asn.subSlotID.IsNull());
  ASSERT_TRUE(asn.cliname) << "an empty CLI name is still sent";
  EXPECT_EQ(0u, asn.cliname.get()->Len());
  TNCPPortIndex back(1, 1, 5, 1, 5, 1, "x");
  Convert2CPPortIndex(asn, back);
  EXPECT_TRUE(back == in);

  TNCPPortIndex shelf(0, 0x300001, 2, 3, 1, 7, "ge-1");
  Convert2QAsnPortIndex(shelf, asn);
  EXPECT_EQ(2, asn.shelfID.get()->Value());
  EXPECT_EQ(1, asn.subSlotID.get()->Value());
  Convert2CPPortIndex(asn, back);
  EXPECT_TRUE(back == shelf);
  asn.neID = -2;
  Convert2CPPortIndex(asn, back);
  EXPECT_EQ(static_cast<unsigned long>(-2L), back.m_ulNeID) << "widened with its sign";
}

TEST(PortStates, MaskAndLaterElementWins) {
  qinventoryport::QAsnPortUseStateList list;
  auto add = [&](int port, int state) {
    auto* e = list.Append();
    e->portIndex->neID = 0x300001;
    e->portIndex->portID = port;
    e->isFiberAvail = state;
  };
  add(1, 0);
  add(2, 1);
  add(3, 2);
  add(4, 5);
  add(1, 2);
  add(5, 0x10000);  // low 16 bits: state 0
  std::map<TNCPPortIndex, unsigned short> states;
  Convert2MapCpPortIndex2State(list, states, 0x25);
  ASSERT_EQ(3u, states.size());
  TNCPPortIndex key(0, 0x300001, -1, 0, -1, 1, "");
  EXPECT_EQ(2, states[key]);
  key.m_ulPortID = 3;
  EXPECT_EQ(2, states[key]);
  key.m_ulPortID = 5;
  EXPECT_EQ(0, states[key]);
}

TEST(LinkPortIndex, ByClassTable) {
  struct Case {
    const char* fdn;
    const char* expected;
    bool byClass;
    bool result;
    unsigned long ne;
    const char* cls;
  };
  const Case cases[] = {
      {"NE=3145729,SLOT=2,PP=7", "FR", true, true, 3145729, "PP"},
      {"NE=3145729,SDHPP=7", "FR", true, false, 0, ""},
      {"NE=3145729,SDHPP=7", "SDHPP", true, true, 3145729, "SDHPP"},
      {"NE=3145729,SDHPP=7", "SDHPP", false, false, 0, ""},
      {"NE=3145730", "NE", true, true, 3145730, "NE"},
      {"ONE=4063233", "ONE", true, true, 4063233, "ONE"},
      {"NE=3145729,LP=9", "FR", true, true, 3145729, "LP"},
      {"NE=3145729,PP=1,SERIAL=4", "FR", true, true, 3145729, "SERIAL"},
      {"NE=3145729,PP=1,SUBIF=4", "FR", true, true, 3145729, "SUBIF"},
      {"NE=3145729,CARD=4", "FR", true, false, 0, ""},
      {"", "FR", true, false, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fdn);
    qcommon::QAsnUniResID res;
    res.strFDN = c.fdn;
    CLinkPortIndex index;
    EXPECT_EQ(c.result, Convert2LinkPortIndexByQAsnUniRes(res, index, c.expected, c.byClass));
    EXPECT_EQ(c.ne, index.m_ulNeID);
    EXPECT_EQ(c.cls, index.m_strClass);
    EXPECT_EQ(*c.fdn == '\0' ? "" : c.fdn, index.m_strFDN);
  }
}

TEST(LinkPortIndex, CompactIdTable) {
  struct Case {
    unsigned long p;
    int m, t;
    uint64_t id;
  };
  const Case cases[] = {
      {0x12345, 3, 2, 0x02032345}, {0x12345, 3, -1, 0x32345},           {0x12345, 0, 2, 0x12345},
      {0x12345, -1, 2, 0x12345},   {0x1FFFF, 0x1FF, 0x1FF, 0xFFFFFFFF},
  };
  for (const Case& c : cases) {
    CLinkPortIndex index;
    index.m_ulPortNo = c.p;
    index.m_iMiddleNo = c.m;
    index.m_iTopNo = c.t;
    EXPECT_EQ(c.id, GetR1LinkPortId(index)) << std::hex << c.p << " " << c.m << " " << c.t;
  }
}

namespace {

void Item(qinventorylinkexterior::QAsnLinkInfo& l, const char* name, const std::string& value) {
  auto* nv = l.exAttribList->Append();
  nv->name = name;
  nv->value = value;
}

}  // namespace

TEST(LinkModel, MembersItemsAndEnds) {
  qinventorylinkexterior::QAsnLinkInfo l;
  l.linkKey->strLinkID = "L-1";
  l.name = "link";
  l.userLabel = "ul";
  l.nativeName = "nat";
  l.memo = "m";
  l.linkType = 0x10005;
  l.direction = 1;
  l.srcResID->strFDN = "NE=3145729,PP=7";
  l.srcResID->strMOC = "PP";
  l.dstResID->strFDN = "garbage";
  l.dstResID->strMOC = "PP";
  l.dstResID->neID = 0x300009;
  l.level = 4;
  l.state = 2;
  l.rate = 10;
  l.length = 12;
  l.wane = 3;
  l.owner = "o";
  l.builder = "b";
  l.maintainer = "mt";
  l.weight = 6;
  Item(l, "BuildTime_t", "1600000000");
  Item(l, "srcNeName", "NE-A");
  Item(l, "dstPortAlias", "alias");
  Item(l, "z_oneID", "4063233");
  Item(l, "P2MPLable", "70000");
  Item(l, "MidNe", "x");
  ns_utilmib::CLinkMgrModel m;
  m.m_strSrcPortName = "kept";
  m.m_iSrcPortInfoType = 5;
  Convert2LinkMgrModel(l, m);
  EXPECT_EQ("L-1", m.m_strLinkID);
  EXPECT_EQ("link", m.m_strLinkName);
  EXPECT_EQ(5, m.m_usLinkType);
  EXPECT_EQ(1600000000, m.m_llBuildTime);
  EXPECT_EQ("NE-A", m.m_strSrcNeName);
  EXPECT_EQ("alias", m.m_strDstPortAlias);
  EXPECT_EQ("kept", m.m_strSrcPortName);
  EXPECT_EQ(5, m.m_iSrcPortInfoType);
  EXPECT_EQ(0, m.m_usP2MPLable) << "a number too large for 16 bits does not read";
  EXPECT_EQ(0, m.m_iMidNe);
  EXPECT_EQ(3145729u, m.m_srcPort.m_ulNeID);
  EXPECT_EQ("PP", m.m_srcPort.m_strClass);
  EXPECT_EQ(7u, m.m_ulSrcPortID);
  EXPECT_EQ(0x300009u, m.m_dstPort.m_ulNeID) << "NE id from neID when the FDN gives none";
  EXPECT_EQ(4063233u, m.m_dstPort.m_ulOneID);
  EXPECT_EQ(4, m.m_iLevel);
  EXPECT_EQ(2, m.m_usState);
  EXPECT_EQ(10, m.m_iRate);
  EXPECT_DOUBLE_EQ(12.0, m.m_dLength);
  EXPECT_DOUBLE_EQ(3.0, m.m_dWane);
  EXPECT_EQ("mt", m.m_strMaintainer);
  EXPECT_EQ(6, m.m_iWeight);
  EXPECT_EQ(6, m.m_iCost);
  EXPECT_EQ(0, m.m_iSpeed);
}

TEST(LinkModel, ListResetsEachModelAndAppends) {
  qinventorylinkexterior::QAsnLinkInfoList list;
  auto* a = list.Append();
  a->name = "a";
  Item(*a, "srcNeName", "only-a");
  auto* b = list.Append();
  b->name = "b";
  b->dstResID->neID = 5;  // not an NE id
  std::list<ns_utilmib::CLinkMgrModel> out(1);
  const long before = static_cast<long>(time(nullptr));
  Convert2LinkMgrModelList(list, out);
  ASSERT_EQ(3u, out.size());
  auto it = std::next(out.begin());
  EXPECT_EQ("only-a", it->m_strSrcNeName);
  ++it;
  EXPECT_EQ("b", it->m_strLinkName);
  EXPECT_EQ("", it->m_strSrcNeName) << "the working model is reset";
  EXPECT_EQ(0u, it->m_dstPort.m_ulNeID);
  EXPECT_GE(it->m_llBuildTime, before) << "no BuildTime_t: the current time";
}
