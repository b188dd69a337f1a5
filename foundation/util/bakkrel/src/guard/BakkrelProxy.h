#pragma once
// The process's backup state: running and suspended operations, the time
// difference, and the background thread that refreshes it.

#include <mutex>
#include <string>
#include <vector>

namespace BAKKREL {

// Reads the time difference: 0 and the value, or a failure code (the value
// is then not written).
int GetTimeDiffForDbBackup(int& timeDiff);

// Sleeps on the process clock, ending early when the process stops.
void ClockSleepSeconds(int seconds);

class CBakkrelProxy {
 public:
  // Created on first use (reading the time difference once).
  static CBakkrelProxy* Instance();

  int GetTimeDiff();
  void SetTimeDiff(int value);
  // Reads the REST service and stores the value it gives (-1 for an answer
  // without one). A failed read keeps the stored value, so that a backup in
  // progress stays blocked while the service cannot be reached.
  void Refresh();

  void PushAppFuncHandle(const std::string& h);
  void EraseAppFuncHandle(const std::string& h);
  void PushSuspentFuncHandle(const std::string& h);
  void EraseSuspentFuncHandle(const std::string& h);
  // True when every running handle is also suspended.
  bool NoneRunning();
  void TraceAppFuncHandle();

  static bool Blocked(int value) { return value >= 0 && value <= 2399; }

 private:
  CBakkrelProxy();
  std::mutex m_listLock;
  std::vector<std::string> m_vecAppFuncHandle;
  std::vector<std::string> m_vecSuspentFuncHandle;
  std::mutex m_timeLock;
  int m_nTimeFromDbBackup = -1;
};

// Created on first use of a guard: starts the "CheckTimeFlag" thread.
class DBBackupGuardFrame {
 public:
  static DBBackupGuardFrame* Instance();

 private:
  DBBackupGuardFrame();
};

}  // namespace BAKKREL
