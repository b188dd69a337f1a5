#pragma once
// A byte buffer for plain and enciphered data that is wiped with zeros
// before it is freed or replaced. Always followed by a terminating zero.
#include <cstddef>
#include <string>

class AutoPasswordEx {
 public:
  AutoPasswordEx() = default;
  ~AutoPasswordEx() { clear(); }
  AutoPasswordEx(const AutoPasswordEx&) = delete;
  AutoPasswordEx& operator=(const AutoPasswordEx&) = delete;

  // Takes a copy of len bytes.
  void copy(const char* data, size_t len);
  // Replaces the contents by their hexadecimal text, two lower-case digits a
  // byte.
  void toHex();
  // Replaces the contents by the bytes of a hexadecimal text (null: the
  // buffer's own contents; len 0: up to the terminating zero). A text with a
  // character that is no hexadecimal digit is copied as it stands instead;
  // true when it was decoded.
  bool fromHex(const char* hex = nullptr, size_t len = 0);

  const char* data() const { return m_pData; }
  size_t length() const { return m_nLength; }
  void clear();

  static void Wipe(void* p, size_t n);

 private:
  char* m_pData = nullptr;
  size_t m_nLength = 0;
};
