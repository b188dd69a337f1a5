#include "ScriptPortStateCache.h"

ScriptPortStateCache* ScriptPortStateCache::Instance() {
  static ScriptPortStateCache* instance = new ScriptPortStateCache();
  return instance;
}

void ScriptPortStateCache::SetImportRunning(bool running) {
  std::lock_guard<std::mutex> g(m_mutex);
  m_bRunning = running;
}

bool ScriptPortStateCache::IsImportRunning() const {
  std::lock_guard<std::mutex> g(m_mutex);
  return m_bRunning;
}

uint16_t ScriptPortStateCache::GetState(const ns_utilmib::TNCPPortIndex& port) const {
  std::lock_guard<std::mutex> g(m_mutex);
  auto it = m_mapState.find(port);
  return it == m_mapState.end() ? 0 : it->second;
}

void ScriptPortStateCache::SetState(const ns_utilmib::TNCPPortIndex& port, uint16_t state) {
  std::lock_guard<std::mutex> g(m_mutex);
  m_mapState[port] = state;
}

void ScriptPortStateCache::Clear() {
  std::lock_guard<std::mutex> g(m_mutex);
  m_bRunning = false;
  m_mapState.clear();
}
