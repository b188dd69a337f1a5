#pragma once
// The lines sim/hubclient writes for the broadcasts it hears (header
// only, over the NE manager centre's messages of libasn_hubkeep), also read
// by the tests that hear the same broadcasts themselves.
#include <cstdint>
#include <string>

#include "HubkeepFrame.h"

namespace tolva_sim {

// "type/handle" of a process.
inline std::string ProcText(const asn_frame::AsnFrameProcID& p) {
  return std::to_string(p.procType.Value()) + "/" + std::to_string(p.procHandle.Value());
}

// `srcProcID`, "->snkProcID" when present, " state N" when present, then the
// NE ids: "3010/5->3010/5 [41,]".
inline std::string AnnouncementText(const asn_frame::AsnDevIDListOfNEMgr& m) {
  std::string s = ProcText(*m.srcProcID);
  if (m.snkProcID.get() != nullptr) s += "->" + ProcText(*m.snkProcID.get());
  if (m.procState.get() != nullptr) s += " state " + std::to_string(m.procState.get()->Value());
  s += " [";
  for (const AsnInt& id : m.devIDList) s += std::to_string(id.Value()) + ",";
  return s + "]";
}

// The line of one broadcast: its command, then the announcement.
inline std::string HeardLine(uint32_t code, const asn_frame::AsnDevIDListOfNEMgr& m) {
  return std::to_string(code) + " " + AnnouncementText(m);
}

}  // namespace tolva_sim
