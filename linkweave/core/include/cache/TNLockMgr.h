#pragma once
// The lock manager of the fibre cache. Per record type (1 fibres, 2 jumpers)
// one container holds a root lock over all records of the type and an object
// lock per record id. Object modes 1 to 4 (the module uses 2 read, 3 change,
// 4 delete), root modes 0x11 to 0x15 (0x12 read, 0x14 write); compatibility:
//
//   object vs object held:  1: not with 4; 2: not with 3, 4; 3: only with 1;
//                           4: with nothing
//   object vs root held:    1: not with 0x14; 2: not with 0x13, 0x14;
//                           3: only with 0x11; 4: with nothing
//   root vs root held:      0x11: not with 0x14, 0x15; 0x12: with 0x11, 0x12;
//                           0x13: only with 0x11; 0x14, 0x15: with nothing
//   root vs objects held:   0x11: not with 4; 0x12: not with 3, 4;
//                           0x13: only with 1; 0x14: with nothing;
//                           0x15: not with 3, 4
//
// A request is checked against the holdings of every thread, its own
// included. A refused request sleeps on the thread's semaphore until a
// release wakes it, then checks again from the start (no hand-over). Every
// request, grant, failure and release is written to the object-lock log.
// No deadlock detection runs.
//
// Results: 0 granted; 1 not available (TryLock); 2 the wait failed; 5 the
// wait timed out; 6 a mode the container does not know; 0x411FF11B a record
// type other than 1 and 2.

#include <pthread.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

constexpr uint32_t LOCK_OK = 0;
constexpr uint32_t LOCK_BUSY = 1;
constexpr uint32_t LOCK_WAIT_FAILED = 2;
constexpr uint32_t LOCK_TIMEOUT = 5;
constexpr uint32_t LOCK_BAD_MODE = 6;
constexpr uint32_t LOCK_BAD_TYPE = 0x411FF11B;

constexpr int8_t LOCK_TYPE_FIBER = 1;
constexpr int8_t LOCK_TYPE_JUMPER = 2;
constexpr int8_t LOCK_OBJ_READ = 2;
constexpr int8_t LOCK_OBJ_CHANGE = 3;
constexpr int8_t LOCK_OBJ_DELETE = 4;
constexpr int8_t LOCK_ROOT_READ = 0x12;
constexpr int8_t LOCK_ROOT_WRITE = 0x14;

struct LockWaiter {
  uint64_t m_tid;
  int8_t m_mode;
};

struct HeldLock {
  int32_t m_id;  // 0 for a root lock
  int8_t m_type;
  int8_t m_mode;
};

// A thread's wait: a counting semaphore and the result its waker leaves.
class ThreadInfo {
 public:
  explicit ThreadInfo(uint64_t tid);
  virtual ~ThreadInfo();
  // Sleeps until posted (timeout 0: without limit; else at most that many
  // seconds of the host clock). The waker's result, 5 on time-out.
  uint32_t Wait(int timeoutSec);
  // When the thread sleeps: leaves the result and posts.
  void Signal(uint32_t result);

  uint64_t m_tid;
  std::atomic<uint32_t> m_bWaiting{0};
  std::atomic<uint32_t> m_result{0};

 private:
  void Post();
  std::mutex m_semMutex;
  std::condition_variable m_semCv;
  long m_semCount = 0;
};

class ThreadInfoEx : public ThreadInfo {
 public:
  explicit ThreadInfoEx(uint64_t tid) : ThreadInfo(tid) {}
  void AddHeldLock(int32_t id, int8_t type, int8_t mode);
  // Removes the first entry equal in all three.
  void RemoveHeldLock(int32_t id, int8_t type, int8_t mode);

  int32_t m_waitId = 0;
  int8_t m_waitType = 0;
  int8_t m_waitMode = 0;
  std::vector<HeldLock> m_heldLocks;
};

// The registry of the threads that used a lock.
class TNLockMgr {
 public:
  static TNLockMgr& Instance();
  // The thread's record, made on first use; never null.
  ThreadInfoEx* GetThreadInfo(uint64_t tid);
  // Leaves the result with a sleeping thread and posts its semaphore.
  void Wake(uint64_t tid, uint32_t result);
  void Clear();

 private:
  std::mutex m_mutex;
  std::map<uint64_t, std::unique_ptr<ThreadInfoEx>> m_threads;
};

