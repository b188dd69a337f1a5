#pragma once
// The pool operation lock: a scoped guard over one process-wide semaphore of
// count 1 that serialises whole operations on the IP pool. A guard waits at
// most 20 seconds (on the host clock, ZetoClock.h) and is not re-entrant: a
// thread holding one that makes a second waits out the 20 seconds and gets
// an unlocked guard, whose destructor releases nothing.
//
// Owner kinds: 1 command handlers and the pre-allocation REST handler, 2 the
// daily timer task and the range commands (used only in the log line; 0
// writes none).

class CIPOperLockMgr {
 public:
  explicit CIPOperLockMgr(int ownerKind);
  ~CIPOperLockMgr();
  CIPOperLockMgr(const CIPOperLockMgr&) = delete;
  CIPOperLockMgr& operator=(const CIPOperLockMgr&) = delete;

  // One timed attempt (again, when the first one failed).
  void Init(int ownerKind);
  bool IsLocked() const { return m_bLocked; }

  // Seconds a guard waits.
  static constexpr int kWaitSeconds = 20;
  // Guards waiting now for the lock, their deadline taken.
  static int WaitingCount();

 private:
  bool m_bLocked = false;
};
