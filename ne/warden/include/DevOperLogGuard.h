#pragma once
// The scoped operation-log record of a device command: filled from the
// message, described by the device name or list, written with the result the
// caller holds when the scope ends (status 2 when it is not 0).
#include <string>

#include "ZetoLogInfo.h"

class CmdMSG;

namespace Warden {

class DevOperLogGuard {
 public:
  DevOperLogGuard(CmdMSG* msg, const int* result, const std::string& desc);
  ~DevOperLogGuard();
  DevOperLogGuard(const DevOperLogGuard&) = delete;
  DevOperLogGuard& operator=(const DevOperLogGuard&) = delete;

 private:
  const int* m_result;
  ZetoLogInfo m_info;
};

}  // namespace Warden
