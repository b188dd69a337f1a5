/*
 * Ties running tasks to the client missions they work for, reports their percentage to the
 * client's process and takes its cancel requests. InitProgressTask must run first: it registers
 * the cancel command and creates the one manager. RegisterMission then enters a task, SendProgress
 * finds the mission from the task and addresses the message from it, and a cancel only raises a
 * flag that the tasks ask for. One map leads from task to mission, the other from mission to its
 * state and number of tasks, and m_mutex guards both.
 */
#include <algorithm>
#include <atomic>
#include <cstring>
#include <tuple>

#include "CmdMSG.h"
#include "VUDOProgress.h"
#include "VUDOTaskContext.h"
#include "VUDOTrace.h"
#include "ZetoAppMgr.h"
#include "ZetoErrorCode.h"
#include "ZetoTask.h"
#include "ZetoTaskCreator.h"
#include "ZetoTaskMgr.h"

namespace VUDO_util {
namespace {

// Null until InitProgressTask has succeeded, so callers of Instance check it. Readers do not take
// g_initMutex, hence the atomic.
std::atomic<ProgressMgr*> g_progressMgr{nullptr};
std::mutex g_initMutex;

// Lowest byte first, whatever the byte order of the machine; GetU32 reads the same order.
void PutU32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

uint32_t GetU32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}

// The cancel command: the mission number in the body, the client from the
// message's sender fields.
int OnCancel(CmdMSG* req, std::string& answer, ZetoGnlTask*) {
  answer.clear();
  if (req->BodyLen() != 4) return ZETO_ERR_DECODE;
  // The key is rebuilt from the sender's fields, so the cancel must come with the same event id,
  // desk and process values as the request that registered the mission. The number alone does not
  // match.
  const ClientMissionID mission(static_cast<int32_t>(GetU32(req->Body())), req);
  ProgressMgr* mgr = ProgressMgr::Instance();
  const int rc = mgr != nullptr ? mgr->CancelMission(mission) : -1;
  GetDefaultDebugInterface()->Trace(2, "progress: cancel of mission %d from process %u/%u: %s", mission.m_lMissionID,
                                    mission.m_usProcID, mission.m_usProcHandle, rc == 0 ? "done" : "no such mission");
  return rc == 0 ? static_cast<int>(ZETO_SUCCESS) : static_cast<int>(ZETO_ERR_NO_ROUTE);
}

}  // namespace

// Without a request the mission number is -1, whatever missionNo says.
ClientMissionID::ClientMissionID(int32_t missionNo, const CmdMSG* req) {
  if (req == nullptr) {
    m_lMissionID = -1;
    return;
  }
  m_lMissionID = missionNo;
  m_ulClientIP = req->m_ulEventId;
  m_usDeskID = req->m_usSrcDeskId;
  m_usProcHandle = req->m_usSrcHandle;
  m_usProcID = req->m_usSrcProcId;
}

// Orders the missions as map keys. It must compare the same fields as operator==, or the maps and
// the direct comparisons would disagree on what one mission is.
bool ClientMissionID::operator<(const ClientMissionID& o) const {
  return std::tie(m_lMissionID, m_ulClientIP, m_usDeskID, m_usProcHandle, m_usProcID) <
         std::tie(o.m_lMissionID, o.m_ulClientIP, o.m_usDeskID, o.m_usProcHandle, o.m_usProcID);
}

bool ClientMissionID::operator==(const ClientMissionID& o) const {
  return std::tie(m_lMissionID, m_ulClientIP, m_usDeskID, m_usProcHandle, m_usProcID) ==
         std::tie(o.m_lMissionID, o.m_ulClientIP, o.m_usDeskID, o.m_usProcHandle, o.m_usProcID);
}

// The body is three 4-byte numbers, mission, percent and text length, followed by the text without
// a terminator: "ab" makes 14 bytes. The length written is that of the text after it is cut to the
// maximum.
std::string EncodeProgressReport(const ProgressReport& report) {
  const size_t n = std::min(report.text.size(), ZETO_PROGRESS_TEXT_MAX);
  std::string out;
  out.reserve(12 + n);
  PutU32(out, static_cast<uint32_t>(report.missionNo));
  PutU32(out, static_cast<uint32_t>(report.percent));
  PutU32(out, static_cast<uint32_t>(n));
  out.append(report.text, 0, n);
  return out;
}

