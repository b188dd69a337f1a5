// The dispatcher's message classes: every class round-trips with and without
// its OPTIONAL members and is read alike by pyasn1 (an independent decoder
// given types made from the same schema files); the tag cases of the fault
// and security messages as a table of exact encodings; list errors.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "AsnBuf.h"
#include "AsnCodec.h"
#include "AsnSchemaTestSupport.h"
#include "CSM_Exception.h"
#include "RelaywickCommands.h"
#include "SchemaTable.h"
#include "SchemaWalk.h"

using tolva_test::Case;
using tolva_test::Enc;
using tolva_test::Hex;
using tolva_test::Unhex;
using tolva_test::WireCase;

namespace {

std::vector<std::string> SchemaFiles() {
  std::vector<std::string> f;
  for (const char* n : {"RelaywickCommon", "RelaywickSecurity", "RelaywickAlarmReport", "RelaywickAlarmQuery",
                        "RelaywickNbQuery", "RelaywickNbOperate", "RelaywickTrap", "RelaywickEfd"})
    f.push_back(tolva_test::SourceDir() + "/ne/relaywick/schemas/" + n + ".asn");
  for (const char* n :
       {"/schemas/global/asnglobal.asn", "/schemas/global/asnalarm.asn",
        "/foundation/plinth/msg/schema/PlinthCommon.asn", "/foundation/plinth/msg/schema/PlinthTrap.asn",
        "/foundation/util/satchel/schema/SatchelAuth.asn", "/foundation/util/translet/schema/AsnFaultReport.asn"})
    f.push_back(tolva_test::SourceDir() + n);
  return f;
}

}  // namespace

TEST(RelaywickSchemas, EveryClassRoundTripsWithAndWithoutOptionals) {
  ASSERT_GE(schematable::kClassCount, 80u);
  tolva_test::ExpectEveryClassRoundTrips<schemawalk::Filler>(schematable::kClasses, schematable::kClassCount);
}

TEST(RelaywickSchemas, Pyasn1ReadsEveryClassAsWeWroteIt) {
  std::vector<tolva_test::PeerSample> samples;
  ASSERT_NO_FATAL_FAILURE(tolva_test::AppendClassSamples<schemawalk::Filler>(
      schematable::kClasses, schematable::kClassCount, 3, schemawalk::Json, samples));
  tolva_test::ExpectPyasn1Reads(SchemaFiles(), samples);
}

