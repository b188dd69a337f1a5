#include "NotifyTask.h"

#include <atomic>

#include "HttpMsgOper.h"
#include "HttpMsgTypes.h"
#include "LocationInfo.h"
#include "LogProcess.h"
#include "MantlePaths.h"
#include "StringUtils.h"
#include "ZetoAppMgr.h"
#include "ZetoRestCaller.h"
#include "ZetoTaskMgr.h"

namespace {
LocationInfo Loc(const char* function, int line) { return LocationInfo("notify_task", function, line); }
std::atomic<NotifyTask*> g_task{nullptr};
}  // namespace

NotifyTask::NotifyTask(ZetoTaskMgr* mgr, const char* name) : ZetoGnlTask(mgr, name) {}
NotifyTask::~NotifyTask() {
  NotifyTask* self = this;
  g_task.compare_exchange_strong(self, nullptr);
}

int NotifyTask::InitTaskCmdReqProcess(CmdMSG*) {
  m_timerId = SetTaskTimeInterval(static_cast<long>(m_interval));
  return 0;
}

int NotifyTask::ZetoTaskTimeInterval(long timerId) {
  if (timerId == m_timerId) {
    DelTaskTimeInterval(m_timerId);
    m_timerId = -1;
    if (IsNeedNotify()) {
      ClearNeedNotify();
      if (NotifyReloadOwner() != 0) SetNeedNotify();
    }
    m_timerId = SetTaskTimeInterval(static_cast<long>(m_interval));
  }
  return ZetoSetTaskState(5);
}

void NotifyTask::SetNeedNotify() {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_needNotify = 1;
}

void NotifyTask::ClearNeedNotify() {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_needNotify = 0;
}

bool NotifyTask::IsNeedNotify() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_needNotify != 0;
}

int NotifyTask::NotifyReloadOwner() {
  std::string url = ns_mantlekit::GetIRBaseURL() + "/rest/svc/neam/v2/owner/refresh";
  COURIER::s_HttpMsgReq req;
  req.iContentType = 1;
  // The owner service is told by a server process: the HTTP client signs
  // the request for the gateway the deployment file names.
  COURIER::s_HttpMsgRsp rsp;
  rsp.lStatusCode = 0;
  COURIER::CHttpMsgOper oper;
  int rc = oper.SendHttpMsg_Put(url, req, rsp, 10);
  LogProcess::Info("Send reload notify to IS", Loc("NotifyReloadOwner", __LINE__));
  if (rc == 0 && (rsp.lStatusCode & ~4L) == 200) return 0;
  LogProcess::Error(
      static_cast<unsigned>(rc),
      format("NotifyReloadOwner: strURL: %s, lStatusCode:%d", url.c_str(), static_cast<int>(rsp.lStatusCode)),
      Loc("NotifyReloadOwner", __LINE__));
  return -1;
}

int InitNotifyTask(unsigned char taskMgrId, unsigned short taskId) {
  ZetoTaskMgr* mgr = ZetoAppMgr::Instance()->FindTaskMgrByID(taskMgrId);
  if (mgr == nullptr) {
    LogProcess::Error(0xFFFFFFFF, "pTaskMgr NULL", Loc("InitNotifyTask", __LINE__));
    return -1;
  }
  NotifyTask* task = new NotifyTask(mgr, "NotifyTask");
  g_task = task;
  if (mgr->TMInsertStaticTask(task, taskId)) return 0;
  LogProcess::Error(0xFFFFFFFF, "TMInsertStaticTask fail", Loc("InitNotifyTask", __LINE__));
  g_task = nullptr;
  delete task;  // never reached its manager
  return -1;
}

NotifyTask* GetNotifyTask() { return g_task.load(); }
void ResetNotifyTask() { g_task = nullptr; }
