// The pool operation lock: one semaphore of count 1 for the process, waited
// for on the host clock.
#include "CIPOperLockMgr.h"

#include <condition_variable>
#include <mutex>

#include "IpAllocUtil.h"
#include "ZetoClock.h"

namespace {

class PoolSemaphore {
 public:
  PoolSemaphore() {
    // A manual clock moves without real time passing: waiters look again
    // after every advance.
    m_listener = zeto::AddClockListener([this] { m_cv.notify_all(); });
  }
  ~PoolSemaphore() { zeto::RemoveClockListener(m_listener); }

  // Takes the one unit if it is free, or waits until the deadline and returns false. The deadline
  // is fixed once on the host clock, so wake-ups that find no unit do not lengthen the wait.
  bool TimedWait(int seconds) {
    const auto deadline = zeto::GetClock().Now() + std::chrono::seconds(seconds);
    std::unique_lock<std::mutex> lock(m_mutex);
    if (m_count > 0) {
      --m_count;
      return true;
    }
    ++m_waiting;
    for (;;) {
      if (m_count > 0) {
        --m_count;
        --m_waiting;
        return true;
      }
      const auto now = zeto::GetClock().Now();
      if (now >= deadline) {
        --m_waiting;
        return false;
      }
      const auto left = deadline - now;
      // Sleeps for the time left but at most 50 ms: with 7 s left it sleeps 50 ms, with 20 ms left
      // 20 ms. The cap makes the loop read the host clock again even if a clock notification came
      // just before the sleep.
      m_cv.wait_for(
          lock, left < std::chrono::milliseconds(50) ? left : std::chrono::nanoseconds(std::chrono::milliseconds(50)));
    }
  }
  int Waiting() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_waiting;
  }
  void Post() {
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      ++m_count;
    }
    m_cv.notify_all();
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_cv;
  int m_count = 1;
  int m_waiting = 0;
  int m_listener = 0;
};

PoolSemaphore& Semaphore() {
  static PoolSemaphore s;
  return s;
}

}  // namespace

// Construction can end without the lock after the wait runs out, so callers have to check
// IsLocked.
CIPOperLockMgr::CIPOperLockMgr(int ownerKind) { Init(ownerKind); }

int CIPOperLockMgr::WaitingCount() { return Semaphore().Waiting(); }

void CIPOperLockMgr::Init(int ownerKind) {
  // A holder that waited again would block on its own unit, as the semaphore does not know its
  // owner.
  if (m_bLocked) return;
  if (!Semaphore().TimedWait(kWaitSeconds)) return;
  m_bLocked = true;
  if (ownerKind != 0) IpAllocErr("[CIPOperLockMgr::Init] IP pool is locked.", ownerKind);
}

CIPOperLockMgr::~CIPOperLockMgr() {
  // Only a holder posts; an extra post would raise the count to 2 and let two holders in.
  if (!m_bLocked) return;
  Semaphore().Post();
  m_bLocked = false;
  IpAllocLog("[CIPOperLockMgr::~CIPOperLockMgr] The lock of IP pool is released.");
}
