// The foreign-vendor NE manager's message classes: its q_nedeployment half
// round-trips and pyasn1 reads it as we wrote it; the tag cases, list kinds
// and defaults of the port, NE-state, IP-interface-table and service classes
// it carries; malformed input raises CSM_Exception and reads nothing beyond
// the buffer. The generic checks of the classes under schemas/ are
// test_schemas'.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "AsnBuf.h"
#include "AsnCodec.h"
#include "CSM_Exception.h"
#include "OutlanderDeploy.h"
#include "SchemaTable.h"
#include "SchemaWalk.h"
#include "TestSupport.h"
#include "asnemsif.h"
#include "qinventoryne.h"
#include "qinvinterfacemodel.h"
#include "qinvinterfaceop.h"
#include "serviceinfo.h"

using schematable::ClassRow;
using tolva_test::Hex;

namespace {

std::string Enc(const AsnType& v) {
  std::string s;
  if (!AsnEncode(v, s, 1 << 24)) return "<encode failed>";
  return s;
}

std::string Unhex(std::string h) {
  h.erase(std::remove(h.begin(), h.end(), ' '), h.end());
  std::string out;
  for (size_t i = 0; i + 1 < h.size(); i += 2) out.push_back(static_cast<char>(std::stoi(h.substr(i, 2), nullptr, 16)));
  return out;
}

// Decodes bytes with BDec; the CSM_Exception code, or 0 when none was thrown.
long DecodeCode(AsnType& into, const std::string& bytes) {
  AsnBuf b(bytes.data(), bytes.size());
  try {
    into.BDec(b);
  } catch (CSM_Exception* e) {
    long code = e->GetCode();
    delete e;
    return code == 0 ? -9999 : code;
  }
  return 0;
}

}  // namespace

