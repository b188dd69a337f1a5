// The host network model types: id ranges, slot numbers, key order, fibre
// record repairs, attribute lists and link port indexes.
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "VUDOTrace.h"
#include "ns_utilmib.h"

using namespace ns_utilmib;

// The rows sit on the edges of the ranges: network elements at 0x300000 to 0x39FFFF and 0xA000000
// to 0xCFFFFFF, ONEs at 0x3E0000 to 0x3F7FFF and 0xE000000 to 0xEFFFFF0. No id here belongs to
// both kinds.
TEST(UtilMibIds, RangesIncludeBothEnds) {
  struct Case {
    unsigned long id;
    bool ne, one;
  } cases[] = {
      {0x2FFFFF, false, false},  {0x300000, true, false},   {0x39FFFF, true, false},  {0x3A0000, false, false},
      {0x3E0000, false, true},   {0x3F7FFF, false, true},   {0x3F8000, false, false}, {0xA000000, true, false},
      {0xCFFFFFF, true, false},  {0xD000000, false, false}, {0xE000000, false, true}, {0xEFFFFF0, false, true},
      {0xEFFFFF1, false, false}, {0, false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.ne, IsNeID(c.id)) << std::hex << c.id;
    EXPECT_EQ(c.one, IsONeID(c.id)) << std::hex << c.id;
  }
  EXPECT_TRUE(IsIdelONeID(0x3E0000));
  EXPECT_FALSE(IsIdelONeID(0x3E0001));
}

// The shelf sits above the low 16 bits: 2 << 16 plus slot 5 is 0x20005. Shelves -1 and 0 both give
// the bare slot, and splitting a bare slot answers -1, so shelf 0 does not survive the round trip.
TEST(UtilMibIds, BigSlotCarriesTheShelf) {
  EXPECT_EQ(0x20005UL, GetBigSlotByShelfSlot(2, 5));
  EXPECT_EQ(5UL, GetBigSlotByShelfSlot(-1, 5));
  EXPECT_EQ(5UL, GetBigSlotByShelfSlot(0, 5));
  int shelf = 0;
  unsigned long slot = 0;
  SplitBigSlot(0x20005, shelf, slot);
  EXPECT_EQ(2, shelf);
  EXPECT_EQ(5UL, slot);
  SplitBigSlot(7, shelf, slot);
  EXPECT_EQ(-1, shelf);
  EXPECT_EQ(7UL, slot);
}

TEST(UtilMibPortIndex, OrderEqualityAndSamePort) {
  TNCPPortIndex a(0, 0x300001, 1, 3, -1, 2, "eth0");
  TNCPPortIndex b = a;
  EXPECT_TRUE(a == b);
  b.m_strCliName = "eth1";
  EXPECT_FALSE(a == b);
  // Unlike ==, isEqualOther passes over the CLI name and the ONE id; a different port number still
  // tells the two apart.
  EXPECT_TRUE(a.isEqualOther(b));
  b.m_ulOneID = 0x3E0005;
  EXPECT_TRUE(a.isEqualOther(b));
  b.m_ulPortID = 3;
  EXPECT_FALSE(a.isEqualOther(b));

  // The last two keys are equal, so the second assignment overwrites 3 with 4 and three entries
  // remain. NE 0x300001 sorts before 0x300002, and within it slot 1 before slot 2, which puts 4
  // first and 1 last.
  std::map<TNCPPortIndex, int> m;
  m[TNCPPortIndex(0, 0x300002, 1, 1, -1, 1)] = 1;
  m[TNCPPortIndex(0, 0x300001, 1, 2, -1, 1)] = 2;
  m[TNCPPortIndex(0, 0x300001, 1, 1, -1, 9)] = 3;
  m[TNCPPortIndex(0, 0x300001, 1, 1, -1, 9)] = 4;
  ASSERT_EQ(3u, m.size());
  EXPECT_EQ(4, m.begin()->second);
  EXPECT_EQ(1, m.rbegin()->second);
  a.Init();
  EXPECT_TRUE(a == TNCPPortIndex());
  EXPECT_EQ(-1, a.m_iShelfID);
  EXPECT_EQ(-1, a.m_iSubSlotID);
  // The sub-slot is read from bit 24 up and the port kind from bit 16 up: 0x2000001 >> 24 is 2,
  // 0x40001 >> 16 is 4.
  EXPECT_EQ(2, GetSubSlotOfPort(0x2000001));
  EXPECT_EQ(4u, GetPortKindOfPort(0x40001));
}

