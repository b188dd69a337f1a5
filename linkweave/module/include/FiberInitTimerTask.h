#pragma once
// The start-up timer tasks of the fibre module, static tasks 12
// ("FiberInitTimerTask") and 14 ("FiberInitTimerTask2") of task manager 8.
//
// The first task arms the port-FDN refresh (600 s, once), the topology link
// synchronisation (2 s, then every 43200 s) and the cache check (every 300 s);
// the second the name synchronisation with the restconf registration and the
// microwave level refresh (2 s, once) and the fibre-UUID load (2 s, once).
// A fired timer is deleted first; the periodic ones are armed again.

#include <atomic>

#include "ZetoTask.h"

class ACE_RW_Thread_Mutex;

// The work the timers run. The entries default to the module's functions;
// tests replace them.
struct FiberStartupWork {
  int (*regNbiRest)();                     // registers the restconf link resources
  int (*syncNameFromNemgr)();              // fills names missing from the id-to-name table
  int (*refreshMicroLinkLevel)();          // re-reads microwave link levels
  ACE_RW_Thread_Mutex* (*getSyncMutex)();  // the fibre synchronisation lock
  int (*syncLinkWithTopo)();               // links of the topology against the cached fibres
  int (*refreshPortFDN)();                 // FDNs of the fibre end ports
  int (*loadFiberUUID)();                  // resource UUIDs of the cached fibres
  int (*checkCacheWithDB)(bool* differ);   // 0 when compared; *differ when the counts differ
  int (*syncFiberCache)();                 // reloads the fibre cache
};
FiberStartupWork& GetFiberStartupWork();
// The module's own functions, as GetFiberStartupWork starts with.
FiberStartupWork DefaultFiberStartupWork();

class FiberInitTimerTask : public ZetoGnlTask {
 public:
  enum Timer { NAME_SYNC = 0, PORT_FDN = 1, TOPOLOGY = 2, FIBER_UUID = 3, CACHE_CHECK = 4, TIMER_COUNT = 5 };
  static constexpr long PORT_FDN_DELAY = 600;
  static constexpr long TOPOLOGY_DELAY = 2;
  static constexpr long TOPOLOGY_PERIOD = 43200;
  static constexpr long CACHE_CHECK_PERIOD = 300;
  static constexpr long NAME_SYNC_DELAY = 2;
  static constexpr long FIBER_UUID_DELAY = 2;

  FiberInitTimerTask(ZetoTaskMgr* mgr, const char* name, bool second);
  ~FiberInitTimerTask() override;

  int ZetoTaskTimeInterval(long timerId) override;

  // The id of a timer, -1 (0 for a fired name-sync timer) when not armed.
  long GetTimerId(Timer t) const;
  unsigned int GetMismatchCount() const;

 private:
  void FireNameSync();
  void FireTopology();
  void FireCacheCheck();

  // The host makes one timer call at a time per task; the fields are atomic
  // only for readers on other threads (GetTimerId, GetMismatchCount).
  std::atomic<long> m_lTimer[TIMER_COUNT];
  std::atomic<unsigned int> m_uiMismatch{0};
};
