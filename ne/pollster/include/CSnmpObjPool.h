#pragma once
// The process-wide pool of the Set operations' SNMP sessions: at most a
// fixed number per address family, idle ones handed out again first, a
// caller waits (bounded) while all are in use. Everything, the making of a
// new session included, runs under the library's mutex.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <set>

#include "snmp_pp/uxsnmp.h"

namespace UFSNMP {

class CSnmpObjPool {
 public:
  // Created on the first call with that capacity; later calls ignore it.
  static CSnmpObjPool* Instance(int capacity);
  // A session for the family (2 IPv6, any other IPv4), or null when none
  // can be made or when the wait limit passes.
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
    std::set<Snmp*> used;
    int waiting = 0;  // callers waiting for a session to come back
    std::condition_variable_any cond;
  };
  Family& Of(int family) { return family == 2 ? m_v6 : m_v4; }

  int m_capacity;
  Family m_v4;
  Family m_v6;
  std::chrono::milliseconds m_waitLimit{60000};
};

}  // namespace UFSNMP
