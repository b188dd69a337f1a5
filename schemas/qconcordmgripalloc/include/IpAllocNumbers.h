#pragma once
// IPv4 addresses and masks in the INTEGER fields of the IP allocation
// messages: the 32-bit number of a.b.c.d (a in the most significant byte) in
// a signed 32-bit value, so addresses from 128.0.0.0 up and masks such as
// 255.255.255.252 (-4) travel negative. The dotted text is the host's
// (VUDO_util::TEIP2Str, VUDO_util::TEStr2Ip).

#include <cstdint>

class AsnInt;

namespace qconcordmgripalloc {

// Stores the address number ip as its signed 32-bit value.
void SetIpv4(AsnInt& field, uint32_t ip);
// The address number of a field: its low 32 bits, whatever sign it carries.
uint32_t Ipv4Of(const AsnInt& field);

}  // namespace qconcordmgripalloc
