/*
 * Tracks which guarded operations of the process are running or suspended, together with the last
 * known time difference to a database backup. A guard's constructor creates the frame, which
 * creates the proxy and starts the thread that re-reads the value. Guards then enter and leave
 * their handles in the proxy's lists and judge the stored value without a request of their own.
 * The lists and the value have separate locks, so a look at one does not wait for the other.
 */
#include "BakkrelProxy.h"

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

#include "DBBackupGuard.h"
#include "LogTask.h"
#include "PlinthTrace.h"
#include "ZetoClock.h"
#include "ZetoProcess.h"

namespace BAKKREL {

namespace {

// The frame's creation makes the proxy: two locks.
std::mutex& ProxyLock() {
  static std::mutex m;
  return m;
}
// Held while the frame's constructor takes ProxyLock. The order is frame first, then proxy; code
// that runs under ProxyLock must not ask for the frame, or two threads could wait for each other.
std::mutex& FrameLock() {
  static std::mutex m;
  return m;
}

void* CheckTimeFlag(void*) {
  if (ZetoIsExit()) return nullptr;
  int value = -1;
  CBakkrelProxy* proxy = CBakkrelProxy::Instance();
  // The preset -1 matters here: a 590 answer without an error code returns 0 and leaves value
  // alone, so -1 is stored and a block ends. A non-zero return skips the store and keeps the
  // earlier value.
  if (GetTimeDiffForDbBackup(value) == 0) proxy->SetTimeDiff(value);
  const int stored = proxy->GetTimeDiff();
  if (CBakkrelProxy::Blocked(stored)) Plinth::Trace("[CheckTimeFlag] block m_nTimeFromDbBackup: %d", value);
  if (stored > DBBACKUP_BLOCK_MAX) Plinth::Trace("[CheckTimeFlag] dbbackup timeout m_nTimeFromDbBackup: %d", value);
  return nullptr;
}

}  // namespace

void ClockSleepSeconds(int seconds) { zeto::SleepFor(std::chrono::seconds(seconds), &ZetoIsExit); }

CBakkrelProxy* CBakkrelProxy::Instance() {
  static std::atomic<CBakkrelProxy*> instance{nullptr};
  if (instance.load() == nullptr) {
    std::lock_guard<std::mutex> lock(ProxyLock());
    // Checked again under the lock, because another thread may have created the proxy between the
    // first load and the lock. The object is not deleted, so guards that end late can still reach
    // it.
    if (instance.load() == nullptr) instance.store(new CBakkrelProxy());
  }
  return instance.load();
}

// Runs under ProxyLock, so other threads asking for the proxy during its creation wait for this
// first HTTP read. With no earlier value to keep, a failed read leaves -1, which does not block.
CBakkrelProxy::CBakkrelProxy() {
  int value = -1;
  if (GetTimeDiffForDbBackup(value) != 0) value = -1;
  m_nTimeFromDbBackup = value;
}

int CBakkrelProxy::GetTimeDiff() {
  std::lock_guard<std::mutex> lock(m_timeLock);
  return m_nTimeFromDbBackup;
}

void CBakkrelProxy::SetTimeDiff(int value) {
  std::lock_guard<std::mutex> lock(m_timeLock);
  m_nTimeFromDbBackup = value;
}

void CBakkrelProxy::Refresh() {
  int value = -1;
  // The request is made without m_timeLock, so a slow service does not hold up IsBlocked or
  // TimeToStart in other threads.
  const int rc = GetTimeDiffForDbBackup(value);
  if (rc != 0) {
    Plinth::Trace("[CBakkrelProxy::Refresh] no time difference (%d), keeping %d", rc, GetTimeDiff());
    return;
  }
  SetTimeDiff(value);
}

// The list holds a handle once and keeps no count: pushing "copy_7" twice leaves one entry, and a
// single erase removes it.
void CBakkrelProxy::PushAppFuncHandle(const std::string& h) {
  std::lock_guard<std::mutex> lock(m_listLock);
  if (std::find(m_vecAppFuncHandle.begin(), m_vecAppFuncHandle.end(), h) != m_vecAppFuncHandle.end()) {
    Plinth::Trace("[CBakkrelProxy::PushAppFuncHandle] strAppFuncHandle %s already exists.", h.c_str());
    return;
  }
  m_vecAppFuncHandle.push_back(h);
}

void CBakkrelProxy::EraseAppFuncHandle(const std::string& h) {
  std::lock_guard<std::mutex> lock(m_listLock);
  auto it = std::find(m_vecAppFuncHandle.begin(), m_vecAppFuncHandle.end(), h);
  if (it == m_vecAppFuncHandle.end()) {
    Plinth::Trace("[CBakkrelProxy::EraseAppFuncHandle] strAppFuncHandle %s not found.", h.c_str());
    return;
  }
  m_vecAppFuncHandle.erase(it);
}

// Uses the same lock as the running list, so NoneRunning compares both lists in one consistent
// state. The handle stays in the running list while it is suspended.
void CBakkrelProxy::PushSuspentFuncHandle(const std::string& h) {
  std::lock_guard<std::mutex> lock(m_listLock);
  if (std::find(m_vecSuspentFuncHandle.begin(), m_vecSuspentFuncHandle.end(), h) != m_vecSuspentFuncHandle.end()) {
    Plinth::Trace("[CBakkrelProxy::PushSuspentFuncHandle] SuspentFuncHandle %s already exists.", h.c_str());
    return;
  }
  m_vecSuspentFuncHandle.push_back(h);
}

void CBakkrelProxy::EraseSuspentFuncHandle(const std::string& h) {
  std::lock_guard<std::mutex> lock(m_listLock);
  auto it = std::find(m_vecSuspentFuncHandle.begin(), m_vecSuspentFuncHandle.end(), h);
  if (it == m_vecSuspentFuncHandle.end()) {
    Plinth::Trace("[CBakkrelProxy::EraseSuspentFuncHandle] SuspentFuncHandle %s not found.", h.c_str());
    return;
  }
  m_vecSuspentFuncHandle.erase(it);
}

// With copy_7 and load_8 running and only copy_7 suspended the result is false, because load_8 may
// still write. An empty running list gives true.
bool CBakkrelProxy::NoneRunning() {
  std::lock_guard<std::mutex> lock(m_listLock);
  for (const auto& h : m_vecAppFuncHandle) {
    if (std::find(m_vecSuspentFuncHandle.begin(), m_vecSuspentFuncHandle.end(), h) == m_vecSuspentFuncHandle.end())
      return false;
  }
  return true;
}

void CBakkrelProxy::TraceAppFuncHandle() {
  std::lock_guard<std::mutex> lock(m_listLock);
  Plinth::Trace("[TraceAppFuncHandle.m_vecAppFuncHandle] begin ------------------");
  for (const auto& h : m_vecAppFuncHandle)
    Plinth::Trace("[TraceAppFuncHandle.m_vecAppFuncHandle][%s]: %s", "", h.c_str());
  Plinth::Trace("[TraceAppFuncHandle.m_vecAppFuncHandle] end ------------------");
  Plinth::Trace("[TraceAppFuncHandle.m_vecSuspentFuncHandle] begin ------------------");
  for (const auto& h : m_vecSuspentFuncHandle)
    Plinth::Trace("[TraceAppFuncHandle.m_vecSuspentFuncHandle][%s]: %s", "", h.c_str());
  Plinth::Trace("[TraceAppFuncHandle.m_vecSuspentFuncHandle] end ------------------");
}

DBBackupGuardFrame* DBBackupGuardFrame::Instance() {
  static std::atomic<DBBackupGuardFrame*> instance{nullptr};
  if (instance.load() == nullptr) {
    std::lock_guard<std::mutex> lock(FrameLock());
    if (instance.load() == nullptr) instance.store(new DBBackupGuardFrame());
  }
  return instance.load();
}

DBBackupGuardFrame::DBBackupGuardFrame() {
  CBakkrelProxy::Instance();
  // Lives until the process ends, as the thread does.
  static LogTask* task = new LogTask(&CheckTimeFlag, nullptr, "CheckTimeFlag", 30, LogTask::getThrMgr());
  // A failed start is only logged. The guards still work then, but the value changes only when one
  // of the two commands refreshes it.
  const int rc = task->activate();
  if (rc == -1) {
    Plinth::Trace("spawn CheckTimeFlag failed.");
  } else {
    Plinth::Trace("spawn CheckTimeFlag: %d", rc);
  }
}

// ---------------------------------------------------------------------------

namespace {
// The thread id keeps equal names on different threads apart: "copy" on thread 4711 becomes
// "copy_4711".
std::string MakeHandle(const std::string& name) {
  char id[32];
  std::snprintf(id, sizeof(id), "%lu", static_cast<unsigned long>(pthread_self()));
  return name + "_" + id;
}
}  // namespace

DBBackupGuard::DBBackupGuard(const std::string& name) {
  try {
    DBBackupGuardFrame::Instance();
    auto handle = std::make_unique<std::string>(MakeHandle(name));
    Plinth::TraceInfo("[DBBackupGuardFrame::Enter] osAppFuncHandle: %s", handle->c_str());
    CBakkrelProxy::Instance()->PushAppFuncHandle(*handle);
    // Set last, after the push, so a held handle means a registered operation. If an earlier step
    // throws, the pointer stays empty, the caller sees no exception and the destructor erases
    // nothing.
    m_pHandle = std::move(handle);
  } catch (...) {
    m_pHandle.reset();
  }
}

DBBackupGuard::~DBBackupGuard() {
  if (!m_pHandle) return;
  DBBackupGuardFrame::Instance();
  Plinth::TraceInfo("[DBBackupGuardFrame::Leave] strAppFuncHandle: %s", m_pHandle->c_str());
  CBakkrelProxy::Instance()->EraseAppFuncHandle(*m_pHandle);
}

bool DBBackupGuard::IsBlocked() {
  DBBackupGuardFrame::Instance();
  const int value = CBakkrelProxy::Instance()->GetTimeDiff();
  Plinth::Trace("[DBBackupGuardFrame::IsBlocked] nTimeFromDbBackup: %d", value);
  return CBakkrelProxy::Blocked(value);
}

void DBBackupGuard::Suspend() {
  DBBackupGuardFrame::Instance();
  CBakkrelProxy* proxy = CBakkrelProxy::Instance();
  // A guard whose registration failed still needs a handle here, made of an empty name, such as
  // "_4711".
  const std::string handle = m_pHandle ? *m_pHandle : MakeHandle("");
  proxy->PushSuspentFuncHandle(handle);
  // The loop only looks at the stored value; the CheckTimeFlag thread or a command has to change
  // it. It also ends when the process stops, so a return does not prove that the backup is over.
  // The trace comes on passes 0, 20, 40 and so on, about once a minute.
  for (int pass = 0; CBakkrelProxy::Blocked(proxy->GetTimeDiff()) && !ZetoIsExit(); ++pass) {
    if (pass % 20 == 0) Plinth::Trace("[DBBackupGuardFrame::Suspent] strAppFuncHandle: %s", handle.c_str());
    ClockSleepSeconds(3);
  }
  proxy->EraseSuspentFuncHandle(handle);
  Plinth::Trace("[DBBackupGuardFrame::Suspent] resume strAppFuncHandle: %s", handle.c_str());
}

// A stored 100 gives 500, the unset value -1 gives 601, and values above 600 give a negative
// result.
int DBBackupGuard::TimeToStart() {
  DBBackupGuardFrame::Instance();
  return DBBACKUP_WAIT_LIMIT - CBakkrelProxy::Instance()->GetTimeDiff();
}

}  // namespace BAKKREL
