#include "TENECreateTimer.h"

#include <list>

#include "ScoutryCreate.h"
#include "ScoutryUtil.h"
#include "ZetoProcess.h"

TENECreateTimer::TENECreateTimer(ZetoTaskMgr* mgr) : ZetoGnlTask(mgr, "TENECreateTimer") {}

void TENECreateTimer::Start() {
  mTimerId.store(SetTaskTimeInterval(kPeriodSeconds));
  ZetoSetTaskState(5);
}

int TENECreateTimer::ZetoTaskTimeInterval(long timerId) {
  if (timerId != mTimerId.load()) {
    ZetoSetTaskState(5);
    return 0;
  }
  // The timer is periodic on the host: cancel it so that the next run starts
  // a full period after this one ended.
  DelTaskTimeInterval(timerId);
  if (ZetoIsExit()) return 0;
  std::list<TENEUpdateInfo> results;
  CreateNEBatch(results, kMaxSerials);
  mTimerId.store(SetTaskTimeInterval(kPeriodSeconds));
  ZetoSetTaskState(5);
  return 0;
}
