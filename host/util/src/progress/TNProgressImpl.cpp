/*
 * Reports progress for the calling thread's current task, so that working code need not pass a
 * task or mission along. Register must come first for the scale, section and step calls, which do
 * nothing for a task without a mission in m_mapMission. The percentages and cancel flags live in
 * ProgressMgr; this class adds the map of missions and the map of open sections, both under
 * m_mutex. That mutex is held while ProgressMgr takes its own, and ProgressMgr calls nothing here,
 * so the order stays the same. TNProgressRegister binds a registration to a scope.
 */
#include <ace/Guard_T.h>

#include "TNProgressIF.h"
#include "VUDOTrace.h"
#include "ZetoStaticLockOnce.h"
#include "ZetoTask.h"

namespace VUDO_util {
namespace {

void Trace(const char* text) { GetDefaultDebugInterface()->Trace(1, "%s", text); }

// A broken assumption is traced and the operation goes on.
void Assert(int line, const char* what) {
  GetDefaultDebugInterface()->Trace(1, "ASSERT: file %s, line %d assertion failed for '%s'.\n", "tnprogressimpl", line,
                                    what);
}

// The calling thread's task; without one, the assert trace and null.
#define TN_CURRENT_TASK() CurrentTask(__LINE__)
ZetoTask* CurrentTask(int line) {
  ZetoTask* task = ZetoGetCurrentTask();
  if (task == nullptr) Assert(line, "pTask != NULL");
  return task;
}

}  // namespace

TNProgressIF* TNProgressIF::m_pInstance = nullptr;

// The object is created on first use, under the static lock, so that two threads do not create one
// each.
TNProgressIF* TNProgressIF::Instance() {
  return ZetoMakeUnderStaticLock(m_pInstance, []() -> TNProgressIF* { return new TNProgressImpl(); });
}

void TNProgressIF::Destroy() { ZetoDestroyUnderStaticLock(m_pInstance); }

// Called with m_mutex held. The percent goes on as given, without a scale; callers that want one
// apply it first.
void TNProgressImpl::Report(ZetoTask* task, int percent, const char* text) {
  ProgressMgr* mgr = ProgressMgr::Instance();
  if (mgr == nullptr) {
    Trace("ProgressMgr::Instance() is null");
    return;
  }
  mgr->SendProgress(percent, TaskProgressInfo(text), task, task);
}

void TNProgressImpl::Register(long missionNo, ZetoGnlTask* task) {
  ACE_Guard<ACE_Thread_Mutex> lock(m_mutex);
  if (task == nullptr) return;
  const CmdMSG* req = task->GetCurReqMsg();
  // The registration goes on without a request, and the mission then gets the number -1.
  if (req == nullptr) Assert(__LINE__, "pReqMsg != NULL");
  const ClientMissionID mission(static_cast<int32_t>(missionNo), req);
  ProgressMgr* mgr = ProgressMgr::Instance();
  if (mgr == nullptr) return;
  mgr->RegisterMission(mission, task);
  // The host is told every mission; the first one stays the task's own.
  m_mapMission.emplace(task, mission);
}

// The maps are keyed by the task's address, so the entries must go before the task does. A later
// task at the same address would otherwise inherit its mission and section.
void TNProgressImpl::UnRegister(ZetoGnlTask* task) {
  ACE_Guard<ACE_Thread_Mutex> lock(m_mutex);
  if (ProgressMgr* mgr = ProgressMgr::Instance()) mgr->UnRegisterMission(task);
  m_mapMission.erase(task);
  m_mapSection.erase(task);
}

bool TNProgressImpl::IsAbort() {
  ACE_Guard<ACE_Thread_Mutex> lock(m_mutex);
  ZetoTask* task = ZetoGetCurrentTask();  // no task: cancelled, without a trace
  if (task == nullptr) return true;
  ProgressMgr* mgr = ProgressMgr::Instance();
  // Without a manager the work goes on.
  return mgr != nullptr && mgr->IsTaskCanceled(task);
}

void TNProgressImpl::SendProgress(int percent, const char* text) {
  ACE_Guard<ACE_Thread_Mutex> lock(m_mutex);
  if (ZetoTask* task = TN_CURRENT_TASK()) Report(task, percent, text);
}

// True tells the caller to stop: there is no current task or its mission is cancelled, and then
// nothing is sent.
bool TNProgressImpl::SendProgressWithAbort(int percent, const char* text) {
  ACE_Guard<ACE_Thread_Mutex> lock(m_mutex);
  ZetoTask* task = TN_CURRENT_TASK();
  if (task == nullptr) return true;
  ProgressMgr* mgr = ProgressMgr::Instance();
  if (mgr != nullptr && mgr->IsTaskCanceled(task)) return true;
  Report(task, percent, text);
  return false;
}

// The scale acts on later SendStep calls and on sections opened afterwards. SendProgress ignores
// it, and a section already open keeps the scale it started with.
void TNProgressImpl::SetProgressScale(int scale) {
  ACE_Guard<ACE_Thread_Mutex> lock(m_mutex);
  ZetoTask* task = TN_CURRENT_TASK();
  if (task == nullptr) return;
  auto it = m_mapMission.find(task);
  ProgressMgr* mgr = ProgressMgr::Instance();
  if (it != m_mapMission.end() && mgr != nullptr) mgr->SetProgressScale(it->second, static_cast<float>(scale));
}

void TNProgressImpl::RestoreProgressScale() {
  ACE_Guard<ACE_Thread_Mutex> lock(m_mutex);
  ZetoTask* task = TN_CURRENT_TASK();
  if (task == nullptr) return;
  auto it = m_mapMission.find(task);
  ProgressMgr* mgr = ProgressMgr::Instance();
  if (it != m_mapMission.end() && mgr != nullptr) mgr->RestoreProgressScale(it->second);
}

// Opens a section that starts at the percent last reported and covers range points in the given
// number of steps. An earlier section of the task is replaced. Fewer than one step is refused
// because SendSectionStep divides by it.
void TNProgressImpl::SetProgressSection(int range, int steps) {
  ACE_Guard<ACE_Thread_Mutex> lock(m_mutex);
  if (range < 0 || range > 100 || steps < 1) return;
  ZetoTask* task = TN_CURRENT_TASK();
  if (task == nullptr) return;
  auto it = m_mapMission.find(task);
  if (it == m_mapMission.end()) return;
  Section s;
  s.range = range;
  s.steps = steps;
  s.scale = 1.0f;
  // Base and scale are copied now, so each step is counted from the start of the section and not
  // from the step before, and rounding does not add up.
  if (ProgressMgr* mgr = ProgressMgr::Instance()) mgr->GetCurProgress(it->second, s.base, s.scale);
  m_mapSection[task] = s;
}

// With base 20, range 40, 4 steps and scale 1, the second call gives 2 * 40 / 4 = 20 and reports
// 40. Fractions are cut off: range 50 in 3 steps from 0 starts with 16. Calls after the last step
// are ignored, so the section does not run past its range.
void TNProgressImpl::SendSectionStep(const char* text) {
  ACE_Guard<ACE_Thread_Mutex> lock(m_mutex);
  ZetoTask* task = TN_CURRENT_TASK();
  if (task == nullptr) return;
  auto it = m_mapSection.find(task);
  if (it == m_mapSection.end() || it->second.done >= it->second.steps) return;
  Section& s = it->second;
  ++s.done;
  const float part = static_cast<float>(s.done) * static_cast<float>(s.range) / static_cast<float>(s.steps);
  Report(task, static_cast<int>(part * s.scale + static_cast<float>(s.base)), text);
}

// Moves on from the percent last reported: at 30 with scale 2, a step of 5 reports 40. That
// becomes the new start, so the next such step gives 50.
void TNProgressImpl::SendStep(int step, const char* text) {
  ACE_Guard<ACE_Thread_Mutex> lock(m_mutex);
  ZetoTask* task = TN_CURRENT_TASK();
  if (task == nullptr) return;
  auto it = m_mapMission.find(task);
  ProgressMgr* mgr = ProgressMgr::Instance();
  if (it == m_mapMission.end() || mgr == nullptr) return;
  int current = 0;
  float scale = 1.0f;
  mgr->GetCurProgress(it->second, current, scale);
  Report(task, static_cast<int>(static_cast<float>(step) * scale + static_cast<float>(current)), text);
}

// Returns 0 when there is no current task or it has no mission.
int TNProgressImpl::GetMissionID() {
  ACE_Guard<ACE_Thread_Mutex> lock(m_mutex);
  ZetoTask* task = TN_CURRENT_TASK();
  if (task == nullptr) return 0;
  auto it = m_mapMission.find(task);
  return it != m_mapMission.end() ? it->second.m_lMissionID : 0;
}

int TNProgressImpl::GetCurProgress() {
  ACE_Guard<ACE_Thread_Mutex> lock(m_mutex);
  ZetoTask* task = TN_CURRENT_TASK();
  if (task == nullptr) return 0;
  auto it = m_mapMission.find(task);
  ProgressMgr* mgr = ProgressMgr::Instance();
  if (it == m_mapMission.end() || mgr == nullptr) return 0;
  int current = 0;
  float scale = 1.0f;
  mgr->GetCurProgress(it->second, current, scale);
  return current;
}

TNProgressRegister::TNProgressRegister(long missionNo, ZetoGnlTask* task) : m_pTask(task) {
  if (task == nullptr) {
    GetDefaultDebugInterface()->Trace(1, "TNProgressRegister pTask is null");
    return;
  }
  // A mismatch is traced and the registration goes on for the task given. The progress calls look
  // up the thread's current task, so on this thread they will not find that mission.
  if (static_cast<ZetoTask*>(task) != ZetoGetCurrentTask())
    GetDefaultDebugInterface()->Trace(1, "TNProgressRegister pTask not equal to ZetoGetCurrentTask()");
  if (TNProgressIF* progress = TNProgressIF::Instance()) {
    progress->Register(missionNo, task);
    m_bRegistered = true;
  }
}

TNProgressRegister::~TNProgressRegister() { UnRegister(); }

void TNProgressRegister::UnRegister() {
  if (!m_bRegistered) return;
  // Lowered first, so that the destructor does nothing after an explicit UnRegister.
  m_bRegistered = false;
  if (TNProgressIF* progress = TNProgressIF::Instance()) progress->UnRegister(m_pTask);
}

}  // namespace VUDO_util
