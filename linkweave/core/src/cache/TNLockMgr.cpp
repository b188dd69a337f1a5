/*
 * Grants shared and exclusive locks on numbered objects, and on the container around them, to
 * threads that sleep until a release lets them retry. A request goes from a guard through
 * TNLockTable, which picks a container by type, to SynContianer, which tests its counts under
 * m_mutex. A refused thread queues itself, lets go of the mutex and sleeps in its own
 * ThreadInfoEx. A release dequeues and wakes waiters that could now pass but grants nothing, so a
 * woken thread tests again. Mutexes nest in one order: container, TNLockMgr, thread semaphore.
 */
#include "TNLockMgr.h"

#include <algorithm>
#include <chrono>

#include "ZetoSingleton.h"
#include "ZetoClock.h"

namespace {

uint64_t Self() { return static_cast<uint64_t>(pthread_self()); }
// Thread ids are logged as their low 32 bits.
int LogTid(uint64_t tid) { return static_cast<int>(static_cast<uint32_t>(tid)); }

}  // namespace

// ---- ThreadInfo -------------------------------------------------------------

ThreadInfo::ThreadInfo(uint64_t tid) : m_tid(tid) {}

ThreadInfo::~ThreadInfo() {
  if (m_bWaiting.load() != 0) Post();
}

void ThreadInfo::Post() {
  std::lock_guard<std::mutex> lock(m_semMutex);
  ++m_semCount;
  m_semCv.notify_one();
}

void ThreadInfo::Signal(uint32_t result) {
  // A thread that is not waiting gets no count, since a leftover count would end its next Wait at
  // once.
  if (m_bWaiting.load() == 0) return;
  m_result.store(result);
  Post();
}

uint32_t ThreadInfo::Wait(int timeoutSec) {
  m_bWaiting.store(1);
  // Lock and LockRoot are woken with 0, so a wake that came before this line loses nothing: its
  // count is still there and ends the wait below.
  m_result.store(0);
  std::unique_lock<std::mutex> lock(m_semMutex);
  if (timeoutSec <= 0) {
    m_semCv.wait(lock, [this] { return m_semCount > 0; });
    --m_semCount;
  } else {
    // The deadline is on the host clock; a manual clock is looked at in slices.
    zeto::Clock& clock = zeto::GetClock();
    const auto deadline = clock.Now() + std::chrono::seconds(timeoutSec);
    while (m_semCount == 0) {
      const auto now = zeto::GetClock().Now();
      if (now >= deadline) break;
      // A manual clock can jump while the thread sleeps, so the sleep is cut to 20 ms and the time
      // read again; a host clock allows one sleep for all that is left.
      const auto slice = zeto::GetClock().IsManual() ? std::chrono::nanoseconds(std::chrono::milliseconds(20))
                                                     : std::chrono::nanoseconds(deadline - now);
      m_semCv.wait_for(lock, slice);
    }
    // The count decides, not the time: a post that arrives right at the deadline still counts as a
    // wake.
    if (m_semCount > 0) {
      --m_semCount;
    } else {
      m_result.store(LOCK_TIMEOUT);
    }
  }
  m_bWaiting.store(0);
  return m_result.load();
}

void ThreadInfoEx::AddHeldLock(int32_t id, int8_t type, int8_t mode) { m_heldLocks.push_back({id, type, mode}); }

void ThreadInfoEx::RemoveHeldLock(int32_t id, int8_t type, int8_t mode) {
  // Erases one entry per call, so a lock taken twice in the same mode stays listed once after the
  // first release.
  auto it = std::find_if(m_heldLocks.begin(), m_heldLocks.end(),
                         [&](const HeldLock& h) { return h.m_id == id && h.m_type == type && h.m_mode == mode; });
  if (it != m_heldLocks.end()) m_heldLocks.erase(it);
}

// ---- TNLockMgr --------------------------------------------------------------

TNLockMgr& TNLockMgr::Instance() {
  return *ZetoLeaked<TNLockMgr>([] { return new TNLockMgr(); });
}

// The map owns the object through a unique_ptr, so the returned pointer stays good while other
// threads are added, until Clear.
ThreadInfoEx* TNLockMgr::GetThreadInfo(uint64_t tid) {
  std::lock_guard<std::mutex> lock(m_mutex);
  std::unique_ptr<ThreadInfoEx>& p = m_threads[tid];
  if (!p) p.reset(new ThreadInfoEx(tid));
  return p.get();
}

void TNLockMgr::Wake(uint64_t tid, uint32_t result) {
  // Held across Signal so that Clear cannot free the entry in the middle of a wake.
  std::lock_guard<std::mutex> lock(m_mutex);
  auto it = m_threads.find(tid);
  if (it != m_threads.end()) it->second->Signal(result);
}

