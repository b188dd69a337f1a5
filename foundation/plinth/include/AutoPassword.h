#pragma once
// Holds a password in memory and overwrites its bytes with zeros whenever
// they are released or replaced. Not copyable; pass it by reference.

#include <cstdint>
#include <cstring>
#include <new>

#include "securec.h"

class AutoPassword {
 public:
  AutoPassword() = default;
  AutoPassword(const AutoPassword&) = delete;
  AutoPassword& operator=(const AutoPassword&) = delete;
  virtual ~AutoPassword() { Release(); }

  // Null while empty; otherwise the bytes followed by a zero byte.
  virtual const char* GetData() const { return m_pData; }
  virtual uint32_t GetLength() const { return m_uLength; }
  // 0; -1 for null (content kept); -2 when no memory can be had.
  virtual int Assign(const char* text) {
    if (text == nullptr) return -1;
    return Set(text, static_cast<uint32_t>(std::strlen(text)));
  }
  // Copies exactly len bytes (zeros included) and terminates them.
  virtual int Set(const char* bytes, uint32_t len) {
    if (bytes == nullptr) return -1;
    Release();
    char* p = new (std::nothrow) char[static_cast<size_t>(len) + 1];
    if (p == nullptr) return -2;
    std::memset(p, 0, static_cast<size_t>(len) + 1);
    std::memcpy(p, bytes, len);
    m_pData = p;
    m_uLength = len;
    return 0;
  }

 private:
  void Release() {
    if (m_pData != nullptr) {
      Wipe(m_pData, m_uLength);
      delete[] m_pData;
    }
    m_pData = nullptr;
    m_uLength = 0;
  }
  static void Wipe(char* p, uint32_t n) { SecureWipe(p, n, 0); }

  char* m_pData = nullptr;
  uint32_t m_uLength = 0;
};