TEST(OutlanderSchemas, DeploymentClassesRoundTripAndPyasn1ReadsThem) {
  ASSERT_EQ(schematable::kClassCount, 5u);
  tolva_test::TempDir dir;
  std::string samples = dir.File("samples.txt"), out = dir.File("out.txt");
  std::vector<std::string> expected, names;
  {
    std::ofstream f(samples);
    for (size_t i = 0; i < schematable::kClassCount; ++i) {
      const ClassRow& row = schematable::kClasses[i];
      for (bool optionals : {true, false}) {
        std::unique_ptr<AsnSequence> m(static_cast<AsnSequence*>(row.create()));
        schemawalk::Filler fill;
        fill.optionals = optionals;
        fill.Fill(*m);
        const std::string once = Enc(*m);
        ASSERT_NE(once, "<encode failed>") << row.qname;
        std::unique_ptr<AsnSequence> back(static_cast<AsnSequence*>(row.create()));
        ASSERT_TRUE(AsnDecode(*back, once)) << row.qname;
        EXPECT_TRUE(back->IsEqual(*m)) << row.qname;
        std::unique_ptr<AsnType> copy(m->Clone());
        EXPECT_EQ(Hex(Enc(*copy)), Hex(once)) << row.qname;
        std::string json;
        schemawalk::Json(*m, json);
        f << row.name << ' ' << Hex(once) << '\n';
        expected.push_back(json);
        names.push_back(std::string(row.qname) + (optionals ? " (all OPTIONAL)" : " (no OPTIONAL)"));
      }
    }
  }
  tolva_test::ChildProcess p;
  ASSERT_TRUE(p.Start({"/usr/bin/python3", tolva_test::SourceDir() + "/schemas/tests/pyasn1_schema_peer.py",
                       tolva_test::SourceDir() + "/ne/outlander/schemas/OutlanderDeploy.asn", samples},
                      {}, out));
  ASSERT_EQ(p.Wait(120000), 0) << tolva_test::ReadFile(out);
  std::vector<std::string> lines = tolva_test::SplitLines(tolva_test::ReadFile(out));
  ASSERT_EQ(lines.size(), expected.size());
  for (size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(lines[i], expected[i]) << names[i];
}

namespace {

struct WireCase {
  std::string name;
  std::function<AsnType*()> make;
  std::function<void(AsnType&)> set;
  std::string hex;
  std::function<bool(const AsnType&)> check;
};

template <class T>
WireCase Case(const char* name, std::function<void(T&)> set, const char* hex,
              std::function<bool(const T&)> check = nullptr) {
  WireCase c;
  c.name = name;
  c.make = [] { return static_cast<AsnType*>(new T()); };
  c.set = [set](AsnType& v) { set(dynamic_cast<T&>(v)); };
  c.hex = hex;
  if (check) c.check = [check](const AsnType& v) { return check(dynamic_cast<const T&>(v)); };
  return c;
}

using namespace qinvinterfacemodel;
using namespace qinvinterfaceop;

std::vector<WireCase> Cases() {
  return {
      Case<AsnNotifyEmsNEIPIfTab>(
          "AsnNotifyEmsNEIPIfTab: three empty lists", [](AsnNotifyEmsNEIPIfTab&) {}, "3006 3000 3000 3000",
          [](const AsnNotifyEmsNEIPIfTab& m) {
            return m.lstDelIPIfTab.Count() == 0 && m.lstAddIPIfTab.Count() == 0 && m.lstUpdIPIfTab.Count() == 0;
          }),
      Case<AsnRefreshDevReq>(
          "AsnRefreshDevReq: strParentID alone under [1]",
          [](AsnRefreshDevReq& m) {
            m.iDevID = 5;
            m.strParentID = new AsnOcts("p");
          },
          "300b 020100 020105 0400 810170",
          [](const AsnRefreshDevReq& m) { return m.strObjectID.get() == nullptr && m.strParentID.get() != nullptr; }),
      Case<QAsnPortDetailInfo>(
          "QAsnPortDetailInfo: default, owned members present, no OPTIONAL", [](QAsnPortDetailInfo&) {}, "",
          [](const QAsnPortDetailInfo& m) {
            return m.portIndex.get() != nullptr && m.configAttr.get() != nullptr && m.poIpAddress.get() == nullptr &&
                   m.poOamStatus.get() == nullptr && m.poVs.get() == nullptr &&
                   m.configAttr->poLgcSerialAttr.get() == nullptr && m.configAttr->poCompOperMask.get() == nullptr;
          }),
      Case<QAsnPortOAMStatus>(
          "QAsnPortOAMStatus: poCompOperMask under [0]",
          [](QAsnPortOAMStatus& m) { m.poCompOperMask = new AsnTinyInt(3); },
          "3015 3007 0400 0400 020100 020100 020100 020100 800103"),
      Case<QAsnGetPortDetailInfoReq>(
          "QAsnGetPortDetailInfoReq: without isFilterFlexEthPort", [](QAsnGetPortDetailInfoReq&) {},
          "3010 020100 020100 3000 3000 020100 020100",
          [](const QAsnGetPortDetailInfoReq& m) { return m.isFilterFlexEthPort.get() == nullptr; }),
      Case<QAsnGetPortDetailInfoReq>(
          "QAsnGetPortDetailInfoReq: isFilterFlexEthPort false under [0]",
          [](QAsnGetPortDetailInfoReq& m) { m.isFilterFlexEthPort = new AsnBool(false); },
          "3013 020100 020100 3000 3000 020100 020100 800100",
          [](const QAsnGetPortDetailInfoReq& m) {
            const AsnBool* b = m.isFilterFlexEthPort.get();
            return b != nullptr && !static_cast<bool>(*b);
          }),
      Case<QAsnDeletePortInfoRpt>(
          "QAsnDeletePortInfoRpt: empty poTaskFlg still carried under [0]",
          [](QAsnDeletePortInfoRpt& m) { m.poTaskFlg = new AsnOcts(""); }, "3004 3000 8000",
          [](const QAsnDeletePortInfoRpt& m) {
            return m.poTaskFlg.get() != nullptr && m.poLstIfPair.get() == nullptr;
          }),
      Case<QAsnPortStatusChgRpt>(
          "QAsnPortStatusChgRpt: poTaskFlg under [0]", [](QAsnPortStatusChgRpt& m) { m.poTaskFlg = new AsnOcts("t"); },
          "3005 3000 800174"),
      Case<QAsnPortDetailInfoChgRpt>(
          "QAsnPortDetailInfoChgRpt: no poTaskFlg", [](QAsnPortDetailInfoChgRpt&) {}, "3002 3000"),
      Case<QAsnGetPortDetailInfoRsp>(
          "QAsnGetPortDetailInfoRsp: default", [](QAsnGetPortDetailInfoRsp&) {}, "3009 3003 010100 3000 3000",
          [](const QAsnGetPortDetailInfoRsp& m) {
            return m.result.get() != nullptr && m.portVsInfoList.get() == nullptr && m.portInfoList.Count() == 0 &&
                   m.portResult.Count() == 0;
          }),
      Case<qinventoryne::QAsnGetNEStateReq>(
          "QAsnGetNEStateReq: without attrTemplate", [](qinventoryne::QAsnGetNEStateReq&) {}, "3005 020100 3000",
          [](const qinventoryne::QAsnGetNEStateReq& m) { return m.attrTemplate.get() == nullptr; }),
      Case<qinventoryne::QAsnGetNEStateReq>(
          "QAsnGetNEStateReq: an empty template is present under [0]",
          [](qinventoryne::QAsnGetNEStateReq& m) { m.attrTemplate = new qinventoryne::QAsnNEStateTemplate(); },
          "3007 020100 a000 3000",
          [](const qinventoryne::QAsnGetNEStateReq& m) {
            return m.attrTemplate.get() != nullptr && m.attrTemplate->syncState.get() == nullptr;
          }),
      Case<qinventoryne::QAsnNEState>(
          "QAsnNEState: loginState under [0]", [](qinventoryne::QAsnNEState& m) { m.loginState = new AsnTinyInt(1); },
          "300f 020100 020100 020100 020100 800101"),
      Case<q_nedeployment::QAsnQueryNEListRsp>(
          "QAsnQueryNEListRsp: without nelist", [](q_nedeployment::QAsnQueryNEListRsp&) {}, "3003 020100",
          [](const q_nedeployment::QAsnQueryNEListRsp& m) { return m.nelist.get() == nullptr; }),
      Case<q_nedeployment::QAsnQueryNEListRsp>(
          "QAsnQueryNEListRsp: an empty nelist is present under [0]",
          [](q_nedeployment::QAsnQueryNEListRsp& m) { m.nelist = new q_nedeployment::AsnNEInstList(); },
          "3005 020100 a000",
          [](const q_nedeployment::QAsnQueryNEListRsp& m) {
            return m.nelist.get() != nullptr && m.nelist->Count() == 0;
          }),
      Case<q_nedeployment::QAsnCheckPartitionRuleRsp>(
          "QAsnCheckPartitionRuleRsp: disobeying NEs under [0]",
          [](q_nedeployment::QAsnCheckPartitionRuleRsp& m) {
            m.disobeyNeList = new q_nedeployment::QAsnNEIDList();
            *m.disobeyNeList->Append() = 300;
          },
          "3009 020100 a004 0202012c"),
      Case<q_nedeployment::AsnNEInst>(
          "AsnNEInst: neLocation alone under [1]",
          [](q_nedeployment::AsnNEInst& m) { m.neLocation = new AsnOcts("x"); }, "300c 020100 0400 0400 0400 810178",
          [](const q_nedeployment::AsnNEInst& m) {
            return m.isObyPartitionRule.get() == nullptr && m.neLocation.get() != nullptr;
          }),
      Case<asn_serviceinfo::AsnNotifyServiceInfoRsp>(
          "AsnNotifyServiceInfoRsp: iResult", [](asn_serviceinfo::AsnNotifyServiceInfoRsp& m) { m.iResult = 404; },
          "3004 02020194"),
  };
}

}  // namespace

TEST(OutlanderSchemas, TagCasesEncodeExactlyAndDecodeIntoTheRightMember) {
  for (const WireCase& c : Cases()) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<AsnType> m(c.make());
    c.set(*m);
    const std::string bytes = Enc(*m);
    ASSERT_NE(bytes, "<encode failed>");
    std::string want = c.hex;
    want.erase(std::remove(want.begin(), want.end(), ' '), want.end());
    if (!want.empty()) {
      EXPECT_EQ(Hex(bytes), want);
    }
    std::unique_ptr<AsnType> back(c.make());
    ASSERT_TRUE(AsnDecode(*back, bytes));
    EXPECT_EQ(Hex(Enc(*back)), Hex(bytes));
    if (c.check) {
      EXPECT_TRUE(c.check(*back));
    }
  }
}

