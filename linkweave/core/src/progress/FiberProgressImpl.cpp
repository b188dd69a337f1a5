/*
 * Reports the progress of running tasks to ProgressMgr through one shared object, created on first
 * use. A TNProgressRegister ties a mission to a task for as long as it lives; in between, the
 * progress calls find their task through ZetoGetCurrentTask, so they must run in the registered
 * task. Scale, section and step calls do nothing for a task without a mission, while plain
 * percentages need no registration. The mission and section maps are guarded by m_mutex, which
 * each public method takes for its whole body.
 */
#include "FiberDebug.h"
#include "FiberProgressIF.h"
#include "ZetoTask.h"

namespace VUDO_util {
namespace fibre {
namespace {

// Serialises creating and deleting the single instance; the maps inside it have their own mutex.
std::mutex g_instanceMutex;

// The current task, or the operation's trace and null.
ZetoTask* CurrentTask(const char* noTask) {
  ZetoTask* task = ZetoGetCurrentTask();
  if (task == nullptr) FiberTrace(1, "%s", noTask);
  return task;
}

}  // namespace

TNProgressIF* TNProgressIF::m_pInstance = nullptr;

TNProgressIF* TNProgressIF::Instance() {
  if (m_pInstance == nullptr) {
    std::lock_guard<std::mutex> lock(g_instanceMutex);
    if (m_pInstance == nullptr) m_pInstance = new TNProgressImpl();
  }
  return m_pInstance;
}

void TNProgressIF::Destroy() {
  std::lock_guard<std::mutex> lock(g_instanceMutex);
  delete m_pInstance;
  m_pInstance = nullptr;
}

// Expects the caller to hold m_mutex and must not lock it itself: std::mutex is not recursive, so
// a second lock on the same thread would hang.
void TNProgressImpl::Send(ZetoTask* task, int percent, const char* text) {
  ProgressMgr* mgr = ProgressMgr::Instance();
  if (mgr == nullptr) {
    FiberTrace(1, "ProgressMgr::Instance() is null");
    return;
  }
  mgr->SendProgress(percent, TaskProgressInfo(text), task, task);
}

// Records the mission with ProgressMgr and in m_mapMission together; with no task or no manager
// neither is done.
void TNProgressImpl::Register(long missionId, ZetoGnlTask* task) {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (task == nullptr) {
    FiberTrace(1, "Register pTask is null");
    return;
  }
  const CmdMSG* req = task->GetCurReqMsg();
  ClientMissionID mission(static_cast<int32_t>(missionId), req);
  if (req == nullptr) {
    FiberTrace(1, "Register pReqMsg is null");
    // Without a request there is no client to name, so each address field gets its all-ones value
    // and the mission is still registered.
    mission.m_ulClientIP = 0xFFFFFFFFu;
    mission.m_usDeskID = mission.m_usProcHandle = mission.m_usProcID = 0xFFFF;
  }
  ProgressMgr* mgr = ProgressMgr::Instance();
  if (mgr == nullptr) return;
  mgr->RegisterMission(mission, task);
  m_mapMission[task] = mission;
}

void TNProgressImpl::UnRegister(ZetoGnlTask* task) {
  std::lock_guard<std::mutex> lock(m_mutex);
  ProgressMgr* mgr = ProgressMgr::Instance();
  if (mgr == nullptr) return;
  mgr->UnRegisterMission(task);
  m_mapMission.erase(task);
  m_mapSection.erase(task);
}

// Having no current task or no ProgressMgr counts as aborted, so a loop that polls this stops
// instead of running on uncontrolled.
bool TNProgressImpl::IsAbort() {
  std::lock_guard<std::mutex> lock(m_mutex);
  ZetoTask* task = CurrentTask("IsAbort pTask is null");
  if (task == nullptr) return true;
  ProgressMgr* mgr = ProgressMgr::Instance();
  return mgr == nullptr || mgr->IsTaskCanceled(task);
}

void TNProgressImpl::SendProgress(int percent, const char* text) {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (ZetoTask* task = CurrentTask("SendProgress pTask is null")) Send(task, percent, text);
}

// Tests for cancellation and sends under one lock. True means stop, and then nothing was sent.
bool TNProgressImpl::SendProgressWithAbort(int percent, const char* text) {
  std::lock_guard<std::mutex> lock(m_mutex);
  ZetoTask* task = CurrentTask("SendProgressWithAbort pTask is null");
  if (task == nullptr) return true;
  ProgressMgr* mgr = ProgressMgr::Instance();
  if (mgr == nullptr || mgr->IsTaskCanceled(task)) return true;
  Send(task, percent, text);
  return false;
}

void TNProgressImpl::SetProgressScale(int scale) {
  std::lock_guard<std::mutex> lock(m_mutex);
  ZetoTask* task = CurrentTask("SetProgressScale pTask is null");
  if (task == nullptr) return;
  auto it = m_mapMission.find(task);
  ProgressMgr* mgr = ProgressMgr::Instance();
  if (it != m_mapMission.end() && mgr != nullptr) mgr->SetProgressScale(it->second, static_cast<float>(scale));
}

void TNProgressImpl::RestoreProgressScale() {
  std::lock_guard<std::mutex> lock(m_mutex);
  ZetoTask* task = CurrentTask("RestoreProgressScale pTask is null");
  if (task == nullptr) return;
  auto it = m_mapMission.find(task);
  ProgressMgr* mgr = ProgressMgr::Instance();
  if (it != m_mapMission.end() && mgr != nullptr) mgr->RestoreProgressScale(it->second);
}

void TNProgressImpl::SetProgressSection(int width, int steps) {
  std::lock_guard<std::mutex> lock(m_mutex);
  // At least one step is required because SendSectionStep divides by this number.
  if (width > 100 || steps < 1) {
    FiberTrace(1, "SetProgressSection nSection nTotalStep out of section");
    return;
  }
  ZetoTask* task = CurrentTask("SetProgressSection pTask is null");
  if (task == nullptr || m_mapMission.count(task) == 0) return;
  TaskSectionInfo& section = m_mapSection[task];
  // Resets the entry first, so nothing from an earlier section of the same task carries over.
  section = TaskSectionInfo();
  section.width = width;
  section.totalSteps = steps;
}

void TNProgressImpl::SendSectionStep(const char* text) {
  std::lock_guard<std::mutex> lock(m_mutex);
  ZetoTask* task = CurrentTask("SendSectionStep pTask is null");
  if (task == nullptr || m_mapMission.count(task) == 0) return;
  auto it = m_mapSection.find(task);
  if (it == m_mapSection.end() || it->second.curStep >= it->second.totalSteps) return;
  const TaskSectionInfo& s = it->second;
  // With width 40, step 1 of 4, scale 1 and base 10 this gives 40 * 1 / 4 * 1 + 10 = 20. The
  // division is done in float, and the fraction is cut off only in the cast below.
  const float percent = static_cast<float>(s.width) * static_cast<float>(s.curStep) /
                            static_cast<float>(s.totalSteps) * s.scale +
                        static_cast<float>(s.base);
  Send(task, static_cast<int>(percent), text);
}

void TNProgressImpl::SendStep(int, const char* text) {
  std::lock_guard<std::mutex> lock(m_mutex);
  ZetoTask* task = CurrentTask("SendStep pTask is null");
  if (task == nullptr || m_mapMission.count(task) == 0) return;
  Send(task, 0, text);
}

// Returns 0 both without a current task and for a task that has no mission.
int TNProgressImpl::GetMissionID() {
  std::lock_guard<std::mutex> lock(m_mutex);
  ZetoTask* task = CurrentTask("GetMissionID pTask is null");
  if (task == nullptr) return 0;
  auto it = m_mapMission.find(task);
  return it != m_mapMission.end() ? it->second.m_lMissionID : 0;
}

int TNProgressImpl::GetCurProgress() {
  std::lock_guard<std::mutex> lock(m_mutex);
  (void)CurrentTask("GetCurProgress pTask is null");
  return 0;
}

// A null task or one other than the current task is only traced, and registration is still
// attempted. For a foreign task, later calls made here look up the current task and so do not find
// this mission.
TNProgressRegister::TNProgressRegister(long missionId, ZetoGnlTask* task) : m_pTask(task) {
  if (task == nullptr)
    FiberTrace(1, "TNProgressRegister pTask is null");
  else if (static_cast<ZetoTask*>(task) != ZetoGetCurrentTask())
    FiberTrace(1, "TNProgressRegister pTask not equal to ZetoGetCurrentTask()");
  if (TNProgressIF* progress = TNProgressIF::Instance()) {
    progress->Register(missionId, task);
    m_bRegistered = true;
  }
}

TNProgressRegister::~TNProgressRegister() { UnRegister(); }

// The flag is cleared first, so an explicit call followed by the destructor unregisters only once.
void TNProgressRegister::UnRegister() {
  if (!m_bRegistered) return;
  m_bRegistered = false;
  if (TNProgressIF* progress = TNProgressIF::Instance()) progress->UnRegister(m_pTask);
}

}  // namespace fibre
}  // namespace VUDO_util
