// Connects the logging library to the task framework: the module id of the
// calling thread's task (its task manager's id, which the per-module log
// routing maps to module files) and whether the process is registered; and
// becomes the process log the host layer writes to (ZetoProcessLog.h).

#include "CmdMSG.h"
#include "LocationInfo.h"
#include "LogContext.h"
#include "LogGlobal.h"
#include "LogProcess.h"
#include "LogTrace.h"
#include "ZetoAppMgr.h"
#include "ZetoProcessLog.h"
#include "ZetoTask.h"

namespace {

int CurrentTaskModule() {
  ZetoTask* task = ZetoGetCurrentTask();
  if (task == nullptr) return -1;
  return task->GetTaskMgr() != nullptr ? task->GetTaskMgrID() : 0;
}

bool AppReady() { return ZetoAppMgr::IsReady(); }

// The request chain of the calling thread, for the trailer of the requests
// it sends.
bool ThreadTrack(ZetoTrack& track) {
  std::string text = LogContext::get("TrackInfo");
  if (text.empty()) return false;
  TrackInfo info = TrackInfo::parseTrackInfo(text);
  if (info.m_nCurrentCmd == 0 || (info.ValidID >> 24) != 0xDC) return false;
  track.procInfo = info.m_nProcInfo;
  track.originCmd = static_cast<uint32_t>(info.m_nOriginCmd);
  track.currentCmd = static_cast<uint32_t>(info.m_nCurrentCmd);
  track.validId = info.ValidID;
  return true;
}

// Every command a task handles is tracked as _InterProcTrack tracks it, when
// service tracing is on: the message's chain (or a new one) becomes the
// thread's, and is written to "TaskLog".
thread_local bool t_tracking = false;
void BeginDispatch(const CmdMSG* msg) {
  t_tracking = false;
  // The first command of a process starts its log (and reads its settings).
  if (msg == nullptr || !IsInit() || !IsLogInitialised() || !LogGlobal::getInstance()->isEnableServiceTrace()) return;
  TrackInfo info(msg);
  LogContext::setTrackInfo(info);
  LogProcess::ForceLog("TaskLog", LOG_LEVEL_INFO, "[TrackInfo=" + info.toString() + "]",
                       LocationInfo("taskmgr", "Dispatch", 0));
  t_tracking = true;
}
void EndDispatch() {
  if (!t_tracking) return;
  t_tracking = false;
  LogProcess::Unregister();
}

// The host layer's lines, at the place it names (none: unknown).
void HostWrite(int level, const std::string& text, const char* file, const char* function, int line) {
  const LocationInfo loc = file == nullptr && function == nullptr ? LocationInfo::getLocationUnavailable()
                                                                  : LocationInfo(file, function, line);
  switch (level) {
    case ZETO_PLOG_ERROR: LogProcess::Error(0, text, loc); break;
    case ZETO_PLOG_WARN: LogProcess::Warn(text, loc); break;
    case ZETO_PLOG_INFO: LogProcess::Info(text, loc); break;
    default: LogProcess::Debug(text, loc); break;
  }
}
bool HostEnabled(int level) {
  switch (level) {
    case ZETO_PLOG_ERROR: return LogProcess::isErrorEnabled();
    case ZETO_PLOG_WARN: return LogProcess::isWarnEnabled();
    case ZETO_PLOG_INFO: return LogProcess::isInfoEnabled();
    default: return LogProcess::isDebugEnabled();
  }
}
void HostStart(const char* name, int handle) { LogProcess::Init(LogProcess::MakeProcessName(name), handle); }
void HostEnd() { LogProcess::Destroy(); }
const ZetoProcessLogHooks kProcessLog = {&HostWrite, &HostEnabled, &HostStart, &HostEnd};

struct InstallHooks {
  InstallHooks() {
    LogSetTaskModuleQuery(&CurrentTaskModule);
    LogSetAppReadyQuery(&AppReady);
    ZetoMsgSetTrackProvider(&ThreadTrack);
    ZetoSetDispatchHooks(&BeginDispatch, &EndDispatch);
    ZetoProcessLogInstall(&kProcessLog);
  }
  // The library may be unloaded: the host writes to its own log again.
  ~InstallHooks() { ZetoProcessLogInstall(nullptr); }
} g_installHooks;

}  // namespace
