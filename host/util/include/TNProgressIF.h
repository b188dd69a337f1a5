#pragma once
// Progress reporting for code that runs inside a command task: a task is
// registered once with its client's mission number; from then on any code on
// that task's thread reports percentages, steps or steps of a section
// without naming the task, and asks whether the client cancelled. Reports go
// through the process's progress manager (VUDOProgress.h).
//
// Every operation but Register and UnRegister acts on the calling thread's
// current task (ZetoGetCurrentTask). A call outside a task writes the check
// line "ASSERT: file tnprogressimpl, line <n> assertion failed for
// 'pTask != NULL'." on the default debug channel (IsAbort excepted) and then
// does what the operation says for that case.

#include <ace/Thread_Mutex.h>

#include <map>

#include "VUDOProgress.h"

class ZetoGnlTask;
class ZetoTask;

namespace VUDO_util {

class TNProgressIF {
 public:
  // The process's object, made on first use.
  static TNProgressIF* Instance();
  static void Destroy();
  static TNProgressIF* m_pInstance;

  virtual ~TNProgressIF() = default;
  // Registers a task under a mission number (its low 32 bits) and the client
  // of the task's current request. A task keeps the mission it was first
  // registered with; the progress manager is told every later one too.
  virtual void Register(long missionNo, ZetoGnlTask* task) = 0;
  virtual void UnRegister(ZetoGnlTask* task) = 0;
  // True when the current task's client cancelled, and outside a task.
  virtual bool IsAbort() = 0;
  virtual void SendProgress(int percent, const char* text) = 0;
  // True, sending nothing, when cancelled (or outside a task).
  virtual bool SendProgressWithAbort(int percent, const char* text) = 0;
  virtual void SetProgressScale(int scale) = 0;
  virtual void RestoreProgressScale() = 0;
  // Opens a section covering `range` percent (0..100) from the current
  // percentage, in `steps` equal steps (> 0); other arguments are ignored.
  virtual void SetProgressSection(int range, int steps) = 0;
  // The next step of the section: done x range / steps x scale + base.
  virtual void SendSectionStep(const char* text) = 0;
  // step x scale + current percentage.
  virtual void SendStep(int step, const char* text) = 0;
  // The current task's mission number; 0 when not registered.
  virtual int GetMissionID() = 0;
  virtual int GetCurProgress() = 0;
};

class TNProgressImpl : public TNProgressIF {
 public:
  TNProgressImpl() = default;
  ~TNProgressImpl() override = default;
  void Register(long missionNo, ZetoGnlTask* task) override;
  void UnRegister(ZetoGnlTask* task) override;
  bool IsAbort() override;
  void SendProgress(int percent, const char* text) override;
  bool SendProgressWithAbort(int percent, const char* text) override;
  void SetProgressScale(int scale) override;
  void RestoreProgressScale() override;
  void SetProgressSection(int range, int steps) override;
  void SendSectionStep(const char* text) override;
  void SendStep(int step, const char* text) override;
  int GetMissionID() override;
  int GetCurProgress() override;

 private:
  struct Section {
    int range = 0;
    int base = 0;
    float scale = 0.0f;
    int steps = 0;
    int done = 0;
  };
  void Report(ZetoTask* task, int percent, const char* text);

  std::map<const ZetoTask*, ClientMissionID> m_mapMission;
  std::map<const ZetoTask*, Section> m_mapSection;
  ACE_Thread_Mutex m_mutex;  // held for the whole of every operation
};

// Registers a task for progress for the life of the object (or until
// UnRegister).
class TNProgressRegister {
 public:
  TNProgressRegister(long missionNo, ZetoGnlTask* task);
  ~TNProgressRegister();
  TNProgressRegister(const TNProgressRegister&) = delete;
  TNProgressRegister& operator=(const TNProgressRegister&) = delete;
  void UnRegister();

 private:
  ZetoGnlTask* m_pTask;
  bool m_bRegistered = false;
};

}  // namespace VUDO_util
