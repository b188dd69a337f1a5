#pragma once
// The boards that belong to ONEs, from the inventory data layer, and the ONE
// of a board in such a list.

#include <cstdint>
#include <list>

#include "UtilMibTrail.h"

// Appends the boards of the ONE (of every ONE for 0); the NE id is only
// logged. 0 with nothing added when the data layer interface is missing;
// otherwise 0 or the first failing ONE's code (the boards read until then
// are kept).
unsigned long GetOneShelfSlot(std::list<ns_utilmib::TNOneCPKey>& boards, unsigned long oneID, unsigned long neID);
// Empties the list, then the boards of every ONE.
unsigned long GetOneShelfSlot(std::list<ns_utilmib::TNOneCPKey>& boards);

// The ONE of the board of the NE at shelf and slot (a slot of 65536 or more
// carries its shelf), 0 when the list has no such board.
uint64_t FindOneOfBoard(const std::list<ns_utilmib::TNOneCPKey>& boards, uint64_t neID, int shelf, uint64_t slot);