// Setting a member to a default object makes it present; absent members are
// not encoded at all.
TEST(OutlanderSchemas, PortDetailOptionalMemberPresentWithDefaultContents) {
  QAsnPortDetailInfo bare;
  QAsnPortDetailInfo withOam;
  withOam.poOamStatus = new QAsnPortOAMStatus();
  const std::string a = Enc(bare), b = Enc(withOam);
  ASSERT_GT(b.size(), a.size());
  // The default OAM status: portIndex (3 empty fields, 0x30 0x0a...) and three
  // zero TinyInts, under the constructed context tag 1.
  EXPECT_NE(Hex(b).find("a1"), std::string::npos);
  QAsnPortDetailInfo back;
  ASSERT_TRUE(AsnDecode(back, b));
  ASSERT_NE(back.poOamStatus.get(), nullptr);
  EXPECT_EQ(back.poUserTermMode.get(), nullptr);
  EXPECT_TRUE(back.IsEqual(withOam));
}

TEST(OutlanderSchemas, ListKindsAndOrderThroughEncodingAndClone) {
  AsnNotifyEmsNEIPIfTab m;
  for (int i = 0; i < 3; ++i) {
    m.lstDelIPIfTab.Append()->iIfIndex = 10 + i;
    m.lstAddIPIfTab.Append()->iIfIndex = 20 + i;
    m.lstUpdIPIfTab.Append()->iIfIndex = 30 + i;
  }
  EXPECT_STREQ(m.lstDelIPIfTab.typeName(), "AsnSeqOf<T>");
  EXPECT_STREQ(m.lstAddIPIfTab.typeName(), "AsnSeqOf<T>");
  EXPECT_STREQ(m.lstUpdIPIfTab.typeName(), "AsnSeqOf<T>");
  AsnNotifyEmsNEIPIfTab back;
  ASSERT_TRUE(AsnDecode(back, Enc(m)));
  std::unique_ptr<AsnNotifyEmsNEIPIfTab> copy(static_cast<AsnNotifyEmsNEIPIfTab*>(back.Clone()));
  for (const AsnNotifyEmsNEIPIfTab* v : {&back, copy.get()}) {
    int k = 0;
    for (auto it = v->lstDelIPIfTab.begin(); it != v->lstDelIPIfTab.end(); ++it) EXPECT_EQ(it->iIfIndex, 10 + k++);
    k = 0;
    for (auto it = v->lstAddIPIfTab.begin(); it != v->lstAddIPIfTab.end(); ++it) EXPECT_EQ(it->iIfIndex, 20 + k++);
    k = 0;
    for (auto it = v->lstUpdIPIfTab.begin(); it != v->lstUpdIPIfTab.end(); ++it) EXPECT_EQ(it->iIfIndex, 30 + k++);
  }
  copy->lstAddIPIfTab.Append();
  EXPECT_EQ(back.lstAddIPIfTab.Count(), 3u);

  q_nedeployment::AsnNEInstList inst;
  EXPECT_STREQ(inst.typeName(), "AsnSeqOf<T>");
  qinventoryne::QAsnNEStateList states;
  EXPECT_STREQ(states.typeName(), "QAsnNEStateList");
  QAsnPortResultList results;
  EXPECT_STREQ(results.typeName(), "QAsnPortResultList");
  QAsnPortDetailInfoList details;
  for (int i = 0; i < 3; ++i) details.Append()->operBit = i;
  std::unique_ptr<QAsnPortDetailInfoList> dcopy(static_cast<QAsnPortDetailInfoList*>(details.Clone()));
  EXPECT_STREQ(dcopy->typeName(), "QAsnPortDetailInfoList");
  int k = 0;
  for (auto it = dcopy->begin(); it != dcopy->end(); ++it) EXPECT_EQ(it->operBit, k++);
  dcopy->begin()->operBit = 9;
  EXPECT_EQ(details.begin()->operBit, 0);
}

