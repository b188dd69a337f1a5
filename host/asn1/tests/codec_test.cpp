// Wire form of the basic types.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <sstream>

#include "AsnBool.h"
#include "AsnEnum.h"
#include "AsnInt.h"
#include "AsnNull.h"
#include "AsnOcts.h"
#include "AsnReal.h"
#include "AsnTestUtil.h"
#include "AsnTinyInt.h"

using asntest_util::Bytes;
using asntest_util::DecodeError;
using asntest_util::Enc;
using asntest_util::Hex;

TEST(AsnBasic, IntegerEncodingsAreMinimal) {
  // INTEGER content is two's complement, so 128 needs a leading 00: 80 alone would mean -128. In
  // the same way -129 needs the two octets ff7f.
  const std::pair<long long, const char*> cases[] = {
      {0, "020100"},
      {1, "020101"},
      {-1, "0201ff"},
      {127, "02017f"},
      {128, "02020080"},
      {-128, "020180"},
      {-129, "0202ff7f"},
      {256, "02020100"},
      {0x47FEE949LL, "020447fee949"},
      {0xFFFFFFFCLL, "020500fffffffc"},
      {LLONG_MAX, "02087fffffffffffffff"},
      {LLONG_MIN, "02088000000000000000"},
  };
  for (auto& c : cases) {
    AsnInt v(c.first);
    EXPECT_EQ(Hex(Enc(v)), c.second) << c.first;
    AsnInt d;
    ASSERT_TRUE(AsnDecode(d, Bytes(c.second)));
    EXPECT_EQ(d.Value(), c.first);
  }
  AsnInt u;
  // The leading 00 makes this a positive number above LLONG_MAX. It is accepted with its 64 bits
  // kept, so Value() reads as -1 until it is cast to unsigned.
  ASSERT_TRUE(AsnDecode(u, Bytes("020900ffffffffffffffff")));  // unsigned 64-bit
  EXPECT_EQ(static_cast<unsigned long long>(u.Value()), ULLONG_MAX);
  // The value counts, not the number of octets: ten octets that hold 5 are accepted.
  ASSERT_TRUE(AsnDecode(u, Bytes("020a00000000000000000005")));  // redundant sign octets
  EXPECT_EQ(u.Value(), 5);
}

TEST(AsnBasic, TinyIntIs32Bits) {
  AsnTinyInt t;
  // Values up to 32 unsigned bits are accepted and keep their bit pattern, so 0xFFFFFFFC reads as
  // -4.
  ASSERT_TRUE(AsnDecode(t, Bytes("020500fffffffc")));
  EXPECT_EQ(t.Value(), static_cast<int>(0xFFFFFFFC));
  ASSERT_TRUE(AsnDecode(t, Bytes("020480000000")));
  EXPECT_EQ(t.Value(), INT_MIN);
  // Just outside the range at both ends: 2^32, and -2147483649, which is one below INT_MIN.
  EXPECT_EQ(AsnDecode(t, Bytes("02050100000000")), 0);
  EXPECT_EQ(AsnDecode(t, Bytes("0205ff7fffffff")), 0);
  AsnTinyInt m(0x300000);
  EXPECT_EQ(Hex(Enc(m)), "0203300000");
}

