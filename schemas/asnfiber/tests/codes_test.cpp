// Code tables and decimal texts of the fibre record.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "AsnFiberCodes.h"
#include "AsnFiberNumbers.h"
#include "AsnFiberRecord.h"
#include "asnglobal.h"

namespace {

using namespace asnfiber;

// The rows probe the gaps and edges of the tables as well as their entries: medium 8 lies between
// 7 and 10, and 18 between 17 and 21. 0x100000019 has 25 in its low 32 bits, so a lookup that
// narrowed the code would wrongly answer "G.657".
TEST(AsnFiberCodes, Names) {
  struct Case {
    const char* (*fn)(long long);
    long long code;
    const char* name;  // null: not in the table
  } cases[] = {
      {FiberTypeName, 310, "Fiber"},           {FiberTypeName, 311, "Virtual Fiber"},
      {FiberTypeName, 312, "Cable"},           {FiberTypeName, 313, "Microwave Link"},
      {FiberTypeName, 314, "Static Fiber"},    {FiberTypeName, 300, nullptr},
      {FiberTypeName, 315, nullptr},           {FiberDirectionName, 1, "bidirectional"},
      {FiberDirectionName, 2, "unidirectional"}, {FiberDirectionName, 0, nullptr},
      {MediumTypeName, 1, "G.652"},            {MediumTypeName, 4, "G.655-LEAF"},
      {MediumTypeName, 7, "Twisted Pair"},     {MediumTypeName, 8, nullptr},
      {MediumTypeName, 13, "G.655-TW+"},       {MediumTypeName, 17, "G.651"},
      {MediumTypeName, 18, nullptr},           {MediumTypeName, 21, "G.652A"},
      {MediumTypeName, 25, "G.657"},           {MediumTypeName, 99, nullptr},
      {MediumTypeName, -1, nullptr},           {MediumTypeName, 0x100000019LL, nullptr},
  };
  for (const Case& c : cases) {
    const char* got = c.fn(c.code);
    if (!c.name)
      EXPECT_EQ(got, nullptr) << c.code;
    else
      EXPECT_STREQ(got, c.name) << c.code;
  }
}

// Code 99 depends on the type, 6 is a table entry that type 312 may use, and 9 falls in a gap of
// the table.
TEST(AsnFiberCodes, MediumOfAType) {
  EXPECT_TRUE(IsFiberMediumCode(310, 99));
  EXPECT_FALSE(IsFiberMediumCode(312, 99));
  EXPECT_TRUE(IsFiberMediumCode(312, 6));
  EXPECT_FALSE(IsFiberMediumCode(310, 9));
}

TEST(AsnFiberNumbers, WrittenRightAlignedInTenCharacters) {
  EXPECT_EQ(FormatFiberLength(1.0), "    1.0000");
  EXPECT_EQ(FormatFiberLength(12345.67891), "12345.6789");
  EXPECT_EQ(FormatFiberLength(1234567.5), "1234567.5000");  // wider values are not cut
  EXPECT_EQ(FormatFiberWane(-0.25), "   -0.2500");
  // 0.125 is exact in binary, so two decimals is a true tie, and the expected text rounds it to
  // the even digit.
  EXPECT_EQ(FormatFiberFailureRate(0.125), "      0.12");
  // 301 digits before the point, the point itself and 4 decimals make 306.
  EXPECT_EQ(FormatFiberLength(1e300).size(), 306u);
}

TEST(AsnFiberNumbers, ReadBackFromAnyDecimalText) {
  struct Case {
    const char* text;
    bool ok;
    double value;
  } cases[] = {
      {"    1.0000", true, 1.0}, {"1", true, 1.0},          {"-1", true, -1.0},
      {"4294967.295", true, 4294967.295}, {" 2.5 ", true, 2.5}, {"+3", true, 3.0},
      {"1e3", true, 1000.0},   {"", false, 0},            {"   ", false, 0},
      {"abc", false, 0},       {"1.0x", false, 0},        {"1,5", false, 0},
      {"--1", false, 0},       {"++1", false, 0},         {"-", false, 0},
      {"inf", false, 0},       {"nan", false, 0},         {"1e999", false, 0},
  };
  for (const Case& c : cases) {
    // Starts at 42, a value no row expects, so a failed parse that still wrote to v would show.
    double v = 42;
    EXPECT_EQ(ParseFiberDecimal(c.text, v), c.ok) << '"' << c.text << '"';
    EXPECT_DOUBLE_EQ(v, c.ok ? c.value : 42) << '"' << c.text << '"';
  }
  double v = 0;
  // The written text is "    3.2500", so this also covers the leading blanks.
  EXPECT_TRUE(ParseFiberDecimal(FormatFiberLength(3.25), v));
  EXPECT_DOUBLE_EQ(v, 3.25);
  // The explicit length keeps the embedded zero byte in the string, and splitting the literal
  // stops the 2 from joining the octal escape. Parsing ends after the first character, short of
  // the end, so the text is refused.
  EXPECT_FALSE(ParseFiberDecimal(std::string("1\0" "2", 3), v));
}

}  // namespace
