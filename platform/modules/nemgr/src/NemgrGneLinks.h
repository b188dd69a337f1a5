#pragma once
// The GNE connections one road of the NE-manager module opened from the GNE
// table, so that its stop closes exactly those.

#include <mutex>
#include <utility>
#include <vector>

#include "NemgrModule.h"
#include "ZetoConnector.h"
#include "ZetoHostLog.h"

namespace nemgr {

class GneLinks {
 public:
  // Opens a connection to every GNE of the table that `wanted` accepts, with
  // `handler`; a GNE without a port or whose connection is refused is logged
  // (prefixed with `road`, e.g. "TL1 ") and skipped.
  template <class Wanted>
  void OpenAll(Wanted wanted, ZetoConnectionHandler* handler, const char* road) {
    for (const NemgrGne& g : GetGneList())
      if (wanted(g)) Open(g, handler, road);
  }
  // Opens the connection of one GNE (a GNE added to the table while the
  // road runs): whether it was opened; one already open stays as it is.
  bool Open(const NemgrGne& g, ZetoConnectionHandler* handler, const char* road) {
    std::lock_guard<std::mutex> l(m_lock);
    for (const auto& e : m_opened)
      if (e.first == g.groupId && e.second == g.gneId) return true;
    if (g.port <= 0 || g.port > 65535) {
      ZetoHostLog(ZETO_HLOG_WARN, "nemgr", "%sGNE %#x has no port: not connected", road, g.gneId);
      return false;
    }
    const int rc = ZetoConnectorMgr::Instance()->Open(g.groupId, g.gneId, g.address, static_cast<uint16_t>(g.port),
                                                      g.commuProtType, g.ControlPara(), handler);
    if (rc != 0) {
      ZetoHostLog(ZETO_HLOG_WARN, "nemgr", "%sGNE %#x at %s:%d: connection not opened (%#x)", road, g.gneId,
                  g.address.c_str(), g.port, static_cast<unsigned>(rc));
      return false;
    }
    m_opened.emplace_back(g.groupId, g.gneId);
    return true;
  }
  // Closes the connection of one GNE this road opened: whether there was one.
  bool Close(unsigned long group, unsigned long gne) {
    std::lock_guard<std::mutex> l(m_lock);
    for (auto it = m_opened.begin(); it != m_opened.end(); ++it)
      if (it->first == group && it->second == gne) {
        ZetoConnectorMgr::Instance()->Close(group, gne);
        m_opened.erase(it);
        return true;
      }
    return false;
  }
  // Closes every connection OpenAll opened.
  void CloseAll() {
    std::lock_guard<std::mutex> l(m_lock);
    for (const auto& e : m_opened) ZetoConnectorMgr::Instance()->Close(e.first, e.second);
    m_opened.clear();
  }

 private:
  std::mutex m_lock;
  std::vector<std::pair<unsigned long, unsigned long>> m_opened;  // (group, GNE)
};

}  // namespace nemgr
