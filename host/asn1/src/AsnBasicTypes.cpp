// INTEGER, small integer, BOOLEAN, OCTET STRING, ENUMERATED, REAL and NULL.
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <string>

#include "AsnBool.h"
#include "AsnEnum.h"
#include "AsnInt.h"
#include "AsnNull.h"
#include "AsnOcts.h"
#include "AsnPrimContent.h"
#include "AsnReal.h"
#include "AsnTinyInt.h"
#include "CSM_Exception.h"

namespace {

// The tag a primitive writes: its own, or the implicit one in its place.
inline AsnTag PrimTag(AsnTag own, AsnTag implicitTag) { return implicitTag ? (implicitTag & ~ASN_CONS_BIT) : own; }

// Reads the tag and the length of a primitive element.
AsnLen DecPrimHeader(AsnBuf& b, AsnTag own, AsnTag implicitTag) {
  // PrimTag gives the same tag here as in encoding, so both directions agree on when an implicit
  // tag replaces the class's own.
  BDecExpectTag(b, PrimTag(own, implicitTag));
  // false marks the element as primitive, which rules out the indefinite length form.
  return BDecLen(b, false);
}

// Encoding runs backwards: the content is already in the buffer when this puts the length before
// it and the tag before that. The result counts the whole element, so 1 content octet with a
// one-octet length and tag gives 3.
AsnLen EncPrim(AsnBuf& b, AsnTag tag, AsnLen contentLen) {
  AsnLen l = contentLen + BEncDefLen(b, contentLen);
  return l + BEncTag(b, tag);
}

}  // namespace

// Writes the fewest two's complement octets, lowest first because the buffer fills backwards. It
// stops once the rest is pure sign and the octet just written shows that sign: 128 writes 80,
// whose top bit would read as negative, then 00, giving 00 80; -128 stops after 80.
AsnLen BEncIntContent(AsnBuf& b, long long v) {
  AsnLen n = 0;
  for (;;) {
    unsigned char byte = static_cast<unsigned char>(static_cast<unsigned long long>(v) & 0xFF);
    b.PutByteRvs(byte);
    ++n;
    // Relies on an arithmetic shift: a negative value then runs towards -1 and the loop ends.
    long long rest = v >> 8;
    if ((rest == 0 && !(byte & 0x80)) || (rest == -1 && (byte & 0x80))) break;
    v = rest;
  }
  return n;
}

long long BDecIntContent(AsnBuf& b, AsnLen len) {
  if (len == 0) AsnThrow(ASN_ERR_VALUE, "INTEGER without content");
  b.Need(len);
  const unsigned char* p = b.ReadPtr();
  size_t i = 0;
  // Redundant sign octets beyond what 64 bits hold.
  while (len - i > 8 && ((p[i] == 0x00 && !(p[i + 1] & 0x80)) || (p[i] == 0xFF && (p[i + 1] & 0x80)))) ++i;
  // Nine octets pass when the first is 00, the form an unsigned 64-bit number with its top bit set
  // takes. Longer sign padding has been dropped by the loop above.
  if (len - i > 9 || (len - i == 9 && p[i] != 0x00)) AsnThrow(ASN_ERR_VALUE, "INTEGER too large");
  unsigned long long u;
  if (len - i == 9) {
    ++i;
    u = 0;
  } else {
    // Starting from the sign fills the upper bits: FF 7F becomes FF...FF 7F, which is -129.
    u = (p[i] & 0x80) ? ~0ULL : 0ULL;
  }
  for (; i < len; ++i) u = (u << 8) | p[i];
  b.Skip(len);
  return static_cast<long long>(u);
}

// ---- AsnInt ----

AsnInt* AsnInt::Clone() const { return new AsnInt(*this); }
const char* AsnInt::typeName() const { return "AsnInt"; }

// The content is written while the arguments are evaluated, before EncPrim runs, as the backwards
// buffer requires. AsnTinyInt and AsnEnum do the same.
AsnLen AsnInt::BEnc(AsnBuf& b, AsnTag implicitTag) const {
  return EncPrim(b, PrimTag(ASN_TAG_INTEGER, implicitTag), BEncIntContent(b, m_value));
}

