// The port-state cache of a running fibre script import.
#include "ScriptPortStateCache.h"

#include "ZetoStaticLockOnce.h"

namespace {
// Keeps, per port, how the fibres recorded by AddFiber use it, for CheckPortState to consult while
// the import flag is set. The member functions lock one mutex around the flag and the map.
ScriptPortStateCache* g_instance = nullptr;  // kept until the process ends
}

// Made on first use under the host's static-object lock; none when that lock
// cannot be taken.
ScriptPortStateCache* ScriptPortStateCache::Instance() {
  return ZetoMakeUnderStaticLock(g_instance, [] { return new ScriptPortStateCache(); });
}

void ScriptPortStateCache::SetImportRunning(bool running) {
  std::lock_guard<std::mutex> g(m_mutex);
  m_bRunning = running;
}

bool ScriptPortStateCache::IsImportRunning() const {
  std::lock_guard<std::mutex> g(m_mutex);
  return m_bRunning;
}

// A port that was never recorded reads as 0, unused.
uint16_t ScriptPortStateCache::GetState(const ns_utilmib::TNCPPortIndex& port) const {
  std::lock_guard<std::mutex> g(m_mutex);
  auto it = m_mapState.find(port);
  return it == m_mapState.end() ? 0 : it->second;
}

// Ends the import as well as forgetting its ports; ClearStates leaves the running flag alone.
void ScriptPortStateCache::Clear() {
  std::lock_guard<std::mutex> g(m_mutex);
  m_bRunning = false;
  m_mapState.clear();
}

// One-way fibres mark their ends 2 (source) and 3 (sink). When a second one enters a port already
// at 2, the state becomes 1, used both ways.
void ScriptPortStateCache::AddFiber(const ns_utilmib::TELinkweave& fiber) {
  constexpr uint16_t kBoth = 1, kSource = 2, kSink = 3;
  const bool oneWay = fiber.m_ucDirection == 2;
  std::lock_guard<std::mutex> g(m_mutex);
  auto src = m_mapState.find(fiber.GetSrcPort());
  if (src == m_mapState.end())
    m_mapState[fiber.GetSrcPort()] = oneWay ? kSource : kBoth;
  else if (src->second == kSink)
    src->second = kBoth;
  auto snk = m_mapState.find(fiber.GetSnkPort());
  if (snk == m_mapState.end())
    m_mapState[fiber.GetSnkPort()] = oneWay ? kSink : kBoth;
  else if (snk->second == kSource)
    snk->second = kBoth;
}

void ScriptPortStateCache::ClearStates() {
  std::lock_guard<std::mutex> g(m_mutex);
  m_mapState.clear();
}
