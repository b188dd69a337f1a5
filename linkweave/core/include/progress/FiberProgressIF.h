#pragma once
// The fibre module's own progress service: a command's task registers under
// its client's mission id and then reports percentages and texts, which go
// to the host's progress manager (VUDOProgress.h); the service also answers
// whether the client cancelled. Every operation but Register and UnRegister
// acts on the calling thread's current task. The host's service
// (TNProgressIF.h) has other rules; this one sits in a namespace of its own
// so that both live in one process.
//
// Its rules: a section starts at base 0 with scale 0 and its step does not
// advance, so section and step reports send 0; GetCurProgress is 0;
// without a progress manager IsAbort and SendProgressWithAbort answer true.

#include <map>
#include <mutex>

#include "VUDOProgress.h"

class ZetoGnlTask;
class ZetoTask;

namespace VUDO_util {
namespace fibre {

class TNProgressIF {
 public:
  // The module's service, made on first use.
  static TNProgressIF* Instance();
  static void Destroy();
  static TNProgressIF* m_pInstance;

  virtual ~TNProgressIF() = default;
  // Registers the task under the mission id and the client of its current
  // request (a second registration replaces the first); nothing without a
  // progress manager.
  virtual void Register(long missionId, ZetoGnlTask* task) = 0;
  virtual void UnRegister(ZetoGnlTask* task) = 0;
  // True outside a task, without a progress manager, or when cancelled.
  virtual bool IsAbort() = 0;
  virtual void SendProgress(int percent, const char* text) = 0;
  // True, sending nothing, outside a task, without a progress manager or
  // when cancelled; else sends and answers false.
  virtual bool SendProgressWithAbort(int percent, const char* text) = 0;
  virtual void SetProgressScale(int scale) = 0;
  virtual void RestoreProgressScale() = 0;
  // A section of `width` percent in `steps` steps (width above 100 or steps
  // below 1: nothing); base, scale and current step 0.
  virtual void SetProgressSection(int width, int steps) = 0;
  // width x current step / steps x scale + base, the step left as it is.
  virtual void SendSectionStep(const char* text) = 0;
  // The text with percentage 0 (the step is not sent).
  virtual void SendStep(int step, const char* text) = 0;
  // The current task's mission id; 0 when not registered.
  virtual int GetMissionID() = 0;
  // Always 0.
  virtual int GetCurProgress() = 0;
};

class TNProgressImpl : public TNProgressIF {
 public:
  TNProgressImpl() = default;
  ~TNProgressImpl() override = default;
  void Register(long missionId, ZetoGnlTask* task) override;
  void UnRegister(ZetoGnlTask* task) override;
  bool IsAbort() override;
  void SendProgress(int percent, const char* text) override;
  bool SendProgressWithAbort(int percent, const char* text) override;
  void SetProgressScale(int scale) override;
  void RestoreProgressScale() override;
  void SetProgressSection(int width, int steps) override;
  void SendSectionStep(const char* text) override;
  void SendStep(int step, const char* text) override;
  int GetMissionID() override;
  int GetCurProgress() override;

 private:
  struct TaskSectionInfo {
    int width = 0;
    int base = 0;
    float scale = 0.0f;
    int totalSteps = 0;
    int curStep = 0;
  };
  // Sends for the task; traces when there is no progress manager.
  static void Send(ZetoTask* task, int percent, const char* text);

  std::map<const ZetoTask*, ClientMissionID> m_mapMission;
  std::map<const ZetoTask*, TaskSectionInfo> m_mapSection;
  std::mutex m_mutex;
};

// A command's registration with the module's service, from construction to
// UnRegister (or the end of the scope).
class TNProgressRegister {
 public:
  TNProgressRegister(long missionId, ZetoGnlTask* task);
  ~TNProgressRegister();
  TNProgressRegister(const TNProgressRegister&) = delete;
  TNProgressRegister& operator=(const TNProgressRegister&) = delete;
  void UnRegister();

 private:
  ZetoGnlTask* m_pTask;
  bool m_bRegistered = false;
};

}  // namespace fibre
}  // namespace VUDO_util
