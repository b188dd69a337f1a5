// The routebook messages: every class round-trips and pyasn1 (given types
// made from the same schema file) reads a sample of each as we wrote it;
// the optional command code and the list tags as exact encodings.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AsnBuf.h"
#include "AsnCodec.h"
#include "AsnSchemaTestSupport.h"
#include "CSM_Exception.h"
#include "SchemaTable.h"
#include "SchemaWalk.h"
#include "routebook.h"

using tolva_test::Case;
using tolva_test::WireCase;
using namespace asn_frame;

namespace {

TEST(RoutebookSchemas, EveryClassRoundTrips) {
  ASSERT_EQ(schematable::kClassCount, 6u);
  tolva_test::ExpectEveryClassRoundTrips<schemawalk::Filler>(schematable::kClasses, schematable::kClassCount);
}

TEST(RoutebookSchemas, Pyasn1ReadsEveryClassAsWeWroteIt) {
  std::vector<tolva_test::PeerSample> samples;
  ASSERT_NO_FATAL_FAILURE(tolva_test::AppendClassSamples<schemawalk::Filler>(
      schematable::kClasses, schematable::kClassCount, 3, schemawalk::Json, samples));
  tolva_test::ExpectPyasn1Reads({tolva_test::SourceDir() + "/services/routebook/schema/routebook.asn"}, samples);
}

TEST(RoutebookSchemas, TagCasesEncodeExactly) {
  tolva_test::ExpectWireCases(std::vector<WireCase>{
      Case<AsnGetCmdProcReq>(
          "AsnGetCmdProcReq: without iCmdCode, one INTEGER", [](AsnGetCmdProcReq& m) { m.iUserID = 5; }, "3003020105",
          [](const AsnGetCmdProcReq& m) { return m.iCmdCode.get() == nullptr; }),
      Case<AsnGetCmdProcReq>(
          "AsnGetCmdProcReq: iCmdCode as a second plain INTEGER",
          [](AsnGetCmdProcReq& m) { m.iCmdCode = new AsnInt(1134599); }, "3008020100 0203115007",
          [](const AsnGetCmdProcReq& m) { return m.iCmdCode.get() != nullptr && m.iCmdCode->Value() == 1134599; }),
      Case<AsnGetCmdProcRsp>(
          "AsnGetCmdProcRsp: both lists empty", [](AsnGetCmdProcRsp&) {}, "3007020100 3000 3000",
          [](const AsnGetCmdProcRsp& m) { return m.procMoudleList.Count() == 0 && m.moudleCmdList.Count() == 0; }),
      Case<AsnGetCmdProcSingleRsp>(
          "AsnGetCmdProcSingleRsp: two processes",
          [](AsnGetCmdProcSingleRsp& m) {
            *m.procTypeList.Append() = 3001;
            *m.procTypeList.Append() = 3006;
          },
          "300d020100 3008 02020bb9 02020bbe"),
  });
}

TEST(RoutebookSchemas, ASequenceOfUnderAnotherTagDoesNotDecode) {
  // A list of codes under [0] instead of its SEQUENCE tag.
  const std::string bytes("\xa0\x03\x02\x01\x07", 5);
  AsnIntegerList rsp;
  EXPECT_EQ(0, AsnDecode(rsp, bytes));
  std::string error;
  try {
    AsnBuf b(bytes.data(), bytes.size());
    rsp.BDec(b, 0);
  } catch (CSM_Exception* e) {
    error = e->what();
    delete e;
  }
  EXPECT_NE(std::string::npos, error.find("AsnList::BDec: ERROR tag on SEQUENCE OF is wrong.")) << error;
}

}  // namespace
