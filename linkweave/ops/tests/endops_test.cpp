// Fibre-end and port operations: the attribute list with the medium rules
// per fibre type, the kept medium of a fibre type, the direction check,
// port-index conversions, port types of logical-port FDNs, the speed of a
// new fibre, error-location texts and the end predicates.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "AsnFiberRecord.h"
#include "FiberConvert.h"
#include "FiberEndOps.h"
#include "FiberErrors.h"
#include "FiberPort.h"
#include "FiberTextConv.h"
#include "SDHDataManager.h"
#include "TEJumper.h"
#include "TestSupport.h"
#include "UtilTestLog.h"
#include "ZetoRes.h"
#include "qcommon.h"

namespace {

using ns_utilmib::TELinkweave;
using ns_utilmib::TNCPPortIndex;

// Checks 108 pairs, 6 types by 18 media, against a rule written out in the test itself. A change
// to the media a type may have must therefore be made in the allowed lambda too.
TEST(FiberEndOps, AttributeListWithTheMediumRules) {
  struct Case {
    int type;
    int medium;
    uint32_t rc;
  };
  std::vector<Case> cases;
  auto allowed = [](int type, int m) {
    switch (type) {
      case 310:
        // Type 310 refuses medium 0, which 311 accepts, and the ranges have gaps: 17 passes, 18
        // and 20 do not, 21 passes again.
        return (m >= 1 && m <= 4) || (m >= 10 && m <= 17) || (m >= 21 && m <= 25) || m == 99;
      case 311:
        return (m >= 0 && m <= 4) || (m >= 10 && m <= 12);
      case 312:
        return m == 6 || m == 7;
      default:
        return false;
    }
  };
  // Every medium on each type, the edges included.
  for (int type : {310, 311, 312, 313, 314, 300})
    for (int m : {0, 1, 4, 5, 6, 7, 8, 9, 10, 12, 13, 17, 18, 20, 21, 25, 26, 99}) {
      // Type 313 counts as a known type but no medium is allowed for it, so 313/5 gives the medium
      // error, while 314/5 and 300/5 give the fibre type error.
      const bool typed = type >= 310 && type <= 313;
      cases.push_back({type, m, allowed(type, m) ? 0u : (typed ? FIBER_ERR_MEDIUM_TYPE : FIBER_ERR_FIBER_TYPE)});
    }
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.type) + "/" + std::to_string(c.medium));
    TELinkweave f;
    f.m_usType = static_cast<unsigned short>(c.type);
    // 77 is not among the media tried, so finding it afterwards proves that the medium was not
    // written.
    f.m_ucMediumType = 77;
    ns_utilmib::TENVList attrs;
    attrs.SetStrAttrib("2", "new name");
    attrs.SetStrAttrib("16", "new memo");
    attrs.SetIntAttrib("12", c.medium);
    attrs.SetStrAttrib("9", "12.25");
    attrs.SetStrAttrib("15", "keeper");
    // The call is not all-or-nothing: on an error the fibre already has its new name and memo. A
    // caller that must keep the old record has to work on a copy.
    EXPECT_EQ(c.rc, ChangFiberAttr(attrs, f));
    // Name and memo come before the medium; the rest only after it.
    EXPECT_EQ("new name", f.m_strName);
    EXPECT_EQ("new memo", f.m_strMemo);
    EXPECT_EQ(c.rc == 0 ? c.medium : 77, f.m_ucMediumType);
    // 12.25 has an exact binary form, which is why the length can be compared with plain equality.
    EXPECT_EQ(c.rc == 0 ? 12.25 : 0.0, f.m_dLength);
    EXPECT_EQ(c.rc == 0 ? "keeper" : "", f.m_strMaintainUser);
  }

  // Without attribute "12" the call succeeds even though no fibre type was set here. Numbers
  // handed over as text are converted, so "40" becomes 40, and the unknown id "99" causes no
  // error.
  TELinkweave f;
  ns_utilmib::TENVList all;
  for (auto [id, v] : std::vector<std::pair<const char*, const char*>>{
           {"22", "0.5"}, {"23", "40"}, {"10", "3.5"}, {"21", "1"}, {"99", "ignored"}})
    all.SetStrAttrib(id, v);
  EXPECT_EQ(0u, ChangFiberAttr(all, f));
  EXPECT_FLOAT_EQ(0.5f, f.m_fFailureRate);
  EXPECT_EQ(40, f.m_iMttr);
  EXPECT_FLOAT_EQ(3.5f, f.m_fWane);
  EXPECT_EQ(1, f.m_iMaintainState);
}

