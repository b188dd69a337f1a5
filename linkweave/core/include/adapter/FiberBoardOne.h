#pragma once
// The ONE that holds a board, as the board's NE manager answers it.

#include <cstdint>

constexpr unsigned long FIBER_CMD_GET_CP_ONE = 0x128004B;
constexpr uint16_t FIBER_CP_ONE_PROC = 178;

// The ONE that holds a board, asked from the board's NE manager (process 178,
// command 0x128004B). 0 with the ONE id written; the receive error; an error
// answer's first error code (0x42008139 when it names none).
unsigned long QiGetCPOneInfo(uint64_t neID, int shelf, uint64_t slot, uint64_t& oneID);
// The ONE id of the board at shelf and slot (combined), 0 when none.
uint64_t GetONEIDByShelfSlot(uint64_t neID, int shelf, uint64_t slot);
