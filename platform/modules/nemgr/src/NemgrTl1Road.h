#pragma once
// The NE-manager module's part on the TL1 road: the connections of the TL1
// GNEs of the table (communication protocol type 10), the TL1 NEs registered
// behind them, command 4025120 that sends one TL1 command to an NE and
// answers with the NE's answer, and 4025121 that subscribes a process to the
// NEs' autonomous messages (each forwarded as 4025122).

#include <cstdint>
#include <vector>

#include "NemgrModule.h"

namespace nemgr_tl1 {

constexpr unsigned long CMD_TL1_COMMAND = 4025120;
constexpr unsigned long CMD_TL1_SUBSCRIBE = 4025121;
constexpr unsigned long CMD_TL1_REPORT = 4025122;
// The GNE table's communication protocol type of a TL1 GNE.
constexpr int TL1_GNE_TYPE = 10;
// The NE table's protocol type of a TL1 NE.
constexpr int TL1_NE_TYPE = 10;

// Installs the message and report adapters and opens the TL1 GNE
// connections.
void Start();
// Closes them; subscriptions end.
void Stop();
// Follows the tables while the road runs: a TL1 NE added is registered
// with the TL1 adapter when its GNE is connected, removed NEs are
// unregistered; a TL1 GNE added is connected, a removed one closed (its NEs
// leave the adapter).
void NeAdded(const NemgrNe& ne);
void NesRemoved(const std::vector<uint32_t>& neIds);
void GneAdded(const NemgrGne& gne);
void GneRemoved(uint32_t groupId, uint32_t gneId);

}  // namespace nemgr_tl1
