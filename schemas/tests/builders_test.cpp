// The hand-written builders and readers of the schemas, as tables of cases.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "AsnCodec.h"
#include "AsnDateTimeText.h"
#include "AsnErrInfoConvert.h"
#include "AsnLinkPropertyBatch.h"
#include "QAsnFiberInfoRules.h"
#include "QAsnPortKey.h"
#include "ReflClassInfor.h"
#include "asnalarm.h"
#include "asnglobal.h"
#include "asntopo.h"
#include "qcommon.h"
#include "qinventoryfiber.h"
#include "qinventoryne.h"

namespace {

std::string Text(const AsnOcts& o) { return std::string(o.c_str(), o.Len()); }

std::string Enc(const AsnType& v) {
  std::string s;
  EXPECT_TRUE(AsnEncode(v, s, 1 << 24));
  return s;
}

// Local time zone fixed for the date-time text cases.
class FixedZone : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("TZ", "UTC-2", 1);
    tzset();
  }
};

}  // namespace

// The irregular optional indices 0, 1, 2, 3, 5, 4 of the alarm record.
TEST(AlarmQuery, IrregularOptionalIndicesRoundTrip) {
  const refl::CClassInfor& ci = AsnSvrToOtherQryRespResultStrc().ClassInfor();
  EXPECT_EQ(ci.FindAttrib("strFdn")->GetIndex(), 5);
  EXPECT_EQ(ci.FindAttrib("addiInfoList")->GetIndex(), 4);
  struct Case {
    bool fdn, list;
    unsigned char tag;  // the context tag that must appear
  };
  for (const Case& c : {Case{true, false, 0x85}, Case{false, true, 0xA4}, Case{true, true, 0x85}}) {
    AsnSvrToOtherQryRespResultStrc r;
    if (c.fdn) r.strFdn->Set("fdn");
    if (c.list) r.addiInfoList.GetOrCreate();
    std::string bytes = Enc(r);
    EXPECT_NE(bytes.find(static_cast<char>(c.tag)), std::string::npos);
    AsnSvrToOtherQryRespResultStrc back;
    ASSERT_TRUE(AsnDecode(back, bytes));
    EXPECT_EQ(static_cast<bool>(back.strFdn), c.fdn);
    EXPECT_EQ(static_cast<bool>(back.addiInfoList), c.list);
    EXPECT_EQ(Enc(back), bytes);
  }
}

TEST(LinkProperty, BatchesOfAHundredAndTheRest) {
  struct Case {
    size_t fibres;
    long long direction;
    std::vector<size_t> sizes;
  };
  const Case cases[] = {
      {250, 1, {100, 100, 50}}, {100, 2, {100}}, {101, -1, {100, 1}}, {0, 1, {}}, {3, -1, {3}},
  };
  for (const Case& c : cases) {
    std::vector<LinkStyleTarget> fibres(c.fibres);
    for (size_t i = 0; i < c.fibres; ++i) {
      fibres[i].topoLinkId = "link" + std::to_string(i);
      fibres[i].fiberType = 310;
    }
    std::vector<size_t> sizes;
    std::vector<std::string> ids;
    size_t n = BuildLinkPropertyBatches(
        9, fibres, 3, 4, c.direction,
        [&](const AsnMapIfUpdateLinkPropertyReq& req) {
          EXPECT_EQ(static_cast<long long>(req.iUserID), 9);
          sizes.push_back(req.lstLink.Count());
          for (const AsnLinkProperty& p : req.lstLink) {
            ids.push_back(Text(p.strLinkID));
            EXPECT_EQ(static_cast<long long>(*p.iLineWidth.get()), 3);
            EXPECT_EQ(static_cast<long long>(*p.iLineType.get()), 4);
            EXPECT_EQ(static_cast<long long>(*p.iViewID.get()), 101);
            EXPECT_EQ(static_cast<bool>(p.iDirection), c.direction != -1);
            if (p.iDirection) {
              EXPECT_EQ(static_cast<long long>(*p.iDirection.get()), c.direction);
            }
            EXPECT_FALSE(p.strLabel || p.strLeftPortID || p.iLeftPortType || p.strRightPortID ||
                         p.iRightPortType || p.iStatusDmPID || p.iAppProcID || p.strComment);
          }
        });
    EXPECT_EQ(sizes, c.sizes) << c.fibres;
    EXPECT_EQ(n, c.sizes.size());
    ASSERT_EQ(ids.size(), c.fibres);
    for (size_t i = 0; i < ids.size(); ++i) EXPECT_EQ(ids[i], "link" + std::to_string(i));
  }
}