void TNLockMgr::Clear() {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_threads.clear();
}

// ---- SynContianer -----------------------------------------------------------

int SynContianer::ObjectPassesRoot(int8_t mode) const {
  // Tests an object mode against root locks only. Mode 1 gives way to 4; mode 2 to 3 and 4; mode 3
  // to mode 2 and any exclusive; mode 4 to everything. The -1 for other values becomes
  // LOCK_BAD_MODE in the callers.
  switch (mode) {
    case 1:
      return m_rootExclusive != 4 ? 1 : 0;
    case 2:
      // A root held in 0x15 is not listed here, so modes 1 and 2 pass under it, while 3 and 4 need
      // m_rootExclusive to be 0.
      return m_rootExclusive != 3 && m_rootExclusive != 4 ? 1 : 0;
    case 3:
      return m_rootMode2Cnt == 0 && m_rootExclusive == 0 ? 1 : 0;
    case 4:
      return m_rootMode1Cnt == 0 && m_rootMode2Cnt == 0 && m_rootExclusive == 0 ? 1 : 0;
    default:
      return -1;
  }
}

// The same rules within one object: with two mode 1 holders, mode 3 passes and mode 4 does not.
// The counts name no holder, so a thread's own lock can refuse it too.
bool SynContianer::ObjectPasses(const ObjectLock& o, int8_t mode) {
  switch (mode) {
    case 1:
      return o.m_exclusive != 4;
    case 2:
      return o.m_exclusive != 3 && o.m_exclusive != 4;
    case 3:
      return o.m_mode2Cnt == 0 && o.m_exclusive == 0;
    case 4:
      return o.m_mode1Cnt == 0 && o.m_mode2Cnt == 0 && o.m_exclusive == 0;
    default:
      return false;
  }
}

// Needs m_mutex held and a mode from 1 to 4, because the mode is also an array index; callers have
// already turned other values away.
void SynContianer::GrantObject(ObjectLock& o, int8_t mode) {
  switch (mode) {
    case 1:
      ++o.m_mode1Cnt;
      break;
    case 2:
      ++o.m_mode2Cnt;
      break;
    default:
      o.m_exclusive = static_cast<uint8_t>(mode);
      break;
  }
  // Totals per mode over the whole container let RootPasses decide without walking m_objLocks.
  // Mode 3 is counted at index 2.
  ++m_objModeCnt[mode - 1];
}

// Mirror of ObjectPassesRoot: a root mode must get on with the root locks held and with the object
// locks, where c[0] to c[3] count modes 1 to 4. A change to one table needs the matching change in
// the other.
int SynContianer::RootPasses(int8_t mode) const {
  const uint32_t* c = m_objModeCnt;
  switch (mode) {
    case 0x11:
      return m_rootExclusive != 4 && m_rootExclusive != 0x15 && c[3] == 0 ? 1 : 0;
    case 0x12:
      return m_rootExclusive == 0 && c[2] == 0 && c[3] == 0 ? 1 : 0;
    case 0x13:
      return m_rootMode2Cnt == 0 && m_rootExclusive == 0 && c[1] == 0 && c[2] == 0 && c[3] == 0 ? 1 : 0;
    case 0x14:
      return m_rootMode1Cnt == 0 && m_rootMode2Cnt == 0 && m_rootExclusive == 0 && c[0] == 0 && c[1] == 0 &&
                     c[2] == 0 && c[3] == 0
                 ? 1
                 : 0;
    case 0x15:
      // c[0] and c[1] are left out on purpose: 0x15 shuts out other root locks and object modes 3
      // and 4, but lives beside object modes 1 and 2.
      return m_rootMode1Cnt == 0 && m_rootMode2Cnt == 0 && m_rootExclusive == 0 && c[2] == 0 && c[3] == 0 ? 1 : 0;
    default:
      return -1;
  }
}

// 0x13 and 0x14 are stored as 3 and 4, the values the object tests compare with. One field is
// enough, as RootPasses lets an exclusive mode in only when it is 0.
void SynContianer::GrantRoot(int8_t mode) {
  switch (mode) {
    case 0x11:
      ++m_rootMode1Cnt;
      break;
    case 0x12:
      ++m_rootMode2Cnt;
      break;
    case 0x13:
      m_rootExclusive = 3;
      break;
    case 0x14:
      m_rootExclusive = 4;
      break;
    default:
      m_rootExclusive = 0x15;
      break;
  }
}

