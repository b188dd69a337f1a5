// The module object "addrbroker" (id 180) and its start-up.
#include <new>

#include "CIPOperLockMgr.h"
#include "CIPRangeCfg.h"
#include "CmdMSG.h"
#include "IpAllocErrors.h"
#include "IpAllocModule.h"
#include "IpAllocUtil.h"
#include "MantlePaths.h"
#include "ModuleMgr.h"
#include "SatchelUtil.h"
#include "ScriptIpAllocparaIF.h"
#include "SysConfReader.h"
#include "TEEventMgr.h"
#include "ZetoAppMgr.h"
#include "ZetoProcess.h"
#include "ZetoReg.h"
#include "ZetoRes.h"
#include "ZetoTaskMgr.h"
#include "ZetoTimerTaskImpl.h"

// Relative to the server root; GetZetoTimerParam joins the two without adding a separator.
const char* const kIpAllocCfgFile = "common/concordmgr/conf/ipalloc_init.cfg";
long g_TimerID = 0;
CAddrbrokerEventHandle* g_pIpAllocEventHandler = nullptr;
// Created at the first Init and kept through Stop, so a later Init registers the same object
// again.
ScriptIpAllocparaIF* g_pScriptIpAllocIF = nullptr;

// Reads one timer setting as text and falls back to defaultValue when the server path can't be
// found or the key can't be read. The caller can't tell a configured value from the default except
// through the debug output.
std::string GetZetoTimerParam(const std::string& key, const std::string& defaultValue) {
  std::string root;
  if (!ns_mantlekit::EmfGetServerPath(root, "", "")) {
    IpAllocDbgPrint("GetZetoTimerParam EmfGetServerPath failed!");
    return defaultValue;
  }
  const std::string file = root + kIpAllocCfgFile;
  char buf[32] = {0};
  // One less than the buffer size, which leaves the last zeroed byte as the terminator.
  int len = 31;
  if (ZetoGetRegString(key.c_str(), buf, len, file.c_str()) == 1) return buf;
  IpAllocDbgPrint("GetZetoTimerParam ZetoGetRegString falied! item: %s, file:ipalloc_init.cfg", key.c_str());
  return defaultValue;
}

// ---- static tasks ------------------------------------------------------------

CIpAllocTimeMgr::CIpAllocTimeMgr(ZetoTaskMgr* mgr, const char* name) : ZetoGnlTask(mgr, name) {
  // The id is kept because the tick handler compares against it and needs it to cancel the timer.
  m_lTimerID = SetTaskTimeInterval(kPeriodSeconds);
  ZetoSetTaskState(5);
}

// Runs the clean-up of expired pre-allocated addresses on its own timer. Ticks with another id do
// no work. During process exit it returns before touching the timer, so no new clean-up is
// started.
int CIpAllocTimeMgr::ZetoTaskTimeInterval(long timerId) {
  if (ZetoIsExit()) return 0;
  if (timerId == m_lTimerID) {
    // The timer is cancelled for the length of the clean-up and set again afterwards. The next
    // period therefore counts from the end of the work, and a slow clean-up does not get a second
    // tick from this timer while it runs.
    DelTaskTimeInterval(m_lTimerID);
    const unsigned long rc = CIPRangeCfg::Instance()->DelPreAllocExpiredIP();
    // A failure is logged and the timer is still set again, so the next period tries once more.
    if (rc != 0)
      IpAllocErr("[CIpAllocTimeMgr::ZetoTaskTimeInterval] DelPreAllocExpiredIP fail", static_cast<long long>(rc));
    m_lTimerID = SetTaskTimeInterval(kPeriodSeconds);
  }
  ZetoSetTaskState(5);
  return 0;
}

IpAllocFixTimerTask::IpAllocFixTimerTask(ZetoTaskMgr* mgr, const char* name) : ZetoTask(mgr, name) {}