TEST(LinkProperty, VirtualStaticAndOtmInnerFibresAreSkipped) {
  std::vector<LinkStyleTarget> fibres = {
      {"a", 310, false, "A"}, {"b", 311, false, "B"}, {"c", 314, false, "C"},
      {"d", 312, true, "D"},  {"e", 313, false, "E"},
  };
  std::vector<std::string> ids, skipped;
  BuildLinkPropertyBatches(
      1, fibres, 1, 1, 1,
      [&](const AsnMapIfUpdateLinkPropertyReq& req) {
        for (const AsnLinkProperty& p : req.lstLink) ids.push_back(Text(p.strLinkID));
      },
      &skipped);
  EXPECT_EQ(ids, (std::vector<std::string>{"a", "e"}));
  EXPECT_EQ(skipped, (std::vector<std::string>{"B", "C", "D"}));
}

TEST(LinkProperty, MicrowaveLinkState) {
  for (bool mismatch : {true, false}) {
    AsnTopoStatusInfoReq req;
    BuildMicroLinkTopoStatus("L1", mismatch, req);
    BuildMicroLinkTopoStatus("L1", mismatch, req);
    ASSERT_EQ(req.Count(), 1u);
    EXPECT_EQ(Text(req.First()->strObjID), "L1");
    ASSERT_EQ(req.First()->oStatus.Count(), 1u);
    const AsnSeviceState& s = *req.First()->oStatus.First();
    EXPECT_EQ(static_cast<long long>(s.iStatus), mismatch ? 7 : 0);
    EXPECT_EQ(static_cast<long long>(s.iStatusMask), 7);
    EXPECT_EQ(static_cast<long long>(s.iPos), 1);
  }
}

TEST(ErrInfoConvert, ErrorsInOrderAndTheConvertedErrorsResult) {
  struct Case {
    int errors;
    int srcResult;
    long long result;
  };
  for (const Case& c : {Case{2, 0, 0x42008121}, Case{2, 77, 0x42008121}, Case{0, 0, 0}, Case{0, 55, 55}}) {
    qcommon::QAsnErrInfoReturn src;
    src.result = c.srcResult;
    for (int i = 0; i < c.errors; ++i) {
      qcommon::QAsnErrInfo* e = src.errList->Append();
      e->objID.Append()->Set(100 + i);
      if (i == 0) e->objName->Set("first");
      e->errCode = 10 + i;
      if (i == 1) e->strOperDesc->Set("second op");
    }
    AsnErrInfoReturn out;
    out.errList.Append()->strObjName = "stale";
    ConvertErrInfoReturn(src, out);
    ASSERT_TRUE(out.result);
    EXPECT_EQ(static_cast<long long>(*out.result.get()), c.result);
    ASSERT_EQ(out.errList.Count(), static_cast<unsigned long>(c.errors));
    if (c.errors) {
      EXPECT_EQ(Text(out.errList.At(0)->strObjName), "first");
      EXPECT_EQ(static_cast<long long>(out.errList.At(0)->errCode), 10);
      EXPECT_EQ(out.errList.At(0)->strOperDesc.Len(), 0u);
      EXPECT_EQ(out.errList.At(1)->strObjName.Len(), 0u);
      EXPECT_EQ(static_cast<long long>(out.errList.At(1)->errCode), 11);
      EXPECT_EQ(Text(out.errList.At(1)->strOperDesc), "second op");
    }
  }
}

TEST_F(FixedZone, DateTimeText) {
  struct Case {
    long long y, mo, d, h, mi, s;
    const char* text;
  };
  const Case cases[] = {
      {2024, 3, 7, 9, 5, 1, "2024-03-07 09:05:01"},
      {0, 0, 0, 0, 0, 0, "0000-00-00 00:00:00"},
      {12345, 12, 31, 23, 59, 60, "12345-12-31 23:59:60"},
  };
  for (const Case& c : cases) {
    AsnDateTimeType t;
    t.year = c.y;
    t.month = c.mo;
    t.day = c.d;
    t.hour = c.h;
    t.minute = c.mi;
    t.second = c.s;
    EXPECT_EQ(AsnDateTimeToText(t), c.text);
  }
  time_t when = 1700000000;  // 2023-11-14 22:13:20 UTC
  struct tm tm;
  localtime_r(&when, &tm);
  AsnDateTimeType t;
  AsnDateTimeFromTm(tm, t);
  EXPECT_EQ(AsnDateTimeToText(t), "2023-11-15 00:13:20");
}

