#pragma once
// The clock library's module object "tempora" (number 85), its debug channel
// and its operation-log writer.
//
// Init reads "etc/oss_cfg/dialpane.cfg" under the installation root: the
// host's debugging switches "bEnableInt3", "bEnableLog", "bEnableAsnLog"
// (non-zero is on) and the time-out thresholds "overtime_low",
// "overtime_mid", "overtime_high" exported below for the clock modules.

#include <string>

#include "ModuleMgr.h"

namespace VUDO_util {
class TEDebugInterface;
}

namespace NSTN_util {
// Time-out thresholds in seconds, 300, 600 and 1800 until Init reads others.
extern int g_OverTime_low;
extern int g_OverTime_mid;
extern int g_OverTime_high;
}  // namespace NSTN_util

class tempora : public ModuleObject {
 public:
  tempora() = default;
  ~tempora() override = default;
  std::string GetModuleName() override { return "tempora"; }
  int GetModuleID() override { return 85; }
  // 0; -1 when the installation root is unknown or longer than 245
  // characters (nothing is read then).
  int Init() override;
  int Stop() override {
    m_bInitialized = false;
    return 0;
  }
  int Fini() override { return 0; }

  bool IsInitialized() const { return m_bInitialized; }

 private:
  bool m_bInitialized = false;
};

// The "dialpane" debug channel of the clock modules; null (after a check line
// on the default channel) when the host has none.
VUDO_util::TEDebugInterface* GetClockDebugInterface();

// Writes one operation-log record: user id, client address, command code,
// operated object (at most 255 characters kept), description (at most 4095),
// result code (status 2 when non-zero), the 8-bit and 32-bit object-type
// keys. The log writer's result.
int WriteOperationLog(unsigned int userId, unsigned int clientIp, unsigned int cmdCode, const std::string object,
                      const std::string desc, unsigned long result, unsigned char objType, unsigned int objSubType);
