// The coding buffer and the BER tag and length coders.
#include "AsnBuf.h"

#include <cstring>
#include <ostream>

#include "AsnType.h"
#include "CSM_Exception.h"

// Throws a pointer to a new exception, so handlers catch CSM_Exception* and have to delete it.
void AsnThrow(long code, const char* text) { throw new CSM_Exception(code, text, "asnrt"); }

namespace {
// One encoding buffer a thread keeps between encodings, so that encoding a
// large message does not grow (and page in) a fresh buffer every time.
const size_t kSpareMax = 4u << 20;
// Owns its memory while p is set; the destructor frees it when the thread ends.
struct SpareBuffer {
  unsigned char* p = nullptr;
  size_t cap = 0;
  ~SpareBuffer() { delete[] p; }
};
thread_local SpareBuffer t_spare;
}  // namespace

AsnBuf::AsnBuf(size_t maxLen) : m_maxLen(maxLen) {}

// A reading buffer works on the caller's bytes without copying them, so they must outlive it. A
// null pointer gives an empty range whatever len says.
AsnBuf::AsnBuf(const void* data, size_t len)
    : m_dataStart(static_cast<const unsigned char*>(data)),
      m_read(static_cast<const unsigned char*>(data)),
      m_limit(static_cast<const unsigned char*>(data) + (data ? len : 0)) {}

AsnBuf::~AsnBuf() {
  if (m_alloc == nullptr) return;
  SpareBuffer& spare = t_spare;
  const size_t cap = static_cast<size_t>(m_end - m_alloc);
  // The thread keeps this block if it is larger than the spare it has and not above kSpareMax;
  // otherwise the block is freed.
  if (cap <= kSpareMax && cap > spare.cap) {
    delete[] spare.p;
    spare.p = m_alloc;
    spare.cap = cap;
  } else {
    delete[] m_alloc;
  }
}

// Makes room for atLeast more bytes in front of m_start. The data sits at the end of the block
// because encoding runs backwards.
void AsnBuf::Grow(size_t atLeast) {
  size_t used = EncodedLength();
  size_t cap = static_cast<size_t>(m_end - m_base);
  size_t need = used + atLeast;
  if (m_maxLen && need > m_maxLen) AsnThrow(ASN_ERR_LIMIT, "Encoding exceeds the size limit");
  if (cap == 0 && t_spare.p != nullptr && t_spare.cap >= need) {
    // The thread's spare buffer, for a fresh encoding; no more of it is used
    // than the size limit allows.
    m_alloc = t_spare.p;
    m_end = m_alloc + t_spare.cap;
    // With a limit, the base moves up so that the room left matches it: a limit of 300 puts it 300
    // bytes before m_end. m_alloc keeps the true start for delete[].
    m_base = (m_maxLen && m_maxLen < t_spare.cap) ? m_end - m_maxLen : m_alloc;
    m_start = m_end;
    // The block now belongs to this buffer. A second encoding on the thread must not find it, or
    // both would write into it.
    t_spare.p = nullptr;
    t_spare.cap = 0;
    return;
  }
  // Doubling keeps the copies few: 256 bytes with 250 used and 20 more wanted need 270 and get
  // 512. The limit is applied last; need is already known to fit within it.
  size_t newCap = cap ? cap * 2 : 256;
  if (newCap < need) newCap = need;
  if (m_maxLen && newCap > m_maxLen) newCap = m_maxLen;
  unsigned char* p = new unsigned char[newCap];
  unsigned char* newEnd = p + newCap;
  if (used) std::memcpy(newEnd - used, m_start, used);
  delete[] m_alloc;
  m_alloc = p;
  m_base = p;
  m_end = newEnd;
  m_start = newEnd - used;
}

void AsnBuf::PutBytesRvs(const void* p, size_t n) {
  if (n == 0) return;
  if (static_cast<size_t>(m_start - m_base) < n) Grow(n);
  m_start -= n;
  std::memcpy(m_start, p, n);
}

// Keeps the memory, so the next encoding starts at its end again without a new allocation.
void AsnBuf::ResetEncoding() { m_start = m_end; }

void AsnBuf::Truncated() const {
  // Set before the throw, so the buffer still shows the failure once the exception has been
  // caught.
  m_readError = true;
  AsnThrow(ASN_ERR_TRUNCATED, "Unexpected end of data");
}

unsigned char AsnBuf::PeekByte(size_t at) const {
  Need(at + 1);
  return m_read[at];
}

void AsnBuf::GetBytes(void* out, size_t n) {
  Need(n);
  if (n) std::memcpy(out, m_read, n);
  m_read += n;
}

void AsnBuf::TooDeep() { AsnThrow(ASN_ERR_DEPTH, "Nesting too deep"); }
void AsnBuf::LengthExceeds() { AsnThrow(ASN_ERR_LENGTH, "Length exceeds the data"); }
void AsnBuf::ContentShort() { AsnThrow(ASN_ERR_LENGTH, "Content shorter than its length"); }

// An indefinite length ends with two zero octets. Other bytes here mean that an element is left
// which the caller did not read.
void AsnBuf::LeaveIndefinite() {
  Need(2);
  if (m_read[0] != 0 || m_read[1] != 0) AsnThrow(ASN_ERR_UNEXPECTED_TAG, "Unexpected Tag");
  m_read += 2;
}

// Looks without consuming; LeaveIndefinite takes the end mark.
bool AsnBuf::MoreInIndefinite() {
  Need(2);
  return !(m_read[0] == 0 && m_read[1] == 0);
}

