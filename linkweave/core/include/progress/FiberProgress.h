#pragma once
// Progress of the long fibre commands, reported through the module's
// progress service (FiberProgressIF.h) for the task of the calling thread.

#include <cstdint>

// Sends base + 80 / count (100 first when the base is above 99); when the
// client cancelled, sends 100 and returns 0x4200811F. -1 without the service.
uint32_t SendFiberProgress(int base, int count);
// SendFiberProgress when the flag is set, else 0.
uint32_t SendFiberProgressIf(bool send, int base, int count);
