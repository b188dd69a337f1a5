#pragma once
// The clients' view of the detected records and the change broadcast
// 11534854 to process type 3003 (msgType 0 new, 1 changed, 2 removed).

#include <cstdint>
#include <vector>

#include "ScoutryNotifyMgr.h"

namespace asnscoutry {
class AsnScoutryInfo;
class AsnScoutryBroadCastInfo;
}  // namespace asnscoutry

constexpr uint32_t SCOUTRY_CMD_BROADCAST = 11534854;
constexpr unsigned short SCOUTRY_CLIENT_PROC_TYPE = 3003;

// One record as clients see it: one gateway entry, no TP4 address, numbers
// cut to 32 bits.
void NERecordToAsnInfo(const TransNERecord& record, asnscoutry::AsnScoutryInfo& info);
// The broadcast body for a new (0) or changed (1) record.
void MakeRecordBroadcast(const TransNERecord& record, int msgType, asnscoutry::AsnScoutryBroadCastInfo& msg);
// The broadcast body for removed serials (2): serial numbers only.
void MakeDeleteBroadcast(const std::vector<uint64_t>& serials, asnscoutry::AsnScoutryBroadCastInfo& msg);

class ClientNtfer : public ScoutryNtfer {
 public:
  int32_t NENew(const TransNERecord& record) override;
  int32_t NEDel(const std::vector<uint64_t>& serials) override;
  int32_t NEUpdate(const TransNERecord& record) override;
};