TEST(PortKey, AbsentShelfSubSlotAndNameReadAsNone) {
  qcommon::PortKey keys[3];
  keys[0].neId = 0x300001;
  keys[0].slotId = 3;
  keys[0].portId = 4;
  keys[1] = keys[0];
  keys[1].shelfId = 2;
  keys[1].subSlotId = 0;
  keys[1].cliName = "eth1";
  keys[2] = keys[0];
  keys[2].oneId = 8;
  keys[2].shelfId = 0;
  for (const qcommon::PortKey& k : keys) {
    qcommon::QAsnPortIndex idx;
    qcommon::WritePortIndex(k, idx);
    EXPECT_EQ(static_cast<bool>(idx.shelfID), k.shelfId != -1);
    EXPECT_EQ(static_cast<bool>(idx.subSlotID), k.subSlotId != -1);
    EXPECT_EQ(static_cast<bool>(idx.cliname), !k.cliName.empty());
    qcommon::QAsnPortIndex back;
    ASSERT_TRUE(AsnDecode(back, Enc(idx)));
    qcommon::PortKey r = qcommon::ReadPortIndex(back);
    EXPECT_EQ(r.oneId, k.oneId);
    EXPECT_EQ(r.neId, k.neId);
    EXPECT_EQ(r.shelfId, k.shelfId);
    EXPECT_EQ(r.slotId, k.slotId);
    EXPECT_EQ(r.subSlotId, k.subSlotId);
    EXPECT_EQ(r.portId, k.portId);
    EXPECT_EQ(r.cliName, k.cliName);
  }
}

namespace {

qinventoryfiber::FiberRecordFields SampleFiber() {
  qinventoryfiber::FiberRecordFields f;
  f.uniqueId = "U-1";
  f.phyId = 17;
  f.name = "f17";
  f.type = 310;
  f.direction = 1;
  f.src.neId = 0x300001;
  f.src.slotId = 2;
  f.src.portId = 1;
  f.snk.neId = 0x300002;
  f.snk.shelfId = 1;
  f.snk.slotId = 5;
  f.snk.subSlotId = 2;
  f.snk.portId = 3;
  f.snk.cliName = "ge1";
  f.level = 6401;
  f.state = 2;
  f.length = 12.5;
  f.wane = 0.25;
  f.builder = "admin";
  f.memo = "remark";
  f.buildTime = 1700000000;
  f.reserve = 1;
  f.maintenanceState = 1;
  f.delayTime = 4000000000ULL;
  f.failureRate = 1.5;
  f.mttr = 8;
  f.mediumType = 4;
  f.srcPortFdn = "NE=1,PORT=1";
  f.srcPortMoc = "PTP";
  f.weight = 3;
  return f;
}

std::vector<std::string> ItemNames(const qinventoryfiber::QAsnFiberInfo& in) {
  std::vector<std::string> v;
  for (const qcommon::QAsnNameAndValueString& nv : *in.exAttribList.get()) v.push_back(Text(nv.name));
  return v;
}

std::string Item(const qinventoryfiber::QAsnFiberInfo& in, const char* name) {
  for (const qcommon::QAsnNameAndValueString& nv : *in.exAttribList.get())
    if (Text(nv.name) == name) return Text(nv.value);
  return "<none>";
}

}  // namespace

