#pragma once
// The process-wide pool of the Set operations' SNMP sessions: at most a
// fixed number per address family, idle ones handed out again first, a
// caller waits (bounded) while all are in use. A session is made outside the
// pool's lock (making one may wait for a port group from the management
// centre), so the pool keeps serving meanwhile.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

#include "snmp_pp/uxsnmp.h"

namespace UFSNMP {

class CSnmpObjPool {
 public:
  // Created on the first call with that capacity; later calls ignore it.
  static CSnmpObjPool* Instance(int capacity);
  // A session for the family (2 IPv6, any other IPv4), or null when none
  // can be made, when the wait limit passes, or when every session of the
  // family is held by the calling thread itself (it would wait forever).
  Snmp* getSnmpObj(int family);
  // Gives a session back; one the pool does not know is deleted.
  void releaseSnmpObj(Snmp* session);

  int GetCapacity() const { return m_capacity; }
  int GetUsedCount(int family);
  int GetAvailableCount(int family);
  int GetTotalCount(int family);
  // Callers waiting for a session of the family to come back.
  int GetWaitingCount(int family);
  // How long getSnmpObj waits for a session (60 s by default).
  void SetWaitLimit(std::chrono::milliseconds limit);

 private:
  explicit CSnmpObjPool(int capacity) : m_capacity(capacity) {}
  struct Family {
    std::deque<Snmp*> free;
    std::map<Snmp*, std::thread::id> used;
    int creating = 0;  // sessions being made, counted against the capacity
    int waiting = 0;   // callers waiting for a session to come back
    std::condition_variable_any cond;
  };
  Family& Of(int family) { return family == 2 ? m_v6 : m_v4; }

  int m_capacity;
  Family m_v4;
  Family m_v6;
  std::chrono::milliseconds m_waitLimit{60000};
};

}  // namespace UFSNMP