// Handles the message of the day timer set up in Init. It waits until it holds the pool lock,
// counts the run and finishes. Any error, null message or other command code ends the task without
// taking the lock.
int IpAllocFixTimerTask::ZetoTaskCmdResp(ZetoErrorCode err, CmdMSG* msg) {
  IpAllocLog("IpAllocFixTimerTask::ZetoTaskCmdResp");
  // The null test stands before the read of the command code.
  if (err != 0 || msg == nullptr || msg->m_ulCmdCode != ADDRBROKER_DAY_TIMER_CODE) {
    ZetoSetTaskState(5);
    return 0;
  }
  if (ZetoIsExit()) {
    IpAllocLog("IpAllocFixTimerTask::ZetoTaskCmdResp ZetoIsExit");
    return 0;
  }
  {
    CIPOperLockMgr lock(2);
    // One attempt waits for a bounded time, so the exit flag is looked at between attempts and a
    // lock held for long can't keep the process from stopping. The retry uses the same object,
    // whose destructor then gives the lock back.
    while (!lock.IsLocked()) {
      if (ZetoIsExit()) return 0;
      lock.Init(2);
    }
    IpAllocLog("IpAllocFixTimerTask::ZetoTaskCmdResp operate succeed!!!");
    ++m_nRuns;
  }  // the lock is released before the task ends
  ZetoSetTaskState(5);
  return 0;
}

// ---- the module object -------------------------------------------------------

