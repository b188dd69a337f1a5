#pragma once
// The NE-manager module's part on the Qx road: the GNE connections, the NEs
// registered with the link layer, and command 4025110 that sends one Qx
// command to an NE and answers with the NE's answer; 4025111 subscribes a
// process to NE reports.

#include <cstdint>
#include <string>
#include <vector>

#include "NemgrModule.h"

namespace nemgr_qx {

constexpr unsigned long CMD_QX_COMMAND = 4025110;
constexpr unsigned long CMD_QX_SUBSCRIBE = 4025111;
// A report forwarded to a subscribing process (nemgr_qx::AsnQxReport).
constexpr unsigned long CMD_QX_REPORT = 4025112;

// Opens the connection of every GNE of the table (its NEs are registered
// with the link layer once it is up) and installs the message adapters.
void Start();
// Closes the GNE connections and removes the message adapters.
void Stop();
// Follows the NE table: an added NE is registered when its GNE is
// connected, removed NEs leave the link layer.
void NeAdded(const NemgrNe& ne);
void NesRemoved(const std::vector<uint32_t>& neIds);
// Whether a GNE of the table is one of the Qx road's (neither TL1 nor SMP).
bool IsQxGne(const NemgrGne& g);
// Follows the GNE table: an added Qx GNE is connected at once (its NEs are
// registered once it is up), a removed one is closed and its NEs leave the
// link layer.
void GneAdded(const NemgrGne& gne);
void GneRemoved(uint32_t groupId, uint32_t gneId);
// One Qx5 command of this process's own (no user behind it) to an NE, sent
// on its GNE's connection without the NE's login test: 0 with the NE's
// result word and the answer's data; else the adapter's code (0x10000010
// when its GNE is not connected, 0x10000012 when no answer came).
int SendOwnQx5(uint32_t neId, uint16_t code, const std::string& params, uint16_t& neResult, std::string& data);

}  // namespace nemgr_qx
