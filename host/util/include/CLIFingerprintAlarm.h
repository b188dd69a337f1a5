#pragma once
// The fingerprint alarm of an NE: raised while the NE's SSH host key has a
// fingerprint the system has not accepted, cleared once one is stored. The
// process keeps the raised alarms; every change is logged.
#include <cstdint>
#include <string>
#include <vector>

namespace CLI {

struct FingerprintAlarm {
  std::string devIp;
  int32_t devId = 0;
};

// saved: the NE's fingerprint was stored (the alarm is cleared); otherwise
// the alarm is raised (or stays raised).
void SendFingerprintAlarm(const std::string& devIp, int32_t devId, bool saved);
// The raised alarms, in the order they were raised.
std::vector<FingerprintAlarm> RaisedFingerprintAlarms();

}  // namespace CLI