ProgressMgr* ProgressMgr::Instance() { return g_progressMgr.load(); }

ProgressMgr::~ProgressMgr() = default;

int InitProgressTask(int taskMgrId) {
  std::lock_guard<std::mutex> lock(g_initMutex);
  if (g_progressMgr.load() != nullptr) return 0;
  // The range is checked before the cast to uint8_t, which would turn 256 into 0 and find another
  // manager.
  if (taskMgrId < 0 || taskMgrId > 255 || !ZetoAppMgr::IsReady() ||
      ZetoAppMgr::Instance()->FindTaskMgrByID(static_cast<uint8_t>(taskMgrId)) == nullptr) {
    GetDefaultDebugInterface()->Trace(0, "InitProgressTask: no task manager %d in this process", taskMgrId);
    return -1;
  }
  // Registered before the manager is stored: a cancel that comes in between finds no manager and
  // is answered as an unknown mission.
  ZetoTaskCreator::Instance()->RegisterRawCmd(ZETO_PROGRESS_CANCEL_CMD, static_cast<uint8_t>(taskMgrId), nullptr,
                                              &OnCancel);
  // Lives until the process ends: tasks on other threads may hold it.
  g_progressMgr.store(new ProgressMgr());
  return 0;
}

// The caller must hold m_mutex. The mission's state goes with its last task: with two tasks the
// first call lowers the count to 1 and keeps scales, percent and cancel flag, the second erases
// them.
void ProgressMgr::DropTaskLocked(const void* task) {
  auto t = m_tasks.find(task);
  if (t == m_tasks.end()) return;
  auto m = m_missions.find(t->second);
  if (m != m_missions.end() && --m->second.tasks <= 0) m_missions.erase(m);
  m_tasks.erase(t);
}

int ProgressMgr::RegisterMission(const ClientMissionID& mission, ZetoTask* task) {
  if (task == nullptr) return -1;
  std::lock_guard<std::mutex> lock(m_mutex);
  auto t = m_tasks.find(task);
  // Registering a task again for its mission must not raise the count, or the mission would
  // outlive its last task. For a different mission the task is moved over below.
  if (t != m_tasks.end() && t->second == mission) return 0;
  DropTaskLocked(task);
  m_tasks[task] = mission;
  ++m_missions[mission].tasks;
  return 0;
}

int ProgressMgr::UnRegisterMission(ZetoTask* task) {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (m_tasks.find(task) == m_tasks.end()) return -1;
  DropTaskLocked(task);
  return 0;
}

// Takes the mission away from all its tasks at once; a later UnRegisterMission for one of these
// tasks then returns -1.
int ProgressMgr::UnRegisterMission(const ClientMissionID& mission) {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (m_missions.erase(mission) == 0) return -1;
  for (auto t = m_tasks.begin(); t != m_tasks.end();) {
    if (t->second == mission) {
      t = m_tasks.erase(t);
    } else {
      ++t;
    }
  }
  return 0;
}

bool ProgressMgr::IsRegistered(const ZetoTask* task) {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_tasks.find(task) != m_tasks.end();
}

bool ProgressMgr::GetMission(const ZetoTask* task, ClientMissionID& mission) {
  std::lock_guard<std::mutex> lock(m_mutex);
  auto t = m_tasks.find(task);
  if (t == m_tasks.end()) return false;
  mission = t->second;
  return true;
}

// A task without a mission counts as not cancelled.
bool ProgressMgr::IsTaskCanceled(const ZetoTask* task) {
  std::lock_guard<std::mutex> lock(m_mutex);
  auto t = m_tasks.find(task);
  if (t == m_tasks.end()) return false;
  auto m = m_missions.find(t->second);
  return m != m_missions.end() && m->second.canceled;
}

