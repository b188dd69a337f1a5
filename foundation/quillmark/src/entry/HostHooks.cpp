// Connects the logging library to the task framework: the module id of the
// calling thread's task (its task manager's id, which the per-module log
// routing maps to module files) and whether the process is registered.

#include "LogProcess.h"
#include "ZetoAppMgr.h"
#include "ZetoTask.h"

namespace {

int CurrentTaskModule() {
  ZetoTask* task = ZetoGetCurrentTask();
  if (task == nullptr) return -1;
  return task->GetTaskMgr() != nullptr ? task->GetTaskMgrID() : 0;
}

bool AppReady() { return ZetoAppMgr::IsReady(); }

struct InstallHooks {
  InstallHooks() {
    LogSetTaskModuleQuery(&CurrentTaskModule);
    LogSetAppReadyQuery(&AppReady);
  }
} g_installHooks;

}  // namespace