TEST(FiberEndOps, MediumKeptForAFibreType) {
  struct Case {
    int type, medium, kept;
  };
  // A medium that does not suit the type is replaced by that type's default: 310 turns 18 into 1,
  // 312 turns 5 into 6 and 313 turns 9 into 5. Type 311 keeps even 42, and type 300 gives -1. This
  // is not the rule of ChangFiberAttr, which refuses medium 5 for type 313.
  for (const Case& c : std::vector<Case>{{310, 18, 1},
                                         {310, 24, 24},
                                         {310, 99, 99},
                                         {312, 7, 7},
                                         {312, 5, 6},
                                         {313, 9, 5},
                                         {311, 42, 42},
                                         {314, 0, 0},
                                         {300, 1, -1}})
    EXPECT_EQ(c.kept, GetValidMediumType(c.type, c.medium)) << c.type << "/" << c.medium;
}

// The default port number 1 has nothing above its low 16 bits, which makes it a plain port in the
// direction cases.
TNCPPort Port(unsigned char dir, unsigned long portNo = 1) {
  TNCPPort p;
  p.m_ucFiberDir = dir;
  p.m_index.m_ulPortID = portNo;
  return p;
}

TEST(FiberEndOps, DirectionOfANewFibre) {
  // The value is 0x40001: 4 in the upper half and port number 1 in the lower.
  const unsigned long eth = (4ul << 16) | 1;  // an Ethernet port
  struct Case {
    const char* what;
    TNCPPort src, snk;
    int dir;
    uint32_t rc;
    int after;
  };
  // Direction 1 is the two-way fibre and 2 the one-way fibre. With two plain ports of direction 1
  // a one-way fibre is refused, but an Ethernet port at either end lets it pass. The check can
  // also change the fibre: between two ports of direction 3, a two-way fibre goes from 1 to 3. A
  // refused fibre keeps its direction.
  for (const Case& c : std::vector<Case>{
           {"one-way port, one-way fibre", Port(2), Port(1), 2, 0, 2},
           {"one-way port, two-way fibre", Port(1), Port(2), 1, FIBER_ERR_DIRECTION, 1},
           {"both receive, two-way fibre", Port(3), Port(3), 1, 0, 3},
           {"both receive, one-way fibre", Port(3), Port(3), 2, 0, 2},
           {"Ethernet source", Port(1, eth), Port(1), 2, 0, 2},
           {"one-way fibre to a plain sink", Port(1), Port(1), 2, FIBER_ERR_DIRECTION, 2},
           {"one-way fibre to an Ethernet sink", Port(1), Port(1, eth), 2, 0, 2},
           {"two-way fibre, plain ports", Port(1), Port(3), 1, 0, 1},
       }) {
    TELinkweave f;
    f.m_ucDirection = static_cast<unsigned char>(c.dir);
    EXPECT_EQ(c.rc, VerifyDirection(c.src, c.snk, f)) << c.what;
    EXPECT_EQ(c.after, f.m_ucDirection) << c.what;
  }
  // Of two different directions, 2 prevails over 3 and 3 over 1; equal ones stay as they are.
  EXPECT_EQ(2, CombineDirectionAttrs(Port(3), Port(2)));
  EXPECT_EQ(3, CombineDirectionAttrs(Port(1), Port(3)));
  EXPECT_EQ(1, CombineDirectionAttrs(Port(1), Port(1)));
}

