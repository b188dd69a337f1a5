/*
 * Marks NEs as being operated on while a guard holds them, so that two guarded operations do not
 * overlap on one NE. A guard does not wait: if an NE is taken, it reports the first one it finds
 * and holds none.
 */
#include "VUDOMutexOperNE.h"

#include <mutex>

#include "VUDOTrace.h"

namespace VUDO_util {

namespace {

std::mutex& Mutex() {
  static std::mutex m;
  return m;
}

std::set<uint64_t>& InOperation() {
  static std::set<uint64_t> s;
  return s;
}

}  // namespace

TEMutexOperNEGuard::TEMutexOperNEGuard(const std::list<uint64_t>& neIds, bool lock) {
  if (!lock) return;
  const std::set<uint64_t> wanted(neIds.begin(), neIds.end());
  std::lock_guard<std::mutex> g(Mutex());
  std::set<uint64_t>& busy = InOperation();
  for (uint64_t ne : wanted) {
    if (busy.count(ne) != 0) {
      m_ulResult = VUDO_ERR_NE_IN_OPERATION;
      m_strReason = "NE " + std::to_string(ne) + " is being operated";
      TETrace("[TEMutexOperNEGuard] %s", m_strReason.c_str());
      return;
    }
  }
  // Reached only when all are free: with 5 taken, asking for 3 and 5 leaves 3 unmarked.
  busy.insert(wanted.begin(), wanted.end());
  m_held = wanted;
}

TEMutexOperNEGuard::~TEMutexOperNEGuard() { Release(); }

void TEMutexOperNEGuard::Release() {
  // Empty after a refusal or an earlier Release, so NEs held by another guard are not freed here.
  if (m_held.empty()) return;
  std::lock_guard<std::mutex> g(Mutex());
  for (uint64_t ne : m_held) InOperation().erase(ne);
  m_held.clear();
}

}  // namespace VUDO_util
