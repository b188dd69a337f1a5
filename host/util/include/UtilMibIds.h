#pragma once
// What kind of object a device id names, and the combined shelf-and-slot
// number of the host's network model.

namespace ns_utilmib {

// An NE id: 0x300000..0x39FFFF or 0xA000000..0xCFFFFFF.
bool IsNeID(unsigned long id);
// A ONE id (optical NE made of shelves): 0x3E0000..0x3F7FFF or
// 0xE000000..0xEFFFFF0.
bool IsONeID(unsigned long id);
// The placeholder ONE id 0x3E0000 that stands for a ONE not yet resolved.
bool IsIdelONeID(unsigned long id);
constexpr unsigned long IDLE_ONE_ID = 0x3E0000;

// The slot number that carries its shelf: slot | shelf << 16 for a shelf of 1
// or more; the slot alone when the shelf is 0 or negative (none).
unsigned long GetBigSlotByShelfSlot(int shelf, unsigned long slot);
// The reverse: shelf and slot of a combined number (shelf -1 when it has none).
void SplitBigSlot(unsigned long bigSlot, int& shelf, unsigned long& slot);

}  // namespace ns_utilmib
