#include "ZetoCmdLog.h"

#include "CmdMSG.h"
#include "ZetoHostLog.h"
#include "ZetoTask.h"

void OnAsnCmdRecvLog(uint32_t cmdCode) {
  ZetoTask* task = ZetoGetCurrentTask();
  CmdMSG* msg = task != nullptr ? task->GetCurrMsg() : nullptr;
  if (msg == nullptr) {
    ZetoHostLog(ZETO_HLOG_INFO, "command", "receive command %u (0x%x)", cmdCode, cmdCode);
    return;
  }
  ZetoHostLog(ZETO_HLOG_INFO, "command", "receive command %u (0x%x) from process %u handle %u", cmdCode, cmdCode,
              static_cast<unsigned>(msg->m_usSrcProcId), static_cast<unsigned>(msg->m_usSrcHandle));
}
