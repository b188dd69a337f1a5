#pragma once
// The process list of the management server, answered to command 4193202
// from memory: filled from the service monitor (process 3006, command
// 4193243) on the first request that finds it empty, then refreshed by one
// timer task on task manager 201 (after 1 second, then every 300 seconds).
#include <cstdint>
#include <map>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <vector>

#include "ZetoTask.h"

class AsnMoniUserID;
class AsnMoniGetAllProcInfoAck;

struct ServiceProcRecord {
  std::string processType;
  std::string processName;
  std::string serviceName;
  std::string serverIP;
  int32_t processID = 0;
  int32_t processHandle = 0;
  int32_t status = 0;
};

class ServiceProcInfoCatache {
 public:
  static ServiceProcInfoCatache* Instance();

  using Map = std::map<std::string, std::vector<ServiceProcRecord>>;
  // A copy of the cached lists, by local service IP.
  Map Snapshot() const;
  // Replaces the lists under the keys of `fresh`; other keys stay.
  void Merge(const Map& fresh);
  // Forgets everything (process start state; for tests).
  void Clear();

  mutable std::shared_mutex m_lock;
  Map m_map;

  // The refresh timer runs once per process: set when its task is inserted.
  std::mutex m_timerMutex;
  bool m_bTimerStarted = false;
};

// Asks the service monitor for every application and merges the answer:
// 0 when merged, else the code of the failed query (the cache is unchanged).
int RefreshAllProcCatche(ServiceProcInfoCatache* cache);

// Answers 4193202 from the cache. An empty cache is refreshed and the timer
// started (a timer that cannot start is traced only); that answer carries
// ulResult 0 and no list.
void GetServiceProcInfoFromCatche(ServiceProcInfoCatache* cache, AsnMoniUserID* req, AsnMoniGetAllProcInfoAck* rsp);

// Makes sure task manager 201 exists and runs the one refresh timer task on
// it: 0 (also when the timer runs already), -1 when the task manager cannot
// be made or started, -2 when the timer cannot be armed.
int StartServiceProcInfoCatacheTimer();

class ServiceProcInfoTimer : public ZetoGnlTask {
 public:
  explicit ServiceProcInfoTimer(ZetoTaskMgr* mgr);
  // Arms the first tick (1 second): false when no timer could be armed.
  bool InitTimer();
  int ZetoTaskTimeInterval(long timerId) override;
  long TimerId() const { return m_lTimerId; }

 private:
  long m_lTimerId = -1;
};