namespace {

void SetRes(AsnAlmLocInfo& m, const char* dn) { m.res->resDN = dn; }

std::vector<WireCase> Cases() {
  return {
      Case<AsnAlmLocInfo>(
          "AsnAlmLocInfo: [1] before res is lstSerialNo",
          [](AsnAlmLocInfo& m) {
            m.locateType = 2;
            m.lstSerialNo = new ASNULList();
            *m.lstSerialNo->Append() = 9;
            SetRes(m, "R");
          },
          "300d020102a1030201093003040152",
          [](const AsnAlmLocInfo& m) {
            return m.lstSerialNo.get() != nullptr && m.lstSerialNo->Count() == 1 && m.strParas.get() == nullptr &&
                   m.ulDevSerialNo.get() == nullptr;
          }),
      Case<AsnAlmLocInfo>(
          "AsnAlmLocInfo: [1] after res is strParas",
          [](AsnAlmLocInfo& m) {
            m.locateType = 2;
            SetRes(m, "R");
            m.strParas = new AsnOcts("p");
          },
          "300b0201023003040152810170",
          [](const AsnAlmLocInfo& m) {
            return m.lstSerialNo.get() == nullptr && m.strParas.get() != nullptr && m.strParas->str() == "p";
          }),
      Case<AsnAlmLocInfo>(
          "AsnAlmLocInfo: [1] on both sides of res",
          [](AsnAlmLocInfo& m) {
            m.ulDevSerialNo = new AsnInt(5);
            m.lstSerialNo = new ASNULList();
            SetRes(m, "R");
            m.strParas = new AsnOcts("p");
          },
          "3010020100800105a1003003040152810170",
          [](const AsnAlmLocInfo& m) { return m.lstSerialNo.get() != nullptr && m.strParas.get() != nullptr; }),
      Case<AsnAlmLocInfo>(
          "AsnAlmLocInfo: locateType and res alone", [](AsnAlmLocInfo& m) { SetRes(m, "R"); }, "30080201003003040152"),
      Case<AsnNBGetAlmsConReq>(
          "AsnNBGetAlmsConReq: lstStatus alone is [1], never lstSeverity",
          [](AsnNBGetAlmsConReq& m) {
            m.lstStatus = new ASNUCList();
            *m.lstStatus->Append() = 4;
          },
          "",
          [](const AsnNBGetAlmsConReq& m) { return m.lstSeverity.get() == nullptr && m.lstStatus.get() != nullptr; }),
      Case<AsnNBGetAlmsSerialNumReq>(
          "AsnNBGetAlmsSerialNumReq: default has no time window", [](AsnNBGetAlmsSerialNumReq&) {}, "30050201003000"),
      Case<AsnYkalToAPPRecvAlmByFdnDevSnRespStrc>(
          "AsnYkalToAPPRecvAlmByFdnDevSnRespStrc: recvAlmNoExstList alone under [1]",
          [](AsnYkalToAPPRecvAlmByFdnDevSnRespStrc& m) {
            m.ulErrCode = 1;
            m.recvAlmNoExstList = new ASNFdnDevSNStrcList();
            m.recvAlmNoExstList->Append()->resDN = "x";
          },
          "300c020101a10730050401783000",
          [](const AsnYkalToAPPRecvAlmByFdnDevSnRespStrc& m) {
            return m.recvAlmErrList.get() == nullptr && m.recvAlmNoExstList.get() != nullptr &&
                   m.recvAlmNoExstList->Count() == 1;
          }),
      Case<AsnYkalToAPPRecvAlmByFdnDevSnRespStrc>(
          "AsnYkalToAPPRecvAlmByFdnDevSnRespStrc: neither list", [](AsnYkalToAPPRecvAlmByFdnDevSnRespStrc&) {},
          "3003020100"),
      Case<AsnZrFMAlarmRedefineAttr>(
          "AsnZrFMAlarmRedefineAttr: trailing untagged resultCode",
          [](AsnZrFMAlarmRedefineAttr& m) {
            m.ruleID = 3;
            m.resultCode = new AsnInt(-1);
          },
          "300802010330000201ff",
          [](const AsnZrFMAlarmRedefineAttr& m) {
            return m.resultCode.get() != nullptr && static_cast<long long>(*m.resultCode.get()) == -1;
          }),
      Case<AsnZrFMAlarmRedefineAttr>(
          "AsnZrFMAlarmRedefineAttr: without resultCode it ends with filterRule",
          [](AsnZrFMAlarmRedefineAttr& m) { m.ruleID = 3; }, "30050201033000",
          [](const AsnZrFMAlarmRedefineAttr& m) { return m.resultCode.get() == nullptr; }),
      Case<AsnSvrToCltFaultRptStrc>(
          "AsnSvrToCltFaultRptStrc: strEndUserName alone leads with [5]",
          [](AsnSvrToCltFaultRptStrc& m) { m.strEndUserName = new AsnOcts("e"); }, "",
          [](const AsnSvrToCltFaultRptStrc& m) {
            return m.strAckUserName.get() == nullptr && m.strEndUserName.get() != nullptr;
          }),
      Case<AsnOtherToSvrFaultRpt>(
          "AsnOtherToSvrFaultRpt: an element after the root alarm is relaAlarm",
          [](AsnOtherToSvrFaultRpt& m) { m.relaAlarm = new AsnOtherToSvrFaultRptList(); }, "",
          [](const AsnOtherToSvrFaultRpt& m) { return m.relaAlarm.get() != nullptr && m.relaAlarm->Count() == 0; }),
      Case<AsnSvrFaultToOtherAckRsp>(
          "AsnSvrFaultToOtherAckRsp: without sucAlmSynIdxLst", [](AsnSvrFaultToOtherAckRsp&) {}, "3006020100020100"),
      Case<AsnMapItem>(
          "AsnMapItem: iValue alone under [1]",
          [](AsnMapItem& m) {
            m.key = "k";
            m.iValue = new AsnInt(7);
          },
          "300604016b810107",
          [](const AsnMapItem& m) { return m.strValue.get() == nullptr && m.iValue.get() != nullptr; }),
      Case<OperateAuthorityID>(
          "OperateAuthorityID: objectType OPTIONAL under its universal tag",
          [](OperateAuthorityID& m) { m.objectType = new AsnInt(6); }, "3012020100020100020100020100020100020106",
          [](const OperateAuthorityID& m) { return m.objectType.get() != nullptr; }),
      Case<AsnSMLoginoutReq>(
          "AsnSMLoginoutReq: terminalID OPTIONAL under its universal tag",
          [](AsnSMLoginoutReq& m) { m.terminalID = new AsnOcts("t"); }, "300d30080201000201000400040174",
          [](const AsnSMLoginoutReq& m) { return m.terminalID.get() != nullptr; }),
      Case<AsnZetoRightCheckReq>(
          "AsnZetoRightCheckReq: absent rightList", [](AsnZetoRightCheckReq&) {}, "30020400",
          [](const AsnZetoRightCheckReq& m) { return m.rightList.get() == nullptr; }),
      Case<AsnZetoRightCheckReq>(
          "AsnZetoRightCheckReq: present empty rightList",
          [](AsnZetoRightCheckReq& m) { m.rightList = new AsnZetoRightCheckReqSeqOf(); }, "30040400a000",
          [](const AsnZetoRightCheckReq& m) { return m.rightList.get() != nullptr && m.rightList->Count() == 0; }),
      Case<CreateUserRsp>(
          "CreateUserRsp: default carries its SMResultRsp", [](CreateUserRsp&) {}, "300a02010030050201000400"),
      Case<AsnSMLoginRsp>(
          "AsnSMLoginRsp: default has the token and no lists", [](AsnSMLoginRsp&) {},
          "30100201000201003008020100020100 0400",
          [](const AsnSMLoginRsp& m) { return m.authorityList.get() == nullptr && m.paraList.get() == nullptr; }),
      Case<AsnSMLoginRsp>(
          "AsnSMLoginRsp: paraList alone under [1]", [](AsnSMLoginRsp& m) { m.paraList = new AsnSMLoginRspSeqOf1(); },
          "", [](const AsnSMLoginRsp& m) { return m.authorityList.get() == nullptr && m.paraList.get() != nullptr; }),
      Case<MTOSICreateUserReq>(
          "MTOSICreateUserReq: default carries opUser and addiPara", [](MTOSICreateUserReq&) {},
          "300c300404000400040004003000"),
      Case<AsnCorAlmInfo>(
          "AsnCorAlmInfo: present empty lstAlmInfo still encoded",
          [](AsnCorAlmInfo& m) {
            m.ulSerialNo = 1;
            m.lstAlmInfo = new AsnForwardFaultRptList();
          },
          "3005020101a000", [](const AsnCorAlmInfo& m) { return m.lstAlmInfo.get() != nullptr; }),
      Case<AsnCorAlmInfo>(
          "AsnCorAlmInfo: absent lstAlmInfo", [](AsnCorAlmInfo& m) { m.ulSerialNo = 1; }, "3003020101",
          [](const AsnCorAlmInfo& m) { return m.lstAlmInfo.get() == nullptr; }),
      Case<AsnOtherToSvrQryAlmOptionalReq>(
          "AsnOtherToSvrQryAlmOptionalReq: dbFieldNameList alone under [1]",
          [](AsnOtherToSvrQryAlmOptionalReq& m) { m.dbFieldNameList = new AsnOtherToSvrQryAlmOptionalReqSeqOf(); },
          "3002a100",
          [](const AsnOtherToSvrQryAlmOptionalReq& m) {
            return m.queryConditon.get() == nullptr && m.dbFieldNameList.get() != nullptr;
          }),
      Case<AsnOtherToSvrQryAlmOptionalReq>(
          "AsnOtherToSvrQryAlmOptionalReq: neither field", [](AsnOtherToSvrQryAlmOptionalReq&) {}, "3000"),
      Case<AsnAPPToYkalFDNDevSNStrc>(
          "AsnAPPToYkalFDNDevSNStrc: begins with the list when both integers are absent",
          [](AsnAPPToYkalFDNDevSNStrc&) {}, "30023000"),
      Case<AsnCltToSvrSetSnmpDevTrapReceiverBindReq>(
          "AsnCltToSvrSetSnmpDevTrapReceiverBindReq: autoAttachTrapReceiver under [0]",
          [](AsnCltToSvrSetSnmpDevTrapReceiverBindReq& m) { m.autoAttachTrapReceiver = new AsnInt(1); },
          "30080201003000800101"),
      Case<AsnAlarmRedefineOperationRsp>(
          "AsnAlarmRedefineOperationRsp: default", [](AsnAlarmRedefineOperationRsp&) {}, "30083003020100020100"),
      Case<AsnAlarmRedefineOperationReq>(
          "AsnAlarmRedefineOperationReq: szParamList [1] without the rules",
          [](AsnAlarmRedefineOperationReq& m) { m.szParamList = new ASNSTRINGS(); }, "3008020100020100a100",
          [](const AsnAlarmRedefineOperationReq& m) {
            return m.zrFMAlarmRedefineAttrList.get() == nullptr && m.szParamList.get() != nullptr;
          }),
      Case<AsnOtherToFMRegisteEFDCondition>(
          "AsnOtherToFMRegisteEFDCondition: empty lists, no cEnableRule", [](AsnOtherToFMRegisteEFDCondition&) {},
          "30100201000201003000300030003000 0400"),
      Case<AsnAppToFaultRegistTrapList>(
          "Bare list of 2255, empty", [](AsnAppToFaultRegistTrapList&) {}, "3000"),
      Case<AsnOtherToFMRegisteEFDList>(
          "Bare list of 2250 and 4515, empty", [](AsnOtherToFMRegisteEFDList&) {}, "3000"),
      Case<AsnAppToFaultRegistTrapList>(
          "Bare list of 2255 with one entry",
          [](AsnAppToFaultRegistTrapList& l) { l.Append()->lTrapID = new AsnInt(2); },
          "3011300f020100020100020100020100800102",
          [](const AsnAppToFaultRegistTrapList& l) { return l.Count() == 1; }),
      Case<AsnTopoIfRefreshDevSnmpParaReq>(
          "Empty AsnTopoIfRefreshDevSnmpParaReq", [](AsnTopoIfRefreshDevSnmpParaReq&) {}, "3000"),
  };
}

}  // namespace

