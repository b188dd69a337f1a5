#pragma once
// AsnBuf: the byte buffer the BER coders work on.
//
// Encoding writes backwards: every element writes its content first, then its
// length, then its tag, each in front of what is already there, so definite
// lengths are known without a second pass. Decoding reads forwards from a
// caller's bytes (not copied) and checks every read against the end of the
// innermost element being decoded; nothing is ever read past the data.

#include <cstddef>
#include <cstdint>
#include <string>

#include "CSM_Exception.h"

typedef unsigned long AsnLen;

// A tag: class in bits 30-31, constructed flag in bit 29, number below.
typedef uint32_t AsnTag;

enum AsnTagClass : uint32_t { ASN_UNIV = 0, ASN_APPL = 1, ASN_CTX = 2, ASN_PRIV = 3 };
const AsnTag ASN_CONS_BIT = 0x20000000u;
const AsnTag ASN_NUMBER_MASK = 0x1FFFFFFFu;

inline AsnTag MakeAsnTag(uint32_t cls, bool constructed, uint32_t number) {
  return (cls << 30) | (constructed ? ASN_CONS_BIT : 0) | (number & ASN_NUMBER_MASK);
}
inline uint32_t AsnTagClassOf(AsnTag t) { return t >> 30; }
inline bool AsnTagIsConstructed(AsnTag t) { return (t & ASN_CONS_BIT) != 0; }
inline uint32_t AsnTagNumber(AsnTag t) { return t & ASN_NUMBER_MASK; }

// Universal tags.
const AsnTag ASN_TAG_BOOLEAN = 1;
const AsnTag ASN_TAG_INTEGER = 2;
const AsnTag ASN_TAG_OCTETSTRING = 4;
const AsnTag ASN_TAG_NULL = 5;
const AsnTag ASN_TAG_REAL = 9;
const AsnTag ASN_TAG_ENUMERATED = 10;
const AsnTag ASN_TAG_SEQUENCE = ASN_CONS_BIT | 16;

// Length read for the indefinite form.
const AsnLen ASN_INDEFINITE_LEN = ~0UL;
// Deepest nesting of constructed elements the decoder accepts.
const int ASN_MAX_DEPTH = 64;

class AsnBuf {
 public:
  // An empty encoding buffer. maxLen bounds the encoding (0: no bound).
  explicit AsnBuf(size_t maxLen = 0);
  // A decoding buffer over data (not copied; must outlive the buffer).
  AsnBuf(const void* data, size_t len);
  AsnBuf(const AsnBuf&) = delete;
  AsnBuf& operator=(const AsnBuf&) = delete;
  ~AsnBuf();

  // ---- encoding ----
  void PutByteRvs(unsigned char b) {
    if (m_start == m_base) Grow(1);
    *--m_start = b;
  }
  void PutBytesRvs(const void* p, size_t n);
  // The encoding written so far.
  const char* EncodedData() const { return reinterpret_cast<const char*>(m_start); }
  size_t EncodedLength() const { return static_cast<size_t>(m_end - m_start); }
  std::string EncodedString() const { return std::string(EncodedData(), EncodedLength()); }
  void ResetEncoding();

  // ---- decoding ----
  size_t Remaining() const { return static_cast<size_t>(m_limit - m_read); }
  bool AtLimit() const { return m_read >= m_limit; }
  const unsigned char* ReadPtr() const { return m_read; }
  // Throws CSM_Exception (ASN_ERR_TRUNCATED) and marks the read error when
  // fewer than n bytes remain.
  unsigned char GetByte() {
    Need(1);
    return *m_read++;
  }
  unsigned char PeekByte(size_t at = 0) const;
  void GetBytes(void* out, size_t n);
  void Skip(size_t n) {
    Need(n);
    m_read += n;
  }
  bool ReadError() const { return m_readError; }
  void MarkReadError() { m_readError = true; }
  // Bytes consumed since the start.
  size_t Consumed() const { return static_cast<size_t>(m_read - m_dataStart); }

