/*
 * Writes one info line to the process log for a received command, naming the current task when
 * there is one.
 */
#include "OnAsnCmdRecvLog.h"

#include <string>

#include "ZetoProcessLog.h"
#include "ZetoTask.h"

void OnAsnCmdRecvLog(unsigned long cmdCode) {
  std::string text = "[OnAsnCmdRecvLog] receive cmd " + std::to_string(cmdCode);
  if (ZetoTask* task = ZetoGetCurrentTask()) text += " in task " + task->GetTaskName();
  ZetoProcessLogWrite(ZETO_PLOG_INFO, text, "OnAsnCmdRecvLog", "OnAsnCmdRecvLog", 0);
}
