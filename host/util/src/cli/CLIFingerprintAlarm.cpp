/*
 * Keeps the list of NEs whose SSH host key was not accepted, one entry per address and id, and
 * logs only when an alarm is really raised or cleared.
 */
#include "CLIFingerprintAlarm.h"

#include <algorithm>
#include <mutex>

#include "ZetoHostLog.h"

namespace CLI {

namespace {

std::mutex g_mutex;
std::vector<FingerprintAlarm> g_raised;

}  // namespace

void SendFingerprintAlarm(const std::string& devIp, int32_t devId, bool saved) {
  std::lock_guard<std::mutex> lock(g_mutex);
  auto it = std::find_if(g_raised.begin(), g_raised.end(),
                         [&](const FingerprintAlarm& a) { return a.devIp == devIp && a.devId == devId; });
  if (saved) {
    // Clearing an alarm that was not raised does nothing, so callers need not know whether one is
    // pending.
    if (it == g_raised.end()) return;
    g_raised.erase(it);
    ZetoHostLog(ZETO_HLOG_INFO, "fingerprint", "alarm cleared: NE %d (%s)", static_cast<int>(devId), devIp.c_str());
    return;
  }
  if (it != g_raised.end()) return;
  g_raised.push_back(FingerprintAlarm{devIp, devId});
  ZetoHostLog(ZETO_HLOG_WARN, "fingerprint", "alarm raised: NE %d (%s) has an SSH host key not accepted",
              static_cast<int>(devId), devIp.c_str());
}

std::vector<FingerprintAlarm> RaisedFingerprintAlarms() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_raised;
}

}  // namespace CLI