void SynContianer::RemoveWaiter(std::list<LockWaiter>& list, uint64_t tid, int8_t mode) {
  auto it =
      std::find_if(list.begin(), list.end(), [&](const LockWaiter& w) { return w.m_tid == tid && w.m_mode == mode; });
  // The entry may be gone already, when a release dequeued the thread just as its wait ran out.
  if (it != list.end()) list.erase(it);
}

// Needs m_mutex held. Waiters are judged on the same unchanged state, so two that exclude each
// other, such as 0x14 and object mode 1, can both be woken; whichever retries first wins and the
// other queues again.
void SynContianer::WakeRootWaiters(bool objectsToo) {
  for (auto it = m_rootWaiters.begin(); it != m_rootWaiters.end();) {
    // The list mixes root requests with object requests that a root lock stopped; the mode value
    // tells them apart.
    const bool root = it->m_mode >= 0x11;
    const bool pass = root ? RootPasses(it->m_mode) == 1 : objectsToo && ObjectPassesRoot(it->m_mode) == 1;
    if (pass) {
      TNLockMgr::Instance().Wake(it->m_tid, 0);
      it = m_rootWaiters.erase(it);
    } else {
      ++it;
    }
  }
}

uint32_t SynContianer::Lock(uint32_t id, int8_t mode, int timeoutSec) {
  const uint64_t tid = Self();
  WriteObjLockLog("thread (%d) try (%d:%d) type (%d)\n", LogTid(tid), static_cast<int>(id), m_type, mode);
  ThreadInfoEx* me = TNLockMgr::Instance().GetThreadInfo(tid);
  std::unique_lock<std::mutex> lock(m_mutex);
  for (;;) {
    // Runs again in full after each wake, as another thread may have taken the lock in between.
    // timeoutSec therefore limits one wait, not the call: woken after 4 of 5 seconds and refused,
    // the thread may wait 5 more.
    const int root = ObjectPassesRoot(mode);
    if (root < 0) return LOCK_BAD_MODE;
    bool onRootList = false;
    if (root == 0) {
      // Stopped by the root, so the thread waits where UnlockRoot looks and no object record is
      // made.
      m_rootWaiters.push_back({tid, mode});
      onRootList = true;
    } else {
      ObjectLock& o = m_objLocks[id];
      if (ObjectPasses(o, mode)) {
        GrantObject(o, mode);
        WriteObjLockLog("thread (%d) acquire (%d:%d) type (%d)\n", LogTid(tid), static_cast<int>(id), m_type, mode);
        me->AddHeldLock(static_cast<int32_t>(id), m_type, mode);
        return LOCK_OK;
      }
      o.m_waiters.push_back({tid, mode});
    }
    // Set before the mutex is released: from then on a release can find the queued entry, and
    // Signal would drop a wake for a thread not marked as waiting.
    me->m_bWaiting.store(1);
    lock.unlock();
    me->m_waitId = static_cast<int32_t>(id);
    me->m_waitType = m_type;
    me->m_waitMode = mode;
    const uint32_t result = me->Wait(timeoutSec);
    lock.lock();
    if (result == 0) continue;
    if (onRootList) {
      RemoveWaiter(m_rootWaiters, tid, mode);
    } else {
      // Looked up afresh, because the record may have been erased while the mutex was free.
      auto it = m_objLocks.find(id);
      if (it != m_objLocks.end()) {
        RemoveWaiter(it->second.m_waiters, tid, mode);
        if (it->second.Free()) m_objLocks.erase(it);
      }
    }
    WriteObjLockLog("thread (%d) lock (%d:%d) type (%d) failed(%d)\n", LogTid(tid), static_cast<int>(id), m_type, mode,
                    static_cast<int>(result));
    return result;
  }
}

// Same tests as Lock, but a refusal answers LOCK_BUSY and leaves no waiter behind.
uint32_t SynContianer::TryLock(uint32_t id, int8_t mode) {
  const uint64_t tid = Self();
  WriteObjLockLog("thread (%d) try (%d:%d) type (%d)\n", LogTid(tid), static_cast<int>(id), m_type, mode);
  ThreadInfoEx* me = TNLockMgr::Instance().GetThreadInfo(tid);
  std::lock_guard<std::mutex> lock(m_mutex);
  const int root = ObjectPassesRoot(mode);
  if (root < 0) return LOCK_BAD_MODE;
  if (root == 0) return LOCK_BUSY;
  ObjectLock& o = m_objLocks[id];
  if (!ObjectPasses(o, mode)) return LOCK_BUSY;
  GrantObject(o, mode);
  WriteObjLockLog("thread (%d) acquire (%d:%d) type (%d)\n", LogTid(tid), static_cast<int>(id), m_type, mode);
  me->AddHeldLock(static_cast<int32_t>(id), m_type, mode);
  return LOCK_OK;
}