void AsnInt::BDec(AsnBuf& b, AsnTag implicitTag) {
  AsnLen len = DecPrimHeader(b, ASN_TAG_INTEGER, implicitTag);
  m_value = asnrt::DecIntContent(b, len);
}

void AsnInt::Print(std::ostream& os, unsigned long, bool) const { os << m_value; }

// ---- AsnTinyInt ----

AsnTinyInt* AsnTinyInt::Clone() const { return new AsnTinyInt(*this); }
const char* AsnTinyInt::typeName() const { return "AsnTinyInt"; }

AsnLen AsnTinyInt::BEnc(AsnBuf& b, AsnTag implicitTag) const {
  return EncPrim(b, PrimTag(ASN_TAG_INTEGER, implicitTag), BEncIntContent(b, m_value));
}

void AsnTinyInt::BDec(AsnBuf& b, AsnTag implicitTag) {
  AsnLen len = DecPrimHeader(b, ASN_TAG_INTEGER, implicitTag);
  m_value = asnrt::DecTinyContent(b, len);
}

void AsnTinyInt::Print(std::ostream& os, unsigned long, bool) const { os << m_value; }

// ---- AsnBool ----

AsnBool* AsnBool::Clone() const { return new AsnBool(*this); }
const char* AsnBool::typeName() const { return "AsnBool"; }

AsnLen AsnBool::BEnc(AsnBuf& b, AsnTag implicitTag) const {
  // Content goes in before EncPrim adds the length and tag. TRUE is FF, the one value DER allows
  // for it.
  b.PutByteRvs(m_value ? 0xFF : 0x00);
  return EncPrim(b, PrimTag(ASN_TAG_BOOLEAN, implicitTag), 1);
}

void AsnBool::BDec(AsnBuf& b, AsnTag implicitTag) {
  AsnLen len = DecPrimHeader(b, ASN_TAG_BOOLEAN, implicitTag);
  m_value = asnrt::DecBoolContent(b, len);
}

void AsnBool::Print(std::ostream& os, unsigned long, bool) const { os << (m_value ? "TRUE" : "FALSE"); }

// ---- AsnOcts ----

AsnOcts* AsnOcts::Clone() const { return new AsnOcts(*this); }
const char* AsnOcts::typeName() const { return "AsnOcts"; }

// Takes the text up to its first NUL; a null pointer gives an empty value. Bytes with a NUL inside
// need the std::string form of Set.
void AsnOcts::Set(const char* text) {
  if (text)
    m_value.assign(text, std::strlen(text));
  else
    m_value.clear();
}

AsnLen AsnOcts::BEnc(AsnBuf& b, AsnTag implicitTag) const {
  b.PutBytesRvs(m_value.data(), m_value.length());
  return EncPrim(b, PrimTag(ASN_TAG_OCTETSTRING, implicitTag), m_value.length());
}

void AsnOcts::BDec(AsnBuf& b, AsnTag implicitTag) {
  AsnLen len = DecPrimHeader(b, ASN_TAG_OCTETSTRING, implicitTag);
  asnrt::DecOctsContent(*this, b, len);
}

// Prints the value twice, as hex digits and as text with a dot for bytes outside printable ASCII:
// the bytes 41 0A give '410A'H -- "A.". The digits come from a table, so the stream's format flags
// stay as they were.
void AsnOcts::Print(std::ostream& os, unsigned long, bool) const {
  static const char hex[] = "0123456789ABCDEF";
  const unsigned char* p = reinterpret_cast<const unsigned char*>(m_value.data());
  size_t n = m_value.length();
  std::string h;
  h.reserve(2 * n + 24);
  h += '\'';
  for (size_t i = 0; i < n; ++i) {
    h += hex[p[i] >> 4];
    h += hex[p[i] & 15];
  }
  h += "'H -- \"";
  for (size_t i = 0; i < n; ++i) h += (p[i] >= 0x20 && p[i] < 0x7F) ? static_cast<char>(p[i]) : '.';
  h += '"';
  os << h;
}

// ---- AsnEnum ----

