// The netwright messages (asn_frame locate names, node addresses, NE-IP
// table; asn_usercfg): every class round-trips and pyasn1 (given types made
// from the same schema files) reads a sample of each as we wrote it; the
// tagged optional members and the user-configuration shapes as exact
// encodings.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "AsnCodec.h"
#include "AsnFrameLocateName.h"
#include "AsnSchemaTestSupport.h"
#include "AsnUserCfg.h"
#include "NetwrightFrame.h"
#include "SchemaTable.h"
#include "SchemaWalk.h"

using tolva_test::Case;
using tolva_test::Enc;
using tolva_test::Hex;
using tolva_test::WireCase;
using namespace asn_frame;
using namespace asn_usercfg;

namespace {

// Works from the class table in schematable, so a class is covered once it is listed there;
// schemawalk::Filler is the policy that the shared helper is instantiated with.
TEST(NetwrightSchemas, EveryClassRoundTrips) {
  tolva_test::ExpectEveryClassRoundTrips<schemawalk::Filler>(schematable::kClasses, schematable::kClassCount);
}

TEST(NetwrightSchemas, Pyasn1ReadsEveryClassAsWeWroteIt) {
  std::vector<tolva_test::PeerSample> samples;
  // A fatal failure inside a helper returns from the helper alone. The wrapper ends this test as
  // well, so that pyasn1 is not handed a half-built sample list.
  ASSERT_NO_FATAL_FAILURE(tolva_test::AppendClassSamples<schemawalk::Filler>(
      schematable::kClasses, schematable::kClassCount, 3, schemawalk::Json, samples));
  const std::string src = tolva_test::SourceDir();
  tolva_test::ExpectPyasn1Reads(
      {src + "/foundation/clients/relayer/schema/AsnFrameLocateName.asn",
       src + "/services/netwright/schema/NetwrightFrame.asn", src + "/services/netwright/schema/AsnUserCfg.asn"},
      samples);
}

// Round trips cannot show a wrong tag that both directions share, so these cases pin the bytes
// themselves. Each case gives a setter, the expected hex and, except for QAsnUserCfgParamInfo, a
// check on the message.
TEST(NetwrightSchemas, TagCasesEncodeExactly) {
  tolva_test::ExpectWireCases(std::vector<WireCase>{
      Case<AsnFrameNodeIP>(
          "AsnFrameNodeIP: without natIP one OCTET STRING", [](AsnFrameNodeIP& m) { m.nmsIP = "a"; }, "3003040161",
          [](const AsnFrameNodeIP& m) { return m.natIP.get() == nullptr; }),
      Case<AsnFrameNodeIP>(
          "AsnFrameNodeIP: natIP under [0]",
          [](AsnFrameNodeIP& m) {
            m.nmsIP = "a";
            // The tag [0] replaces the OCTET STRING tag: 80 01 62 is natIP "b", where an untagged
            // member would be 04 01 62. The outer length grows from 3 to 6.
            m.natIP = new AsnOcts("b");
          },
          "3006040161 800162",
          [](const AsnFrameNodeIP& m) { return m.natIP.get() != nullptr && m.natIP->str() == "b"; }),
      Case<AsnQueryLocateNameReq>(
          "AsnQueryLocateNameReq: no locateName is absent, not empty", [](AsnQueryLocateNameReq&) {}, "3003020100",
          [](const AsnQueryLocateNameReq& m) { return m.locateName.get() == nullptr; }),
      Case<AsnNeIP2NMSIPRsp>(
          "AsnNeIP2NMSIPRsp: an empty list that is present",
          [](AsnNeIP2NMSIPRsp& m) { m.lstNeNMSIP = new AsnNeIP2NMSIPList(); }, "3005020100 a000",
          [](const AsnNeIP2NMSIPRsp& m) { return m.lstNeNMSIP.get() != nullptr && m.lstNeNMSIP->Count() == 0; }),
      Case<AsnNeIP2NMSIPRsp>(
          "AsnNeIP2NMSIPRsp: no list", [](AsnNeIP2NMSIPRsp&) {}, "3003020100",
          [](const AsnNeIP2NMSIPRsp& m) { return m.lstNeNMSIP.get() == nullptr; }),
      Case<QAsnUserCfgParamInfo>(
          "QAsnUserCfgParamInfo: the key goes out even when empty", [](QAsnUserCfgParamInfo&) {},
          "300a 3006040004000400 0400"),
      Case<QAsnGetUserCfgParamExtRsp>(
          "QAsnGetUserCfgParamExtRsp: elements of nine fields",
          [](QAsnGetUserCfgParamExtRsp& m) { m.lstUserCfgParamInfo.Append()->editType = 2; },
          "301b 020100 3016 3014 0400 0400 0400 0400 0400 0400 020100 020102 0400",
          [](const QAsnGetUserCfgParamExtRsp& m) {
            // editType is the eighth of the nine fields, hence 020102 before the last 0400. The
            // lengths add up as 0x14 = 20 bytes of fields, 0x16 with the element's header and 0x1b
            // with the result and the list header.
            return m.lstUserCfgParamInfo.Count() == 1 && m.lstUserCfgParamInfo.begin()->editType.Value() == 2;
          }),
  });
}

TEST(NetwrightSchemas, CloneOfARangeOwnsItsAddresses) {
  AsnNeIP2NMSIP src;
  src.beginNEIP = "10.0.0.1";
  src.nmsInfo->nmsIP = "1.1.1.1";
  src.nmsInfo->natIP = new AsnOcts("2.2.2.2");
  std::unique_ptr<AsnNeIP2NMSIP> copy(static_cast<AsnNeIP2NMSIP*>(src.Clone()));
  ASSERT_NE(copy->nmsInfo.get(), src.nmsInfo.get());
  ASSERT_NE(copy->nmsInfo->natIP.get(), src.nmsInfo->natIP.get());
  EXPECT_EQ(Hex(Enc(*copy)), Hex(Enc(src)));
  *copy->nmsInfo->natIP = "3.3.3.3";
  EXPECT_EQ("2.2.2.2", src.nmsInfo->natIP->str());
}

}  // namespace