// The mode must be the one the lock was taken in, since it picks the count that goes down. An id
// without a record answers LOCK_OK and changes nothing.
uint32_t SynContianer::Unlock(uint32_t id, int8_t mode) {
  const uint64_t tid = Self();
  std::lock_guard<std::mutex> lock(m_mutex);
  auto it = m_objLocks.find(id);
  if (it == m_objLocks.end()) return LOCK_OK;
  TNLockMgr::Instance().GetThreadInfo(tid)->RemoveHeldLock(static_cast<int32_t>(id), m_type, mode);
  ObjectLock& o = it->second;
  bool recordFree = false;
  bool typeFree = false;
  switch (mode) {
    case 1:
      --o.m_mode1Cnt;
      // Waiters are looked at only when the last holder of a mode leaves: going from 3 holders to
      // 2 cannot change any test, which asks only whether the count is zero.
      recordFree = o.m_mode1Cnt == 0;
      break;
    case 2:
      --o.m_mode2Cnt;
      recordFree = o.m_mode2Cnt == 0;
      break;
    case 3:
    case 4:
      o.m_exclusive = 0;
      recordFree = true;
      break;
    default:
      if (o.Free()) m_objLocks.erase(it);
      WriteObjLockLog("thread (%d) release (%d:%d) type (%d)\n", LogTid(tid), static_cast<int>(id), m_type, mode);
      return LOCK_OK;
  }
  --m_objModeCnt[mode - 1];
  typeFree = m_objModeCnt[mode - 1] == 0;
  if (o.Free()) {
    m_objLocks.erase(it);
  } else if (recordFree && !o.m_waiters.empty()) {
    // Judged on the state after the release: every waiter it lets through.
    const ObjectLock after = o;
    for (auto w = o.m_waiters.begin(); w != o.m_waiters.end();) {
      if (ObjectPasses(after, w->m_mode)) {
        TNLockMgr::Instance().Wake(w->m_tid, 0);
        w = o.m_waiters.erase(w);
      } else {
        ++w;
      }
    }
  }
  // False leaves object requests asleep: on this list they wait for the root state, which an
  // object release does not alter.
  if (typeFree && !m_rootWaiters.empty()) WakeRootWaiters(false);
  WriteObjLockLog("thread (%d) release (%d:%d) type (%d)\n", LogTid(tid), static_cast<int>(id), m_type, mode);
  return LOCK_OK;
}

uint32_t SynContianer::LockRoot(int8_t mode, int timeoutSec) {
  const uint64_t tid = Self();
  WriteObjLockLog("thread (%d) try (root:%d) type (%d)\n", LogTid(tid), m_type, mode);
  ThreadInfoEx* me = TNLockMgr::Instance().GetThreadInfo(tid);
  std::unique_lock<std::mutex> lock(m_mutex);
  for (;;) {
    const int pass = RootPasses(mode);
    if (pass < 0) return LOCK_BAD_MODE;
    if (pass == 1) {
      GrantRoot(mode);
      WriteObjLockLog("thread (%d) acquire (root:%d) type (%d)\n", LogTid(tid), m_type, mode);
      // Root locks are listed under id 0; their modes from 0x11 up keep them apart from object 0.
      me->AddHeldLock(0, m_type, mode);
      return LOCK_OK;
    }
    // Test and queueing happen under one hold of m_mutex, so no release can slip between them
    // unnoticed.
    m_rootWaiters.push_back({tid, mode});
    me->m_bWaiting.store(1);
    lock.unlock();
    me->m_waitId = 0;
    me->m_waitType = m_type;
    me->m_waitMode = mode;
    const uint32_t result = me->Wait(timeoutSec);
    lock.lock();
    if (result == 0) continue;
    RemoveWaiter(m_rootWaiters, tid, mode);
    WriteObjLockLog("thread (%d) lock (root:%d) type (%d) failed(%d)\n", LogTid(tid), m_type, mode,
                    static_cast<int>(result));
    return result;
  }
}

uint32_t SynContianer::UnlockRoot(int8_t mode) {
  const uint64_t tid = Self();
  std::lock_guard<std::mutex> lock(m_mutex);
  TNLockMgr::Instance().GetThreadInfo(tid)->RemoveHeldLock(0, m_type, mode);
  bool changed = true;
  switch (mode) {
    case 0x11:
      --m_rootMode1Cnt;
      changed = m_rootMode1Cnt == 0;
      break;
    case 0x12:
      --m_rootMode2Cnt;
      changed = m_rootMode2Cnt == 0;
      break;
    case 0x13:
    case 0x14:
    case 0x15:
      m_rootExclusive = 0;
      break;
    default:
      changed = false;
      break;
  }
  // Object requests parked by a root lock are woken here too, as the root state they wait for has
  // just changed.
  if (changed) WakeRootWaiters(true);
  WriteObjLockLog("thread (%d) release (root:%d) type (%d)\n", LogTid(tid), m_type, mode);
  return LOCK_OK;
}