AsnEnum* AsnEnum::Clone() const { return new AsnEnum(*this); }
const char* AsnEnum::typeName() const { return "AsnEnum"; }

AsnLen AsnEnum::BEnc(AsnBuf& b, AsnTag implicitTag) const {
  return EncPrim(b, PrimTag(ASN_TAG_ENUMERATED, implicitTag), BEncIntContent(b, m_value));
}

void AsnEnum::BDec(AsnBuf& b, AsnTag implicitTag) {
  AsnLen len = DecPrimHeader(b, ASN_TAG_ENUMERATED, implicitTag);
  m_value = BDecIntContent(b, len);
}

void AsnEnum::Print(std::ostream& os, unsigned long, bool) const { os << m_value; }

// ---- AsnReal ----

AsnReal::~AsnReal() = default;
AsnReal* AsnReal::Clone() const { return new AsnReal(*this); }
const char* AsnReal::typeName() const { return "AsnReal"; }

// Writes the binary form in base 2 with an odd mantissa. For 0.5, f = 0.5 and e = 0, so m = 2^52
// and exp = -53; 52 shifts leave m = 1 and exp = -1, and the content is 80 FF 01.
AsnLen AsnReal::BEnc(AsnBuf& b, AsnTag implicitTag) const {
  AsnTag tag = PrimTag(ASN_TAG_REAL, implicitTag);
  double v = m_value;
  // Plain zero has no content octets. Minus zero compares equal to 0, so signbit tells it apart
  // and it goes out as 43.
  if (v == 0 && !std::signbit(v)) return EncPrim(b, tag, 0);
  unsigned char special = 0;
  if (std::isnan(v))
    special = 0x42;
  else if (std::isinf(v))
    special = v > 0 ? 0x40 : 0x41;
  else if (v == 0)
    special = 0x43;
  if (special) {
    b.PutByteRvs(special);
    return EncPrim(b, tag, 1);
  }
  bool neg = v < 0;
  int e;
  double f = std::frexp(std::fabs(v), &e);  // |v| = f * 2^e, f in [0.5, 1)
  // f has at most 53 significant bits, so scaling by 2^53 gives a whole number without rounding.
  unsigned long long m = static_cast<unsigned long long>(std::ldexp(f, 53));
  long long exp = static_cast<long long>(e) - 53;
  // Ends because m is not 0: both zeros have left the method above.
  while ((m & 1) == 0) {
    m >>= 1;
    ++exp;
  }
  AsnLen n = 0;
  // Mantissa, exponent and leading octet are written in the reverse of their order in the content.
  for (unsigned long long t = m; t; t >>= 8, ++n) b.PutByteRvs(static_cast<unsigned char>(t & 0xFF));
  AsnLen en = BEncIntContent(b, exp);
  n += en;
  // The exponent of a double lies between -1074 and 1023 here and takes at most two octets, so en
  // - 1 is 0 or 1 and fits the two length bits.
  unsigned char first = static_cast<unsigned char>(0x80 | (neg ? 0x40 : 0) | (en - 1));
  b.PutByteRvs(first);
  return EncPrim(b, tag, n + 1);
}

