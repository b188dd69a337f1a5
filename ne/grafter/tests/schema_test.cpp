// The plug-and-play messages: every class round-trips with and without its
// OPTIONAL members and pyasn1 (types made from the same schema files) reads
// a sample of each as we wrote it; absent members, unnamed resource types,
// list copies and the list decoding error as exact cases.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "AsnSchemaTestSupport.h"
#include "GrafterPnp.h"
#include "HubkeepPnp.h"
#include "SchemaTable.h"
#include "SchemaWalk.h"

using tolva_test::Case;
using tolva_test::WireCase;

namespace {

TEST(GrafterSchemas, EveryClassRoundTripsWithAndWithoutOptionals) {
  ASSERT_EQ(schematable::kClassCount, 10u);
  tolva_test::ExpectEveryClassRoundTrips<schemawalk::Filler>(schematable::kClasses, schematable::kClassCount);
}

TEST(GrafterSchemas, Pyasn1ReadsEveryClassAsWeWroteIt) {
  std::vector<tolva_test::PeerSample> samples;
  ASSERT_NO_FATAL_FAILURE(tolva_test::AppendClassSamples<schemawalk::Filler>(
      schematable::kClasses, schematable::kClassCount, 3, schemawalk::Json, samples));
  tolva_test::ExpectPyasn1Reads({tolva_test::SourceDir() + "/ne/grafter/schemas/GrafterPnp.asn",
                                 tolva_test::SourceDir() + "/ne/hubkeep/schemas/HubkeepPnp.asn"},
                                samples);
}

TEST(GrafterSchemas, AbsentMembersAndUnnamedTypesEncodeExactly) {
  tolva_test::ExpectWireCases(std::vector<WireCase>{
      Case<AsnPnpFile>(
          "a file without content: fileLen still encoded, no [0]",
          [](AsnPnpFile& m) {
            m.fileName.Set("a");
            m.fileLen.Set(1);
          },
          "3006 040161 020101",
          [](const AsnPnpFile& m) { return m.fileContent.get() == nullptr && m.fileLen.Value() == 1; }),
      Case<AsnPnpFile>(
          "a file with content",
          [](AsnPnpFile& m) {
            m.fileName.Set("a");
            m.fileLen.Set(2);
            m.fileContent.GetOrCreate()->Set(std::string("\x00\xff", 2));
          },
          "",
          [](const AsnPnpFile& m) {
            return m.fileContent.get() && m.fileContent->str() == std::string("\x00\xff", 2);
          }),
      Case<AsnResID>(
          "a resource without reserve, type 77 that no schema names",
          [](AsnResID& m) {
            m.domain.Set("d");
            m.devSerials.Set("s");
            m.resType.Set(77);
            m.resName.Set("n");
          },
          "300c 040164 040173 0a014d 04016e",
          [](const AsnResID& m) { return m.reserve.get() == nullptr && m.resType.Value() == 77; }),
      Case<AsnClientGetPnpRsp>(
          "an empty packet", [](AsnClientGetPnpRsp& m) { m.packageSum.Set(1); }, "3008 020100 020101 3000"),
  });
}

TEST(GrafterSchemas, ListsCopyAndNameTheirDecodingUnit) {
  AsnPnpFileList list;
  list.Append()->fileName.Set("pnp/a");
  list.Append()->fileName.Set("pnp/b");
  list = list;  // itself: unchanged
  ASSERT_EQ(2u, list.Count());
  AsnPnpFileList other;
  other.Append()->fileName.Set("old");
  other = list;
  ASSERT_EQ(2u, other.Count());
  EXPECT_EQ("pnp/a", other.At(0)->fileName.str());
  EXPECT_STREQ("AsnSeqOf<T>", list.typeName());
  std::unique_ptr<AsnType> copy(list.Clone());
  EXPECT_EQ(tolva_test::Hex(tolva_test::Enc(list)), tolva_test::Hex(tolva_test::Enc(*copy)));

  AsnEnumResType t(5);
  std::unique_ptr<AsnType> plain(t.Clone());
  EXPECT_EQ(nullptr, dynamic_cast<AsnEnumResType*>(plain.get()));
  ASSERT_NE(nullptr, dynamic_cast<AsnEnum*>(plain.get()));

  // A list under another tag, and no data at all.
  for (const std::string& bytes : {std::string("\xa0\x03\x02\x01\x07", 5), std::string()}) {
    AsnNameValueStrList names;
    AsnBuf b(bytes.data(), bytes.size());
    long code = 0;
    std::string text, unit;
    try {
      names.BDec(b, 0);
    } catch (CSM_Exception* e) {
      code = e->GetCode();
      text = e->GetText();
      unit = e->GetSource();
      delete e;
    }
    EXPECT_EQ(-54, code);
    EXPECT_EQ("AsnList::BDec: ERROR tag on SEQUENCE OF is wrong.", text);
    EXPECT_EQ("grafter", unit);
  }
  // Inside a message a member in the list's place ends the decoding.
  AsnClientGetPnpReq req;
  EXPECT_NE(0, tolva_test::DecodeCode(req, tolva_test::Unhex("3005 020101 0400")));
}

}  // namespace
