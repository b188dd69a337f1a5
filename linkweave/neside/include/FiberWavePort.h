#pragma once
// Whether a port can carry a microwave link.

#include <vector>

#include "HostInvRecords.h"

// False when the port's type is not among the allowed ones (an empty list
// allows every type), the board record is empty, the NE is virtual, an
// interface board's port is not a microwave port (2817, 1802), the port is in
// use as a source end, or the NE is a shelf of a ONE and, by that ONE's
// boards, the port's board belongs to another ONE than the port names.
bool IsPortSupportWave(const TNNEInfo& ne, const TNCPInfo& board, const TNCPPort& port,
                       const std::vector<int>& portTypes);
