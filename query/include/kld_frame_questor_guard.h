#pragma once
// CKLDFrameGuard: the scoped guard of the engine's read/write locks. It holds
// at most one hold of one lock, for reading (1) or writing (2), can raise a
// read hold to a write hold (not atomically: re-check after a raise), release
// early, and releases in its destructor. A named guard traces its waits and
// releases.

#include <pthread.h>

#include <string>

namespace Questor {

class CKLDFrameGuard {
 public:
  enum { LOCK_NONE = 0, LOCK_READ = 1, LOCK_WRITE = 2 };

  CKLDFrameGuard(pthread_rwlock_t* lock, int lockType);
  CKLDFrameGuard(pthread_rwlock_t* lock, const std::string& name, int lockType);
  virtual ~CKLDFrameGuard();
  CKLDFrameGuard(const CKLDFrameGuard&) = delete;
  CKLDFrameGuard& operator=(const CKLDFrameGuard&) = delete;

  int ReadLock();
  void WriteLock();
  int Raise();
  void Release();
  int GetLockType() const { return m_iLockType; }

 private:
  void Take(int lockType, bool traced);
  void TraceLine(const char* prefix, int lockType) const;

  pthread_rwlock_t* m_pLock;
  int m_iLockType = LOCK_NONE;
  std::string m_strName;
};

}  // namespace Questor
