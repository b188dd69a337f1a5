#pragma once
// The frame task manager: task manager 200 of the host task framework, with
// a worker count from the management scale, created once per process.

class ZetoGnlTaskMgr;

namespace Plinth {

class CFrameTaskMgr {
 public:
  static constexpr unsigned char FRAME_TASKMGR_ID = 200;
  // Creates the instance and its task manager on first use. A task manager
  // that cannot start ends the process with status 1.
  static CFrameTaskMgr* Instance();
  static void Destroy();
  ZetoGnlTaskMgr* GetTaskMgr() const { return m_pTaskMgr; }

 private:
  CFrameTaskMgr() = default;
  ZetoGnlTaskMgr* m_pTaskMgr = nullptr;  // owned by the application manager
  static CFrameTaskMgr* m_pInstance;
};

}  // namespace Plinth
