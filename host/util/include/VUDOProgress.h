#pragma once
// Progress of long commands, reported to the client that sent the command,
// and the client's cancellation of it.
//
// A command's task registers a mission with the process's progress manager:
// the client's mission number and the client's address, taken from the
// request message (ClientMissionID). Reports of that task then travel to the
// client as one-way messages over the host transport, and a cancel command
// from the same client marks the mission cancelled; the task asks for that
// (IsTaskCanceled) and stops.
//
// Messages (bodies little-endian):
//   ZETO_PROGRESS_REPORT_CMD, server -> client, kind ZETO_MSG_ASYN_REQ, no
//   answer:   0 i32 mission number | 4 i32 percentage 0..100 |
//             8 u32 text length n (at most ZETO_PROGRESS_TEXT_MAX) | 12 text
//   ZETO_PROGRESS_CANCEL_CMD, client -> server, answered with an empty body:
//             0 i32 mission number. Error code of the answer: 0 cancelled,
//             ZETO_ERR_NO_ROUTE no such mission of that client,
//             ZETO_ERR_DECODE a body that is not 4 bytes.
// A mission is known by its number together with the client's address, so a
// client can only cancel its own missions.

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class CmdMSG;
class ZetoTask;

namespace VUDO_util {

constexpr uint32_t ZETO_PROGRESS_REPORT_CMD = 0xC0F1;
constexpr uint32_t ZETO_PROGRESS_CANCEL_CMD = 0xC0F2;
constexpr size_t ZETO_PROGRESS_TEXT_MAX = 4000;

// The mission of a client: its number and the address of the client that
// asked for it.
struct ClientMissionID {
  ClientMissionID() = default;
  // The number and the sender of a request message (sender IPv4, desk id,
  // process handle, process number); a null message gives number -1 and a
  // zero address.
  ClientMissionID(int32_t missionNo, const CmdMSG* req);

  int32_t m_lMissionID = 0;     // the client's mission number
  uint32_t m_ulClientIP = 0;    // sender IPv4 of the request (bytes 4-7)
  uint16_t m_usDeskID = 0;      // source desk id
  uint16_t m_usProcHandle = 0;  // source process handle
  uint16_t m_usProcID = 0;      // source process number

  bool operator<(const ClientMissionID& o) const;
  bool operator==(const ClientMissionID& o) const;
  bool operator!=(const ClientMissionID& o) const { return !(*this == o); }
};

// The text that goes with one report.
class TaskProgressInfo {
 public:
  TaskProgressInfo() = default;
  explicit TaskProgressInfo(const char* text) : m_strText(text != nullptr ? text : "") {}
  explicit TaskProgressInfo(const std::string& text) : m_strText(text) {}
  const std::string& GetText() const { return m_strText; }

 private:
  std::string m_strText;
};

// One progress report as it travels (see the layout above).
struct ProgressReport {
  int32_t missionNo = 0;
  int32_t percent = 0;
  std::string text;
};
// The body of a report; the text is cut to ZETO_PROGRESS_TEXT_MAX bytes.
std::string EncodeProgressReport(const ProgressReport& report);
// False when the bytes are no whole report. Inline, so that a client tool
// reads reports without linking this library.
inline bool DecodeProgressReport(const void* body, size_t len, ProgressReport& report) {
  if (body == nullptr || len < 12) return false;
  const auto* p = static_cast<const uint8_t*>(body);
  auto u32 = [p](size_t at) {
    return static_cast<uint32_t>(p[at]) | (static_cast<uint32_t>(p[at + 1]) << 8) |
           (static_cast<uint32_t>(p[at + 2]) << 16) | (static_cast<uint32_t>(p[at + 3]) << 24);
  };
  const uint32_t n = u32(8);
  if (n > ZETO_PROGRESS_TEXT_MAX || len != 12 + static_cast<size_t>(n)) return false;
  report.missionNo = static_cast<int32_t>(u32(0));
  report.percent = static_cast<int32_t>(u32(4));
  report.text.assign(reinterpret_cast<const char*>(p + 12), n);
  return true;
}

class ProgressMgr {
 public:
  // The process's manager once InitProgressTask has run, else null.
  static ProgressMgr* Instance();

  // Registers the mission of a task, replacing the task's earlier one. Tasks
  // registered under one mission share its progress and cancellation. 0, or
  // -1 for a null task.
  int RegisterMission(const ClientMissionID& mission, ZetoTask* task);
  // Forgets the task's mission. 0, or -1 when the task has none.
  int UnRegisterMission(ZetoTask* task);
  // Forgets a mission and every task registered under it. 0, or -1 when no
  // task has it.
  int UnRegisterMission(const ClientMissionID& mission);
  bool IsRegistered(const ZetoTask* task);
  // The mission registered for a task; false when there is none.
  bool GetMission(const ZetoTask* task, ClientMissionID& mission);
  // True once the client cancelled the mission of the task.
  bool IsTaskCanceled(const ZetoTask* task);
  // Reports a percentage (kept within 0..100) with its text to the client of
  // the mission registered under `key` (the registering task); `task` is the
  // sender (source fields of the message), null for the process itself. The
  // percentage becomes the mission's current one. 0 when the report was
  // sent; -1 when no mission is registered under the key; else the
  // transport's ZETO_ERR_* code.
  int SendProgress(int percent, const TaskProgressInfo& info, ZetoTask* task, const void* key);
  // Scale factor of a mission, 1 at first: SetProgressScale keeps the old
  // one for RestoreProgressScale. Reports are not scaled here: callers read
  // the scale back (GetCurProgress) to place their percentages. 0, or -1 for
  // a mission nobody registered.
  int SetProgressScale(const ClientMissionID& mission, float scale);
  int RestoreProgressScale(const ClientMissionID& mission);
  int GetCurProgress(const ClientMissionID& mission, int& percent, float& scale);
  // Marks a registered mission cancelled. 0, or -1 for an unknown mission.
  int CancelMission(const ClientMissionID& mission);

  ~ProgressMgr();

 private:
  friend int InitProgressTask(int taskMgrId);
  ProgressMgr() = default;
  struct Mission {
    int percent = 0;
    std::vector<float> scales{1.0f};
    bool canceled = false;
    int tasks = 0;
  };
  void DropTaskLocked(const void* task);

  std::mutex m_mutex;
  std::map<ClientMissionID, Mission> m_missions;
  std::map<const void*, ClientMissionID> m_tasks;
};

// Creates the process's progress manager and serves the cancel command on
// the task manager of that id, which must exist. 0 on success (also when
// already started), -1 when there is no such task manager.
int InitProgressTask(int taskMgrId);

// Reports a percentage for the calling thread's command: through its task
// context when it has one, else for its current task. Nothing is sent
// outside a task or without a registered mission.
void SendProgress(int percent, const char* text = nullptr);
// True when the client cancelled the calling thread's command (its task
// context's, else its current task's mission); false outside a task.
bool IsTaskCanceled();
bool IsTaskCanceled(const ZetoTask* task);

}  // namespace VUDO_util
