#include "kld_frame_questor_guard.h"

#include <cerrno>

#include "PlinthTrace.h"

namespace Questor {

namespace {
const char* Suffix(int lockType) {
  return lockType == CKLDFrameGuard::LOCK_READ ? "----LockType=Read" : "----LockType=Write";
}
}  // namespace

CKLDFrameGuard::CKLDFrameGuard(pthread_rwlock_t* lock, int lockType) : m_pLock(lock) {
  if (m_pLock == nullptr) {
    Plinth::Trace("%s", "pLock is NULL.");
    return;
  }
  if (lockType == LOCK_READ || lockType == LOCK_WRITE) Take(lockType, false);
}

CKLDFrameGuard::CKLDFrameGuard(pthread_rwlock_t* lock, const std::string& name, int lockType)
    : m_pLock(lock), m_strName(name) {
  if (m_pLock == nullptr) {
    Plinth::Trace("%s", "pLock is NULL.");
    return;
  }
  if (lockType == LOCK_READ || lockType == LOCK_WRITE) Take(lockType, true);
}

CKLDFrameGuard::~CKLDFrameGuard() { Release(); }

void CKLDFrameGuard::TraceLine(const char* prefix, int lockType) const {
  std::string line = std::string(prefix) + m_strName + Suffix(lockType);
  Plinth::Trace("%s", line.c_str());
}

void CKLDFrameGuard::Take(int lockType, bool traced) {
  if (traced) TraceLine("CKLDFrameGuard lock wait----", lockType);
  int rc = lockType == LOCK_READ ? pthread_rwlock_rdlock(m_pLock) : pthread_rwlock_wrlock(m_pLock);
  if (rc != 0) {
    errno = rc;
    return;
  }
  m_iLockType = lockType;
  if (traced) TraceLine("CKLDFrameGuard lock wait ok----", lockType);
}

int CKLDFrameGuard::ReadLock() {
  if (m_pLock != nullptr && m_iLockType == LOCK_NONE) Take(LOCK_READ, !m_strName.empty());
  return m_iLockType;
}

void CKLDFrameGuard::WriteLock() {
  if (m_pLock != nullptr && m_iLockType == LOCK_NONE) Take(LOCK_WRITE, !m_strName.empty());
}

int CKLDFrameGuard::Raise() {
  if (m_pLock == nullptr || m_iLockType != LOCK_READ) return m_iLockType;
  bool traced = !m_strName.empty();
  if (traced) TraceLine("CKLDFrameGuard Raise wait----", LOCK_READ);
  int rc = pthread_rwlock_unlock(m_pLock);
  if (rc != 0) errno = rc;
  m_iLockType = LOCK_NONE;
  rc = pthread_rwlock_wrlock(m_pLock);
  if (rc != 0) {
    errno = rc;
    return m_iLockType;
  }
  m_iLockType = LOCK_WRITE;
  if (traced) TraceLine("CKLDFrameGuard Raise wait ok----", LOCK_WRITE);
  return m_iLockType;
}

void CKLDFrameGuard::Release() {
  if (m_pLock == nullptr || m_iLockType == LOCK_NONE) return;
  int held = m_iLockType;
  int rc = pthread_rwlock_unlock(m_pLock);
  if (rc != 0) errno = rc;
  m_iLockType = LOCK_NONE;
  if (!m_strName.empty()) TraceLine("CKLDFrameGuard lock release ok----", held);
}

}  // namespace Questor