// Each port is below the next, and each step raises one field while it
// lowers every field after it: the order holds the fields' precedence (ONE,
// NE, shelf, slot, sub-slot, port, CLI name); the name and logic flag shown
// with a port take no part in it.
TEST(UtilMibPortIndex, OrderFollowsFieldPrecedence) {
  // The first step raises the port from 5 to 6 while the name drops from "z" to "a", so comparing
  // names too early would fail. The loops try every pair, including each port with itself, which
  // must not be less.
  const std::vector<TNCPPortIndex> ascending = {
      TNCPPortIndex(0, 1, 5, 5, 5, 5, "z"),  TNCPPortIndex(0, 1, 5, 5, 5, 6, "a"),
      TNCPPortIndex(0, 1, 5, 5, 6, 0, "a"),  TNCPPortIndex(0, 1, 5, 6, -1, 0, "a"),
      TNCPPortIndex(0, 1, 6, 0, -1, 0, "a"), TNCPPortIndex(0, 2, -1, 0, -1, 0, "a"),
      TNCPPortIndex(1, 0, -1, 0, -1, 0, ""), TNCPPortIndex(1, 0, -1, 0, -1, 0, "a"),
  };
  for (size_t i = 0; i < ascending.size(); ++i)
    for (size_t j = 0; j < ascending.size(); ++j)
      EXPECT_EQ(i < j, ascending[i] < ascending[j]) << i << " < " << j;
  // Neither is less than the other, so a map or set would treat both as the same key.
  TNCPPortIndex shown = ascending[3];
  shown.m_strPortName = "name";
  shown.m_ulLogicFlag = 1;
  EXPECT_FALSE(shown < ascending[3]);
  EXPECT_FALSE(ascending[3] < shown);
}

TEST(UtilMibLinkweave, EndsRepairsAndUniqueId) {
  TELinkweave f;
  f.m_iFiberID = 7;
  TNCPPortIndex src(0, 0x300001, 1, 3, -1, 2, "a"), snk(0, 0x300002, 1, 4, 1, 5, "b");
  f.SetSrcPort(src);
  f.SetSnkPort(snk);
  EXPECT_TRUE(f.GetSrcPort() == src);
  EXPECT_TRUE(f.GetSnkPort() == snk);
  // The native id is built from the fibre number only while m_strDN is empty; a stored name takes
  // its place.
  EXPECT_EQ("FIBER=7", f.GetNativeID());
  f.m_strDN = "FIBER=x";
  EXPECT_EQ("FIBER=x", f.GetNativeID());
  // NE ids appear in decimal, 0x300001 being 3145729, followed by shelf, slot, sub-slot and port.
  // The double dash is the separator before sub-slot -1. An id already stored is returned
  // unchanged.
  EXPECT_EQ("3145729-1-3--1-2:3145730-1-4-1-5", f.CreateUniqueID());
  f.m_strUniqueID = "kept";
  EXPECT_EQ("kept", f.CreateUniqueID());

  // The result tells whether a field had to be changed, so a valid record answers false.
  EXPECT_FALSE(f.FixInvalidFiberParam());
  // Four fields are broken at once to show that one call repairs them all.
  f.m_ucDirection = 9;
  f.m_dLength = -3;
  f.m_usType = 42;
  f.m_iSnkShelfID = -5;
  EXPECT_TRUE(f.FixInvalidFiberParam());
  EXPECT_EQ(FIBER_DIR_BIDIRECTIONAL, f.m_ucDirection);
  EXPECT_EQ(0, f.m_dLength);
  EXPECT_EQ(FIBER_TYPE_FIBER, f.m_usType);
  EXPECT_EQ(-1, f.m_iSnkShelfID);
  // A negative attenuation marks "not set" and stays; one that is no number
  // is repaired.
  f.m_fWane = -0.1f;
  EXPECT_FALSE(f.FixInvalidFiberParam());
  EXPECT_FLOAT_EQ(-0.1f, f.m_fWane);
  // NaN compares false with every number, so a plain range comparison would not notice it.
  f.m_fWane = std::numeric_limits<float>::quiet_NaN();
  EXPECT_TRUE(f.FixInvalidFiberParam());
  EXPECT_EQ(0, f.m_fWane);

  // The fibre number and the display name of the source NE take no part in this comparison; the
  // name and the attenuation changed below do.
  TELinkweave g = f;
  g.m_iFiberID = 99;
  g.m_strSrcNeName = "display only";
  EXPECT_TRUE(TELinkweaveDBAttrib_equal()(f, g));
  g.m_strName = "other";
  g.m_fWane = 2.5f;
  EXPECT_FALSE(TELinkweaveDBAttrib_equal()(f, g));
  // Built with one record, the object becomes a predicate taking the other, the form algorithms
  // such as std::find_if need.
  EXPECT_FALSE(TELinkweaveDBAttrib_equal(f)(g));
  TELinkweave h = f;
  h.m_iFiberID = 5;
  h.m_strSrcNeName = "kept";
  // Copies from the second record into the first, and only what the comparison covers: h now
  // equals g yet keeps its own fibre number and display name.
  TELinkweaveDBAttrib_equal::SetLinkweaveDBAttrib(h, g);
  EXPECT_TRUE(TELinkweaveDBAttrib_equal(g)(h));
  EXPECT_EQ(5, h.m_iFiberID);
  EXPECT_EQ("kept", h.m_strSrcNeName);

  // Sorting by unique id and dropping repeats.
  std::vector<TELinkweave> v(3, f);
  v[0].m_strUniqueID = "b";
  v[1].m_strUniqueID = "a";
  v[2].m_strUniqueID = "b";
  // std::unique drops only neighbouring repeats, so the two "b" records must first be brought
  // together by a sort on the same key.
  std::sort(v.begin(), v.end(), IsTELinkweaveUniqueIDLess());
  v.erase(std::unique(v.begin(), v.end(), IsTELinkweaveUniqueIDEqual()), v.end());
  ASSERT_EQ(2u, v.size());
  EXPECT_EQ("a", v.front().m_strUniqueID);
  g.m_usType = FIBER_TYPE_STATIC;
  EXPECT_TRUE(IsStaticFiber(g));

  // Texts of the record never act as a format.
  g.m_strName = "%s%n%s";
  g.m_strSrcPortName = "%n";
  g.TraceSelf();
  g.TraceSelf(VUDO_util::GetDebugInterface("linkweave"), 0);
}