// Numbers below 31 share the first octet with the class and the constructed bit. Larger ones
// follow in groups of 7 bits, with the top bit set on all but the last group, which is written
// first: 201 gives 81 49 after the first octet, 3 octets in all.
AsnLen BEncTag(AsnBuf& b, AsnTag tag) {
  unsigned char first = static_cast<unsigned char>((AsnTagClassOf(tag) << 6) | (AsnTagIsConstructed(tag) ? 0x20 : 0));
  uint32_t num = AsnTagNumber(tag);
  if (num < 31) {
    b.PutByteRvs(static_cast<unsigned char>(first | num));
    return 1;
  }
  AsnLen n = 0;
  b.PutByteRvs(static_cast<unsigned char>(num & 0x7F));
  ++n;
  for (num >>= 7; num; num >>= 7, ++n) b.PutByteRvs(static_cast<unsigned char>(0x80 | (num & 0x7F)));
  b.PutByteRvs(static_cast<unsigned char>(first | 0x1F));
  return n + 1;
}

// From 128 on, the length octets get their count in front: 300 = 0x12C writes 2C, 01 and 82, which
// reads 82 01 2C.
AsnLen BEncDefLen(AsnBuf& b, AsnLen len) {
  if (len < 128) {
    b.PutByteRvs(static_cast<unsigned char>(len));
    return 1;
  }
  AsnLen n = 0;
  for (AsnLen v = len; v; v >>= 8, ++n) b.PutByteRvs(static_cast<unsigned char>(v & 0xFF));
  b.PutByteRvs(static_cast<unsigned char>(0x80 | n));
  return n + 1;
}

namespace {
// Decodes a tag at p (before limit); used tells how many bytes it took.
AsnTag DecodeTagAt(const unsigned char* p, const unsigned char* limit, size_t& used, const AsnBuf& b) {
  // Need has to throw here, or the next line would read past limit.
  if (p >= limit) b.Need(1);
  unsigned char first = *p;
  uint32_t cls = first >> 6;
  bool cons = (first & 0x20) != 0;
  uint32_t num = first & 0x1F;
  used = 1;
  if (num == 0x1F) {
    num = 0;
    for (int i = 0;; ++i) {
      if (p + used >= limit) b.Need(used + 1);
      unsigned char c = p[used++];
      // At most four number octets are taken, 28 bits, so num cannot overflow. A first octet of 80
      // would be a leading zero group and is refused.
      if (i == 4 || (i == 0 && c == 0x80)) AsnThrow(ASN_ERR_VALUE, "Malformed tag");
      num = (num << 7) | (c & 0x7F);
      if (!(c & 0x80)) break;
    }
    if (num > ASN_NUMBER_MASK) AsnThrow(ASN_ERR_VALUE, "Malformed tag");
  }
  return MakeAsnTag(cls, cons, num);
}
}  // namespace

// The size of the tag is dropped and the read position stays where it is.
AsnTag asnrt::PeekTagSlow(const AsnBuf& b) {
  size_t used;
  return DecodeTagAt(b.ReadPtr(), b.ReadPtr() + b.Remaining(), used, b);
}

AsnTag asnrt::BDecTagSlow(AsnBuf& b) {
  size_t used;
  AsnTag t = DecodeTagAt(b.ReadPtr(), b.ReadPtr() + b.Remaining(), used, b);
  b.Skip(used);
  return t;
}

// Reads the short, the indefinite and the long form; 82 01 2C gives 300. A definite length is
// compared with the bytes left before it is returned, so the caller knows the content is there.
AsnLen asnrt::BDecLenSlow(AsnBuf& b, bool constructed) {
  unsigned char first = b.GetByte();
  if (first < 0x80) {
    if (first > b.Remaining()) AsnThrow(ASN_ERR_LENGTH, "Length exceeds the data");
    return first;
  }
  if (first == 0x80) {
    if (!constructed) AsnThrow(ASN_ERR_LENGTH, "Indefinite length on a primitive element");
    return ASN_INDEFINITE_LEN;
  }
  unsigned n = first & 0x7F;
  // With more octets than AsnLen holds, the shifts below would push the upper ones out.
  if (n > sizeof(AsnLen) || first == 0xFF) AsnThrow(ASN_ERR_LENGTH, "Length too long");
  AsnLen len = 0;
  for (unsigned i = 0; i < n; ++i) len = (len << 8) | b.GetByte();
  if (len > b.Remaining()) AsnThrow(ASN_ERR_LENGTH, "Length exceeds the data");
  return len;
}

// A definite length is stepped over without a look inside. An indefinite one has no known end, so
// its elements are skipped one by one, by recursion, up to the end mark.
void BSkipElement(AsnBuf& b) {
  AsnTag t = BDecTag(b);
  AsnLen len = BDecLen(b, AsnTagIsConstructed(t));
  if (len != ASN_INDEFINITE_LEN) {
    b.Skip(len);
    return;
  }
  // saved has to go back to LeaveContent with the same len once the elements are through.
  const unsigned char* saved = b.EnterContent(len);
  while (b.MoreInContent(len)) BSkipElement(b);
  b.LeaveContent(saved, len);
}


void AsnIndent(std::ostream& os, unsigned long level) {
  static const char blanks[] = "                                                                              ";
  // Levels above 39 print like 39, so no more than 78 characters are taken from blanks.
  unsigned long l = level > 39 ? 39 : level;
  os.write(blanks, static_cast<std::streamsize>(2 * l));
}

void AsnPrintClose(std::ostream& os, unsigned long level, bool newLine) {
  if (newLine) {
    os << '\n';
    AsnIndent(os, level);
    os << '}';
  } else {
    os << " }";
  }
}