// The key finds the mission, while the task, which may be null, only fills the message head. The
// result is -1 for a key that is not registered, otherwise the outcome of the sending.
int ProgressMgr::SendProgress(int percent, const TaskProgressInfo& info, ZetoTask* task, const void* key) {
  ClientMissionID mission;
  percent = std::max(0, std::min(100, percent));
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto t = m_tasks.find(key);
    if (t == m_tasks.end()) return -1;
    mission = t->second;
    // Stored before the sending, so GetCurProgress gives this percent even if the report does not
    // get through. The lock ends with this block and is not held while the message is sent.
    m_missions[mission].percent = percent;
  }
  if (!ZetoAppMgr::IsReady()) return ZETO_ERR_NOT_INIT;
  const std::string body = EncodeProgressReport({mission.m_lMissionID, percent, info.GetText()});
  CmdMSG* msg = ZetoMakeCmdMsg(body.data(), body.size());
  if (msg == nullptr) return ZETO_ERR_BAD_MSG;
  // Comes before the fields below, so that the command and the destination taken from the mission
  // stand whatever this call filled in.
  if (task != nullptr) task->FillCmdMsgHead(msg);
  msg->m_ulCmdCode = ZETO_PROGRESS_REPORT_CMD;
  msg->m_ucKind = ZETO_MSG_ASYN_REQ;
  msg->m_usDstProcId = mission.m_usProcID;
  msg->m_usDstHandle = mission.m_usProcHandle;
  msg->m_usDstDeskId = mission.m_usDeskID;
  const int rc = ZetoAppMgr::Instance()->SendMSG(msg);
  if (rc != 0) {
    GetDefaultDebugInterface()->Trace(1, "progress: report %d of mission %d to process %u/%u failed: %s", percent,
                                      mission.m_lMissionID, mission.m_usProcID, mission.m_usProcHandle,
                                      ZetoErrorText(static_cast<uint32_t>(rc)));
  }
  return rc;
}

int ProgressMgr::SetProgressScale(const ClientMissionID& mission, float scale) {
  std::lock_guard<std::mutex> lock(m_mutex);
  auto m = m_missions.find(mission);
  if (m == m_missions.end()) return -1;
  m->second.scales.push_back(scale);
  return 0;
}

int ProgressMgr::RestoreProgressScale(const ClientMissionID& mission) {
  std::lock_guard<std::mutex> lock(m_mutex);
  auto m = m_missions.find(mission);
  if (m == m_missions.end()) return -1;
  // The last scale is never popped, because GetCurProgress reads back(), which must not be called
  // on an empty vector.
  if (m->second.scales.size() > 1) m->second.scales.pop_back();
  return 0;
}

int ProgressMgr::GetCurProgress(const ClientMissionID& mission, int& percent, float& scale) {
  std::lock_guard<std::mutex> lock(m_mutex);
  auto m = m_missions.find(mission);
  if (m == m_missions.end()) return -1;
  percent = m->second.percent;
  scale = m->second.scales.back();
  return 0;
}

// Stops nothing by itself: the tasks of the mission see the flag when they next call
// IsTaskCanceled. Nothing lowers it again; it goes when the mission's entry is erased.
int ProgressMgr::CancelMission(const ClientMissionID& mission) {
  std::lock_guard<std::mutex> lock(m_mutex);
  auto m = m_missions.find(mission);
  if (m == m_missions.end()) return -1;
  m->second.canceled = true;
  return 0;
}

// A task context on this thread goes first, then the thread's current task. With neither, or
// without a manager, the report is dropped silently.
void SendProgress(int percent, const char* text) {
  if (TETaskContext* ctx = GetTaskContext()) {
    ctx->SendProgress(percent, text);
    return;
  }
  ZetoTask* task = ZetoGetCurrentTask();
  ProgressMgr* mgr = ProgressMgr::Instance();
  if (task != nullptr && mgr != nullptr) mgr->SendProgress(percent, TaskProgressInfo(text), task, task);
}

bool IsTaskCanceled() {
  if (TETaskContext* ctx = GetTaskContext()) return ctx->IsCanceled();
  return IsTaskCanceled(ZetoGetCurrentTask());
}

// A null task or a missing manager means not cancelled.
bool IsTaskCanceled(const ZetoTask* task) {
  ProgressMgr* mgr = ProgressMgr::Instance();
  return task != nullptr && mgr != nullptr && mgr->IsTaskCanceled(task);
}

}  // namespace VUDO_util
