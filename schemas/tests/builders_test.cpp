// Encodings of single schema classes: the optional indices of the alarm
// record and an NE record without its optional members.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AsnCodec.h"
#include "ReflClassInfor.h"
#include "asnalarm.h"
#include "qinventoryne.h"

namespace {

std::string Enc(const AsnType& v) {
  std::string s;
  EXPECT_TRUE(AsnEncode(v, s, 1 << 24));
  return s;
}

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
