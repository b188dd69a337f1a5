// The foreign-vendor NE manager's message classes: its q_nedeployment half
// round-trips and pyasn1 reads it as we wrote it; the tag cases, list kinds
// and defaults of the port, NE-state, IP-interface-table and service classes
// it carries; malformed input raises CSM_Exception and reads nothing beyond
// the buffer. The generic checks of the classes under schemas/ are
// test_schemas'.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "AsnBuf.h"
#include "AsnCodec.h"
#include "AsnSchemaTestSupport.h"
#include "CSM_Exception.h"
#include "OutlanderDeploy.h"
#include "OutlanderServiceInfo.h"
#include "SchemaTable.h"
#include "SchemaWalk.h"
#include "asnemsif.h"
#include "qinventoryne.h"
#include "qinvinterfacemodel.h"
#include "qinvinterfaceop.h"
#include "serviceinfo.h"

using tolva_test::Case;
using tolva_test::DecodeCode;
using tolva_test::Enc;
using tolva_test::Hex;
using tolva_test::Unhex;
using tolva_test::WireCase;

TEST(OutlanderSchemas, DeploymentClassesRoundTripAndPyasn1ReadsThem) {
  ASSERT_EQ(schematable::kClassCount, 6u);
  tolva_test::ExpectEveryClassRoundTrips<schemawalk::Filler>(schematable::kClasses, schematable::kClassCount);
  std::vector<tolva_test::PeerSample> samples;
  ASSERT_NO_FATAL_FAILURE(tolva_test::AppendClassSamples<schemawalk::Filler>(
      schematable::kClasses, schematable::kClassCount, -1, schemawalk::Json, samples));
  tolva_test::ExpectPyasn1Reads({tolva_test::SourceDir() + "/ne/outlander/schemas/OutlanderDeploy.asn",
                                 tolva_test::SourceDir() + "/ne/outlander/schemas/OutlanderServiceInfo.asn"},
                                samples);
}

namespace {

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

TEST(OutlanderSchemas, TagCasesEncodeExactlyAndDecodeIntoTheRightMember) { tolva_test::ExpectWireCases(Cases()); }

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
