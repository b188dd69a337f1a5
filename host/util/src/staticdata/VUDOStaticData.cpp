/*
 * Keeps a registry of named managers and reloads their data in two stages: the caller's parse
 * function runs first, then each registered manager swaps its instance. Readers holding the shared
 * start lock delay the swap, but only when the mutex flag is on.
 */
#include "VUDOStaticData.h"

#include <atomic>
#include <map>
#include <mutex>
#include <shared_mutex>
#include <thread>

namespace VUDO_util {
namespace {

std::mutex& MgrMutex() {
  static std::mutex m;
  return m;
}
std::map<std::string, SDMgr*>& Mgrs() {
  static std::map<std::string, SDMgr*> m;
  return m;
}
std::shared_mutex& StartMutex() {
  static std::shared_mutex m;
  return m;
}
std::atomic<bool> g_mutexFlag{false};
thread_local bool t_loading = false;
std::mutex g_loadMutex;  // one load at a time

}  // namespace

bool InsertSDMgr(const std::string& name, SDMgr* mgr) {
  if (mgr == nullptr || name.empty()) return false;
  std::lock_guard<std::mutex> lock(MgrMutex());
  return Mgrs().emplace(name, mgr).second;
}

void RemoveSDMgr(const std::string& name) {
  std::lock_guard<std::mutex> lock(MgrMutex());
  Mgrs().erase(name);
}

SDMgr* FindSDMgr(const std::string& name) {
  std::lock_guard<std::mutex> lock(MgrMutex());
  auto it = Mgrs().find(name);
  return it == Mgrs().end() ? nullptr : it->second;
}

void LoadStaticData(const std::function<void()>& parse) {
  // The mutex is not recursive, so parse must not call LoadStaticData itself.
  std::lock_guard<std::mutex> one(g_loadMutex);
  t_loading = true;
  if (parse) parse();
  std::map<std::string, SDMgr*> mgrs;
  {
    std::lock_guard<std::mutex> lock(MgrMutex());
    // Swapping from a copy leaves the registry unlocked, so SwapInst may call FindSDMgr without
    // deadlock. A manager must stay alive until a running load ends, even if it is removed
    // meanwhile.
    mgrs = Mgrs();
  }
  {
    std::unique_lock<std::shared_mutex> w(StartMutex(), std::defer_lock);
    if (g_mutexFlag.load()) w.lock();
    for (auto& m : mgrs) m.second->SwapInst();
  }
  t_loading = false;
}

bool IsLoadDataThID() { return t_loading; }
bool GetStaticdataMutexFlag() { return g_mutexFlag.load(); }
void SetStaticdataMutexFlag(bool on) { g_mutexFlag.store(on); }
void GetReadMute4ProcStart() { StartMutex().lock_shared(); }
void ReleaseMute4ProcStart() { StartMutex().unlock_shared(); }

}  // namespace VUDO_util
