#pragma once
// The centre's fixed waits for the answers of other processes, in seconds.

#include <cstdint>

namespace Hubkeep {

// 1668 to the security monitor, 4193243 to the service monitor.
constexpr uint16_t kRelayTimeoutSeconds = 60;
// Each process's answer to the state probe 0x100001.
constexpr uint16_t kProbeTimeoutSeconds = 60;

}  // namespace Hubkeep
