// The module's message classes beyond the generic checks of test_schemas
// (which round-trips every class and has pyasn1 read a sample of each): the
// tag cases as exact encodings, list kinds, credentials masked in print.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "AsnCodec.h"
#include "AsnSchemaTestSupport.h"
#include "DmfResChunnelParaDBOper.h"
#include "VUDOTrace.h"
#include "asndevproperties.h"
#include "asntelnetdelete.h"
#include "dmf_res_asn.h"
#include "dmf_res_private_asn.h"
#include "qcommonbatch.h"
#include "qconcordmgrtelnet.h"

using tolva_test::Case;
using tolva_test::Enc;
using tolva_test::Hex;
using tolva_test::WireCase;

namespace {

// The 13 mandatory fields of a default parameter set.
#define PARA_BODY "020100 0400 0400 020100 0400 0400 020100 020100 020100 0400 020100 020100 020100"

std::vector<WireCase> Cases() {
  using dmf_res_asn::AsnResTelnetPara;
  using qconcordmgrtelnet::QAsnResTelnetPara;
  return {
      Case<AsnResTelnetPara>(
          "AsnResTelnetPara without iDevID: 13 fields", [](AsnResTelnetPara&) {}, "3022" PARA_BODY,
          [](const AsnResTelnetPara& m) { return m.iDevID.get() == nullptr; }),
      Case<AsnResTelnetPara>(
          "AsnResTelnetPara: iDevID under explicit [1]", [](AsnResTelnetPara& m) { m.iDevID.reset(new AsnInt(5)); },
          "3027 a103020105" PARA_BODY,
          [](const AsnResTelnetPara& m) { return m.iDevID.get() != nullptr && m.iDevID.get()->Value() == 5; }),
      Case<QAsnResTelnetPara>(
          "QAsnResTelnetPara: iDevID under [0]", [](QAsnResTelnetPara& m) { m.iDevID.reset(new AsnInt(5)); },
          "3025 800105" PARA_BODY,
          [](const QAsnResTelnetPara& m) { return m.iDevID.get() != nullptr && m.iDevID.get()->Value() == 5; }),
      Case<dmf_res_asn::AsnResTelnetTmpl>(
          "AsnResTelnetTmpl default: nested parameters, no iTemplType", [](dmf_res_asn::AsnResTelnetTmpl&) {},
          "3029 020100 0400 3022" PARA_BODY,
          [](const dmf_res_asn::AsnResTelnetTmpl& m) { return m.iTemplType.get() == nullptr; }),
      Case<dmf_res_asn::AsnResTelnetTmpl>(
          "AsnResTelnetTmpl: iTemplType under its universal tag",
          [](dmf_res_asn::AsnResTelnetTmpl& m) { m.iTemplType.reset(new AsnInt(0)); },
          "302c 020100 0400 3022" PARA_BODY " 020100",
          [](const dmf_res_asn::AsnResTelnetTmpl& m) { return m.iTemplType.get() != nullptr; }),
      Case<dmf_res_private_asn::AsnUMSetTelnetResp>(
          "AsnUMSetTelnetResp without results: iCode alone", [](dmf_res_private_asn::AsnUMSetTelnetResp&) {},
          "3003020100"),
      Case<dmf_res_private_asn::AsnUMSetTelnetResp>(
          "AsnUMSetTelnetResp after one AppendSetTelnetResult: [0] holds one element",
          [](dmf_res_private_asn::AsnUMSetTelnetResp& m) { stencilry::AppendSetTelnetResult(m, 9, 0x2120E33F); }, "",
          [](const dmf_res_private_asn::AsnUMSetTelnetResp& m) {
            return m.setResult.get() != nullptr && m.setResult.get()->Count() == 1 &&
                   m.setResult.get()->First()->neID.Value() == 9 && !m.setResult.get()->First()->result->isSuccess &&
                   m.setResult.get()->First()->result->retCode.get()->Value() == 0x2120E33F;
          }),
      Case<asndevproperties::AsnDevPropertiesLstReq>(
          "AsnDevPropertiesLstReq default: filter 0 alone", [](asndevproperties::AsnDevPropertiesLstReq&) {},
          "3003020100"),
      Case<asndevproperties::AsnDevPropertiesLstReq>(
          "AsnDevPropertiesLstReq: filter 2 and iDevID under [2]",
          [](asndevproperties::AsnDevPropertiesLstReq& m) {
            m.oFilterType = 2;
            m.iDevID.reset(new AsnTinyInt(7));
          },
          "3006020102820107",
          [](const asndevproperties::AsnDevPropertiesLstReq& m) {
            return m.iDevTypeId.get() == nullptr && m.iDevID.get() != nullptr;
          }),
      Case<AsnDeleteTelnetParaReq>(
          "AsnDeleteTelnetParaReq without secondary authentication", [](AsnDeleteTelnetParaReq&) {},
          "3008020100020100 3000"),
      Case<qcommon::QAsnBatchRsp>(
          "QAsnBatchRsp for no NE: the empty list is encoded", [](qcommon::QAsnBatchRsp&) {}, "3005020100 3000"),
      Case<qconcordmgrtelnet::QAsnSetDevTelnetParaRsp>(
          "QAsnSetDevTelnetParaRsp: oFailLst always encoded", [](qconcordmgrtelnet::QAsnSetDevTelnetParaRsp&) {},
          "3005020100 3000"),
  };
}

TEST(StencilrySchemas, TagCasesEncodeExactlyAndDecodeIntoTheRightMember) {
  tolva_test::ExpectWireCases(Cases());
  // The Q form's [0] is not the explicit [1] the other form expects.
  qconcordmgrtelnet::QAsnResTelnetPara q;
  q.iDevID.reset(new AsnInt(5));
  dmf_res_asn::AsnResTelnetPara d;
  EXPECT_FALSE(AsnDecode(d, Enc(q)));
}

TEST(StencilrySchemas, PlainAndFullListsAndMaskedCredentials) {
  dmf_res_asn::AsnResIDLst ids;
  *ids.Append() = 4;
  std::unique_ptr<AsnType> plain(ids.Clone());
  EXPECT_STREQ("AsnSeqOf<T>", plain->typeName());
  dmf_res_private_asn::AsnSetTelnetResultLst results;
  std::unique_ptr<AsnType> plain2(results.Clone());
  EXPECT_STREQ("AsnSeqOf<T>", plain2->typeName());
  qconcordmgrtelnet::QAsnResTelnetTmplLst tmpls;
  tmpls.Append();
  std::unique_ptr<AsnType> full(tmpls.Clone());
  EXPECT_STREQ("QAsnResTelnetTmplLst", full->typeName());
  EXPECT_EQ(Hex(Enc(*full)), Hex(Enc(tmpls)));
  asndevproperties::AsnDevPropertiesLst props;
  EXPECT_STREQ("AsnDevPropertiesLst", std::unique_ptr<AsnType>(props.Clone())->typeName());
  qcommon::QAsnBatchRspSeqOf batch;
  EXPECT_STREQ("QAsnBatchRspSeqOf", std::unique_ptr<AsnType>(batch.Clone())->typeName());

  // Traces of a message never show its credentials.
  dmf_res_asn::AsnResTelnetPara p;
  p.strLoginUser = "ops";
  p.strLoginPwd = "Pw-91c4";
  p.strPrivilegePwd = "Pw-91c4";
  p.strUsePrivateKey = "Pw-91c4";
  p.strUsePrivateKeyPwd = "Pw-91c4";
  AsnDeleteTelnetParaReq del;
  del.secAuthPass.reset(new AsnOcts("Pw-91c4"));
  asndevproperties::AsnDevProperties dev;
  dev.strPassword = "Pw-91c4";
  dev.iPrivilegePwd = "Pw-91c4";
  for (const AsnType* m : std::vector<const AsnType*>{&p, &del, &dev}) {
    const std::string text = VUDO_util::toString(*m);
    EXPECT_EQ(std::string::npos, text.find("Pw-91c4")) << text;
  }
  EXPECT_NE(std::string::npos, VUDO_util::toString(p).find("ops"));
}

}  // namespace