TEST(FiberEndOps, PortIndexConversions) {
  TNCPPortIndex untouched;
  // A null message is answered with an error code and is not dereferenced.
  EXPECT_EQ(FIBER_ERR_NO_INVENT_ACCESS, QAsnPortIndex2TNCPPortIndex(nullptr, untouched));
  qcommon::QAsnPortIndex msg;
  msg.oneID = 7;
  msg.neID = 0x300001;
  msg.slotID = 3;
  msg.portID = 9;
  TNCPPortIndex index;
  // 55 differs from the message's 7, so the comparison shows whose ONE id the result holds.
  index.m_ulOneID = 55;
  ASSERT_EQ(0u, QAsnPortIndex2TNCPPortIndex(&msg, index));
  // Shelf and sub-slot are optional in the message; when absent they become -1 in the index.
  EXPECT_EQ(TNCPPortIndex(55, 0x300001, -1, 3, -1, 9), index) << "the ONE id is not taken";
  msg.shelfID.GetOrCreate()->Set(2);
  msg.subSlotID.GetOrCreate()->Set(1);
  *msg.cliname.GetOrCreate() = "ge0/1";
  ASSERT_EQ(0u, QAsnPortIndex2TNCPPortIndex(&msg, index));
  EXPECT_EQ(TNCPPortIndex(55, 0x300001, 2, 3, 1, 9, "ge0/1"), index);

  asnfiber::AsnFiberPortInfo info;
  info.oneID = 4;
  info.neId = 0x300002;
  info.slotId = 5;
  info.portId = 6;
  TNCPPortIndex fromInfo;
  AsnFiberPortInfo2TNCPPortIndex(info, fromInfo);
  // Here too the ONE id 4 is left out, and the fresh index keeps its 0.
  EXPECT_EQ(TNCPPortIndex(0, 0x300002, -1, 5, -1, 6), fromInfo);

  asnfiber::FAsnFiberAZInfo end;
  end.oneID = 0x3E0001;
  end.neID = 0x300003;
  end.boardID = 8;
  end.portID = 2;
  qcommon::QAsnPortIndex out;
  // The checked form answers -1 if either pointer is null and 0 once it has converted.
  EXPECT_EQ(-1, FAsnFiberAZInfo2QAsnPortIndexChecked(nullptr, &out));
  EXPECT_EQ(-1, FAsnFiberAZInfo2QAsnPortIndexChecked(&end, nullptr));
  ASSERT_EQ(0, FAsnFiberAZInfo2QAsnPortIndexChecked(&end, &out));
  // Unlike the conversions above, this one does carry the ONE id over. The board id becomes the
  // slot, and an absent shelf stays absent instead of turning into -1.
  EXPECT_EQ(0x3E0001, out.oneID.Value());
  EXPECT_EQ(8, out.slotID.Value());
  EXPECT_EQ(nullptr, out.shelfID.get());
  EXPECT_EQ(nullptr, out.cliname.get());
  end.shelfID.GetOrCreate()->Set(-1);
  *end.cliName.GetOrCreate() = "c";
  FAsnFiberAZInfo2QAsnPortIndex(end, out);
  EXPECT_EQ(-1, out.shelfID.get()->Value()) << "present in the end: taken as it is";
  EXPECT_EQ("c", out.cliname.get()->str());
}

TEST(FiberEndOps, PortTypeOfALogicalPortFdn) {
  struct Case {
    std::string fdn;
    int type;
    std::string left;
  };
  // The text is cut in place as far as parsing gets. "NE=1,LP=a|12|b" is cut to "LP=a|12|b" and
  // then to "12|b", and the digits before the second bar give 12. Without that second bar the text
  // is still cut to "12", but the type is not written. Without "LP=" nothing changes.
  for (const Case& c : std::vector<Case>{{"NE=1,S=2,P=3", -7, "NE=1,S=2,P=3"},
                                         {"NE=1,LP=x", -7, "LP=x"},
                                         {"NE=1,LP=a|12|b", 12, "12|b"},
                                         {"NE=1,LP=a|12", -7, "12"}}) {
    // The call shortens its argument, so it gets a copy and the case keeps the full text for the
    // messages.
    std::string fdn = c.fdn;
    // -7 serves as a mark: if it is still there, the call wrote no type.
    int type = -7;
    GetPortTypeFromFdn(fdn, type);
    EXPECT_EQ(c.type, type) << c.fdn;
    EXPECT_EQ(c.left, fdn) << c.fdn;
  }
}

