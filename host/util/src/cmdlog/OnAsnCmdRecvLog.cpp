#include "OnAsnCmdRecvLog.h"

#include <string>

#include "LogProcess.h"
#include "ZetoTask.h"

void OnAsnCmdRecvLog(unsigned long cmdCode) {
  std::string text = "[OnAsnCmdRecvLog] receive cmd " + std::to_string(cmdCode);
  if (ZetoTask* task = ZetoGetCurrentTask()) text += " in task " + task->GetTaskName();
  LogProcess::Info(text, LocationInfo("OnAsnCmdRecvLog", "OnAsnCmdRecvLog", 0));
}
