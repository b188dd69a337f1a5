#pragma once
// The pipes of another management system, fetched with the pipe query that
// this module also serves for them (11534908).

#include <cstdint>
#include <list>
#include <utility>

#include "FiberPipeDBAccess.h"
#include "UtilMibLinkweave.h"

constexpr unsigned long FIBER_CMD_GET_ALL_DUCK = 0xb0023c;  // 11534908

// A fetched pipe (name and attributes; the id stays 0) with its fibres.
using FetchedPipe = std::pair<TEFiberPipe, std::list<ns_utilmib::TELinkweave>>;

// Asks the management system `emsID` (the process the NE proxy names as the
// owner of that id) for every pipe, userID -1 and no pipe ids, and appends
// the pipes of its reply. 0; the owner look-up's or the command layer's code
// (logged); or the retCode of the reply's result, whose pipes are appended
// all the same.
uint32_t QueryPipeAndLinkweave(int emsID, std::list<FetchedPipe>& out);
