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
    std::lock_guard<std::mutex> l(m_lock);
    for (const NemgrGne& g : GetGneList()) {
      if (!wanted(g)) continue;
      if (g.port <= 0 || g.port > 65535) {
        ZetoHostLog(ZETO_HLOG_WARN, "nemgr", "%sGNE %#x has no port: not connected", road, g.gneId);
        continue;
      }
      const int rc = ZetoConnectorMgr::Instance()->Open(g.groupId, g.gneId, g.address, static_cast<uint16_t>(g.port),
                                                        g.commuProtType, g.ControlPara(), handler);
      if (rc != 0) {
        ZetoHostLog(ZETO_HLOG_WARN, "nemgr", "%sGNE %#x at %s:%d: connection not opened (%#x)", road, g.gneId,
                    g.address.c_str(), g.port, static_cast<unsigned>(rc));
        continue;
      }
      m_opened.emplace_back(g.groupId, g.gneId);
    }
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
