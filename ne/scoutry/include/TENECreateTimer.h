#pragma once
// The auto-create timer: every 5 seconds after the previous run ended, one
// creation run over at most 20 serials of the buffer (runs never overlap).

#include "ZetoTask.h"

class TENECreateTimer : public ZetoGnlTask {
 public:
  static constexpr long kPeriodSeconds = 5;
  static constexpr size_t kMaxSerials = 20;

  explicit TENECreateTimer(ZetoTaskMgr* mgr);
  // Arms the first timer and keeps its id; the task state becomes 5.
  void Start();
  int ZetoTaskTimeInterval(long timerId) override;
  long TimerId() const { return mTimerId.load(); }

 private:
  std::atomic<long> mTimerId{0};
};