TEST(RelaywickSchemas, TagCasesEncodeExactlyAndDecodeIntoTheRightMember) { tolva_test::ExpectWireCases(Cases()); }

// A list whose own tag is not SEQUENCE fails with -54; an element with a
// wrong tag inside an indefinite-length list with -1. A failed decoding
// leaves no element of an earlier content.
TEST(RelaywickSchemas, ListErrorsCarryTheRuntimeCodes) {
  struct ErrCase {
    const char* name;
    std::string bytes;
    int code;
  };
  for (const ErrCase& c : std::vector<ErrCase>{{"set tag", Unhex("3100"), -54},
                                               {"octets", Unhex("0400"), -54},
                                               {"indefinite, wrong element", Unhex("30800401410000"), -1}}) {
    SCOPED_TRACE(c.name);
    AsnAppToFaultRegistTrapList list;
    list.Append();
    int code = 0;
    try {
      AsnBuf b(c.bytes.data(), c.bytes.size());
      list.BDec(b);
    } catch (CSM_Exception* e) {
      code = static_cast<int>(e->GetCode());
      delete e;
    }
    EXPECT_EQ(code, c.code);
    if (c.code == -1) {
      EXPECT_EQ(list.Count(), 0u);
    }
  }
  // The same through the message-level decoder: refused, no crash.
  AsnOtherToFMRegisteEFDList efd;
  EXPECT_FALSE(AsnDecode(efd, Unhex("0400")));
  AsnZetoRightCheckReq truncated;
  EXPECT_FALSE(AsnDecode(truncated, Unhex("30040400a0")));
}

