#pragma once
// Minimal BER for the locate-name query: definite lengths, minimal integers,
// SEQUENCE 0x30, INTEGER 0x02, OCTET STRING 0x04, the OPTIONAL name as [0]
// (0x80).

#include <cstdint>
#include <string>
#include <vector>

namespace simmc {

struct LocateEntry {
  int64_t procId = 0;
  int64_t taskMgrId = 0;
  std::string name;
};

// False when the bytes are not an AsnQueryLocateNameReq.
bool DecodeLocateReq(const std::string& ber, int64_t& userId, bool& hasName, std::string& name);
std::string EncodeLocateRsp(int64_t error, const std::vector<int64_t>& exclude, const std::vector<LocateEntry>& info);

}  // namespace simmc
