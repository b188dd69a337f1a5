#include "IpAllocNumbers.h"

#include "AsnInt.h"

namespace qconcordmgripalloc {

void SetIpv4(AsnInt& field, uint32_t ip) { field.Set(static_cast<int32_t>(ip)); }

uint32_t Ipv4Of(const AsnInt& field) { return static_cast<uint32_t>(static_cast<unsigned long long>(field.Value())); }

}  // namespace qconcordmgripalloc
