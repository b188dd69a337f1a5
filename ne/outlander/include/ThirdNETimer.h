#pragma once
// The module's start-up run, once per process, on task manager 10: two
// seconds after Init it announces command 258 to the message transport,
// waits about two minutes (on the process clock), learns whether a router
// management service is deployed, synchronises the foreign-NE table with the
// resource service, announces the NEs that left it (reliable event 2191370
// and the NE-deletion notice) and asks the device-refresh service (process
// 48, command 104) to refresh every NE of the table in the refreshed ranges.
#include <cstdint>
#include <list>

#include "ZetoTask.h"

struct RegReqFrame;

class ThirdNETimer : public ZetoGnlTask {
 public:
  ThirdNETimer(ZetoTaskMgr* mgr, const char* name);
  ~ThirdNETimer() override = default;
  int ZetoTaskTimeInterval(long timerId) override;
  long TimerId() const { return m_lTimerId; }

 private:
  long m_lTimerId = -1;
};

// The registration frame naming command 258 on task manager 10.
void OutlanderMakeRegFrame(RegReqFrame& frame);
// NE ids the start-up run refreshes: 1 through 3145727 and 16777216 through
// 20971519.
bool OutlanderIsRefreshedNeId(long long id);
// Seconds the start-up run waits before it synchronises (1-second steps on
// the process clock, ended early when the process exits).
constexpr int OUTLANDER_STARTUP_WAIT = 121;
// The reliable event of a deleted NE.
constexpr unsigned long OUTLANDER_EVT_DEL_NE = 2191370;
// Sends the deletion event of each NE (a failed send is traced) and its
// deletion notice, in list order.
void OutlanderAnnounceDeleted(const std::list<int>& ids);
