#pragma once
// The running state of every known NE-manager process: 0 not yet known,
// 2 running, 3 stopped. A monitor task on task manager 202 triggers a probe
// (command 4193233 to the centre itself) one second after start-up and then
// every 90 s; the probe asks every known process with command 0x100001 in one
// pack command. Changes to 2 and 3 are broadcast to the clients as 0x217004,
// except to clients that did not answer the last probe.

#include <ace/RW_Thread_Mutex.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "CProcID.h"
#include "ZetoTask.h"

class TEAsnEventParam;
class ZetoTaskMgr;

namespace Hubkeep {

constexpr uint32_t CMD_NEMGR_STATE = 0x217004;
constexpr uint32_t CMD_GET_HOST_INFO = 0x100001;
constexpr uint32_t CMD_TEST_NEMGR_STATE = 4193233;
constexpr uint32_t kStateUnknown = 0, kStateRunning = 2, kStateStopped = 3;

struct NEMgrStateRec {
  CProcID procID;
  uint32_t state = 0;
  uint64_t ip = 0;
  std::string host;
};

class TNEMgrState {
 public:
  static TNEMgrState* Instance();
  // The monitored processes from the database: 0, or 0x0B000013.
  uint32_t init();
  // Copies the record's state, ip and host; false with 0, 0, "UnknownHost"
  // for an unknown process.
  bool GetNEMgrSvrState(const CProcID& proc, uint32_t& state, uint64_t& ip, std::string& host);
  // Records a state (type 2 is never added); a change to, or an addition
  // with, 2 or 3 is broadcast.
  void SetNEMgrSvrState(const CProcID& proc, uint32_t state, uint64_t ip, const std::string& host);
  // One probe of every known process.
  int testNEMgrState();
  std::vector<NEMgrStateRec> Records();
  const std::string& LocalHost() const { return m_localHost; }

 private:
  TNEMgrState();
  NEMgrStateRec* Find(const CProcID& proc);
  void NotifyNEMgrStateChange(std::vector<CProcID> procs, uint32_t state);

  ACE_RW_Thread_Mutex m_lock;
  std::vector<NEMgrStateRec> m_states;
  std::vector<CProcID> m_unresponsive;
  bool m_bPendingClients = false;
  std::string m_localHost;
};

// Sends 4193233 to the centre on its timer: first after 1 s, then every 90 s.
class MtnNEMgrStateTask : public ZetoGnlTask {
 public:
  explicit MtnNEMgrStateTask(ZetoTaskMgr* mgr);
  void Start(long firstSeconds = 1);
  int ZetoTaskTimeInterval(long timerId) override;

 private:
  std::atomic<long> m_lTimerID{-1};
};

// Event 0x217005: the announced process is running.
int OnNEMgrStartup(TEAsnEventParam* param);
// Dotted text, most significant byte first, of at most size - 1 characters
// into buf; "" for 0.
void FormatIPv4(char* buf, size_t size, uint64_t ip);

}  // namespace Hubkeep
