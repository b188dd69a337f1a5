#pragma once
// The ONE of a board in a list of the boards of ONEs
// (NeDBaccess::GetOneShelfSlot).

#include <cstdint>
#include <list>
#include <map>

#include "UtilMibPortIndex.h"
#include "UtilMibTrail.h"

// The ONE of the first board of the NE whose big slot is that of shelf and
// slot (ns_utilmib::GetBigSlotByShelfSlot), 0 when the list has none.
uint64_t FindOneByShelfSlot(const std::list<ns_utilmib::TNOneCPKey>& boards, uint64_t neID, int shelf,
                            uint64_t slot);

// A ONE and its boards.
struct FiberOneBoards {
  uint64_t m_oneID = 0;
  std::list<ns_utilmib::TNOneCPKey> m_boards;
};
// The first ONE that lists a board of the NE at shelf 0 and the slot; 0 when
// none does.
uint64_t FindOneOfBoard(const std::list<FiberOneBoards>& ones, uint64_t neID, uint64_t slot);

// Gives the port index of a fibre end on a transmission NE the ONE of its
// board: shelf and slot are taken from a combined slot (65536 or more) or,
// on shelf-capable NE types (the type from the map; an NE missing from it is
// entered with type 0), a negative shelf becomes 0; the ONE is that of the
// board in the list, and a placeholder ONE is asked of the NE's manager
// (NeDBaccess::QiGetCPOneInfo). Ends on other NEs are left alone. 0, or the failing
// query's code.
unsigned long GetPortOneInfo(const std::list<ns_utilmib::TNOneCPKey>& boards, std::map<uint64_t, int>& neTypes,
                             ns_utilmib::TNCPPortIndex& port, uint64_t neID, int shelf, uint64_t slot, int subSlot);