TEST_F(FixedZone, FiberInfoWrittenInFull) {
  qinventoryfiber::FiberRecordFields f = SampleFiber();
  qinventoryfiber::QAsnFiberInfo info;
  qinventoryfiber::WriteFiberInfo(f, info);
  EXPECT_EQ(Text(*info.uniqueid.get()), "U-1");
  EXPECT_EQ(Text(*info.length.get()), "   12.5000");
  EXPECT_EQ(Text(*info.wane.get()), "    0.2500");
  EXPECT_FALSE(info.srcPort->shelfID);
  EXPECT_FALSE(info.srcPort->subSlotID);
  EXPECT_FALSE(info.srcPort->cliname);
  EXPECT_TRUE(info.snkPort->shelfID && info.snkPort->subSlotID && info.snkPort->cliname);
  EXPECT_EQ(static_cast<int>(*info.level.get()), 6401);
  EXPECT_EQ(Text(info.poSrcPortFDN.get()->strFDN), "NE=1,PORT=1");
  EXPECT_EQ(static_cast<int>(info.poSrcPortFDN.get()->neID), 0x300001);
  const std::vector<std::string> order = {"Memo",  "Length",           "Wane",      "BuildTime", "BuildTime_t",
                                          "Reserve", "Ratio", "MaintenanceState", "DelayTime", "dn",
                                          "failureRate", "mttr"};
  EXPECT_EQ(ItemNames(info), order);
  EXPECT_EQ(Item(info, "Length"), "12.5000");
  EXPECT_EQ(Item(info, "BuildTime"), "2023-11-15 00:13:20");
  EXPECT_EQ(Item(info, "BuildTime_t"), "1700000000");
  EXPECT_EQ(Item(info, "Reserve"), "1");
  EXPECT_EQ(Item(info, "MaintenanceState"), "16");
  EXPECT_EQ(Item(info, "DelayTime"), "4000000000");
  EXPECT_EQ(Item(info, "failureRate"), "      1.50");

  // A hybrid microwave link: the two hybrid items first, the capacity level
  // in `level`.
  f.level = 61441;
  f.hybridLinkLevel = 57344 + 300;
  f.hybridCapacity = 9;
  qinventoryfiber::QAsnFiberInfo hybrid;
  qinventoryfiber::WriteFiberInfo(f, hybrid);
  std::vector<std::string> horder = {"hybrid_maxcapcicty", "hybrid_capacitylevel"};
  horder.insert(horder.end(), order.begin(), order.end());
  EXPECT_EQ(ItemNames(hybrid), horder);
  EXPECT_EQ(Item(hybrid, "hybrid_maxcapcicty"), "61441");
  EXPECT_EQ(Item(hybrid, "hybrid_capacitylevel"), "9");
  EXPECT_EQ(static_cast<int>(*hybrid.level.get()), 57344 + 300);
}

TEST_F(FixedZone, FiberInfoWriteThenReadKeepsTheFibre) {
  qinventoryfiber::FiberRecordFields f = SampleFiber();
  qinventoryfiber::QAsnFiberInfo info;
  qinventoryfiber::WriteFiberInfo(f, info);
  qinventoryfiber::QAsnFiberInfo wire;
  ASSERT_TRUE(AsnDecode(wire, Enc(info)));
  qinventoryfiber::FiberRecordFields r = qinventoryfiber::ReadFiberInfo(wire, 5);
  EXPECT_EQ(r.uniqueId, f.uniqueId);
  EXPECT_EQ(r.src.shelfId, -1);
  EXPECT_EQ(r.src.subSlotId, -1);
  EXPECT_EQ(r.snk.shelfId, 1);
  EXPECT_EQ(r.snk.cliName, "ge1");
  EXPECT_EQ(r.level, 6401);
  EXPECT_EQ(r.state, 2);
  EXPECT_DOUBLE_EQ(r.length, 12.5);
  EXPECT_DOUBLE_EQ(r.wane, 0.25);
  EXPECT_EQ(r.memo, "remark");
  EXPECT_EQ(r.buildTime, 1700000000);
  EXPECT_EQ(r.reserve, 1);
  EXPECT_EQ(r.maintenanceState, 16);
  EXPECT_EQ(r.delayTime, 4000000000ULL);
  EXPECT_DOUBLE_EQ(r.failureRate, 1.5);
  EXPECT_EQ(r.mttr, 8);
  EXPECT_EQ(r.mediumType, 4);
  EXPECT_EQ(r.srcPortFdn, "NE=1,PORT=1");
  EXPECT_EQ(r.snkPortFdn, "");  // written empty, so not taken
  EXPECT_EQ(r.weight, 3);
}

