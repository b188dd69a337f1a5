#pragma once
// The NE-manager module's part on the SMP road (process 4025 with
// bEnableSMP): one connection to the SMP peer serves every GNE of the table
// with communication protocol type 11. The peer holds the GNE links; the
// module asks it to add and connect each GNE, registers the NEs behind a
// connected GNE (Qx NEs with the link layer, TL1 NEs with the TL1 adapter),
// forgets them when the GNE or the SMP link is lost, keeps the GNE states
// the peer reports, and wraps the NE traffic of every protocol in SMP
// frames. The existing commands (4025110 Qx, 4025120 TL1) reach NEs behind
// the peer unchanged.

#include <cstdint>

#include "NemgrModule.h"

namespace nemgr_smp {

// The GNE table's communication protocol type of a GNE behind the SMP peer.
constexpr int SMP_GNE_TYPE = 11;

// In the SMP process: installs the connection callbacks, the state report
// handler and the wrapping, and opens the SMP connection. Elsewhere it only
// logs the SMP GNEs it leaves unconnected.
void Start();
// Closes the SMP connection; the callbacks and the wrapping are removed.
void Stop();
// Whether the GNE is one of the table's SMP GNEs (the Qx road leaves its
// NEs to this road).
bool ServesGne(unsigned long gneId);
// Follows the NE table: an NE added behind a connected SMP GNE is
// registered at once (removed NEs leave the adapters through the Qx and
// TL1 roads).
void NeAdded(const NemgrNe& ne);
// Follows the GNE table: an SMP GNE added is added to the peer and
// connected; a deleted one is disconnected and deleted there, its NEs
// forgotten.
void GneAdded(const NemgrGne& gne);
void GneRemoved(uint32_t groupId, uint32_t gneId);

}  // namespace nemgr_smp