TEST(FiberEndOps, SpeedOfANewFibre) {
  struct Case {
    const char *a, *b, *speed;
  };
  // Speeds are compared as numbers but returned as text: " 40 " loses its blanks, and 10 against
  // 10.0 is a tie that returns the second port's text. If either speed is empty, so is the result.
  for (const Case& c :
       std::vector<Case>{{"100", " 40 ", "40"}, {"10", "10.0", "10.0"}, {"", "40", ""}, {"1000", "", ""}}) {
    TNCPPort a, b;
    a.m_strText5 = c.a;
    b.m_strText5 = c.b;
    EXPECT_EQ(c.speed, GetMinPortSpeed(a, b)) << c.a << "/" << c.b;
  }
}

TEST(FiberEndOps, ErrorLocationTexts) {
  tolva_test::TempDir dir;
  const std::string path = dir.File("fiber_errloc.res");
  // The placeholders must fit the arguments given for each kind: four texts for ERR_LOC2, and one
  // more unsigned number for ERR_LOC3.
  tolva_test::WriteFile(path, "ERR_LOC2 = NE %s board %s slot %s port %s\nERR_LOC3 = %s/%s/%s/%s #%u\n");
  // This call reports success with 1, not with 0.
  ASSERT_EQ(1, ZetoAddResFileWithAbsolute(path.c_str()));
  // Empty texts and slot -1 are shown as "--". The port number 7 appears only because the port
  // name is empty; the next line has a name, and the number is not shown.
  EXPECT_EQ("NE -- board -- slot -- port 7", GetErrLocInfo(2, "ERR_LOC2", "", "", "", -1, 7, 0));
  EXPECT_EQ("NE A board SL16 slot 3 port P1", GetErrLocInfo(2, "ERR_LOC2", "A", "SL16", "P1", 3, 7, 0));
  // The last argument 0x10001 is printed as 1, not as 65537.
  EXPECT_EQ("A/B/3/P1 #1", GetErrLocInfo(3, "ERR_LOC3", "A", "B", "P1", 3, 7, 0x10001));
  // A kind the function does not handle, or a key that is not in the resources, gives an empty
  // text and no error.
  EXPECT_EQ("", GetErrLocInfo(4, "ERR_LOC2", "A", "B", "P1", 3, 7, 0));
  EXPECT_EQ("", GetErrLocInfo(2, "NO_SUCH_KEY", "A", "B", "P1", 3, 7, 0));
}

TELinkweave Between(const TNCPPortIndex& a, const TNCPPortIndex& z, int dir) {
  TELinkweave f;
  f.SetSrcPort(a);
  f.SetSnkPort(z);
  f.m_ucDirection = static_cast<unsigned char>(dir);
  return f;
}

