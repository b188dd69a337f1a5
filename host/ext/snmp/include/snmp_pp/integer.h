/*
 * Wraps native integers as SNMP values, each reporting its own syntax tag so that code holding a
 * plain SnmpSyntax can identify, print and copy it. The 32-bit unsigned kinds share the storage
 * and range limit of SnmpUInt32 and differ in tag and clone(). The caller owns what clone()
 * returns.
 */
#pragma once
// Integer values: INTEGER, Unsigned32/Gauge32, Counter32, TimeTicks, Counter64.
#include <cstdint>

#include "snmp_pp/smi.h"

class SnmpInt32 : public SnmpSyntax {
 public:
  SnmpInt32(long value = 0) : m_value(value) {}  // NOLINT
  int get_syntax() const override { return sNMP_SYNTAX_INT32; }
  SnmpSyntax* clone() const override { return new SnmpInt32(*this); }
  std::string get_printable() const override { return std::to_string(m_value); }
  operator long() const { return m_value; }
  SnmpInt32& operator=(long v) {
    m_value = v;
    return *this;
  }

 private:
  long m_value;
};

class SnmpUInt32 : public SnmpSyntax {
 public:
  // Keeps the low 32 bits: 4294967297 is stored as 1 where unsigned long has 64 bits.
  SnmpUInt32(unsigned long value = 0) : m_value(value & 0xFFFFFFFFul) {}  // NOLINT
  int get_syntax() const override { return sNMP_SYNTAX_UINT32; }
  SnmpSyntax* clone() const override { return new SnmpUInt32(*this); }
  std::string get_printable() const override { return std::to_string(m_value); }
  operator unsigned long() const { return m_value; }

 private:
  unsigned long m_value;
};

// Shares tag 0x42 with SnmpUInt32, so get_syntax() cannot tell the two apart.
class Gauge32 : public SnmpUInt32 {
 public:
  Gauge32(unsigned long value = 0) : SnmpUInt32(value) {}  // NOLINT
  int get_syntax() const override { return sNMP_SYNTAX_GAUGE32; }
  SnmpSyntax* clone() const override { return new Gauge32(*this); }
};

class Counter32 : public SnmpUInt32 {
 public:
  Counter32(unsigned long value = 0) : SnmpUInt32(value) {}  // NOLINT
  int get_syntax() const override { return sNMP_SYNTAX_CNTR32; }
  // Without this override the inherited clone() would build an SnmpUInt32, turning tag 0x41 into
  // 0x42.
  SnmpSyntax* clone() const override { return new Counter32(*this); }
};

class TimeTicks : public SnmpUInt32 {
 public:
  TimeTicks(unsigned long value = 0) : SnmpUInt32(value) {}  // NOLINT
  int get_syntax() const override { return sNMP_SYNTAX_TIMETICKS; }
  SnmpSyntax* clone() const override { return new TimeTicks(*this); }
};

class Counter64 : public SnmpSyntax {
 public:
  Counter64(uint64_t value = 0) : m_value(value) {}  // NOLINT
  // Widened before the shift, since unsigned long may have just 32 bits. The mask keeps low out of
  // the upper half: high 1 and low 2 give 4294967298.
  Counter64(unsigned long high, unsigned long low) : m_value((uint64_t(high) << 32) | (low & 0xFFFFFFFFul)) {}
  int get_syntax() const override { return sNMP_SYNTAX_CNTR64; }
  SnmpSyntax* clone() const override { return new Counter64(*this); }
  std::string get_printable() const override { return std::to_string(m_value); }
  unsigned long high() const { return static_cast<unsigned long>(m_value >> 32); }
  unsigned long low() const { return static_cast<unsigned long>(m_value & 0xFFFFFFFFu); }
  operator uint64_t() const { return m_value; }

 private:
  uint64_t m_value;
};
