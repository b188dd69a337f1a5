// The hand-written builders and readers of the schemas, as tables of cases.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "AsnCodec.h"
#include "AsnDateTimeText.h"
#include "ReflClassInfor.h"
#include "asnalarm.h"
#include "asnglobal.h"
#include "qinventoryne.h"

namespace {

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
