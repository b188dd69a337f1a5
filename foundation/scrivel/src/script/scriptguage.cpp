#include <ace/Guard_T.h>

#include <cstring>

#include "CmdMSG.h"
#include "VUDOScript.h"
#include "VUDOScriptBase.h"
#include "VUDOTrace.h"
#include "ZetoStaticLockOnce.h"
#include "ZetoTask.h"

namespace VUDO_script {

TESCGuageMgr* TESCGuageMgr::m_pInstance = nullptr;

TESCGuageMgr* TESCGuageMgr::Instance() {
  return ZetoMakeUnderStaticLock(m_pInstance, [] { return new TESCGuageMgr(); });
}

void TESCGuageMgr::Destroy() { ZetoDestroyUnderStaticLock(m_pInstance); }

TESCGuageMgr::TESCGuageMgr() { Init(); }

void TESCGuageMgr::Init() {
  ACE_Guard<ACE_Thread_Mutex> guard(m_lock);
  m_ulNeFileCount = 0;
  m_ulPortFileCount = 0;
  m_dNePercent = 0.6;
  m_dPortPercent = 0.1;
  m_dNetPercent = 0.3;
  m_TotalGuage = 0.0;
  m_dStepPercent = 0.0;
  m_strLastText.clear();
  int64_t now = 0;
  GetSysTime(now);
  TEUTC2LOCAL(now, m_lastTime);
}

void TESCGuageMgr::SetFileCount(uint64_t neFiles, uint64_t portFiles) {
  m_ulNeFileCount = neFiles;
  m_ulPortFileCount = portFiles;
}

void TESCGuageMgr::SetPercent(double ne, double port, double net) {
  m_dNePercent = ne;
  m_dPortPercent = port;
  m_dNetPercent = net;
}

void TESCGuageMgr::AddAndReport(ZetoGnlTask* task, double change, const char* text) {
  {
    ACE_Guard<ACE_Thread_Mutex> guard(m_lock);
    m_TotalGuage += change;
  }
  if (task != nullptr) {
    SendMutiGuageToC(task, text);
  } else {
    SendGuageToC(text);
  }
}

void TESCGuageMgr::SendNeIncGuage(double inc, const char* text) {
  if (m_ulNeFileCount == 0) return;
  AddAndReport(nullptr, inc / static_cast<double>(m_ulNeFileCount) * m_dNePercent, text);
}

void TESCGuageMgr::SendPortIncGuage(double inc, const char* text) {
  if (m_ulPortFileCount == 0) return;
  AddAndReport(nullptr, inc / static_cast<double>(m_ulPortFileCount) * m_dPortPercent, text);
}

void TESCGuageMgr::SendNetIncGuage(double inc, const char* text) { AddAndReport(nullptr, inc * m_dNetPercent, text); }

void TESCGuageMgr::SendStepPercent(double inc, const char* text) {
  {
    // The total before the addition is traced under the same hold of the lock.
    ACE_Guard<ACE_Thread_Mutex> guard(m_lock);
    VUDO_util::TETrace(">>Script m_TotalGuage: %d \n", static_cast<int>(m_TotalGuage));
    m_TotalGuage += inc;
  }
  SendGuageToC(text);
}

void TESCGuageMgr::SendMutiNeIncGuage(ZetoGnlTask* task, double inc, const char* text) {
  if (task == nullptr || m_ulNeFileCount == 0) return;
  AddAndReport(task, inc / static_cast<double>(m_ulNeFileCount) * m_dNePercent, text);
}

void TESCGuageMgr::SendMutiPortIncGuage(ZetoGnlTask* task, double inc, const char* text) {
  if (task == nullptr || m_ulPortFileCount == 0) return;
  AddAndReport(task, inc / static_cast<double>(m_ulPortFileCount) * m_dPortPercent, text);
}

void TESCGuageMgr::SendGuageToC(const char* text) { Report(static_cast<ZetoGnlTask*>(nullptr), text); }

void TESCGuageMgr::SendMutiGuageToC(ZetoGnlTask* task, const char* text) {
  if (task == nullptr) return;
  Report(task, text);
}

namespace {
// The whole part of the total (0 for a negative one), kept to its lowest 8 bits.
int LowByte(double total) {
  if (!(total > 0)) return 0;
  const uint64_t whole = total < 1.8e19 ? static_cast<uint64_t>(total) : 0;
  return static_cast<int>(whole & 0xFF);
}
}  // namespace

int TESCGuageMgr::ReportedPercent(double total) {
  const int pct = LowByte(total);
  return pct > 99 ? 99 : pct;
}

void TESCGuageMgr::Report(ZetoGnlTask* given, const char* text) {
  int64_t nowSec = 0;
  GetSysTime(nowSec);
  tm now{};
  TEUTC2LOCAL(nowSec, now);
  const std::string copy = text != nullptr ? text : "";
  {
    ACE_Guard<ACE_Thread_Mutex> guard(m_lock);
    if (now.tm_sec == m_lastTime.tm_sec && now.tm_min == m_lastTime.tm_min && copy == m_strLastText) return;
    m_strLastText = copy;
  }
  m_lastTime = now;

  const int raw = LowByte(m_TotalGuage);
  int pct = raw;
  if (raw > 99) {
    VUDO_util::TETrace(">>Script Guage is 100 but report 99\n");
    pct = 99;
  } else {
    VUDO_util::TETrace(">>Script Guage: %d \n", pct);
  }
  ZetoTask* task = given != nullptr ? static_cast<ZetoTask*>(given) : ZetoGetCurrentTask();
  VUDO_util::ProgressMgr* mgr = VUDO_util::ProgressMgr::Instance();
  if (mgr == nullptr) return;
  mgr->SendProgress(pct, VUDO_util::TaskProgressInfo(text), task, task);
}

void TESCGuageMgr::SetStepPercent(StepFlag flag, double pct) {
  ACE_Guard<ACE_Thread_Mutex> guard(m_lock);
  switch (flag) {
    case STEP_NE:
      if (m_ulNeFileCount != 0) m_dStepPercent = pct / static_cast<double>(m_ulNeFileCount) * m_dNePercent;
      break;
    case STEP_PORT:
      if (m_ulPortFileCount != 0) m_dStepPercent = pct / static_cast<double>(m_ulPortFileCount) * m_dPortPercent;
      break;
    case STEP_NET:
      m_dStepPercent = pct * m_dNetPercent * 0.7;
      break;
    default:
      break;
  }
}

double TESCGuageMgr::GetStepPercent() {
  ACE_Guard<ACE_Thread_Mutex> guard(m_lock);
  return m_dStepPercent;
}

double TESCGuageMgr::GetTotalGuage() {
  ACE_Guard<ACE_Thread_Mutex> guard(m_lock);
  return m_TotalGuage;
}

bool TESCGuageMgr::IsCanceled() {
  VUDO_util::ProgressMgr* mgr = VUDO_util::ProgressMgr::Instance();
  if (mgr == nullptr) return false;
  return mgr->IsTaskCanceled(ZetoGetCurrentTask());
}

void GetImportPercent(double& stepPercent, double& netPercent) {
  TESCGuageMgr* g = TESCGuageMgr::Instance();
  if (g == nullptr) return;
  stepPercent = g->GetStepPercent();
  netPercent = g->GetNetIncGuage() * 30.0;
}

bool IsImportCancel() {
  TESCGuageMgr* g = TESCGuageMgr::Instance();
  return g != nullptr && g->IsCanceled();
}

namespace {
// The host's script manager feeds the gauge while it imports: an import
// starts a new job, and before each command the network-wide step is set to
// the percentage of commands read.
class ManagerFeed : public ScriptImportGaugeIF {
 public:
  void ImportBegin() override {
    if (TESCGuageMgr* g = TESCGuageMgr::Instance()) g->Init();
  }
  void ImportStep(int percentRead) override {
    if (TESCGuageMgr* g = TESCGuageMgr::Instance()) g->SetStepPercent(STEP_NET, percentRead);
  }
};
ManagerFeed g_managerFeed;
[[maybe_unused]] const bool g_fedByManager = (ScriptManagerIF::Instance()->SetImportGauge(&g_managerFeed), true);
}  // namespace

TEGuageRegister::TEGuageRegister(ZetoGnlTask* task, int64_t missionNo) : m_pTask(task) {
  if (task == nullptr) return;
  static_cast<VUDO_util::ClientMissionID&>(*this) =
      VUDO_util::ClientMissionID(static_cast<int32_t>(missionNo), task->GetCurReqMsg());
  if (VUDO_util::ProgressMgr* mgr = VUDO_util::ProgressMgr::Instance()) mgr->RegisterMission(*this, task);
}

TEGuageRegister::~TEGuageRegister() {
  if (VUDO_util::ProgressMgr* mgr = VUDO_util::ProgressMgr::Instance()) mgr->UnRegisterMission(*this);
}

}  // namespace VUDO_script
