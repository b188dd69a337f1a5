#pragma once
// The NE-manager module's PLQP message adapter: command 4025113 sends one
// PLQP command (a Qx packet whose data is a PLQP head beginning "@SBS" and
// the command's data) to a PLQP NE and answers with the NE's answer, paired
// by the serial the module writes into the head.

namespace nemgr_plqp {

constexpr unsigned long CMD_PLQP_COMMAND = 4025113;

// Registers the message adapter with the PLQP protocol adapter and for the
// command's task messages.
void Start();
// Removes it again.
void Stop();

}  // namespace nemgr_plqp
