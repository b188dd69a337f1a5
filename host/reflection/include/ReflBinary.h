#pragma once
// refl::CBinary: an owned block of bytes. The block is always followed by one
// NUL byte that is not counted, so text stored in it reads back through data()
// as a C string.

#include <cstddef>

namespace refl {

class CBinary {
 public:
  // A block of len zero bytes (0: empty).
  explicit CBinary(unsigned long len = 0);
  CBinary(const void* data, unsigned long len);
  CBinary(const CBinary& other);
  CBinary(CBinary&& other) noexcept;
  CBinary& operator=(const CBinary& other);
  CBinary& operator=(CBinary&& other) noexcept;
  ~CBinary();

  // Never null: an empty block gives "".
  const char* data() const;
  char* data();
  unsigned long length() const { return m_len; }
  unsigned long size() const { return m_len; }
  bool empty() const { return m_len == 0; }

  void assign(const void* data, unsigned long len);
  // Resizes to len bytes; new bytes are zero.
  void resize(unsigned long len);
  void clear();

  bool operator==(const CBinary& other) const;
  bool operator!=(const CBinary& other) const { return !(*this == other); }
  bool operator<(const CBinary& other) const;

 private:
  char* m_p;  // null while empty
  unsigned long m_len;
};

}  // namespace refl
