#pragma once
// The ONE that holds a board, as the board's NE manager answers it.

#include <cstdint>

constexpr unsigned long FIBER_CMD_GET_CP_ONE = 0x128004B;
constexpr uint16_t FIBER_CP_ONE_PROC = 178;

// The ONE that holds a board is asked with NeDBaccess::QiGetCPOneInfo
// (FiberDBAccess.h).
// The ONE id of the board at shelf and slot (combined), 0 when none.
uint64_t GetONEIDByShelfSlot(uint64_t neID, int shelf, uint64_t slot);
