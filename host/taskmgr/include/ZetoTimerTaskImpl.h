#pragma once
// The host timer service: daily timers between two days at a time of day,
// each sending a message with its code to a static task of a task manager
// (delivered to the task's ZetoTaskCmdResp with error 0, on a worker of that
// manager).
//
// Days and time of day are local time. The wall time is the system's, or,
// when the process clock is a manual one (tests), the anchor set with
// SetWallAnchor moved on by that clock, so that a test can put the process
// at 02:30:29 and advance the clock by one second.

#include <cstdint>
#include <ctime>
#include <memory>
#include <string>

class ZetoTimerTaskImpl {
 public:
  static ZetoTimerTaskImpl* Instance();

  // Starts the service's thread (once; later calls return 0 as well).
  int Init();
  // Stops the thread and forgets every timer.
  void Fini();

  // A timer firing every day from startDay to endDay ("YYYYMMDD", both
  // included) at timeOfDay ("HHMMSS"), sending `code` to static task
  // `taskId` of task manager `taskMgrId`. Its id (> 0); -1 for a day or time
  // that does not parse, or an end day before the start day.
  long SetDayPeriods(const std::string& startDay, const std::string& endDay, const std::string& timeOfDay,
                     uint8_t taskMgrId, uint32_t code, uint16_t taskId);
  // 0 when the timer existed, -1 otherwise.
  int DelTimer(long id);
  // The wall time of the next firing of a timer; 0 when none is left.
  time_t NextFiring(long id);

  // The wall time in seconds: see above.
  static time_t WallNow();
  // Tests: the wall time that the process clock's present reading stands
  // for (only used while the clock is a manual one).
  static void SetWallAnchor(time_t wallNow);

  // The first firing after `now` of a timer from the two days at the time of
  // day (local time); 0 when it lies after the end day.
  static time_t NextDayFiring(time_t now, int startDay, int endDay, int secondOfDay);

  ZetoTimerTaskImpl(const ZetoTimerTaskImpl&) = delete;
  ZetoTimerTaskImpl& operator=(const ZetoTimerTaskImpl&) = delete;
  ~ZetoTimerTaskImpl();

 private:
  ZetoTimerTaskImpl();
  struct Impl;
  std::unique_ptr<Impl> m_impl;
};
