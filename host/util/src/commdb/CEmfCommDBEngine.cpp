/*
 * Keeps one engine per module name in a process-wide table, created on first request and owned by
 * the table until Destroy. One mutex guards both the table and the default name.
 */
#include "CEmfCommDBEngine.h"

#include <map>
#include <memory>
#include <mutex>

namespace {
std::mutex g_lock;
std::map<std::string, std::unique_ptr<CEmfCommDBEngine>>& Engines() {
  // Not freed at exit, so the table can still be used while static objects are being destroyed.
  static auto* m = new std::map<std::string, std::unique_ptr<CEmfCommDBEngine>>();
  return *m;
}
std::string& DefaultName() {
  static auto* n = new std::string("emfcommdb");
  return *n;
}
}  // namespace

CEmfCommDBEngine* CEmfCommDBEngine::Instance(const std::string& moduleName) {
  std::lock_guard<std::mutex> l(g_lock);
  auto& e = Engines()[moduleName];
  if (!e) e.reset(new CEmfCommDBEngine(moduleName));
  return e.get();
}

std::string CEmfCommDBEngine::GetModuleName() {
  std::lock_guard<std::mutex> l(g_lock);
  return DefaultName();
}

void CEmfCommDBEngine::SetModuleName(const std::string& name) {
  std::lock_guard<std::mutex> l(g_lock);
  DefaultName() = name;
}

bool CEmfCommDBEngine::Exists(const std::string& moduleName) {
  std::lock_guard<std::mutex> l(g_lock);
  return Engines().count(moduleName) != 0;
}

void CEmfCommDBEngine::Destroy() {
  // Declared before the lock and therefore destroyed after it: the engine's destructor runs with
  // g_lock released. Pointers to the engine are invalid afterwards.
  std::unique_ptr<CEmfCommDBEngine> self;
  std::lock_guard<std::mutex> l(g_lock);
  auto it = Engines().find(m_name);
  if (it != Engines().end() && it->second.get() == this) {
    self = std::move(it->second);
    Engines().erase(it);
  }
}