// The command list the module and its peer share: 45 codes, 4534 alone on
// task manager 100, 2270 and 4534 without a response class.
TEST(RelaywickSchemas, CommandList) {
  size_t n = 0;
  const relaywick_msg::Command* cmds = relaywick_msg::Commands(n);
  ASSERT_EQ(n, 45u);
  for (size_t i = 0; i < n; ++i) {
    SCOPED_TRACE(cmds[i].code);
    EXPECT_EQ(cmds[i].taskMgr, cmds[i].code == 4534 ? 100 : 1);
    EXPECT_EQ(cmds[i].rsp == nullptr, cmds[i].code == 2270 || cmds[i].code == 4534);
    std::unique_ptr<AsnType> req(cmds[i].req());
    EXPECT_NE(Enc(*req), "<encode failed>");
  }
  for (unsigned code : {1174u, 4559u, 4659u}) EXPECT_EQ(relaywick_msg::FindCommand(code), nullptr);
  std::unique_ptr<AsnType> a(relaywick_msg::FindCommand(1028)->req()), b(relaywick_msg::FindCommand(1028)->rsp());
  EXPECT_STREQ(a->typeName(), "AsnTopoIfRefreshDevSnmpParaReq");
  EXPECT_STREQ(b->typeName(), "AsnTopoIfRefreshDevSnmpParaReq");
}
