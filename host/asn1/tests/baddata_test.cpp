// Malformed input: every case raises CSM_Exception with a clear code and
// never reads outside the given bytes (the suite also runs under
// AddressSanitizer).
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "AsnTestUtil.h"
#include "asntest.h"

using namespace asntest;
using asntest_util::Bytes;
using asntest_util::DecodeError;
using asntest_util::Enc;

namespace {

// The target text selects a type through Target(). bytes is a std::string because several cases
// contain zero octets, where a C string would end early.
struct BadCase {
  const char* name;
  const char* target;  // "sub", "list", "tree", "addr", "tiny"
  std::string bytes;
  long code;
};

// The caller owns the returned object. A name that matches none of the comparisons does not fail;
// it yields a TAddress.
AsnType* Target(const std::string& t) {
  if (t == "sub") return new TSub();
  if (t == "list") return new TIntList();
  if (t == "tree") return new TTree();
  if (t == "explicit") return new TExplicit();
  return new TAddress();
}

// TTree nested depth levels deep, in the indefinite form.
std::string DeepTree(int depth) {
  // Each level opens a SEQUENCE (3080), writes INTEGER 0 and opens a [0] wrapper (a080), so
  // closing it takes two end-of-contents pairs. DeepTree(1) is 3080 020100 a080, then the
  // innermost 3003020100, then 0000 0000. The indefinite form spares computing any length from the
  // inside out.
  std::string s;
  for (int i = 0; i < depth; ++i) s += Bytes("3080 020100 a080");
  s += Bytes("3003020100");
  for (int i = 0; i < depth; ++i) s += Bytes("0000 0000");
  return s;
}

}  // namespace

TEST(AsnBadInput, EachCaseRaisesItsCode) {
  // The code belongs to the innermost rule that is broken. In the "tree" case with 300f, the
  // INTEGER claims two octets while its message of three has one left. The enclosing a00a still
  // holds five more octets, so a check against that outer end alone would let the INTEGER read
  // into the next message.
  const BadCase cases[] = {
      {"empty input into a list", "list", "", ASN_ERR_LIST_TAG},
      {"list under a SET tag", "list", Bytes("3100"), ASN_ERR_LIST_TAG},
      {"list under a primitive tag", "list", Bytes("0400"), ASN_ERR_LIST_TAG},
      {"list element of the wrong type", "list", Bytes("3003040141"), ASN_ERR_UNEXPECTED_TAG},
      {"message under a wrong tag", "sub", Bytes("3103020101"), ASN_ERR_UNEXPECTED_TAG},
      {"empty input into a message", "sub", "", ASN_ERR_TRUNCATED},
      {"only a tag", "sub", Bytes("30"), ASN_ERR_TRUNCATED},
      {"length beyond the data", "sub", Bytes("30030201"), ASN_ERR_LENGTH},
      {"inner length beyond its container", "sub", Bytes("3003020201"), ASN_ERR_LENGTH},
      {"inner length beyond its message, inside the enclosing one", "tree",
       Bytes("300f 020100 a00a 3003020201 3003020101"), ASN_ERR_LENGTH},
      {"huge long-form length", "sub", Bytes("3084ffffffff020101"), ASN_ERR_LENGTH},
      {"length of too many octets", "sub", Bytes("3089010000000000000003020101"), ASN_ERR_LENGTH},
      {"reserved length octet", "sub", Bytes("30ff"), ASN_ERR_LENGTH},
      {"indefinite length on a primitive", "sub", Bytes("3080028001000000"), ASN_ERR_LENGTH},
      {"indefinite content never ends", "sub", Bytes("3080020101"), ASN_ERR_TRUNCATED},
      {"content longer than its members", "sub", Bytes("300402010100"), ASN_ERR_UNEXPECTED_TAG},
      {"unknown member after the last", "sub", Bytes("3006020101020101"), ASN_ERR_UNEXPECTED_TAG},
      {"mandatory member missing", "sub", Bytes("3000"), ASN_ERR_MISSING},
      {"mandatory member of the wrong type", "sub", Bytes("3003040101"), ASN_ERR_UNEXPECTED_TAG},
      {"INTEGER without content", "sub", Bytes("30020200"), ASN_ERR_VALUE},
      {"INTEGER beyond 64 bits", "sub", Bytes("300c020a01000000000000000000"), ASN_ERR_VALUE},
      {"BOOLEAN of two octets", "tree",
       Bytes("3009020100a0043002"
             "0101"),
       ASN_ERR_UNEXPECTED_TAG},
      {"nesting beyond the limit", "tree", DeepTree(100), ASN_ERR_DEPTH},
      {"tag number of too many octets", "sub", Bytes("3009020101 9f8181818101"), ASN_ERR_VALUE},
      {"truncated multi-octet tag", "sub", Bytes("3004020101 9f"), ASN_ERR_TRUNCATED},
      {"explicit wrapper with the wrong length", "explicit", Bytes("3008020100a004020105"), ASN_ERR_LENGTH},
  };
  for (const BadCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<AsnType> v(Target(c.target));
    // A private copy of exactly the bytes, so any overread is caught.
    std::vector<char> data(c.bytes.begin(), c.bytes.end());
    std::unique_ptr<CSM_Exception> e = DecodeError(*v, std::string(data.data(), data.size()));
    // Stops the whole test rather than one case, since the next line dereferences e.
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->GetCode(), c.code) << e->GetText();
    // Reuses the object that the failed BDec left behind. AsnDecode reports as 0 what BDec throws.
    EXPECT_EQ(AsnDecode(*v, data.data(), static_cast<long>(data.size())), 0);
  }
}

