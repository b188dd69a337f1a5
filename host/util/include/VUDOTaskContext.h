#pragma once
// The context of the command a task is serving: its client's mission (for
// progress and cancellation), the user it runs for, a mission description and
// named task flags that code further down reads. A context is made on the
// stack of the thread that runs the command and is that thread's current
// context (GetTaskContext) until it goes; contexts nest, the innermost wins.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class ZetoTask;

namespace VUDO_util {

class TETaskContext {
 public:
  explicit TETaskContext(ZetoTask* task);
  ~TETaskContext();
  TETaskContext(const TETaskContext&) = delete;
  TETaskContext& operator=(const TETaskContext&) = delete;

  ZetoTask* GetTask() const { return m_pTask; }

  // The client's mission number. Registers the task's mission with the
  // progress manager (when the process has one), with the client taken from
  // the task's current request: without `force` a mission the task already
  // has (TNProgressRegister) is kept. The context unregisters what it
  // registered when it ends.
  void SetMissionID(long missionId, bool force = false);
  long GetMissionID() const { return m_lMissionID; }

  void SetUserID(unsigned int userId) { m_ulUserID = userId; }
  unsigned int GetUserID() const { return m_ulUserID; }

  void SetMissionDesc(const std::string& desc) { m_strMissionDesc = desc; }
  const std::string& GetMissionDesc() const { return m_strMissionDesc; }

  // Named flags, in the order first set; setting a name again replaces its
  // value. An absent flag reads as empty.
  void SetTaskFlag(const std::string& name, const std::string& value);
  std::string GetTaskFlag(const std::string& name) const;
  bool HasTaskFlag(const std::string& name) const;
  const std::vector<std::pair<std::string, std::string>>& GetTaskFlagPairVec() const { return m_vecFlags; }

  // True once the client cancelled the task's mission.
  bool IsCanceled() const;
  // Reports a percentage to the client of the task's mission (nothing
  // without one).
  void SendProgress(int percent, const char* text = nullptr);

 private:
  ZetoTask* m_pTask;
  TETaskContext* m_pOuter;
  long m_lMissionID = 0;
  unsigned int m_ulUserID = 0;
  bool m_bRegistered = false;
  std::string m_strMissionDesc;
  std::vector<std::pair<std::string, std::string>> m_vecFlags;
};

// The calling thread's current context, or null.
TETaskContext* GetTaskContext();

}  // namespace VUDO_util
