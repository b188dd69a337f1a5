#pragma once
// A range of NE software versions of one version category (2047: every
// category). Version numbers put the dotted parts a.b.c.d into the bytes
// from high to low, so versions compare as numbers.

#include <cstdint>

class VerRange {
 public:
  static const uint32_t ALL_VER_TYPE = 2047;

  VerRange() = default;
  VerRange(uint64_t low, uint64_t high, uint32_t verType) { Init(low, high, verType); }
  // The high bound becomes the larger of the two.
  void Init(uint64_t low, uint64_t high, uint32_t verType) {
    m_nVerType = verType;
    m_ulVerLow = low;
    m_ulVerHigh = high < low ? low : high;
  }
  VerRange& operator=(const VerRange&) = default;
  VerRange(const VerRange&) = default;

  // Ordered by category, then by position: a range is less when it lies
  // wholly below the other.
  bool operator<(const VerRange& o) const {
    if (m_nVerType != o.m_nVerType) return m_nVerType < o.m_nVerType;
    return m_ulVerHigh < o.m_ulVerLow;
  }
  // Same category and overlapping bounds.
  bool operator==(const VerRange& o) const { return !(*this < o) && !(o < *this); }
  bool operator!=(const VerRange& o) const { return !(*this == o); }

  bool IsWithInRange(uint64_t version, uint32_t verType) const {
    if (version < m_ulVerLow || version > m_ulVerHigh) return false;
    return verType == ALL_VER_TYPE || m_nVerType == ALL_VER_TYPE || verType == m_nVerType;
  }
  uint64_t getVerLow() const { return m_ulVerLow; }
  uint64_t getVerHigh() const { return m_ulVerHigh; }
  uint32_t getVerType() const { return m_nVerType; }

  uint32_t m_nVerType = ALL_VER_TYPE;

 private:
  uint64_t m_ulVerLow = 0;
  uint64_t m_ulVerHigh = 0;
};
