#pragma once
// The owner-refresh task: a one-second timer task that, while its flag is
// raised, asks the owner service to refresh ("/rest/svc/neam/v2/owner/refresh"
// under the IR base URL) until a call succeeds. Raising the flag many times
// before a tick leads to one call.
#include <mutex>

#include "ZetoTask.h"

class ZetoTaskMgr;

class NotifyTask : public ZetoGnlTask {
 public:
  NotifyTask(ZetoTaskMgr* mgr, const char* name);
  ~NotifyTask() override;
  int InitTaskCmdReqProcess(CmdMSG* msg) override;
  int ZetoTaskTimeInterval(long timerId) override;

  void SetNeedNotify();
  void ClearNeedNotify();
  bool IsNeedNotify();
  // One owner-refresh request: 0 on success (status 200 or 204), -1 otherwise.
  static int NotifyReloadOwner();

 private:
  unsigned m_interval = 1;
  long m_timerId = -1;
  std::mutex m_mutex;
  int m_needNotify = 0;
};

// Creates the task on task manager `taskMgrId` as static task `taskId`: 0, or -1.
int InitNotifyTask(unsigned char taskMgrId, unsigned short taskId);
NotifyTask* GetNotifyTask();
void ResetNotifyTask();