// Truncated, over-long and mis-tagged input: an exception, never a read
// beyond the bytes given (the buffers are exact copies, so a sanitizer build
// would catch one).
TEST(OutlanderSchemas, MalformedInputRaisesCsmException) {
  AsnNotifyEmsNEIPIfTab m;
  m.lstAddIPIfTab.Append()->strPortDescr = "ge-0/0/1";
  const std::string good = Enc(m);
  struct Bad {
    const char* name;
    std::string bytes;
  };
  std::string wrongElem = good;
  // lstDelIPIfTab empty: 30 L | 30 00 | 30 L2 | 30 L3 ...; the element of the
  // second list starts at offset 2 + 2 + 2.
  ASSERT_EQ(static_cast<unsigned char>(wrongElem[6]), 0x30u);
  wrongElem[6] = 0x31;
  std::string overLong = good;
  overLong[1] = static_cast<char>(static_cast<unsigned char>(overLong[1]) + 40);
  const std::vector<Bad> cases = {
      {"truncated by one byte", good.substr(0, good.size() - 1)},
      {"truncated to the header", good.substr(0, 2)},
      {"length beyond the buffer", overLong},
      {"length of length beyond the buffer", std::string("\x30\x84\x7f\xff", 4)},
      {"wrong element tag in a SEQUENCE OF", wrongElem},
  };
  for (const Bad& c : cases) {
    SCOPED_TRACE(c.name);
    AsnNotifyEmsNEIPIfTab into;
    std::vector<char> exact(c.bytes.begin(), c.bytes.end());
    long code = DecodeCode(into, std::string(exact.begin(), exact.end()));
    EXPECT_NE(code, 0);
  }
  // A SEQUENCE OF under another tag is refused with -54.
  AsnNotifyEmsNEIPIfTabSeqOf1 list;
  EXPECT_EQ(DecodeCode(list, std::string("\x31\x00", 2)), -54);
  AsnEmsNEIPIfTab row;
  EXPECT_NE(DecodeCode(row, Unhex("3003 020105")), 0);
}