TEST_F(FixedZone, FiberInfoReadDefaults) {
  struct Item {
    const char* name;
    const char* value;
  };
  struct Case {
    const char* what;
    bool length, wane;  // members present ("7.0" and "2.0")
    std::vector<Item> items;
    double expLength, expWane;
    time_t expBuild;
  };
  const time_t now = 1234567;
  const Case cases[] = {
      {"nothing", false, false, {}, 1.0, -1.0, now},
      {"items only", false, false, {{"Length", "3.5"}, {"Wane", "0.5"}}, 3.5, 0.5, now},
      {"members win over items", true, true, {{"Length", "3.5"}, {"Wane", "0.5"}}, 7.0, 2.0, now},
      {"build time text", false, false, {{"BuildTime", "2023-11-15 00:13:20"}, {"BuildTime_t", "99"}}, 1.0, -1.0,
       1700000000},
      {"unreadable build time text", false, false, {{"BuildTime", "yesterday"}, {"BuildTime_t", "99"}}, 1.0, -1.0,
       99},
      {"unreadable seconds", false, false, {{"BuildTime_t", "soon"}}, 1.0, -1.0, now},
      {"unreadable length", false, false, {{"Length", "long"}}, 1.0, -1.0, now},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    qinventoryfiber::QAsnFiberInfo info;
    if (c.length) info.length->Set("    7.0000");
    if (c.wane) info.wane->Set("2.0");
    for (const Item& i : c.items) {
      qcommon::QAsnNameAndValueString* nv = info.exAttribList->Append();
      nv->name = i.name;
      nv->value = i.value;
    }
    qinventoryfiber::FiberRecordFields r = qinventoryfiber::ReadFiberInfo(info, now);
    EXPECT_EQ(r.level, -1);
    EXPECT_EQ(r.state, 0);
    EXPECT_EQ(r.mediumType, 0);
    EXPECT_DOUBLE_EQ(r.length, c.expLength);
    EXPECT_DOUBLE_EQ(r.wane, c.expWane);
    EXPECT_EQ(r.memo, "");
    EXPECT_EQ(r.buildTime, c.expBuild);
    EXPECT_EQ(r.src.shelfId, -1);
    EXPECT_EQ(r.src.subSlotId, -1);
    EXPECT_EQ(r.src.cliName, "");
  }
}

TEST(FiberTemplate, WeightAloneSelectsNothing) {
  qinventoryfiber::QAsnFiberInfoTemplate t;
  EXPECT_FALSE(qinventoryfiber::FiberTemplateSelectsAny(t));
  t.weight.GetOrCreate();
  EXPECT_FALSE(qinventoryfiber::FiberTemplateSelectsAny(t));
  t.exAttribList.GetOrCreate();
  EXPECT_TRUE(qinventoryfiber::FiberTemplateSelectsAny(t));
  qinventoryfiber::QAsnFiberInfoTemplate l;
  l.level->strCondition = "level";
  EXPECT_TRUE(qinventoryfiber::FiberTemplateSelectsAny(l));
}

// An NE record without OPTIONAL members carries its seven mandatory fields
// only.
TEST(NeInfo, WithoutOptionalsEncodesSevenFields) {
  qinventoryne::QAsnNEInfo ne;
  ne.neID = 0x300001;
  ne.name = "NE-1";
  std::string bytes = Enc(ne);
  ASSERT_GE(bytes.size(), 2u);
  ASSERT_EQ(static_cast<unsigned char>(bytes[0]), 0x30);
  ASSERT_EQ(static_cast<size_t>(static_cast<unsigned char>(bytes[1])), bytes.size() - 2);
  std::vector<unsigned char> tags;
  for (size_t i = 2; i + 1 < bytes.size(); i += 2 + static_cast<unsigned char>(bytes[i + 1]))
    tags.push_back(static_cast<unsigned char>(bytes[i]));
  EXPECT_EQ(tags, (std::vector<unsigned char>{2, 2, 2, 2, 2, 2, 4}));
}

