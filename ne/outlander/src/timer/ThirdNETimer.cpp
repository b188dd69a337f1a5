// The start-up run: registration at the message transport, the wait, the
// router query, the three synchronisation passes, the deletion
// announcements and the refresh commands.
#include "ThirdNETimer.h"

#include <chrono>
#include <condition_variable>
#include <ctime>
#include <mutex>

#include "CAsnCmd.h"
#include "CProcID.h"
#include "NENotify.h"
#include "OutlanderCommands.h"
#include "OutlanderModule.h"
#include "OutlanderUtil.h"
#include "ReliableEventProxy.h"
#include "TNOutlander.h"
#include "ThirdNeDBAccess.h"
#include "VUDOTrace.h"
#include "ZetoAppMgr.h"
#include "ZetoClock.h"
#include "ZetoProcess.h"
#include "asnemsif.h"
#include "qinventoryne.h"
#include "securec.h"

namespace {

std::mutex g_waitMutex;
std::condition_variable g_waitCv;
// Keeps the clock listener to a single registration, however many seconds are waited.
std::once_flag g_listenOnce;

// One second on the process clock: a real sleep on the system clock, a wait
// for the clock to be advanced on a manual one (ended by the process's exit).
void SleepOneSecond() {
  zeto::Clock& clock = zeto::GetClock();
  if (!clock.IsManual()) {
    timespec t{1, 0};
    nanosleep(&t, nullptr);
    return;
  }
  std::call_once(g_listenOnce, [] {
    // The listener outlives this call, so it captures nothing and touches only objects at
    // namespace scope.
    zeto::AddClockListener([] {
      std::lock_guard<std::mutex> lock(g_waitMutex);
      g_waitCv.notify_all();
    });
  });
  // The deadline is on the process clock, so on a manual clock real time passing does not end the
  // wait.
  const auto deadline = clock.Now() + std::chrono::seconds(1);
  // The mutex is held from the clock check until wait_for releases it, so the listener cannot
  // notify unnoticed in between. The 200 ms limit is there for the exit flag, which is polled
  // rather than signalled here.
  std::unique_lock<std::mutex> lock(g_waitMutex);
  while (zeto::GetClock().Now() < deadline && !ZetoIsExit()) g_waitCv.wait_for(lock, std::chrono::milliseconds(200));
}

}  // namespace

void OutlanderMakeRegFrame(RegReqFrame& frame) {
  // A failed clearing is traced; the fields are set and the frame sent anyway.
  const errno_t cleared = memset_s(&frame, sizeof(frame), 0, sizeof(frame));
  if (cleared != EOK) VUDO_util::TETrace("memset_s failed at line 209 errno: %d", static_cast<int>(cleared));
  frame.m_ucType = 1;
  frame.m_usProcType = 48;
  frame.m_usDstProc = 255;
  frame.m_ucTaskMgrId = OUTLANDER_TASK_MGR;
  // This is the command that the command table routes to OnNotifyNEIPIfTab, on the same task
  // manager as named in the frame; the two places must agree.
  frame.m_ulCmdCode = OUTLANDER_CMD_NEIPIFTAB_NOTIFY;
}

// Narrower than OutlanderIsHandledNeId, which also accepts zero and negative IDs: 0 is handled
// there but not refreshed here, while 3145728 is refused by both.
bool OutlanderIsRefreshedNeId(long long id) { return (id >= 1 && id <= 3145727) || (id >= 16777216 && id <= 20971519); }

// Used by the start-up run and by HandleDelThirdDev. A missing proxy or a failed send is traced
// without a retry, and NotifyNEDelete is still called for that NE.
void OutlanderAnnounceDeleted(const std::list<int>& ids) {
  for (int id : ids) {
    qinventoryne::QAsnDelNERpt rpt;
    rpt.userID.Set(0);
    rpt.emsId.Set(0);
    rpt.oneID.Set(0);
    rpt.neID.Set(id);
    VUDO_util::ReliableEventProxy* proxy = VUDO_util::ReliableEventProxy::Instance();
    if (proxy == nullptr || proxy->Send(OUTLANDER_EVT_DEL_NE, rpt) != 0)
      VUDO_util::TETrace("call VUDO_util::ReliableEventProxy::Instance()->Send failed.");
    NEC::NotifyNEDelete(static_cast<unsigned long>(id));
  }
}