// The top bits of the first octet tell three forms apart: 1 is binary, 01 a special value, 00
// decimal text. 80 FF 01 reads as mantissa 1 with exponent -1, which is 0.5. Malformed content
// throws before m_value changes.
void AsnReal::BDec(AsnBuf& b, AsnTag implicitTag) {
  AsnLen len = DecPrimHeader(b, ASN_TAG_REAL, implicitTag);
  if (len == 0) {
    m_value = 0;
    return;
  }
  b.Need(len);
  const unsigned char* p = b.ReadPtr();
  unsigned char first = p[0];
  if (first & 0x80) {
    int base = (first >> 4) & 3;
    if (base == 3) AsnThrow(ASN_ERR_VALUE, "REAL with a reserved base");
    int scale = (first >> 2) & 3;
    size_t pos = 1;
    size_t elen = (first & 3) + 1;
    // 3 means that the length of the exponent has an octet of its own, so the exponent starts one
    // octet later.
    if ((first & 3) == 3) {
      if (len < 2) AsnThrow(ASN_ERR_VALUE, "REAL truncated");
      elen = p[1];
      pos = 2;
    }
    if (elen == 0 || pos + elen > len || elen > 8) AsnThrow(ASN_ERR_VALUE, "REAL exponent malformed");
    // Filled with the sign before the octets are shifted in, as in BDecIntContent.
    long long exp = (p[pos] & 0x80) ? -1 : 0;
    for (size_t i = 0; i < elen; ++i)
      exp = static_cast<long long>((static_cast<unsigned long long>(exp) << 8) | p[pos + i]);
    pos += elen;
    if (pos >= len) AsnThrow(ASN_ERR_VALUE, "REAL without mantissa");
    long double mant = 0;
    for (size_t i = pos; i < len; ++i) mant = mant * 256 + p[i];
    // One exponent step in base 2, 8 or 16 is 1, 3 or 4 bits, so the result can be scaled by a
    // power of 2.
    long long bits = base == 0 ? 1 : base == 1 ? 3 : 4;
    long long e2 = exp;
    // Limits the exponent so that the product and the cast to int stay in range: at most 100000 *
    // 4 + 3 = 400003.
    if (e2 > 100000) e2 = 100000;
    if (e2 < -100000) e2 = -100000;
    e2 = e2 * bits + scale;
    double v = static_cast<double>(std::ldexp(mant, static_cast<int>(e2)));
    m_value = (first & 0x40) ? -v : v;
  } else if (first & 0x40) {
    if (len != 1) AsnThrow(ASN_ERR_VALUE, "REAL special value of wrong length");
    switch (first) {
      case 0x40:
        m_value = HUGE_VAL;
        break;
      case 0x41:
        m_value = -HUGE_VAL;
        break;
      case 0x42:
        m_value = std::nan("");
        break;
      case 0x43:
        m_value = -0.0;
        break;
      default:
        AsnThrow(ASN_ERR_VALUE, "REAL special value unknown");
    }
  } else {
    int form = first & 0x3F;
    if (form < 1 || form > 3) AsnThrow(ASN_ERR_VALUE, "REAL decimal form unknown");
    std::string text(reinterpret_cast<const char*>(p + 1), len - 1);
    // strtod takes a dot in the C locale, while the text may use a comma: "1,5" is read as 1.5.
    for (char& c : text)
      if (c == ',') c = '.';
    size_t start = text.find_first_not_of(' ');
    // Also catches content that ends after the form octet.
    if (start == std::string::npos) AsnThrow(ASN_ERR_VALUE, "REAL decimal text empty");
    const char* s = text.c_str() + start;
    char* end = nullptr;
    double v = std::strtod(s, &end);
    // The number must reach the end of the text: "1.5x" leaves end at the x and is refused.
    if (end == s || *end != 0) AsnThrow(ASN_ERR_VALUE, "REAL decimal text malformed");
    m_value = v;
  }
  b.Skip(len);
}

void AsnReal::Print(std::ostream& os, unsigned long, bool) const {
  char buf[64];
  // to_chars gives the shortest text that reads back as the same double, whatever the locale; 64
  // characters are enough for it.
  auto r = std::to_chars(buf, buf + sizeof buf, m_value);
  os.write(buf, r.ptr - buf);
}

// ---- AsnNull ----

AsnNull::~AsnNull() = default;
AsnNull* AsnNull::Clone() const { return new AsnNull(*this); }
const char* AsnNull::typeName() const { return "AsnNull"; }

AsnLen AsnNull::BEnc(AsnBuf& b, AsnTag implicitTag) const { return EncPrim(b, PrimTag(ASN_TAG_NULL, implicitTag), 0); }

void AsnNull::BDec(AsnBuf& b, AsnTag implicitTag) {
  AsnLen len = DecPrimHeader(b, ASN_TAG_NULL, implicitTag);
  // A NULL is its tag and a zero length, nothing more.
  if (len != 0) AsnThrow(ASN_ERR_VALUE, "NULL with content");
}

void AsnNull::Print(std::ostream& os, unsigned long, bool) const { os << "NULL"; }
