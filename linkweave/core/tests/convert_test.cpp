// Fibre records into the module's messages: the fibre-information message
// and the order of its extra attributes, the memo escaping, port indexes and
// fibre-end records and port-index lists.
#include <gtest/gtest.h>

#include "AsnFiberRecord.h"
#include "FiberConvert.h"
#include "FiberErrors.h"
#include "qcommon.h"
#include "qinventoryfiber.h"

namespace {

using ns_utilmib::TELinkweave;
using ns_utilmib::TNCPPortIndex;

TELinkweave Sample() {
  TELinkweave f;
  f.m_iFiberID = 12;
  f.m_strName = "F12";
  f.m_strUniqueID = "u12";
  f.m_strDN = "dn12";
  f.m_llSrcOneID = 0;
  f.SetSrcPort(TNCPPortIndex(0, 0x300001, -1, 1, -1, 2));
  f.SetSnkPort(TNCPPortIndex(0, 0x300002, 2, 5, 1, 3, "cli-z"));
  // Set after SetSnkPort because the index passed there carries ONE id 0; the message below has to
  // show this id.
  f.m_llSnkOneID = 0x3E0001;
  f.m_strSrcFDN = "NE=3145729,S=1,P=2";
  f.m_dLength = 12.5;
  f.m_fWane = 0.25f;
  f.m_fFailureRate = 1.5f;
  f.m_iMttr = -3;
  f.m_usReserveStatus = 1;
  f.m_iMaintainState = 0;
  f.m_llDelayTime = 40;
  f.m_llBuildTime = 1614902400;
  f.m_strRatio = "1:2";
  f.m_strMemo = "a\\;b\"c";
  return f;
}

// Works in one pass over the input: a backslash is doubled, a quote gets a backslash in front, and
// a semicolon becomes a backslash and a tilde. The two characters \; therefore give four, \\\~,
// and the backslash added for the semicolon is not doubled again.
TEST(FiberConvert, MemoEscaping) {
  struct Case {
    std::string in, out;
  };
  for (const Case& c : std::vector<Case>{
           {"plain", "plain"}, {"\\;", "\\\\\\~"}, {"say \"hi\"", "say \\\"hi\\\""}, {"a;b", "a\\~b"}, {"", ""}})
    EXPECT_EQ(c.out, EscapeMemoText(c.in)) << c.in;
}

TEST(FiberConvert, FibreInformationMessage) {
  // The flag changes the Memo item alone; the other expectations are the same in both rounds.
  for (bool escape : {true, false}) {
    TELinkweave f = Sample();
    qinventoryfiber::QAsnFiberInfo msg;
    Linkweave2QAsnFiberInfo(f, msg, escape);
    EXPECT_EQ(12, msg.fiberPhyID.Value());
    EXPECT_EQ("F12", msg.name.str());
    // Shelf and sub-slot -1 leave their members out.
    EXPECT_EQ(nullptr, msg.srcPort->shelfID.get());
    EXPECT_EQ(nullptr, msg.srcPort->subSlotID.get());
    EXPECT_EQ(nullptr, msg.srcPort->cliname.get());
    ASSERT_NE(nullptr, msg.snkPort->shelfID.get());
    EXPECT_EQ(2, msg.snkPort->shelfID.get()->Value());
    EXPECT_EQ(1, msg.snkPort->subSlotID.get()->Value());
    EXPECT_EQ("cli-z", msg.snkPort->cliname.get()->str());
    EXPECT_EQ(0x3E0001, msg.snkPort->oneID.Value());
    // Length and loss are written with four decimals, the failure rate further down with two: 12.5
    // gives "12.5000", 1.5 gives "1.50".
    EXPECT_EQ("12.5000", msg.length.get()->str());
    EXPECT_EQ("0.2500", msg.wane.get()->str());
    EXPECT_EQ("NE=3145729,S=1,P=2", msg.poSrcPortFDN.get()->strFDN.str());
    // The NE number 3145729 in the FDN text is 0x300001 in decimal, the NE of the source port.
    EXPECT_EQ(0x300001, msg.poSrcPortFDN.get()->neID.Value());

    std::vector<std::pair<std::string, std::string>> items;
    for (const qcommon::QAsnNameAndValueString& i : *msg.exAttribList.get())
      items.emplace_back(i.name.str(), i.value.str());
    std::vector<std::string> names;
    for (const auto& i : items) names.push_back(i.first);
    EXPECT_EQ((std::vector<std::string>{"Memo", "Length", "Wane", "BuildTime", "BuildTime_t", "Reserve", "Ratio",
                                        "MaintenanceState", "DelayTime", "dn", "failureRate", "mttr"}),
              names);
    // Fatal on purpose, as the checks below index the items up to 11.
    ASSERT_EQ(12u, items.size());
    EXPECT_EQ(escape ? "a\\\\\\~b\\\"c" : "a\\;b\"c", items[0].second);
    EXPECT_EQ("12.5000", items[1].second);
    EXPECT_EQ("0.2500", items[2].second);
    // The text form is only checked for being there; the exact moment is checked by the next item,
    // which holds the seconds.
    EXPECT_FALSE(items[3].second.empty());
    EXPECT_EQ("1614902400", items[4].second);
    EXPECT_EQ("1", items[5].second);
    EXPECT_EQ("1:2", items[6].second);
    EXPECT_EQ("0", items[7].second);
    EXPECT_EQ("40", items[8].second);
    EXPECT_EQ("dn12", items[9].second);
    EXPECT_EQ("1.50", items[10].second);
    EXPECT_EQ("-3", items[11].second);
  }
  TELinkweave maint = Sample();
  // The state is not passed on as it is: 0 goes out as "0", but 1 goes out as "16". Items 5 and 7
  // are Reserve and MaintenanceState in the order checked above.
  maint.m_iMaintainState = 1;
  maint.m_usReserveStatus = 0;
  qinventoryfiber::QAsnFiberInfo msg;
  Linkweave2QAsnFiberInfo(maint, msg, false);
  EXPECT_EQ("0", msg.exAttribList.get()->At(5)->value.str());
  EXPECT_EQ("16", msg.exAttribList.get()->At(7)->value.str());
}

TEST(FiberConvert, PortIndexesAndFibreEnds) {
  asnfiber::AsnFiberPortInfo plain;
  // A value the conversion cannot produce from this index, to show that it leaves the ONE id to
  // its caller.
  plain.oneID = 99;
  TNCPPortIndex2AsnFiberPortInfo(TNCPPortIndex(0, 0x300001, -1, 4, -1, 7), plain);
  EXPECT_EQ(99, plain.oneID.Value());  // untouched
  EXPECT_EQ(0x300001, plain.neId.Value());
  EXPECT_EQ(4, plain.slotId.Value());
  EXPECT_EQ(7, plain.portId.Value());
  EXPECT_EQ(nullptr, plain.shelfId.get());
  EXPECT_EQ(nullptr, plain.subSlotID.get());
  EXPECT_EQ(nullptr, plain.cliName.get());
  asnfiber::AsnFiberPortInfo full;
  TNCPPortIndex2AsnFiberPortInfo(TNCPPortIndex(0, 0x300001, 2, 4, 1, 7, "c"), full);
  EXPECT_EQ(2, full.shelfId.get()->Value());
  EXPECT_EQ(1, full.subSlotID.get()->Value());
  EXPECT_EQ("c", full.cliName.get()->str());

  // Starts with one entry, so the check after the null list proves that the output is emptied even
  // when the call is refused.
  std::list<TNCPPortIndex> out{TNCPPortIndex()};
  EXPECT_EQ(FIBER_ERR_NO_INVENT_ACCESS, QAsnPortIndexList2TNCPPortIndexList(nullptr, out));
  EXPECT_TRUE(out.empty());
  qcommon::QAsnPortIndexList list;
  TNCPPortIndex2QAsnPortIndex(TNCPPortIndex(0, 0x300001, -1, 4, -1, 7), 0, *list.Append());
  TNCPPortIndex2QAsnPortIndex(TNCPPortIndex(0, 0x300002, 3, 5, 2, 8, "x"), 0x3E0001, *list.Append());
  // Shelf and sub-slot 0 are ids, not "none".
  TNCPPortIndex2QAsnPortIndex(TNCPPortIndex(0, 0x300003, 0, 6, 0, 9), 0, *list.Append());
  ASSERT_EQ(0u, QAsnPortIndexList2TNCPPortIndexList(&list, out));
  ASSERT_EQ(3u, out.size());
  EXPECT_EQ(TNCPPortIndex(0, 0x300001, -1, 4, -1, 7), out.front());
  // The ONE id of the message is not taken.
  EXPECT_EQ(TNCPPortIndex(0, 0x300002, 3, 5, 2, 8, "x"), *std::next(out.begin()));
  EXPECT_EQ(0u, std::next(out.begin())->m_ulOneID);
  // Whether the optional member is present tells "none" from an id: an absent shelf comes back as
  // -1, a shelf sent as 0 comes back as 0.
  EXPECT_EQ(TNCPPortIndex(0, 0x300003, 0, 6, 0, 9), out.back());
}

}  // namespace
