#pragma once
// The port use states of a running fibre script import: while the import
// runs, the use check of fibre ends reads the states the import has taken so
// far instead of the fibre cache's.

#include <cstdint>
#include <map>
#include <mutex>

#include "UtilMibLinkweave.h"
#include "UtilMibPortIndex.h"

class ScriptPortStateCache {
 public:
  // The process's cache, made on first use under the host's static-object
  // lock and kept until the process ends; null when that lock cannot be
  // taken.
  static ScriptPortStateCache* Instance();

  void SetImportRunning(bool running);
  bool IsImportRunning() const;
  // The state the import holds for the port; 0 when it holds none.
  uint16_t GetState(const ns_utilmib::TNCPPortIndex& port) const;
  // The fibre's ends as the import sees them: its source port 1 (both
  // directions) when it was the sink of a one-way fibre, else kept; 2 when
  // new and the fibre is one-way, else 1. Its sink port likewise (3 when new
  // and one-way; a source of a one-way fibre becomes 1).
  void AddFiber(const ns_utilmib::TELinkweave& fiber);
  // Forgets the states (the import flag stays).
  void ClearStates();
  // Forgets every state and ends the import.
  void Clear();

 private:
  mutable std::mutex m_mutex;
  bool m_bRunning = false;
  std::map<ns_utilmib::TNCPPortIndex, uint16_t> m_mapState;
};
