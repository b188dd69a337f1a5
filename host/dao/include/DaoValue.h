#pragma once
// One value as it travels between the data-access layer and a database: a
// bound parameter or a cell of a result row.

#include <cstdint>
#include <cstring>
#include <string>

namespace refl {
class CValue;
}

namespace dao {

class CDbValue {
 public:
  enum Kind { KIND_NULL = 0, KIND_INT = 1, KIND_REAL = 2, KIND_TEXT = 3, KIND_BLOB = 4 };

  CDbValue() = default;
  CDbValue(const CDbValue&) = default;
  CDbValue& operator=(const CDbValue&) = default;
  // A value is moved several times on its way into a parameter set: the text
  // is moved only when there is one, since moving even an empty string copies
  // its terminator through a library call.
  CDbValue(CDbValue&& o) noexcept
      : m_kind(o.m_kind), m_text(o.m_text.empty() ? std::string() : std::string(std::move(o.m_text))) {
    std::memcpy(static_cast<void*>(&m_int), &o.m_int, sizeof m_int);
  }
  CDbValue& operator=(CDbValue&& o) noexcept {
    if (this != &o) {
      m_kind = o.m_kind;
      std::memcpy(static_cast<void*>(&m_int), &o.m_int, sizeof m_int);
      if (!o.m_text.empty())
        m_text = std::move(o.m_text);
      else
        m_text.clear();
    }
    return *this;
  }
  ~CDbValue() = default;
  static CDbValue Null() { return CDbValue(); }
  // In line: a caller making values row by row pays no call per value.
  static CDbValue Int(int64_t v) {
    CDbValue r;
    r.SetInt(v);
    return r;
  }
  // An unsigned 64-bit value (an id) as the signed integer of the same bits:
  // values above 2^63-1 are stored as negative bigints on both servers, so
  // they stay exact, equal to the same value bound again, and read back by
  // AsUInt64 or into an unsigned variable; they sort before the ids below
  // 2^63, whose order is unchanged.
  static CDbValue UInt(uint64_t v) { return Int(static_cast<int64_t>(v)); }
  static CDbValue Real(double v) {
    CDbValue r;
    r.SetReal(v);
    return r;
  }
  static CDbValue Text(std::string v) { return CDbValue(KIND_TEXT, std::move(v)); }
  static CDbValue Blob(std::string bytes) { return CDbValue(KIND_BLOB, std::move(bytes)); }

  // The same in place, for cells filled row by row.
  void SetNull() {
    m_kind = KIND_NULL;
    m_int = 0;
    m_text.clear();
  }
  void SetInt(int64_t v) {
    m_kind = KIND_INT;
    m_int = v;
  }
  // SetText for text a caller already holds (no copy when it is moved in).
  void SetText(std::string v) {
    m_kind = KIND_TEXT;
    m_text = std::move(v);
  }
  void SetReal(double v) {
    m_kind = KIND_REAL;
    m_real = v;
  }
  void SetText(const char* p, size_t n) {
    m_kind = KIND_TEXT;
    // A cell read row after row mostly holds a text of the same length.
    if (n == m_text.size()) {
      CopyBytes(&m_text[0], p, n);
    } else {
      m_text.assign(p, n);
    }
  }
  void SetBlob(const char* p, size_t n) {
    m_kind = KIND_BLOB;
    m_text.assign(p, n);
  }

  // n bytes from s to d; short runs in line (every byte read before any is
  // written, so the two may overlap).
  static void CopyBytes(char* d, const char* s, size_t n) {
    if (n >= 8 && n <= 16) {
      uint64_t a, b;
      std::memcpy(&a, s, 8);
      std::memcpy(&b, s + n - 8, 8);
      std::memcpy(d, &a, 8);
      std::memcpy(d + n - 8, &b, 8);
    } else if (n >= 4 && n < 8) {
      uint32_t a, b;
      std::memcpy(&a, s, 4);
      std::memcpy(&b, s + n - 4, 4);
      std::memcpy(d, &a, 4);
      std::memcpy(d + n - 4, &b, 4);
    } else if (n > 16) {
      std::memmove(d, s, n);
    } else {
      char t[4];
      for (size_t i = 0; i < n; ++i) t[i] = s[i];
      for (size_t i = 0; i < n; ++i) d[i] = t[i];
    }
  }