class SynContianer {
 public:
  explicit SynContianer(int8_t type) : m_type(type) {}
  virtual ~SynContianer() = default;

  uint32_t Lock(uint32_t id, int8_t mode, int timeoutSec);
  uint32_t TryLock(uint32_t id, int8_t mode);
  uint32_t Unlock(uint32_t id, int8_t mode);
  uint32_t LockRoot(int8_t mode, int timeoutSec);
  uint32_t UnlockRoot(int8_t mode);

  // State, for diagnostics and tests.
  size_t RootWaiterCount();
  size_t ObjectWaiterCount(uint32_t id);
  bool HasObjectLock(uint32_t id);

 private:
  struct ObjectLock {
    uint8_t m_mode1Cnt = 0;
    uint8_t m_mode2Cnt = 0;
    uint8_t m_exclusive = 0;
    std::list<LockWaiter> m_waiters;
    bool Free() const { return m_mode1Cnt == 0 && m_mode2Cnt == 0 && m_exclusive == 0 && m_waiters.empty(); }
  };
  // The root check of an object request: 1 pass, 0 refused, -1 bad mode.
  int ObjectPassesRoot(int8_t mode) const;
  static bool ObjectPasses(const ObjectLock& o, int8_t mode);
  void GrantObject(ObjectLock& o, int8_t mode);
  // 1 pass, 0 refused, -1 bad mode.
  int RootPasses(int8_t mode) const;
  void GrantRoot(int8_t mode);
  // Wakes the root waiters the root state now lets through (object entries
  // too when `objectsToo`).
  void WakeRootWaiters(bool objectsToo);
  static void RemoveWaiter(std::list<LockWaiter>& list, uint64_t tid, int8_t mode);

  int8_t m_type;
  std::mutex m_mutex;
  uint8_t m_rootMode1Cnt = 0;
  uint8_t m_rootMode2Cnt = 0;
  uint8_t m_rootExclusive = 0;
  std::list<LockWaiter> m_rootWaiters;
  uint32_t m_objModeCnt[4] = {0, 0, 0, 0};
  std::map<uint32_t, ObjectLock> m_objLocks;
};

// The two containers.
class TNLockTable {
 public:
  static TNLockTable& Instance();
  uint32_t Lock(int type, uint32_t id, int mode);
  uint32_t Unlock(int type, uint32_t id, int mode);
  uint32_t LockRoot(int type, int mode);
  uint32_t UnlockRoot(int type, int mode);
  // The container of a type, null for another type.
  SynContianer* GetContainer(int type);

 private:
  SynContianer m_fiber{LOCK_TYPE_FIBER};
  SynContianer m_jumper{LOCK_TYPE_JUMPER};
};

// Holds one object lock for its scope (mode 0: none).
class TNGuard {
 public:
  TNGuard(int type, uint32_t id, int mode);
  ~TNGuard();
  TNGuard(const TNGuard&) = delete;
  TNGuard& operator=(const TNGuard&) = delete;
  void Lock(int type, uint32_t id, int mode);
  void Unlock();

  int32_t m_iResult = 0;
  uint32_t m_id;
  uint8_t m_type;
  uint8_t m_mode;
  bool m_bReleased = true;
};

// Holds the root lock of a type for its scope (mode 0: none).
class TNGuardRoot {
 public:
  TNGuardRoot(int type, int mode);
  ~TNGuardRoot();
  TNGuardRoot(const TNGuardRoot&) = delete;
  TNGuardRoot& operator=(const TNGuardRoot&) = delete;
  void Lock(int type, int mode);
  void Unlock();

  int32_t m_iResult = 0;
  uint8_t m_type;
  uint8_t m_mode;
  bool m_bReleased = true;
};

// The object-lock log: "<root>rtsp/Zeto_Common/conflog/objlocklog<secs>.txt",
// opened on the first message (the folder is made when missing; a name taken
// in the same second gets "-<n>" before ".txt"). Messages are cut at 249
// characters; after 100001 messages, or once the file holds
// linkweave.objLockLog.maxFileBytes (deployment file, default 10 MiB), the
// next goes to a new file. Opening one deletes the oldest files beyond the
// newest linkweave.objLockLog.maxFiles (default 5, the new one included).
void WriteObjLockLog(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void OpenObjLockLog();
void CloseObjLockLog();
// The file messages go to now (empty before the first) and its message count.
std::string GetObjLockLogPath();
unsigned long GetObjLockLogCount();
