#pragma once
// Small OID helpers shared by the operations.
#include <cstdint>
#include <string>
#include <vector>

#include "snmp_pp/snmp_pp.h"

namespace UFSNMP {
namespace walk {

inline bool StartsWith(const Oid& oid, const Oid& prefix) {
  return oid.len() >= prefix.len() && oid.nCompare(prefix.len(), prefix) == 0;
}

// The sub-identifiers of oid after the first n.
inline std::vector<uint32_t> Suffix(const Oid& oid, unsigned long n) {
  if (oid.len() <= n) return {};
  return std::vector<uint32_t>(oid.ids().begin() + static_cast<long>(n), oid.ids().end());
}

inline Oid Join(const Oid& base, const std::vector<uint32_t>& suffix) {
  Oid o = base;
  for (uint32_t id : suffix) o += id;
  return o;
}

inline Oid Join(const Oid& base, const Oid& suffix) {
  Oid o = base;
  for (unsigned long i = 0; i < suffix.len(); ++i) o += suffix[i];
  return o;
}

// The oid cut to n sub-identifiers.
inline Oid Cut(const Oid& oid, unsigned long n) {
  if (oid.len() <= n) return oid;
  return Oid(oid.ids().data(), n);
}

inline bool IsException(int syntax) { return syntax >= 0x80 && syntax <= 0x82; }

// The request takes the bindings of `next` in place of its own, with a clear
// error status; its SNMPv3 scope and security level stay as the operation
// set them.
inline void TakeBindings(Pdu& request, const Pdu& next) {
  request.clear();
  for (int i = 0; i < next.get_vb_count(); ++i) request += next[i];
  request.set_error_status(0);
  request.set_error_index(0);
}

inline bool IsReport(const Pdu& pdu) { return pdu.get_type() == sNMP_PDU_REPORT; }

}  // namespace walk
}  // namespace UFSNMP
