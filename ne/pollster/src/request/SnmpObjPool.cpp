// The Set operations' session pool.
#include "CSnmpObjPool.h"
#include "PlinthTrace.h"
#include "SnmpPortPool.h"

namespace UFSNMP {

namespace {

// The library's recursive mutex; the condition variables are bound to it.
std::recursive_mutex& LibraryMutex() {
  static std::recursive_mutex m;
  return m;
}

std::atomic<CSnmpObjPool*> g_pool{nullptr};

}  // namespace

CSnmpObjPool* CSnmpObjPool::Instance(int capacity) {
  CSnmpObjPool* p = g_pool.load();
  if (p != nullptr) return p;
  std::lock_guard<std::recursive_mutex> lock(LibraryMutex());
  if (g_pool.load() == nullptr) g_pool = new CSnmpObjPool(capacity);
  return g_pool.load();
}

Snmp* CSnmpObjPool::getSnmpObj(int family) {
  std::unique_lock<std::recursive_mutex> lock(LibraryMutex());
  Family& f = Of(family);
  if (f.free.empty() && static_cast<int>(f.used.size()) < m_capacity) {
    int status = 0;
    Snmp* s = Plinth::CreateSnmpObj(status, family == 2);
    if (s == nullptr || status != 0) {
      delete s;  // a session that did not open gives its port back
      Plinth::Trace("[getSnmpObj] It is failed to create snmp point!");
      return nullptr;
    }
    f.used.insert(s);
    return s;
  }
  // Sessions come back only when facades are destroyed; one that never is
  // must not hold this caller for ever.
  const auto deadline = std::chrono::steady_clock::now() + m_waitLimit;
  while (f.free.empty()) {
    ++f.waiting;
    const std::cv_status woken = f.cond.wait_until(lock, deadline);
    --f.waiting;
    if (woken == std::cv_status::timeout && f.free.empty()) {
      Plinth::Trace("[getSnmpObj] no session came back within %lld ms", static_cast<long long>(m_waitLimit.count()));
      return nullptr;
    }
  }
  Snmp* s = f.free.front();
  f.free.pop_front();
  f.used.insert(s);
  return s;
}

void CSnmpObjPool::releaseSnmpObj(Snmp* session) {
  if (session == nullptr) return;
  std::lock_guard<std::recursive_mutex> lock(LibraryMutex());
  for (Family* f : {&m_v4, &m_v6}) {
    auto it = f->used.find(session);
    if (it == f->used.end()) continue;
    const bool wasEmpty = f->free.empty();
    f->free.push_back(session);
    f->used.erase(it);
    if (wasEmpty) f->cond.notify_one();
    return;
  }
  delete session;
}

int CSnmpObjPool::GetUsedCount(int family) {
  std::lock_guard<std::recursive_mutex> lock(LibraryMutex());
  return static_cast<int>(Of(family).used.size());
}

int CSnmpObjPool::GetAvailableCount(int family) { return m_capacity - GetUsedCount(family); }

int CSnmpObjPool::GetTotalCount(int family) {
  std::lock_guard<std::recursive_mutex> lock(LibraryMutex());
  Family& f = Of(family);
  return static_cast<int>(f.free.size() + f.used.size());
}

int CSnmpObjPool::GetWaitingCount(int family) {
  std::lock_guard<std::recursive_mutex> lock(LibraryMutex());
  return Of(family).waiting;
}

void CSnmpObjPool::SetWaitLimit(std::chrono::milliseconds limit) {
  std::lock_guard<std::recursive_mutex> lock(LibraryMutex());
  m_waitLimit = limit;
}

}  // namespace UFSNMP
