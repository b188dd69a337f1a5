/*
 * Keeps bytes in one heap buffer with a zero behind them and overwrites that buffer before freeing
 * it. The conversions to and from hexadecimal text build their result in a second allocation and
 * then swap it in. Copying or encoding that fails for size or memory leaves the object empty, so
 * callers can detect it by the length.
 */
#include "AutoPasswordEx.h"

#include <cstring>
#include <new>

#include "CipherLog.h"
#include "PlinthTrace.h"
#include "securec.h"

namespace {
// Lengths above this cannot be held.
const size_t kMaxLength = 64u * 1024u * 1024u;

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
}  // namespace

void AutoPasswordEx::Wipe(void* p, size_t n) {
  // Writing through volatile keeps the compiler from dropping stores to memory that is about to be
  // freed.
  volatile unsigned char* v = static_cast<volatile unsigned char*>(p);
  for (size_t i = 0; i < n; ++i) v[i] = 0;
}

void AutoPasswordEx::clear() {
  if (m_pData != nullptr) {
    // The extra byte is the terminating zero, which is part of each allocation.
    Wipe(m_pData, m_nLength + 1);
    delete[] m_pData;
  }
  m_pData = nullptr;
  m_nLength = 0;
}

void AutoPasswordEx::copy(const char* data, size_t len) {
  // Null with length 0 is accepted and gives an empty buffer that is not null.
  if (len > kMaxLength || (data == nullptr && len != 0)) {
    ns_cipherlet::LogError(0xFFFFFFFF, "AutoPasswordEx::copy len is invalid", "AutoPasswordEx::copy", __LINE__);
    clear();
    return;
  }
  char* p = new (std::nothrow) char[len + 1];
  if (p == nullptr) {
    clear();
    return;
  }
  if (len != 0) {
    const errno_t rc = memcpy_s(p, len + 1, data, len);
    if (rc != EOK) Plinth::Trace("memcpy_s failed at line 85 errno: %d", static_cast<int>(rc));
  }
  p[len] = '\0';
  // The old buffer goes only now, because data may point into it.
  clear();
  m_pData = p;
  m_nLength = len;
}

void AutoPasswordEx::toHex() {
  // Half the limit, since the text is twice as long: 32 MiB of bytes become 64 MiB of digits.
  if (m_nLength > kMaxLength / 2) {
    ns_cipherlet::LogError(0xFFFFFFFF, "AutoPasswordEx::toHex len is invalid", "AutoPasswordEx::toHex", __LINE__);
    clear();
    return;
  }
  size_t n = m_nLength * 2;
  char* p = new (std::nothrow) char[n + 1];
  if (p == nullptr) {
    ns_cipherlet::LogError(0xFFFFFFFF, "[toHex] new mem faild. " + std::to_string(n + 1), "AutoPasswordEx::toHex",
                           __LINE__);
    clear();
    return;
  }
  p[0] = '\0';
  for (size_t i = 0; i < m_nLength; ++i) {
    // Size 3 is two digits and a zero, which the next round overwrites. The cast to unsigned char
    // stops sign extension: byte 0xff gives "ff", not "ffffffff".
    if (sprintf_s(p + 2 * i, 3, "%02x", static_cast<unsigned int>(static_cast<unsigned char>(m_pData[i]))) < 0)
      Plinth::Trace("sprintf_s failed at line 123");
  }
  p[n] = '\0';
  clear();
  m_pData = p;
  m_nLength = n;
}

bool AutoPasswordEx::fromHex(const char* hex, size_t len) {
  // Work on a copy: the text may be the buffer's own contents.
  AutoPasswordEx source;
  if (hex == nullptr) {
    if (m_pData == nullptr) {
      ns_cipherlet::LogWarn("[fromHex] NULL == szHexStr", "AutoPasswordEx::fromHex", __LINE__);
      return false;
    }
    source.copy(m_pData, len == 0 ? m_nLength : len);
  } else {
    source.copy(hex, len == 0 ? std::strlen(hex) : len);
  }
  size_t n = source.length();
  if (n > kMaxLength) {
    ns_cipherlet::LogError(0xFFFFFFFF, "AutoPasswordEx::fromHex m_length invalid", "AutoPasswordEx::fromHex", __LINE__);
    clear();
    return false;
  }
  if (n % 2 != 0) {
    char warn[96] = {0};
    if (sprintf_s(warn, sizeof(warn), "[fromHex]0 != len %% 2, len = %ld, ", static_cast<long>(n)) < 0)
      Plinth::Trace("sprintf_s failed at line 151");
    ns_cipherlet::LogWarn(warn, "AutoPasswordEx::fromHex", __LINE__);
  }
  char* bytes = new (std::nothrow) char[n / 2 + 1];
  if (bytes == nullptr) return false;
  bool decoded = true;
  // With an odd length the last digit has no partner and is dropped: "abc" gives the single byte
  // 0xab.
  for (size_t i = 0; i + 1 < n; i += 2) {
    int hi = HexDigit(source.data()[i]), lo = HexDigit(source.data()[i + 1]);
    if (hi < 0 || lo < 0) {
      decoded = false;
      break;
    }
    bytes[i / 2] = static_cast<char>((hi << 4) | lo);
  }
  if (decoded) {
    copy(bytes, n / 2);
  } else {
    // One character that is no digit keeps the whole text: "414g" stays these four characters, and
    // the result is false.
    copy(source.data(), n);
  }
  Wipe(bytes, n / 2 + 1);
  delete[] bytes;
  return decoded;
}
