// Whole-element coding into and out of plain buffers.
#include "AsnCodec.h"

#include <cstring>
#include <exception>
#include <new>

#include "AsnType.h"
#include "CSM_Exception.h"

namespace {
bool EncodeInto(const AsnType& value, AsnBuf& b) {
  try {
    value.BEnc(b, 0);
    return true;
  } catch (CSM_Exception* e) {
    // The exception arrives as a pointer to a heap object, so the handler that ends its journey
    // must delete it.
    delete e;
  } catch (const std::exception&) {  // memory exhausted, or a failure inside a member's own code
  }
  return false;
}
}  // namespace

// Both outputs are reset first, so a failed encode leaves null and 0. On success the caller owns
// the array and releases it with delete[].
int AsnEncode(const AsnType& value, char** ppBuf, long& len, long maxLen) {
  if (ppBuf) *ppBuf = nullptr;
  len = 0;
  if (!ppBuf || maxLen <= 0) return 0;
  AsnBuf b(static_cast<size_t>(maxLen));
  if (!EncodeInto(value, b)) return 0;
  char* out = new (std::nothrow) char[b.EncodedLength()];
  if (!out) return 0;
  std::memcpy(out, b.EncodedData(), b.EncodedLength());
  *ppBuf = out;
  len = static_cast<long>(b.EncodedLength());
  return 1;
}

int AsnEncode(const AsnType* value, char** ppBuf, long& len, long maxLen) {
  if (!value) {
    if (ppBuf) *ppBuf = nullptr;
    len = 0;
    return 0;
  }
  return AsnEncode(*value, ppBuf, len, maxLen);
}

int AsnEncode(const AsnType& value, std::string& out, long maxLen) {
  out.clear();
  if (maxLen <= 0) return 0;
  AsnBuf b(static_cast<size_t>(maxLen));
  if (!EncodeInto(value, b)) return 0;
  out.assign(b.EncodedData(), b.EncodedLength());
  return 1;
}

// Returns 1 only when the element fills the buffer exactly: a 5-byte element in a 6-byte buffer
// gives 0. The target is decoded in place, so after a failure it may hold a mix of old and new
// members.
int AsnDecode(AsnType& value, const char* buf, long len) {
  if (!buf || len <= 0) return 0;
  try {
    AsnBuf b(buf, static_cast<size_t>(len));
    value.BDec(b, 0);
    return b.AtLimit() ? 1 : 0;
  } catch (CSM_Exception* e) {
    delete e;
  } catch (const std::exception&) {
  }
  return 0;
}

int AsnDecode(AsnType* value, const char* buf, long len) { return value ? AsnDecode(*value, buf, len) : 0; }

int AsnDecode(AsnType& value, const std::string& bytes) {
  return AsnDecode(value, bytes.data(), static_cast<long>(bytes.size()));
}
