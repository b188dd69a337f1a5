#include "StringCoder.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "CmdMSG.h"
#include "PlinthTrace.h"
#include "ZetoAppMgr.h"
#include "ZetoProcess.h"
#include "ZetoTask.h"
#include "ZetoTaskMgr.h"
#include "securec.h"

namespace NEC {

int CStringCoderImpl::GetCount() const {
  if (m_strText.empty()) return 0;
  int n = 1;
  for (char c : m_strText)
    if (c == ',') ++n;
  return n;
}

CCommaEncoder& CCommaEncoder::operator<<(const std::string& item) {
  if (m_pImpl->m_strText.empty())
    m_pImpl->m_strText = item;
  else
    m_pImpl->m_strText += "," + item;
  return *this;
}

CCommaEncoder& CCommaEncoder::operator<<(int item) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%d", item);
  return *this << std::string(buf);
}

CCommaDecoder& CCommaDecoder::operator>>(std::string& item) {
  std::string& held = m_pImpl->m_strText;
  const size_t comma = held.find(',');
  if (comma == std::string::npos) {
    item = held;
    held.clear();
  } else {
    item = held.substr(0, comma);
    held.erase(0, comma + 1);
  }
  return *this;
}

CCommaDecoder& CCommaDecoder::operator>>(int& item) {
  std::string text;
  *this >> text;
  item = static_cast<int>(std::strtol(text.c_str(), nullptr, 10));
  return *this;
}

int SendSyncStringMsgTask(const std::string& text, unsigned long cmdCode, CmdMSG*& answer, uint8_t dstTaskMgr,
                          int timeoutSec) {
  ZetoAppMgr* app = ZetoAppMgr::Instance();
  ZetoTaskMgr* mgr = nullptr;
  for (int id = 0; id <= 255 && mgr == nullptr; ++id) mgr = app->FindTaskMgrByID(static_cast<uint8_t>(id));
  if (mgr == nullptr) return -1;
  auto* task = new ZetoTask(mgr, "SendSyncStringMsgTask");
  const uint32_t reqId = mgr->AllocReqID();
  if ((reqId & 0xFFFF) == 0) {
    delete task;
    return -1;
  }
  task->SetTaskID(static_cast<uint16_t>(reqId));
  if (!mgr->TMInitInsertTask(task)) {
    delete task;
    return -1;
  }
  const size_t len = text.size();
  CmdMSG* msg = ZetoAllocCmdMsg(len + 1);
  if (msg == nullptr) {
    std::printf("new ZetoCmdMSG err!\n");
    mgr->DestroyTask(task);
    return -1;
  }
  if (memcpy_s(msg->Body(), len + 1, text.c_str(), len + 1) != 0)
    Plinth::Trace("memcpy_s failed at line 67 errno: %d", errno);
  task->FillCmdMsgHead(msg);
  msg->m_ucMsgClass = 10;
  msg->m_ulEventId = 0;
  msg->m_usSrcDeskId = ZetoGetDeskId();
  msg->m_usDstDeskId = 0;
  msg->m_usSrcHandle = ZetoGetProcHandle();
  msg->m_usDstHandle = 0;
  msg->m_usSrcProcId = static_cast<uint16_t>(ZetoGetProcId());
  msg->m_usDstProcId = TRAP_DISPATCHER_PROC;
  msg->m_ulCmdCode = static_cast<uint32_t>(cmdCode);
  msg->m_ucKind = 6;
  msg->m_usSrcTaskId = static_cast<uint16_t>(reqId);
  msg->m_usDstTaskId = 0;
  msg->m_ulDataLen = static_cast<uint32_t>(len + 3);
  msg->m_ucSrcTmId = mgr->TaskMgrID();
  msg->m_ucDstTmId = dstTaskMgr;
  // The slot is cleared right before the exchange; a call that fails before
  // it leaves the slot as the caller gave it.
  answer = nullptr;
  CmdMSG* reply = nullptr;
  const int rc = task->ZetoCmdSynSendCBEx(msg, reply, timeoutSec);
  task->ZetoSetTaskState(3);
  mgr->DestroyTask(task);
  if (rc == 0 && reply != nullptr) {
    answer = reply;
    return 0;
  }
  delete reply;
  return -1;
}

}  // namespace NEC