// The codes are written as numbers here, so renumbering ASN_ERR_LIST_TAG or ASN_ERR_UNEXPECTED_TAG
// fails this test even though the table above would still pass.
TEST(AsnBadInput, ListErrorsCarryTheirTexts) {
  TIntList l;
  auto e = DecodeError(l, Bytes("3100"));
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->GetCode(), -54);
  EXPECT_STREQ(e->GetText(), "AsnList::BDec: ERROR tag on SEQUENCE OF is wrong.");
  // One good INTEGER precedes the OCTET STRING, so the error comes from an element and not from
  // the list's own tag.
  e = DecodeError(l, Bytes("3080 020101 0401ff 0000"));
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->GetCode(), -1);
  EXPECT_STREQ(e->GetText(), "Unexpected Tag");
  // BDec is called directly because DecodeError keeps its AsnBuf to itself, and the buffer's state
  // is checked after the throw.
  AsnBuf empty(nullptr, 0);
  try {
    l.BDec(empty);
    FAIL();
  } catch (CSM_Exception* x) {
    EXPECT_EQ(x->GetCode(), -54);
    // Exceptions are thrown as pointers, so the handler that catches one has to delete it.
    delete x;
  }
  EXPECT_TRUE(empty.ReadError());
}

TEST(AsnBadInput, ListKeepsContentOnWrongTagAndElementsDecodedSoFar) {
  TIntList l;
  // The old element shows when the list is emptied: 42 survives a wrong list tag, but is gone once
  // the tag was right, even though that decode fails later. A caller can't count on the old
  // content after a failure.
  l.Append()->Set(42);
  EXPECT_NE(DecodeError(l, Bytes("0400")), nullptr);
  ASSERT_EQ(l.Count(), 1u);  // refused before anything was read
  EXPECT_EQ(*l.First(), 42);
  EXPECT_NE(DecodeError(l, Bytes("3080 020101 020102 0401ff 0000")), nullptr);
  ASSERT_EQ(l.Count(), 2u);  // cleared first; the two good elements stay
  EXPECT_EQ(*l.Last(), 2);
}

TEST(AsnBadInput, TrailingBytesAndEveryTruncationOfAValidEncoding) {
  TAddress a;
  a.name = "some text";
  a.poSub->b->Set("x");
  a.subs.Append()->a = 3;
  std::string good = Enc(a);
  TAddress d;
  // AsnDecode has to use up its input: one zero octet after a complete value is enough for a
  // refusal.
  EXPECT_EQ(AsnDecode(d, good + std::string(1, '\0')), 0);
  EXPECT_EQ(AsnDecode(d, nullptr, 5), 0);
  EXPECT_EQ(AsnDecode(d, good.data(), 0), 0);
  for (size_t n = 0; n < good.size(); ++n) {
    std::vector<char> cut(good.begin(), good.begin() + static_cast<long>(n));
    EXPECT_EQ(AsnDecode(d, cut.data(), static_cast<long>(n)), 0) << n;
  }
  // Every single-octet corruption either decodes or raises, never crashes.
  for (size_t i = 0; i < good.size(); ++i) {
    // The result is ignored because some flips, such as one inside the text, still give a valid
    // value. The same d goes through all the failures, and the last line shows that it can still
    // decode afterwards.
    for (int bit = 0; bit < 8; ++bit) {
      std::string bad = good;
      bad[i] = static_cast<char>(bad[i] ^ (1 << bit));
      AsnDecode(d, bad);
    }
  }
  EXPECT_EQ(AsnDecode(d, good), 1);
}

TEST(AsnBadInput, EncodeLimit) {
  TStrList l;
  // The 200 characters take one tag and two length octets, 203 in all; the list header adds three
  // more, giving 206. The limit is inclusive, so 206 succeeds below.
  l.Append()->Set(std::string(200, 'x'));
  // Junk start values show that a failed call itself sets the pointer to null and the length to 0.
  char* buf = reinterpret_cast<char*>(1);
  long len = 5;
  EXPECT_EQ(AsnEncode(l, &buf, len, 100), 0);
  EXPECT_EQ(buf, nullptr);
  EXPECT_EQ(len, 0);
  ASSERT_EQ(AsnEncode(l, &buf, len, 206), 1);
  EXPECT_EQ(len, 206);
  // After a success the caller owns the array.
  delete[] buf;
  AsnBuf b(100);
  try {
    l.BEnc(b);
    FAIL();
  } catch (CSM_Exception* e) {
    EXPECT_EQ(e->GetCode(), ASN_ERR_LIMIT);
    delete e;
  }
}

TEST(AsnBadInput, EncodeLimitHoldsAfterALargeEncoding) {
  // A large encoding leaves its buffer to the thread for the next one; the
  // next encoding's limit still holds inside that larger buffer.
  TStrList big;
  // Each string takes 1000 octets plus a header of four, so the elements alone come to 200800,
  // well below the limit of 1 << 20.
  for (int i = 0; i < 200; ++i) big.Append()->Set(std::string(1000, 'y'));
  std::string out;
  ASSERT_EQ(AsnEncode(big, out, 1 << 20), 1);
  TStrList l;
  l.Append()->Set(std::string(200, 'x'));
  EXPECT_EQ(AsnEncode(l, out, 100), 0);
  // A refused encoding leaves the string empty, not holding the large result from before.
  EXPECT_TRUE(out.empty());
  ASSERT_EQ(AsnEncode(l, out, 206), 1);
  EXPECT_EQ(out.size(), 206u);
  // The small limit belongs to its own call and does not carry over to this one.
  ASSERT_EQ(AsnEncode(big, out, 1 << 20), 1);
  EXPECT_GT(out.size(), 200000u);
}