TEST(UtilMibLinkweave, EmsBoundaryAndScriptTypes) {
  TELinkweave f;
  f.m_llSrcNeID = 0x300001;
  f.m_llSnkNeID = 0x300002;
  EXPECT_FALSE(f.IsOverEmsFiber());
  f.m_llSnkNeID = 0x3E0001;  // a ONE
  EXPECT_TRUE(f.IsOverEmsFiber());
  // Both ends carry the same id here, so the ends need not differ for the answer to be true.
  f.m_llSrcNeID = f.m_llSnkNeID = 0xA00001;  // both on an EMS
  EXPECT_TRUE(f.IsOverEmsFiber());

  // Some script numbers are also the medium, as 4 is; others are translated, as 18 is to a cable
  // with medium 6. Row 21 must stay last, because the loop after this one expects its type and
  // medium to be left in the record.
  struct Case {
    int script;
    unsigned short type;
    unsigned char medium;
  } cases[] = {{1, FIBER_TYPE_FIBER, 1},    {4, FIBER_TYPE_FIBER, 4},    {5, FIBER_TYPE_VIRTUAL, 1},
               {6, FIBER_TYPE_FIBER, 9},    {7, FIBER_TYPE_MICROWAVE, 5}, {8, FIBER_TYPE_CABLE, 8},
               {18, FIBER_TYPE_CABLE, 6},   {19, FIBER_TYPE_CABLE, 7},    {99, FIBER_TYPE_FIBER, 99},
               {21, FIBER_TYPE_FIBER, 21}};
  for (const auto& c : cases) {
    EXPECT_TRUE(f.TransFiberType(c.script));
    EXPECT_EQ(c.type, f.m_usType);
    EXPECT_EQ(c.medium, f.m_ucMediumType);
  }
  for (int unknown : {0, 20, 26, 98}) {
    EXPECT_FALSE(f.TransFiberType(unknown)) << unknown;
    EXPECT_EQ(FIBER_TYPE_FIBER, f.m_usType) << "unchanged";
    EXPECT_EQ(21, f.m_ucMediumType) << "unchanged";
  }
}

