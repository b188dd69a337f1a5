// Value classes, OID text helpers and the IPv6 normalisation.
#include <gtest/gtest.h>

#include "ReflBinary.h"
#include "SnmpValueTypes.h"

using namespace UFSNMP;

TEST(PollsterValues, CheckIpv6) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"fe80::1", "fe800000000000000000000000000001"},
      {"::1", "00000000000000000000000000000001"},
      {"1::", "00010000000000000000000000000000"},
      {"2001:db8:0:0:0:0:0:1", "20010db8000000000000000000000001"},
      {"FE80::AbCd", "FE80000000000000000000000000AbCd"},
      {"12345:1::", "12340001000000000000000000000000"},
      {"1:2:3:4:5:6:7:8:9:10", "00010002000300040005000600070008"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    std::string s = c.in;
    CAbstractSnmpOper::checkIPV6(s);
    EXPECT_EQ(s, c.out);
  }
  // Only the first 64 characters are read.
  std::string longText = "1:2:3:4:5:6:7:" + std::string(60, 'a');
  CAbstractSnmpOper::checkIPV6(longText);
  EXPECT_EQ(longText, "000100020003000400050006000" "7aaaa");
}

TEST(PollsterValues, OidTexts) {
  EXPECT_EQ(OctetsToOidText(std::string("abc")), "97.98.99");
  EXPECT_EQ(OctetsToLengthOidText(std::string("abc")), "3.97.98.99");
  EXPECT_EQ(OctetsToOidText(std::string()), "");
  EXPECT_EQ(OctetsToLengthOidText(LString()), "");
  EXPECT_EQ(OctetsToOidText(std::string("\xff\x80", 2)), "255.128");
  EXPECT_EQ(OctetsToLengthOidText(LString("\xc8")), "1.200");
  EXPECT_EQ(MacToOidText("00:1a:2B"), "0.26.43");
  EXPECT_EQ(MacToOidText(nullptr), "");
  EXPECT_EQ(Ipv6ToOidText("fe80:0000:0000:0000:0000:0000:0000:0001"), "254.128.0.0.0.0.0.0.0.0.0.0.0.0.0.1");
  EXPECT_EQ(Ipv6ToOidText("fe80:01"), "254.128.1");
  EXPECT_EQ(Ipv6ToOidText(nullptr), "");
  EXPECT_EQ(HexPairToInt('f', 'F'), 255);
  EXPECT_EQ(HexPairToInt('0', '9'), 9);
  EXPECT_EQ(IntToString(-42, 10), "-42");
  EXPECT_EQ(IntToString(255, 16), "ff");
  EXPECT_EQ(StringToUInt("123abc"), 123u);
  EXPECT_EQ(StringToUInt("x1"), 0u);
  EXPECT_EQ(UIntToString(4000000000u), "4000000000");
}

TEST(PollsterValues, Ipv6Octets) {
  refl::CBinary b = Ipv6TextToOctets("fe80::1");
  ASSERT_EQ(b.length(), 16u);
  EXPECT_EQ(static_cast<unsigned char>(b.data()[0]), 0xfe);
  EXPECT_EQ(static_cast<unsigned char>(b.data()[1]), 0x80);
  EXPECT_EQ(static_cast<unsigned char>(b.data()[15]), 0x01);

  IPV6Adderss v4("10.1.1.1"), v6("fe80::1");
  EXPECT_EQ(v4.get_syntax(), 0x40);
  EXPECT_EQ(v6.get_syntax(), 0x04);
  std::unique_ptr<SnmpSyntax> copy(v6.clone());
  EXPECT_EQ(copy->get_syntax(), 0x04);
  EXPECT_NE(dynamic_cast<IPV6Adderss*>(copy.get()), nullptr);
}

TEST(PollsterValues, ValueClassesAndRecords) {
  struct Case {
    int syntax;
    int cls;
  } cases[] = {{100, 0}, {101, 0}, {102, 1}, {107, 1}, {2, 2},   {115, 2}, {3, 3},   {113, 3}, {4, 4},
               {109, 4}, {5, 5},   {111, 5}, {6, 6},   {114, 6}, {7, 7},   {8, 7},   {9, 7},   {118, 7},
               {117, 8}, {123, 8}, {10, 9},  {121, 9}, {119, 10}, {122, 11}, {1, 12}, {116, 12}, {255, 13},
               {11, 13}, {124, 13}};
  for (const Case& c : cases) EXPECT_EQ(ValueClassOfSyntax(c.syntax), c.cls) << c.syntax;

  InPutPara p;
  EXPECT_FALSE(p.HasValue());
  EXPECT_EQ(p.iValueClass, VC_NONE);
  p.value = TEValue(std::string("x"));
  EXPECT_TRUE(p.HasValue());

  stDevSNMPPara d;
  EXPECT_EQ(d.iPort, 161);
  EXPECT_EQ(d.usMaxRepetitions, 10);
  d.strReadCommunity = "public";
  d.strWriteCommunity = "private";
  d.strSecurityName = "user";
  d.strAuthPassPhrase = "authpass";
  d.strPrivPassPhrase = "privpass";
  d.strContextName = "ctx";
  ClearDevSnmpParaSecrets(d);
  for (const std::string* s : {&d.strReadCommunity, &d.strWriteCommunity, &d.strSecurityName, &d.strAuthPassPhrase,
                               &d.strPrivPassPhrase}) {
    EXPECT_FALSE(s->empty());
    EXPECT_EQ(s->find_first_not_of('\0'), std::string::npos);
  }
  EXPECT_EQ(d.strContextName, "ctx");
  SnmpOperPara op;
  EXPECT_EQ(op.strCodeSet, LString("utf-8"));
  EXPECT_FALSE(op.bBulkWalk);

  OctetStr pass("secret");
  WipeOctetStr(pass);
  EXPECT_EQ(pass.bytes(), std::string(6, '\xcc'));
  OctetStr fromVec;
  VectorToOctetStr(std::vector<char>{'a', '\0', 'b'}, fromVec);
  EXPECT_EQ(fromVec.len(), 3u);
}
