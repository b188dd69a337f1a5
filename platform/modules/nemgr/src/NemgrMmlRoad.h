#pragma once
// The NE-manager module's NE MML part: one MML object (a TENeMmlCommuInfo)
// per MML NE of the table (protocol type 5), registered with the NE MML
// protocol adapter while the NE is managed here and removed with it, and
// command 4025114 that sends one MML command text to such an NE and answers
// with the NE's MML frame. MML travels over the SMP connection.

#include <cstdint>
#include <string>
#include <vector>

#include "NemgrModule.h"

namespace nemgr_mml {

constexpr unsigned long CMD_MML_COMMAND = 4025114;
// The NE table's protocol type of an NE MML NE.
constexpr int MML_NE_TYPE = 5;
// The packet type of the NMID request an NE that refused its NMID gets.
constexpr uint16_t NMID_REQUEST_TYPE = 101;

// Registers an MML object for every MML NE of the table.
void Start();
// Unregisters (and so deletes) them.
void Stop();
// Follows the table: an MML NE added gets its object, removed ones lose it.
void NeAdded(const NemgrNe& ne);
void NesRemoved(const std::vector<uint32_t>& neIds);

// Sends the text to the NE and waits up to `waitSec` for its MML frame: 0
// and the frame's text; nemgr::ERR_NO_SUCH_NE for an NE without MML object,
// 0x10000010 without an SMP connection, the send's error, or 0x10000012
// when no frame came.
int Command(uint32_t neId, const std::string& text, int waitSec, std::string& answer);
// Diagnostics: whether the NE has an MML object, and whether its NMID
// answer is still awaited.
bool HasMmlObject(uint32_t neId);
bool NmidPending(uint32_t neId);

}  // namespace nemgr_mml