TEST(AsnBasic, BooleanOctetsNullEnum) {
  EXPECT_EQ(Hex(Enc(AsnBool(true))), "0101ff");
  EXPECT_EQ(Hex(Enc(AsnBool(false))), "010100");
  AsnBool b;
  // On input 01 counts as true as well, though true is written as ff.
  ASSERT_TRUE(AsnDecode(b, Bytes("010101")));
  EXPECT_TRUE(b);
  EXPECT_EQ(AsnDecode(b, Bytes("01020000")), 0);
  EXPECT_EQ(Hex(Enc(AsnOcts("AB"))), "04024142");
  EXPECT_EQ(Hex(Enc(AsnOcts())), "0400");
  AsnOcts o;
  ASSERT_TRUE(AsnDecode(o, Bytes("0403610062")));
  EXPECT_EQ(o.Len(), 3u);
  // The length argument is needed, as the literal would otherwise end at its zero octet.
  EXPECT_EQ(std::string(o.data(), o.Len()), std::string("a\0b", 3));
  std::string big(300, 'z');
  std::string enc = Enc(AsnOcts(big));
  // 300 is 0x012c and exceeds the short form's 127, so 82 announces two length octets.
  EXPECT_EQ(Hex(enc.substr(0, 4)), "0482012c");
  ASSERT_TRUE(AsnDecode(o, enc));
  EXPECT_EQ(o.str(), big);
  EXPECT_EQ(Hex(Enc(AsnNull())), "0500");
  AsnNull n;
  EXPECT_EQ(AsnDecode(n, Bytes("050100")), 0);
  EXPECT_EQ(Hex(Enc(AsnEnum(3))), "0a0103");
  // An implicit context tag replaces the universal one.
  AsnBuf buf;
  // Tag number 31 does not fit the first octet, where five set bits announce further octets: 9f,
  // then 1f. Decoding has to be given the same tag, since the universal one is no longer in the
  // data.
  AsnOcts("x").BEnc(buf, MakeAsnTag(ASN_CTX, false, 31));
  EXPECT_EQ(Hex(buf.EncodedString()), "9f1f0178");
  AsnBuf in(buf.EncodedData(), buf.EncodedLength());
  o.BDec(in, MakeAsnTag(ASN_CTX, false, 31));
  EXPECT_EQ(o.str(), "x");
}

TEST(AsnBasic, RealForms) {
  for (double v : {0.0, 1.0, -2.5, 0.1, 1e300, -1e-300, 5e-324, 123456789.0, -0.0, HUGE_VAL, -HUGE_VAL}) {
    AsnReal r(v);
    AsnReal d;
    ASSERT_TRUE(AsnDecode(d, Enc(r))) << v;
    EXPECT_EQ(d.Value(), v);
    // -0.0 compares equal to 0.0, so only the sign bit shows that the sign was kept.
    EXPECT_EQ(std::signbit(d.Value()), std::signbit(v));
  }
  EXPECT_EQ(Hex(Enc(AsnReal(1.0))), "0903800001");
  // c0 marks a negative binary value, ff is the exponent -1 and 05 the mantissa: -5 * 2^-1 = -2.5.
  EXPECT_EQ(Hex(Enc(AsnReal(-2.5))), "0903c0ff05");
  EXPECT_EQ(Hex(Enc(AsnReal(-0.0))), "090143");
  EXPECT_EQ(Hex(Enc(AsnReal(HUGE_VAL))), "090140");
  AsnReal d;
  // NaN is unequal even to itself, so it can't go through the comparison loop above.
  ASSERT_TRUE(AsnDecode(d, Enc(AsnReal(std::nan("")))));
  EXPECT_TRUE(std::isnan(d.Value()));
  ASSERT_TRUE(AsnDecode(d, Bytes("0904 03 312e35")));  // decimal NR3 "1.5"
  EXPECT_EQ(d.Value(), 1.5);
  ASSERT_TRUE(AsnDecode(d, Bytes("0903 90 ff 03")));  // base 8: 3 * 8^-1
  EXPECT_EQ(d.Value(), 0.375);
  EXPECT_EQ(AsnDecode(d, Bytes("0902 b0 01")), 0);  // reserved base
  // The decimal form holds the text "1.x", which is not a number.
  EXPECT_EQ(AsnDecode(d, Bytes("0904 03 31 2e 78")), 0);
}

TEST(AsnBasic, PrintForms) {
  std::ostringstream os;
  // Octets print as hex followed by the text, with a dot for the unprintable 01.
  AsnOcts("a\x01").Print(os);
  os << '|';
  AsnInt(-5).Print(os);
  os << '|';
  AsnBool(true).Print(os);
  os << '|';
  AsnReal(0.5).Print(os);
  os << '|';
  AsnNull().Print(os);
  EXPECT_EQ(os.str(), "'6101'H -- \"a.\"|-5|TRUE|0.5|NULL");
}