TEST(FiberEndOps, EndPredicates) {
  const TNCPPortIndex a(0, 0x300001, -1, 1, -1, 2);
  const TNCPPortIndex z(0, 0x300002, -1, 5, -1, 3);
  const TNCPPortIndex other(0, 0x300003, -1, 5, -1, 3);
  // The result is 1 for a full match, 2 for a partial one and 0 for none. Ends are compared by
  // position, so a fibre from z to a does not match one from a to z even when both are two-way.
  EXPECT_EQ(1, CompareFiberEnds(Between(a, z, 1), Between(a, z, 1)));
  EXPECT_EQ(2, CompareFiberEnds(Between(a, z, 1), Between(a, z, 2)));
  EXPECT_EQ(2, CompareFiberEnds(Between(a, z, 1), Between(a, other, 1)));
  EXPECT_EQ(0, CompareFiberEnds(Between(a, z, 1), Between(z, a, 1)));
  // Two bare ports are compared as if they were a one-way fibre: direction 2 matches in full,
  // direction 1 only in part.
  EXPECT_EQ(1, CompareEndsWithPorts(a, z, Between(a, z, 2)));
  EXPECT_EQ(2, CompareEndsWithPorts(a, z, Between(a, z, 1)));
  EXPECT_EQ(2, CompareEndsWithPorts(other, z, Between(a, z, 2)));
  EXPECT_EQ(0, CompareEndsWithPorts(other, a, Between(a, z, 2)));

  TELinkweave inOne = Between(a, z, 1);
  // The NEs of this fibre differ, so only the equal ONE ids can make it count as lying in one NE.
  inOne.m_llSrcOneID = inOne.m_llSnkOneID = 5;
  TELinkweave twoOnes = inOne;
  twoOnes.m_llSnkOneID = 6;
  TELinkweave sameNe = Between(a, TNCPPortIndex(0, 0x300001, -1, 7, -1, 1), 1);
  TELinkweave virtualFibre = Between(a, z, 1);
  // The ends are those of the fibre that is refused just before; type 311 alone turns the answer
  // to true.
  virtualFibre.m_usType = 311;
  EXPECT_TRUE(IsFiberInOneNe(inOne));
  EXPECT_FALSE(IsFiberInOneNe(twoOnes));
  EXPECT_TRUE(IsFiberInOneNe(sameNe));
  EXPECT_FALSE(IsFiberInOneNe(Between(a, z, 1)));
  EXPECT_TRUE(IsFiberInOneNe(virtualFibre));

  EXPECT_FALSE(IsPortNotInList({z, a}, a));
  // Sub-slot 4 against -1 makes a different port; -1 does not act as a wildcard.
  EXPECT_TRUE(IsPortNotInList({z, TNCPPortIndex(0, 0x300001, -1, 1, 4, 2)}, a));
  for (int t : {1584, 1585, 1587, 1590, 1591}) EXPECT_TRUE(IsListedNeType(t));
  // 1586 and 1588 lie between listed values, so the predicate is a list and must not be shortened
  // to a range.
  for (int t : {1586, 1588, 0}) EXPECT_FALSE(IsListedNeType(t));
  EXPECT_TRUE(PortKindMatches(0, 3, true));
  EXPECT_FALSE(PortKindMatches(2, 3, true));
  EXPECT_TRUE(PortKindMatches(2, 0, false));
}

TEST(FiberEndOps, FibresOfAPortAndPortRecords) {
  const TNCPPortIndex a(0, 0x300001, -1, 1, -1, 2);
  const TNCPPortIndex z(0, 0x300002, -1, 5, -1, 3);
  TELinkweave f = Between(a, z, 2);  // one way: leaves a, enters z
  f.m_iFiberID = 31;
  ASSERT_NE(nullptr, pSDHDataManager);
  pSDHDataManager->LoadRecords({f}, {});
  // The start value 0 is neither a fibre id used here nor the "none" value, so each -1 below has
  // to come from the call, which also overwrites what the previous call left.
  int out = 0, in = 0;
  EXPECT_EQ(0u, GetFiberIDByPortIndex(a, out, in));
  EXPECT_EQ(31, out);
  EXPECT_EQ(-1, in);
  EXPECT_EQ(0u, GetFiberIDByPortIndex(z, out, in));
  EXPECT_EQ(-1, out);
  EXPECT_EQ(31, in);
  // An unknown port is no error: the code is 0 and both ids are -1, so a caller has to look at the
  // ids.
  EXPECT_EQ(0u, GetFiberIDByPortIndex(TNCPPortIndex(0, 0x300009, -1, 1, -1, 1), out, in));
  EXPECT_EQ(-1, out);
  EXPECT_EQ(-1, in);
  // The cache is shared with the other tests of this process, so the fibre is taken out again.
  pSDHDataManager->LoadRecords({}, {});

  TNCPPort port;
  port.m_index = TNCPPortIndex(0, 0x300001, 2, 3, -1, 4);
  port.m_iPortType = 1802;
  TEFiberPort fp;
  // Set to true beforehand so that the check at the end shows the conversion itself clearing it.
  fp.usable = true;
  FiberPort2TEFiberPort(port, fp);
  EXPECT_EQ(0x300001u, fp.neID);
  EXPECT_EQ(2, fp.shelfID);
  EXPECT_EQ(3u, fp.slotID);
  EXPECT_EQ(4u, fp.portID);
  EXPECT_EQ(1802, fp.type);
  EXPECT_FALSE(fp.usable);
}

}  // namespace
