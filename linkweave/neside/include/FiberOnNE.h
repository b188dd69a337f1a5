#pragma once
// Fibres kept by the NEs themselves: whether an NE takes part, and the
// creation and deletion of one fibre (by its two end ports) on the NEs that
// hold its ends. For an NE that does not take part the operations succeed
// without doing anything, so callers call them for every fibre.

#include <cstdint>
#include <set>
#include <string>

#include <map>

#include "HostInvRecords.h"
#include "UtilMibLinkweave.h"
#include "UtilMibPortIndex.h"

// An NE takes part when the inventory says it synchronises its fibres; a
// fibre between two NEs only when both do and both keep fibres created on
// the NE side. Without the inventory interface nothing is done (success).
TESingleReturn CreateFiberOnNE(const ns_utilmib::TNCPPortIndex& src, const ns_utilmib::TNCPPortIndex& snk);
TESingleReturn DeleteFiberOnNE(const ns_utilmib::TNCPPortIndex& src, const ns_utilmib::TNCPPortIndex& snk);

// "<CIRCUIT_SOURCETP><CIRCUIT_SYMBOL_COLON><NE name>-[Shelf<n>-]<board>-<port>
// <CIRCUIT_SYMBOL_COMMA><CIRCUIT_SINKTP>..." (board: its name, the slot
// number when the board cannot be read; the shelf part only on shelf-capable
// NE types). The output is unchanged when an NE cannot be read.
void BuildFiberEndsText(const ns_utilmib::TNCPPortIndex& src, const ns_utilmib::TNCPPortIndex& snk,
                        std::string& out);

// Adds the end's NE id, or its ONE id when the NE id is 0.
void CollectNeOrOneID(std::set<uint64_t>& ids, const ns_utilmib::TNCPPortIndex& end);