namespace {

// Its lifetime is tied to ModuleRegistrar below, which owns the single instance.
class addrbroker : public ModuleObject {
 public:
  ~addrbroker() override = default;
  std::string GetModuleName() override { return "addrbroker"; }
  int GetModuleID() override { return ADDRBROKER_MODULE_ID; }
  int Init() override;
  // Hands the script section back to the script manager.
  int Stop() override;
  int Fini() override { return 0; }
  unsigned m_state = 0;
};

// Brings the module up in a fixed order: script section, resources, timer settings, static tasks,
// day timer, event handler, REST registration. Only a missing task manager makes it return -1; the
// other failures are logged and start-up goes on. On that early return the script section is
// already registered and m_state is unchanged.
int addrbroker::Init() {
  ns_satchel::HighLevelTimeLog timeLog("Init addrbroker");
  if (g_pScriptIpAllocIF == nullptr) g_pScriptIpAllocIF = new ScriptIpAllocparaIF();  // lives with the process
  VUDO_script::ScriptManagerIF::Instance()->Register(ScriptIpAllocparaIF::Record(), g_pScriptIpAllocIF);
  std::string root;
  if (!ns_mantlekit::EmfGetServerPath(root, "", ""))
    IpAllocDbgPrint("EmfGetServerPath:get config file path failure !\n");
  const std::string res =
      root + "common/concordmgr/res/" + ZETOcommon::ZETOMsg::instance()->getLanguage() + "/addrbroker.res";
  ZetoInitResMgr();
  if (ZetoAddResFileWithAbsolute(res.c_str()) == 0)
    IpAllocDbgPrint("Initializing resource file addrbroker.res failed...");

  // The defaults apply key by key, so a configuration that holds just ExecTimeParam still gets the
  // default start and end days.
  const std::string startDay = GetZetoTimerParam("StartDayParam", "20070101");
  const std::string endDay = GetZetoTimerParam("EndDayParam", "20380101");
  const std::string timeOfDay = GetZetoTimerParam("ExecTimeParam", "023030");

  // Everything below depends on this manager: both tasks are inserted into it, and the day timer
  // and the event subscriptions name its id.
  ZetoTaskMgr* mgr = ZetoAppMgr::Instance()->FindTaskMgrByID(ADDRBROKER_TASKMGRID);
  if (mgr == nullptr) {
    IpAllocDbgPrint(
        "ZetoTaskMgr* pTaskMgr = ZetoAppMgr::Instance()->FindTaskMgrByID(ADDRBROKER_TASKMGRID); failed !\n");
    return -1;
  }
  auto* expiry = new CIpAllocTimeMgr(mgr, "addrbroker");
  if (!mgr->TMInsertStaticTask(expiry, ADDRBROKER_EXPIRY_TASK)) {
    IpAllocErr("TMInsertStaticTask CIpAllocTimeMgr failed", -1);
    // A task that was not inserted still belongs to this function. After a successful insert it
    // must not be deleted here.
    delete expiry;
  } else {
    expiry->InitTaskCmdReqProcess(nullptr);
  }
  auto* fix = new IpAllocFixTimerTask(mgr, "FixTimer");
  if (!mgr->TMInsertStaticTask(fix, ADDRBROKER_FIX_TASK)) {
    IpAllocErr("TMInsertStaticTask IpAllocFixTimerTask failed", -1);
    delete fix;
  } else {
    fix->InitTaskCmdReqProcess(nullptr);
  }

  ZetoTimerTaskImpl::Instance()->Init();
  // The timer addresses its message to ADDRBROKER_FIX_TASK, which is why that task is inserted
  // first. The command code passed here is the one ZetoTaskCmdResp checks for.
  g_TimerID = ZetoTimerTaskImpl::Instance()->SetDayPeriods(startDay, endDay, timeOfDay, ADDRBROKER_TASKMGRID,
                                                           ADDRBROKER_DAY_TIMER_CODE, ADDRBROKER_FIX_TASK);
  IpAllocLog("SetDayPeriods g_TimerID : %d", static_cast<int>(g_TimerID));

  // The nothrow form gives null instead of an exception. The loop below then stops at once, and
  // the module starts without event handling.
  auto* handler = new (std::nothrow) CAddrbrokerEventHandle();
  const std::pair<unsigned long, CAddrbrokerEventHandle::Handler> events[] = {
      {CAddrbrokerEventHandle::kCreateNE, &CAddrbrokerEventHandle::OnCreateNE},
      {CAddrbrokerEventHandle::kNEInfoChg, &CAddrbrokerEventHandle::OnNEInfoChg},
      {CAddrbrokerEventHandle::kPortInfoChg, &CAddrbrokerEventHandle::OnPortInfoChg},
      {CAddrbrokerEventHandle::kMplsInfoChg, &CAddrbrokerEventHandle::OnMplsInfoChg},
  };
  // Each event needs both steps: the subscription brings it to the handler object, and Add lets
  // ReceiveEvent find the member function for it. An event that is subscribed but not added would
  // be answered with -1.
  for (const auto& [id, fn] : events) {
    if (handler == nullptr) break;
    TEEventMgr::Instance()->SubscibeEvent(handler, id, ADDRBROKER_TASKMGRID, 0);
    handler->Add(id, fn);
  }
  g_pIpAllocEventHandler = handler;
  if (g_pIpAllocEventHandler == nullptr) IpAllocLog("NULL == g_pIpAllocEventHandler,init failed !\n");

  RegIpPreAllocRest();
  m_state = 1;
  return 0;
}

// Takes the script section back out of the script manager but keeps the object, so the pointer
// stays valid after Stop.
int addrbroker::Stop() {
  m_state = 3;
  if (g_pScriptIpAllocIF != nullptr)
    VUDO_script::ScriptManagerIF::Instance()->Unregister(ScriptIpAllocparaIF::Record(), g_pScriptIpAllocIF);
  return 0;
}

// Registers the module while static objects are being constructed. The member is complete before
// the constructor body runs and is destroyed after the destructor body, so the manager is handed a
// live object in both calls.
struct ModuleRegistrar {
  addrbroker module;
  ModuleRegistrar() { ModuleMgr::Instance()->RegisterModule(&module); }
  ~ModuleRegistrar() { ModuleMgr::Instance()->UnregisterModule(&module); }
};
ModuleRegistrar g_module;

}  // namespace
