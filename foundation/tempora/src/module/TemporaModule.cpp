/*
 * Connects the clock library to the host as a module and keeps its process-wide settings. A static
 * registrar registers the module object when the library loads and unregisters it at the end; Init
 * then replaces default settings with values from a configuration file. Two free functions serve
 * callers: one looks up and caches the debug channel, the other fills an operation log record and
 * hands it on.
 */
#include "TemporaModule.h"

#include <atomic>
#include <cstring>

#include "PlinthOperLog.h"
#include "PlinthTrace.h"
#include "TemporaInternal.h"
#include "VUDODebugSwitch.h"
#include "VUDOPath.h"
#include "VUDOTrace.h"
#include "ZetoLogInfo.h"
#include "ZetoReg.h"
#include "securec.h"

namespace NSTN_util {
int g_OverTime_low = 300;
int g_OverTime_mid = 600;
int g_OverTime_high = 1800;
}  // namespace NSTN_util

namespace {

constexpr size_t kMaxRootLen = 245;

// The module is a member, so it is built before it is registered and destroyed only after it is
// unregistered.
struct Registrar {
  tempora module;
  Registrar() { ModuleMgr::Instance()->RegisterModule(&module); }
  ~Registrar() { ModuleMgr::Instance()->UnregisterModule(&module); }
};
Registrar g_registrar;

std::atomic<VUDO_util::TEDebugInterface*> g_clockDebug{nullptr};

}  // namespace

int tempora::Init() {
  const std::string root = VUDO_util::GetZETORootPath();
  if (root.empty() || root.size() > kMaxRootLen) {
    Plinth::Trace("Can not find the Environment variant.");
    return -1;
  }
  // No separator is added, so the root path has to end with one.
  const std::string file = root + "etc/oss_cfg/dialpane.cfg";
  // Shared by the reads below. A setting is assigned only when its own read returns 1; otherwise
  // it keeps its current value.
  int value = 0;
  if (ZetoGetRegInt("bEnableInt3", value, file.c_str()) == 1) VUDO_util::g_bEnableInt3 = value != 0;
  if (ZetoGetRegInt("bEnableLog", value, file.c_str()) == 1) VUDO_util::g_bEnableLog = value != 0;
  if (ZetoGetRegInt("bEnableAsnLog", value, file.c_str()) == 1) VUDO_util::g_bEnableAsnLog = value != 0;
  if (ZetoGetRegInt("overtime_low", value, file.c_str()) == 1) NSTN_util::g_OverTime_low = value;
  if (ZetoGetRegInt("overtime_mid", value, file.c_str()) == 1) NSTN_util::g_OverTime_mid = value;
  if (ZetoGetRegInt("overtime_high", value, file.c_str()) == 1) NSTN_util::g_OverTime_high = value;
  m_bInitialized = true;
  return 0;
}

VUDO_util::TEDebugInterface* GetClockDebugInterface() {
  // Threads that find the cache empty together each look the channel up and store it. A null
  // result is not kept as an answer, so the next call looks again.
  VUDO_util::TEDebugInterface* channel = g_clockDebug.load();
  if (channel != nullptr) return channel;
  channel = VUDO_util::GetDebugInterface("dialpane");
  g_clockDebug.store(channel);
  if (channel == nullptr) tempora_detail::TraceAssert("debuginfo", __LINE__, "NULL != s_pDbgLog");
  return channel;
}

int WriteOperationLog(unsigned int userId, unsigned int clientIp, unsigned int cmdCode, const std::string object,
                      const std::string desc, unsigned long result, unsigned char objType, unsigned int objSubType) {
  ZetoLogInfo info;
  info.m_uiUserID = userId;
  info.m_uiClientIP = clientIp;
  info.m_iCmdID = static_cast<int32_t>(cmdCode);
  info.m_ucObjTypeID = objType;
  info.m_iObjSubTypeID = static_cast<int32_t>(objSubType);
  errno_t err = memset_s(info.OperateObject, sizeof(info.OperateObject), 0, sizeof(info.OperateObject));
  if (err != 0) Plinth::Trace("memset_s failed at line 22 errno: %d", err);
  // The text goes in through "%s", so percent signs in it stay plain characters. Text that does
  // not fit makes sprintf_s fail, which is only traced; the record is still written.
  if (sprintf_s(info.OperateObject, sizeof(info.OperateObject), "%s", object.c_str()) < 0)
    Plinth::Trace("sprintf_s failed at line 27");
  if (info.OperateDesc != nullptr) {
    err = memset_s(info.OperateDesc, ZetoLogInfo::DESC_LEN, 0, ZetoLogInfo::DESC_LEN);
    if (err != 0) Plinth::Trace("memset_s failed at line 33 errno: %d", err);
    if (sprintf_s(info.OperateDesc, ZetoLogInfo::DESC_LEN, "%s", desc.c_str()) < 0)
      Plinth::Trace("sprintf_s failed at line 38");
  }
  info.m_iErrorCode = static_cast<int32_t>(result);
  // Any nonzero result is marked 2: a result of 5 gives error code 5 and mark 2.
  info.m_ucResult = result != 0 ? 2 : 0;
  return static_cast<int>(Plinth::WriteOperationLog(&info, 0));
}