TEST(UtilMibNVList, TextAndIntegerAttributes) {
  TENVList l;
  l.SetStrAttrib("name", "x");
  l.SetIntAttrib("level", -12);
  l.SetStrAttrib("bad", "12a");
  long v = 0;
  EXPECT_TRUE(l.GetIntAttrib("level", v));
  EXPECT_EQ(-12, v);
  // The whole text must be a number: "12a" is refused despite its leading digits.
  EXPECT_FALSE(l.GetIntAttrib("bad", v));
  EXPECT_FALSE(l.GetIntAttrib("name", v));
  EXPECT_FALSE(l.GetIntAttrib("missing", v));
  std::string s;
  EXPECT_TRUE(l.GetStrAttrib("name", s));
  EXPECT_EQ("x", s);
  // "bad" was set last but comes first, as the list runs in name order.
  EXPECT_EQ("bad", l.begin()->first);
}

namespace {
// Supplies just the GetValue calls the templates of the port index make. There are two overloads
// because a reference to long cannot bind to an unsigned long, or the reverse. An absent key
// answers false and leaves v alone.
struct FakeParser {
  std::map<std::string, long> values;
  bool GetValue(unsigned long& v, const char* key) const {
    auto it = values.find(key);
    if (it == values.end()) return false;
    v = static_cast<unsigned long>(it->second);
    return true;
  }
  bool GetValue(long& v, const char* key) const {
    auto it = values.find(key);
    if (it == values.end()) return false;
    v = it->second;
    return true;
  }
};
}  // namespace

TEST(UtilMibLinkModel, PortIndexFromParsedFdn) {
  CLinkPortIndex idx;
  // With only NE and PP given, PP is the port number and the middle number stays -1.
  FakeParser pp{{{"NE", 0x300001}, {"PP", 0x12345}}};
  EXPECT_TRUE(idx.FromPPUni(pp));
  EXPECT_EQ(0x300001UL, idx.m_ulNeID);
  EXPECT_EQ(0x12345UL, idx.m_ulPortNo);
  EXPECT_EQ(-1, idx.m_iMiddleNo);
  EXPECT_EQ("PP", idx.m_strClass);

  CLinkPortIndex lp;
  // Here LP supplies the port number, so PP moves to the middle number and SUBSLOT becomes the top
  // number. The same keys do not satisfy FromSerialPUni.
  FakeParser lpp{{{"NE", 0x300002}, {"PP", 3}, {"LP", 9}, {"SUBSLOT", 2}}};
  EXPECT_TRUE(lp.FromLMPUni(lpp));
  EXPECT_EQ(9UL, lp.m_ulPortNo);
  EXPECT_EQ(3, lp.m_iMiddleNo);
  EXPECT_EQ(2, lp.m_iTopNo);
  EXPECT_FALSE(lp.FromSerialPUni(lpp));

  CLinkMgrModel m;
  m.m_strLinkName = "l";
  m.m_srcPort = lp;
  // Init also resets the nested port, not just the model's own texts.
  m.Init();
  EXPECT_TRUE(m.m_strLinkName.empty());
  EXPECT_EQ(0UL, m.m_srcPort.m_ulNeID);
}

TEST(UtilMibTrail, ViewRegistrationAndTrailTexts) {
  DBViewRegInfo a, b, c;
  a.Init(900, "svc", "app", "sdh", "vc4", 5, 6);
  b = a;
  EXPECT_EQ("900,svc,app,sdh,vc4,5,6", a.toString());
  EXPECT_TRUE(a == b);
  // c differs from a in the last field alone, so that field must count in both the order and
  // equality. The set below then merges a with its copy b and keeps two entries.
  c.Init(900, "svc", "app", "sdh", "vc4", 5, 7);
  EXPECT_TRUE(a < c);
  EXPECT_FALSE(c < a);
  EXPECT_FALSE(a == c);
  std::set<DBViewRegInfo> keys{a, b, c};
  EXPECT_EQ(2u, keys.size());

  TETrailPrgp t;
  t.m_ulTrailID = 9100;
  t.m_strTrailName = "VC4-over-3";
  t.m_iTrailType = 2;
  t.m_iProtectRole = 1;
  t.m_strOwner = "sdh";
  EXPECT_EQ("9100,VC4-over-3,2,1,sdh", t.toString());
}