TEST(FiberTemplate, ChangedAttributesBecomeNamedColumns) {
  using qinventoryfiber::FiberChanges;
  struct Case {
    const char* what;
    FiberChanges c;
    std::vector<std::pair<std::string, std::string>> columns;  // member, strCondition
  };
  auto with = [](void (*set)(FiberChanges&)) {
    FiberChanges c;
    set(c);
    return c;
  };
  const Case cases[] = {
      {"nothing", FiberChanges(), {}},
      {"length and memo", with([](FiberChanges& c) { c.length = c.memo = true; }),
       {{"length", "length"}, {"memo", "memo"}}},
      {"items: the last in order", with([](FiberChanges& c) { c.reserve = c.mttr = c.failureRate = true; }),
       {{"exAttribList", "mttr"}}},
      {"user marker alone", with([](FiberChanges& c) { c.userMarker = true; }), {{"userLabel", "userMarker"}}},
      {"label and marker", with([](FiberChanges& c) { c.userLabel = c.userMarker = true; }),
       {{"userLabel", "userMarker"}}},
      {"every attribute", with([](FiberChanges& c) {
         c.level = c.userLabel = c.owner = c.length = c.wane = c.name = c.maintain = c.memo = c.mediumType = true;
         c.delayTime = c.maintenanceState = true;
       }),
       {{"level", "level"}, {"userLabel", "userLabel"}, {"owner", "owner"}, {"length", "length"},
        {"wane", "wane"}, {"name", "name"}, {"maintain", "maintain"}, {"memo", "memo"},
        {"mediumType", "mediumType"}, {"exAttribList", "DelayTime"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    qinventoryfiber::QAsnFiberInfoTemplate t;
    qinventoryfiber::BuildFiberChangeTemplate(c.c, t);
    std::vector<std::pair<std::string, std::string>> got;
    const refl::CClassInfor& ci = t.ClassInfor();
    for (size_t i = 0; i < ci.GetAttribCount(); ++i) {
      const void* member = ci.GetAttrib(i).MemberOf(static_cast<const void*>(&t));
      const auto* col = static_cast<const refl::MayNullPointer<qcommon::QAsnColumn>*>(member)->get();
      if (col) got.emplace_back(ci.GetAttrib(i).GetName(), Text(col->strCondition));
    }
    EXPECT_EQ(got, c.columns);
    EXPECT_EQ(qinventoryfiber::FiberTemplateSelectsAny(t), !c.columns.empty());
  }
}

namespace {

// The names of the present OPTIONAL members of a fibre record.
std::vector<std::string> PresentOptionals(const qinventoryfiber::QAsnFiberInfo& in) {
  std::vector<std::string> v;
  const refl::CClassInfor& ci = in.ClassInfor();
  for (size_t i = 0; i < ci.GetAttribCount(); ++i) {
    const refl::CAttribInfor& a = ci.GetAttrib(i);
    if (!a.GetType().MayBeNull()) continue;
    void* p;
    std::memcpy(&p, a.MemberOf(static_cast<const void*>(&in)), sizeof p);
    if (p) v.push_back(a.GetName());
  }
  return v;
}

}  // namespace

TEST(FiberInfoForms, ReducedRecordsCarryTheirMembersOnly) {
  typedef std::vector<std::string> Names;
  qinventoryfiber::FiberRecordFields f = SampleFiber();
  {
    qinventoryfiber::QAsnFiberInfo in;
    qinventoryfiber::WriteFiberInfoForFilter(f, in);
    EXPECT_EQ(PresentOptionals(in), (Names{"level", "poSrcPortFDN", "poSnkPortFDN", "weight"}));
    EXPECT_EQ(Text(in.fiberUniqueID), "U-1");
  }
  {
    qinventoryfiber::QAsnFiberInfo in;
    qinventoryfiber::WriteFiberInfoForPortPairs(f, 3, in);
    EXPECT_EQ(PresentOptionals(in), (Names{"exAttribList", "poSrcPortFDN", "poSnkPortFDN"}));
    EXPECT_EQ(in.fiberUniqueID.Len(), 0u);
    EXPECT_EQ(static_cast<int>(in.type), 0);
    EXPECT_EQ(ItemNames(in), (Names{"alarmlevel"}));
    EXPECT_EQ(Item(in, "alarmlevel"), "3");
  }
  struct Case {
    const char* what;
    qinventoryfiber::FiberParaSelect which;
    bool set;
    double wane;
    Names present;
    const char *waneText, *lengthText;
    int medium;
  };
  const Case cases[] = {
      {"ask for all", {true, true, true}, false, 0.25, {"wane", "length", "mediumType"}, "", "", 0},
      {"set all", {true, true, true}, true, 0.25, {"wane", "length", "mediumType"}, "    0.2500", "   12.5000", 4},
      {"set with no loss", {true, true, true}, true, -1.0, {"length", "mediumType"}, nullptr, "   12.5000", 4},
      {"ask for the loss", {true, false, false}, false, -1.0, {"wane"}, "", nullptr, -1},
      {"set the medium", {false, false, true}, true, 0.25, {"mediumType"}, nullptr, nullptr, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    f.wane = c.wane;
    qinventoryfiber::QAsnFiberInfo in;
    qinventoryfiber::WriteFiberInfoForDevices(f, c.which, c.set, in);
    Names want = c.present;
    want.push_back("poSrcPortFDN");
    want.push_back("poSnkPortFDN");
    Names got = PresentOptionals(in);
    std::sort(want.begin(), want.end());
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, want);
    if (c.waneText) {
      EXPECT_EQ(Text(*in.wane.get()), c.waneText);
    }
    if (c.lengthText) {
      EXPECT_EQ(Text(*in.length.get()), c.lengthText);
    }
    if (c.medium >= 0) {
      EXPECT_EQ(static_cast<int>(*in.mediumType.get()), c.medium);
    }
    EXPECT_EQ(Text(in.fiberUniqueID), "U-1");
    EXPECT_EQ(static_cast<int>(in.type), 310);
  }
}
