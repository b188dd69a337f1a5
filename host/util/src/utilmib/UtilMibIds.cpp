/*
 * Sorts device ids by numeric range and packs a shelf and a slot into one number that SplitBigSlot
 * takes apart again.
 */
#include "UtilMibIds.h"

namespace ns_utilmib {

bool IsNeID(unsigned long id) {
  return (id >= 0x300000UL && id <= 0x39FFFFUL) || (id >= 0xA000000UL && id <= 0xCFFFFFFUL);
}

bool IsONeID(unsigned long id) {
  return (id >= 0x3E0000UL && id <= 0x3F7FFFUL) || (id >= 0xE000000UL && id <= 0xEFFFFF0UL);
}

bool IsIdelONeID(unsigned long id) { return id == IDLE_ONE_ID; }

unsigned long GetBigSlotByShelfSlot(int shelf, unsigned long slot) {
  // Without a shelf no high bits are set, so SplitBigSlot answers -1; shelf 2 with slot 3 packs to
  // 0x20003.
  if (shelf <= 0) return slot;
  return (slot & 0xFFFFUL) | (static_cast<unsigned long>(shelf) << 16);
}

void SplitBigSlot(unsigned long bigSlot, int& shelf, unsigned long& slot) {
  if (bigSlot > 0xFFFFUL) {
    shelf = static_cast<int>(bigSlot >> 16);
    slot = bigSlot & 0xFFFFUL;
  } else {
    shelf = -1;
    slot = bigSlot;
  }
}

}  // namespace ns_utilmib
