/*
 * Serves long script runs with a progress signal limited by time and with an event-state
 * registrar, which a Scope object installs on construction and removes on destruction.
 */
#include "FiberScriptSupport.h"

#include <atomic>

#include "ReliableEventProxy.h"
#include "VUDOScriptProgress.h"

namespace {
std::atomic<CFiberScriptEventStat*> g_installed{nullptr};
}

void KeepScriptDetailAlive(time_t& lastDetail) {
  const time_t now = time(nullptr);
  // At a difference of 9 seconds nothing is sent, at 10 it is.
  if (now - lastDetail <= 9) return;
  VUDO_script::SendDetail();
  lastDetail = now;
}

CFiberScriptEventStat::~CFiberScriptEventStat() = default;

int CFiberScriptEventStat::UpdateEventSendState(int, AsnType*, unsigned int&) { return 0; }

int CFiberScriptEventStat::NextEventSendState() { return 0; }

CFiberScriptEventStat* CFiberScriptEventStat::Installed() { return g_installed.load(); }

CFiberScriptEventStat::Scope::Scope() {
  if (VUDO_util::ReliableEventProxy::Instance() == nullptr) return;
  m_stat = new CFiberScriptEventStat();
  g_installed.store(m_stat);
}

CFiberScriptEventStat::Scope::~Scope() {
  if (m_stat == nullptr) return;
  CFiberScriptEventStat* expected = m_stat;
  // Clears the pointer only while it still names this scope's object, so a registrar stored later
  // stays installed.
  g_installed.compare_exchange_strong(expected, nullptr);
  delete m_stat;
}
