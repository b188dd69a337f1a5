/*
 * Gives each thread a chain of task contexts: constructing one makes it current, and destroying it
 * brings back the outer one. SetMissionID enters the context's task in ProgressMgr, and progress
 * and cancel questions then go there with that task as the key. Flags are name and value pairs
 * kept in the context itself.
 */
#include "VUDOProgress.h"
#include "VUDOTaskContext.h"
#include "ZetoTask.h"

namespace VUDO_util {
namespace {
thread_local TETaskContext* t_current = nullptr;
}  // namespace

TETaskContext::TETaskContext(ZetoTask* task) : m_pTask(task), m_pOuter(t_current) { t_current = this; }

TETaskContext::~TETaskContext() {
  // Undoes only a registration made through this context; one that was already there is left in
  // place.
  if (m_bRegistered) {
    if (ProgressMgr* mgr = ProgressMgr::Instance()) mgr->UnRegisterMission(m_pTask);
  }
  // Contexts are scoped: the innermost goes first.
  if (t_current == this) t_current = m_pOuter;
}

void TETaskContext::SetMissionID(long missionId, bool force) {
  m_lMissionID = missionId;
  ProgressMgr* mgr = ProgressMgr::Instance();
  if (mgr == nullptr || m_pTask == nullptr) return;
  // Without force an existing registration stays, and just m_lMissionID takes the new number.
  if (!force && mgr->IsRegistered(m_pTask)) return;
  mgr->RegisterMission(ClientMissionID(static_cast<int32_t>(missionId), m_pTask->GetCurrMsg()), m_pTask);
  m_bRegistered = true;
}

void TETaskContext::SetTaskFlag(const std::string& name, const std::string& value) {
  for (auto& flag : m_vecFlags) {
    if (flag.first == name) {
      flag.second = value;
      return;
    }
  }
  m_vecFlags.emplace_back(name, value);
}

// An unset flag and one set to an empty text both give an empty string; HasTaskFlag tells them
// apart.
std::string TETaskContext::GetTaskFlag(const std::string& name) const {
  for (const auto& flag : m_vecFlags) {
    if (flag.first == name) return flag.second;
  }
  return std::string();
}

bool TETaskContext::HasTaskFlag(const std::string& name) const {
  for (const auto& flag : m_vecFlags) {
    if (flag.first == name) return true;
  }
  return false;
}

bool TETaskContext::IsCanceled() const { return IsTaskCanceled(m_pTask); }

void TETaskContext::SendProgress(int percent, const char* text) {
  ProgressMgr* mgr = ProgressMgr::Instance();
  if (mgr != nullptr && m_pTask != nullptr) mgr->SendProgress(percent, TaskProgressInfo(text), m_pTask, m_pTask);
}

TETaskContext* GetTaskContext() { return t_current; }

}  // namespace VUDO_util
