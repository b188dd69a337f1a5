#pragma once
// Shared set-up of the libtetherly tests: a process on the in-process
// transport with task managers 8 and 14, a job runner that executes test code
// on a task, and deployment files written per test.

#include <cstring>
#include <functional>
#include <mutex>
#include <string>

#include "CmdMSG.h"
#include "SysConfReader.h"
#include "TestSupport.h"
#include "ZetoAppMgr.h"
#include "ZetoProcess.h"
#include "ZetoTask.h"
#include "ZetoTaskCreator.h"
#include "ZetoTaskMgr.h"

namespace tetherly_test {

constexpr uint32_t kRunCmd = 0x7101;

inline std::mutex& JobMutex() {
  static std::mutex m;
  return m;
}
inline std::function<void()>& Job() {
  static std::function<void()> job;
  return job;
}

inline int RunJob(CmdMSG*, std::string&, ZetoGnlTask*) {
  std::function<void()> job;
  {
    std::lock_guard<std::mutex> l(JobMutex());
    job = Job();
  }
  if (job) job();
  return 0;
}

// Registers the process and its task managers: true on success.
inline bool StartProcess(uint16_t procNo, uint16_t handle = 0) {
  if (!InitProcessEnv(procNo, nullptr, handle != 0, handle, nullptr, true)) return false;
  ZetoAppMgr* app = ZetoAppMgr::Instance();
  for (auto [id, threads] : {std::pair<int, int>{8, 3}, {14, 2}, {200, 2}}) {
    auto* mgr = new ZetoGnlTaskMgr(app, ZetoGetThrMgr(), static_cast<uint8_t>(id), threads);
    if (mgr->InitEnv() != 1 || app->TMInsertTaskMgr(mgr, false) != 0) return false;
  }
  ZetoTaskCreator::Instance()->RegisterRawCmd(kRunCmd, 8, nullptr, &RunJob);
  return true;
}

inline void StopProcess() {
  ZetoSetExitFlag();
  ZetoAppMgr::Instance()->ExitThreads();
}

// Runs fn on a task of task manager 8 and waits for it.
inline bool RunOnTask(std::function<void()> fn) {
  {
    std::lock_guard<std::mutex> l(JobMutex());
    Job() = std::move(fn);
  }
  CmdMSG* m = ZetoAllocCmdMsg(0);
  m->m_ulCmdCode = kRunCmd;
  m->m_usDstProcId = static_cast<uint16_t>(ZetoGetProcId());
  m->m_ucDstTmId = 8;
  m->m_ucKind = ZETO_MSG_SYN_REQ;
  CmdMSG* answer = nullptr;
  bool ok = ZetoAppMgr::Instance()->ZetoSendSynMsgToMDP(m, answer, 120);
  delete answer;
  return ok;
}

// Writes the deployment file (also the application JSON file) and loads it.
inline void LoadDeploy(const std::string& path, const std::string& json) {
  tolva_test::WriteFile(path, json);
  ZETOcommon::SysConfReader::Instance()->LoadFromFile(path);
}

}  // namespace tetherly_test