  Kind GetKind() const { return m_kind; }
  bool IsNull() const { return m_kind == KIND_NULL; }

  // Conversions never throw: text that is not a number reads as 0, NULL as 0
  // or the empty text.
  int64_t AsInt64() const { return m_kind == KIND_INT ? m_int : ConvertToInt64(); }
  uint64_t AsUInt64() const;
  double AsDouble() const;
  std::string AsText() const;
  // The raw bytes of a text or blob value.
  const std::string& Bytes() const { return m_text; }

  bool operator==(const CDbValue& o) const;
  bool operator!=(const CDbValue& o) const { return !(*this == o); }

 private:
  int64_t ConvertToInt64() const;
  static int64_t RealToInt64(double d);
  CDbValue(Kind kind, std::string&& bytes) : m_kind(kind), m_text(std::move(bytes)) {}

  Kind m_kind = KIND_NULL;
  union {
    int64_t m_int = 0;  // KIND_INT
    double m_real;      // KIND_REAL
  };
  std::string m_text;
};

// Reading a cell into a typed variable (cursors and column tables).
void FromDbValue(const CDbValue& v, bool& out);
void FromDbValue(const CDbValue& v, char& out);
void FromDbValue(const CDbValue& v, signed char& out);
void FromDbValue(const CDbValue& v, unsigned char& out);
void FromDbValue(const CDbValue& v, short& out);
void FromDbValue(const CDbValue& v, unsigned short& out);
inline void FromDbValue(const CDbValue& v, int& out) { out = static_cast<int>(v.AsInt64()); }
void FromDbValue(const CDbValue& v, unsigned int& out);
inline void FromDbValue(const CDbValue& v, long& out) { out = static_cast<long>(v.AsInt64()); }
void FromDbValue(const CDbValue& v, unsigned long& out);
inline void FromDbValue(const CDbValue& v, long long& out) { out = static_cast<long long>(v.AsInt64()); }
void FromDbValue(const CDbValue& v, unsigned long long& out);
void FromDbValue(const CDbValue& v, float& out);
void FromDbValue(const CDbValue& v, double& out);
void FromDbValueText(const CDbValue& v, std::string& out);
inline void FromDbValue(const CDbValue& v, std::string& out) {
  if (v.GetKind() == CDbValue::KIND_TEXT || v.GetKind() == CDbValue::KIND_BLOB)
    out.assign(v.Bytes());
  else
    FromDbValueText(v, out);
}
void FromDbValue(const CDbValue& v, CDbValue& out);
void FromDbValue(const CDbValue& v, refl::CValue& out);

// Making a bound value from a typed variable (parameters).
CDbValue ToDbValue(bool v);
CDbValue ToDbValue(char v);
CDbValue ToDbValue(signed char v);
CDbValue ToDbValue(unsigned char v);
CDbValue ToDbValue(short v);
CDbValue ToDbValue(unsigned short v);
CDbValue ToDbValue(int v);
CDbValue ToDbValue(unsigned int v);
CDbValue ToDbValue(long v);
CDbValue ToDbValue(unsigned long v);
CDbValue ToDbValue(long long v);
CDbValue ToDbValue(unsigned long long v);
CDbValue ToDbValue(float v);
CDbValue ToDbValue(double v);
CDbValue ToDbValue(const std::string& v);
CDbValue ToDbValue(const char* v);
CDbValue ToDbValue(const CDbValue& v);
CDbValue ToDbValue(const refl::CValue& v);

}  // namespace dao
