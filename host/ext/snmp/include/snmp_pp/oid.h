/*
 * Keeps an object identifier as a vector of 32-bit sub-identifiers, where an empty vector doubles
 * as the invalid value. Comparison works on the numbers, not on the dotted text.
 */
#pragma once
// OBJECT IDENTIFIER values.
#include <cstdint>
#include <string>
#include <vector>

#include "snmp_pp/smi.h"

class Oid : public SnmpSyntax {
 public:
  Oid() = default;
  // Dotted text ("1.3.6.1.2.1.1.1.0", a leading "." allowed); invalid text
  // gives an invalid (empty) oid.
  Oid(const char* dotted);  // NOLINT
  Oid(const uint32_t* ids, unsigned long len) : m_ids(ids, ids + len) {}
  int get_syntax() const override { return sNMP_SYNTAX_OID; }
  SnmpSyntax* clone() const override { return new Oid(*this); }
  std::string get_printable() const override;
  bool valid() const override { return !m_ids.empty(); }

  unsigned long len() const { return static_cast<unsigned long>(m_ids.size()); }
  // Not range-checked; i must be below len().
  uint32_t operator[](unsigned long i) const { return m_ids[i]; }
  // Appending to an empty oid makes it valid.
  Oid& operator+=(uint32_t id) {
    m_ids.push_back(id);
    return *this;
  }
  // Compares the first n sub-identifiers: <0, 0, >0.
  int nCompare(unsigned long n, const Oid& other) const;
  bool operator==(const Oid& o) const { return m_ids == o.m_ids; }
  bool operator!=(const Oid& o) const { return m_ids != o.m_ids; }
  bool operator<(const Oid& o) const { return m_ids < o.m_ids; }
  const std::vector<uint32_t>& ids() const { return m_ids; }

 private:
  std::vector<uint32_t> m_ids;
};