ThirdNETimer::ThirdNETimer(ZetoTaskMgr* mgr, const char* name) : ZetoGnlTask(mgr, name) {
  // The timer ID is kept so that the callback can tell this timer from others and delete it.
  m_lTimerId = SetTaskTimeInterval(2);
  ZetoSetTaskState(5);
}

int ThirdNETimer::ZetoTaskTimeInterval(long timerId) {
  if (timerId != m_lTimerId) {
    ZetoSetTaskState(5);
    return 0;
  }
  // An interval timer would fire again, so it is removed before the long work begins and the run
  // happens once.
  DelTaskTimeInterval(m_lTimerId);
  if (ZetoIsExit()) return 0;

  RegReqFrame frame;
  OutlanderMakeRegFrame(frame);
  RespToRegFrame* answer = nullptr;
  // On success the answer is owned here and freed without being read. A failure is only traced,
  // and the run continues.
  if (ZetoAppMgr::Instance()->ZetoSendRegReqMsgToMDP(sizeof(frame), &frame, answer, 30))
    delete answer;
  else
    VUDO_util::TETrace("ZetoSendRegReqMsgToMDP return false;");

  // Waiting in one-second steps lets an exit request cut the wait short. The break leaves only
  // this loop; the return on exit comes after the passes.
  for (int i = 0; i < OUTLANDER_STARTUP_WAIT; ++i) {
    SleepOneSecond();
    if (ZetoIsExit()) break;
  }

  TNOutlander::Instance().ParseIsRouterDeployed();
  // Each pass runs whatever the result of the one before, so a failed insertion does not hold back
  // deletions or updates.
  if (long rc = CThirdNeDBAccess::InsertDevFromEAMDB(); rc != 0)
    VUDO_util::TETrace("CThirdNeDBAccess::InsertDevFromEAMDB error. %ld", rc);
  // Filled by the deletion pass with the IDs to announce; if the pass reports an error, none of
  // them is announced.
  std::list<int> removed;
  if (long rc = CThirdNeDBAccess::DeleteDevFromEAMDB(removed); rc != 0)
    VUDO_util::TETrace("CThirdNeDBAccess::DeleteDevFromEAMDB error. %d", static_cast<int>(rc));
  else
    OutlanderAnnounceDeleted(removed);
  if (long rc = CThirdNeDBAccess::UpdateDevFromEAMDB(); rc != 0)
    VUDO_util::TETrace("CThirdNeDBAccess::UpdateDevFromEAMDB error. %d", static_cast<int>(rc));
  if (ZetoIsExit()) return 0;

  std::list<ThirdNeDevInfo> rows;
  // Read after the three passes, so that the refresh commands follow the synchronised table. With
  // no rows, nothing is sent.
  CThirdNeDBAccess::SelectDevFromDB(rows);
  for (const ThirdNeDevInfo& r : rows) {
    if (!OutlanderIsRefreshedNeId(r.iDevID)) continue;
    AsnRefreshDevReq req;
    req.iUserID.Set(0);
    req.iDevID.Set(static_cast<long long>(r.iDevID));
    req.strDevName.Set(std::string());
    CAsnPhyCmd cmd(OUTLANDER_CMD_REFRESH_DEV, &req, CProcID(OUTLANDER_REFRESH_PROC, 0), 30, 0, 0);
    // No response object is passed and the result is not looked at, so one failed refresh does not
    // stop the rest.
    cmd.Send(nullptr);
  }
  return 0;
}
