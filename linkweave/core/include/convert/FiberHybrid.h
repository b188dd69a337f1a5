#pragma once
// The hybrid (Ethernet or STM) capacity of microwave ports, as the NE
// managers report it (command 0x280271), and the capacity level of a
// microwave link derived from its two end ports.

#include "FiberConvert.h"

namespace ns_utilmib {
class TENVList;
}

constexpr unsigned long FIBER_CMD_GET_QMR_PORT_INFO = 0x280271;

// Fibre levels: microwave levels start at kMicrowaveFrom; a hybrid fibre's
// level is kHybridBase plus its capacity.
constexpr int kMicrowaveFrom = 0xF000;
constexpr int kHybridBase = 0xE000;

// From the port's attributes: "hybrid_capacitylevel" (1 when absent), then
// "hybrid_ecapacity" for level 1 or "hybrid_stmcapacity" for level 2 (5 when
// absent); any other level keeps its value with capacity 5.
void GetHybridValue(const ns_utilmib::TENVList& attrs, int& level, int& capacity);
// Asks the owning NE managers of the request's ports (one command per owner)
// and stores (level, capacity) per answered port under its NE, slot and port.
// Nothing for an empty request; failures are logged and leave the map as it
// was for those ports.
void GetQMRPortECFromNeMgr(qinventoryport::QAsnGetQMRPortInfoReq& req, HybridCapacityMap& capacities);
// A microwave link above 0xF000 with a message: adds "hybrid_maxcapcicty"
// (its level), asks for both end ports, sets the level to 0xE000 + the
// smallest answered capacity (7424 when none answers) and adds
// "hybrid_capacitylevel" (0 when none answers).
void GetHybridFiberECapacity(ns_utilmib::TELinkweave& fiber, qinventoryfiber::QAsnFiberInfo* msg);
// Copies each pair as a text attribute.
void QAsnNVSList2TENVList(const qcommon::QAsnNVSList& list, ns_utilmib::TENVList& out);