  // Narrows reading to the next len bytes (the content of one element);
  // returns the previous limit for LeaveContent. ASN_INDEFINITE_LEN keeps the
  // limit. Counts nesting depth.
  const unsigned char* EnterContent(AsnLen len) {
    if (++m_depth > ASN_MAX_DEPTH) TooDeep();
    const unsigned char* saved = m_limit;
    if (len != ASN_INDEFINITE_LEN) {
      if (len > Remaining()) LengthExceeds();
      m_limit = m_read + len;
    }
    return saved;
  }
  // Restores the limit. For a definite content, throws when it was not read
  // exactly; for an indefinite one, reads the end-of-contents octets.
  void LeaveContent(const unsigned char* savedLimit, AsnLen len) {
    if (len != ASN_INDEFINITE_LEN) {
      if (m_read != m_limit) ContentShort();
    } else {
      LeaveIndefinite();
    }
    m_limit = savedLimit;
    --m_depth;
  }
  // True while the current content (definite or indefinite) has elements.
  bool MoreInContent(AsnLen len) {
    if (len != ASN_INDEFINITE_LEN) return m_read < m_limit;
    return MoreInIndefinite();
  }

  void Need(size_t n) const {
    if (static_cast<size_t>(m_limit - m_read) < n) Truncated();
  }

 private:
  [[noreturn]] void Truncated() const;
  [[noreturn]] static void TooDeep();
  [[noreturn]] static void LengthExceeds();
  [[noreturn]] static void ContentShort();
  // Reads the end-of-contents octets.
  void LeaveIndefinite();
  bool MoreInIndefinite();
  void Grow(size_t atLeast);

  // encoding: bytes live in [m_start, m_end) of [m_base, m_end), inside the
  // allocation [m_alloc, m_end)
  unsigned char* m_alloc = nullptr;
  unsigned char* m_base = nullptr;
  unsigned char* m_start = nullptr;
  unsigned char* m_end = nullptr;
  size_t m_maxLen = 0;
  // decoding
  const unsigned char* m_dataStart = nullptr;
  const unsigned char* m_read = nullptr;
  const unsigned char* m_limit = nullptr;
  int m_depth = 0;
  mutable bool m_readError = false;
};

// BER building blocks. The encoders write backwards and return the bytes written.
AsnLen BEncTag(AsnBuf& b, AsnTag tag);
AsnLen BEncDefLen(AsnBuf& b, AsnLen len);
namespace asnrt {
// The general coders behind the in-line forms below.
AsnTag PeekTagSlow(const AsnBuf& b);
AsnTag BDecTagSlow(AsnBuf& b);
AsnLen BDecLenSlow(AsnBuf& b, bool constructed);
inline AsnTag ShortTag(unsigned char c) {
  return MakeAsnTag(static_cast<uint32_t>(c >> 6), (c & 0x20) != 0, static_cast<uint32_t>(c & 0x1F));
}
}  // namespace asnrt

// Reads a tag / a length. A definite length is checked against the data left;
// ASN_INDEFINITE_LEN is returned for the indefinite form, allowed only when
// constructed is true. One-byte tags and short lengths, nearly every
// element's, are decoded in line; the rest goes to the general coders.
inline AsnTag PeekTag(const AsnBuf& b) {
  if (b.Remaining() != 0) {
    const unsigned char c = *b.ReadPtr();
    if ((c & 0x1F) != 0x1F) return asnrt::ShortTag(c);
  }
  return asnrt::PeekTagSlow(b);
}
inline AsnTag BDecTag(AsnBuf& b) {
  if (b.Remaining() != 0) {
    const unsigned char c = *b.ReadPtr();
    if ((c & 0x1F) != 0x1F) {
      b.Skip(1);
      return asnrt::ShortTag(c);
    }
  }
  return asnrt::BDecTagSlow(b);
}
inline AsnLen BDecLen(AsnBuf& b, bool constructed) {
  if (b.Remaining() != 0) {
    const unsigned char c = *b.ReadPtr();
    if (c < 0x80 && static_cast<size_t>(c) < b.Remaining()) {
      b.Skip(1);
      return c;
    }
  }
  return asnrt::BDecLenSlow(b, constructed);
}
// Throws a new CSM_Exception.
[[noreturn]] void AsnThrow(long code, const char* text);

// Reads the tag and checks it against expected; throws ASN_ERR_UNEXPECTED_TAG.
inline void BDecExpectTag(AsnBuf& b, AsnTag expected) {
  if (BDecTag(b) != expected) AsnThrow(ASN_ERR_UNEXPECTED_TAG, "Unexpected Tag");
}
// Skips one whole element (validating its structure).
void BSkipElement(AsnBuf& b);