size_t SynContianer::RootWaiterCount() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_rootWaiters.size();
}

size_t SynContianer::ObjectWaiterCount(uint32_t id) {
  std::lock_guard<std::mutex> lock(m_mutex);
  auto it = m_objLocks.find(id);
  return it == m_objLocks.end() ? 0 : it->second.m_waiters.size();
}

bool SynContianer::HasObjectLock(uint32_t id) {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_objLocks.count(id) != 0;
}

// ---- TNLockTable and the guards ----------------------------------------------

TNLockTable& TNLockTable::Instance() {
  return *ZetoLeaked<TNLockTable>([] { return new TNLockTable(); });
}

// The containers are members of the table, so callers do not own the pointer; null becomes
// LOCK_BAD_TYPE in the four calls below.
SynContianer* TNLockTable::GetContainer(int type) {
  if (type == LOCK_TYPE_FIBER) return &m_fiber;
  if (type == LOCK_TYPE_JUMPER) return &m_jumper;
  return nullptr;
}

uint32_t TNLockTable::Lock(int type, uint32_t id, int mode) {
  SynContianer* c = GetContainer(type);
  // A timeout of 0 makes Wait sleep without a deadline, so this call blocks until the lock is
  // granted.
  return c == nullptr ? LOCK_BAD_TYPE : c->Lock(id, static_cast<int8_t>(mode), 0);
}

uint32_t TNLockTable::Unlock(int type, uint32_t id, int mode) {
  SynContianer* c = GetContainer(type);
  return c == nullptr ? LOCK_BAD_TYPE : c->Unlock(id, static_cast<int8_t>(mode));
}

uint32_t TNLockTable::LockRoot(int type, int mode) {
  SynContianer* c = GetContainer(type);
  // Callers pass the plain mode and the 0x10 bit marks it as a root mode: 1 becomes 0x11, 5
  // becomes 0x15. UnlockRoot maps it the same way.
  return c == nullptr ? LOCK_BAD_TYPE : c->LockRoot(static_cast<int8_t>(mode | 0x10), 0);
}

uint32_t TNLockTable::UnlockRoot(int type, int mode) {
  SynContianer* c = GetContainer(type);
  return c == nullptr ? LOCK_BAD_TYPE : c->UnlockRoot(static_cast<int8_t>(mode | 0x10));
}

TNGuard::TNGuard(int type, uint32_t id, int mode)
    : m_id(id), m_type(static_cast<uint8_t>(type)), m_mode(static_cast<uint8_t>(mode)) {
  if (mode != 0) Lock(type, id, mode);
}

TNGuard::~TNGuard() {
  if (!m_bReleased) Unlock();
}

void TNGuard::Lock(int type, uint32_t id, int mode) {
  m_type = static_cast<uint8_t>(type);
  m_id = id;
  m_mode = static_cast<uint8_t>(mode);
  m_iResult = static_cast<int32_t>(TNLockTable::Instance().Lock(type, id, mode));
  // A failed lock counts as released, so the destructor does not give back what was never taken.
  m_bReleased = m_iResult != 0;
}

void TNGuard::Unlock() {
  // Marked first, so that the destructor does not release a second time after an explicit Unlock.
  m_bReleased = true;
  TNLockTable::Instance().Unlock(m_type, m_id, m_mode);
}

TNGuardRoot::TNGuardRoot(int type, int mode) : m_type(static_cast<uint8_t>(type)), m_mode(static_cast<uint8_t>(mode)) {
  if (mode != 0) Lock(type, mode);
}

TNGuardRoot::~TNGuardRoot() {
  if (!m_bReleased) Unlock();
}

void TNGuardRoot::Lock(int type, int mode) {
  m_type = static_cast<uint8_t>(type);
  // Kept without the 0x10 bit, which TNLockTable adds again on release.
  m_mode = static_cast<uint8_t>(mode);
  m_iResult = static_cast<int32_t>(TNLockTable::Instance().LockRoot(type, mode));
  m_bReleased = m_iResult != 0;
}

void TNGuardRoot::Unlock() {
  m_bReleased = true;
  TNLockTable::Instance().UnlockRoot(m_type, m_mode);
}
