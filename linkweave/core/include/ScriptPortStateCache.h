#pragma once
// The port use states of a running fibre script import: while the import
// runs, the use check of fibre ends reads the states the import has taken so
// far instead of the fibre cache's.

#include <cstdint>
#include <map>
#include <mutex>

#include "UtilMibPortIndex.h"

class ScriptPortStateCache {
 public:
  static ScriptPortStateCache* Instance();

  void SetImportRunning(bool running);
  bool IsImportRunning() const;
  // The state the import holds for the port; 0 when it holds none.
  uint16_t GetState(const ns_utilmib::TNCPPortIndex& port) const;
  void SetState(const ns_utilmib::TNCPPortIndex& port, uint16_t state);
  // Forgets every state and ends the import.
  void Clear();

 private:
  mutable std::mutex m_mutex;
  bool m_bRunning = false;
  std::map<ns_utilmib::TNCPPortIndex, uint16_t> m_mapState;
};
