/*
 * Collects annotation texts under named managers and passes them on. addAnnotations checks the
 * shape, keeps the text in its manager's short history and hands it to the shared sink, or to the
 * debug log when no sink is set. One mutex guards the managers, the sink and all histories.
 */
#include "ZETOCallChain.h"

#include <map>
#include <memory>
#include <mutex>

#include "ZetoHostLog.h"

namespace ZETOcommon {
namespace {

std::mutex& Lock() {
  static std::mutex m;
  return m;
}
ZETOCallChainInstMgr::Sink& SinkRef() {
  static ZETOCallChainInstMgr::Sink s;
  return s;
}

// A cheap shape check: the text is one bracketed array.
bool LooksLikeArray(const std::string& t) {
  size_t b = t.find_first_not_of(" \t\r\n");
  size_t e = t.find_last_not_of(" \t\r\n");
  // For blank text b is npos and the test stops before t[e] is read. What lies between the
  // brackets is not parsed.
  return b != std::string::npos && t[b] == '[' && t[e] == ']';
}

}  // namespace

ZETOCallChainInstMgr* ZETOCallChainInstMgr::Instance(const std::string& name) {
  if (name.empty()) return nullptr;
  static std::map<std::string, std::unique_ptr<ZETOCallChainInstMgr>> managers;
  std::lock_guard<std::mutex> lock(Lock());
  // Managers are not removed from the map, so the returned pointer stays usable while the map
  // exists.
  auto& slot = managers[name];
  if (!slot) slot.reset(new ZETOCallChainInstMgr(name));
  return slot.get();
}

int ZETOCallChainInstMgr::addAnnotations(const std::string& jsonArray) {
  if (!LooksLikeArray(jsonArray)) return -1;
  Sink sink;
  {
    std::lock_guard<std::mutex> lock(Lock());
    m_received.push_back(jsonArray);
    // The 257th text pushes out the oldest.
    if (m_received.size() > 256) m_received.erase(m_received.begin());
    sink = SinkRef();
  }
  // The copied sink runs after the lock is released, so it may call Received or addAnnotations
  // itself without a deadlock.
  if (sink) {
    sink(m_name, jsonArray);
  } else {
    ZetoHostLog(ZETO_HLOG_DEBUG, "callchain", "%s annotations: %s", m_name.c_str(), jsonArray.c_str());
  }
  return 0;
}

std::vector<std::string> ZETOCallChainInstMgr::Received() const {
  std::lock_guard<std::mutex> lock(Lock());
  return m_received;
}

void ZETOCallChainInstMgr::ClearReceived() {
  std::lock_guard<std::mutex> lock(Lock());
  m_received.clear();
}

void ZETOCallChainInstMgr::SetSink(Sink sink) {
  std::lock_guard<std::mutex> lock(Lock());
  SinkRef() = std::move(sink);
}

}  // namespace ZETOcommon
