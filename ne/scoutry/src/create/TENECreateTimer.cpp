#include "TENECreateTimer.h"

#include <list>

#include "ScoutryCreate.h"
#include "ScoutryUtil.h"
#include "ZetoProcess.h"

TENECreateTimer::TENECreateTimer(ZetoTaskMgr* mgr) : ZetoTask(mgr, "TENECreateTimer") {}

bool TENECreateTimer::Start() {
  const long id = SetTaskTimeInterval(kPeriodSeconds);
  if (id <= 0) {
    ScoutryTrace(1, "[TENECreateTimer::Start]timer not armed");
    return false;
  }
  mTimerId.store(id);
  ZetoSetTaskState(5);
  return true;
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
