#pragma once
// The resource-pool service stand-in: pools of IPv4 addresses by type and
// subnet, and the allocation, pre-allocation, occupation, release and use
// check over its own table of held addresses. See resourcepool_service.cpp.

#include "emf_service.h"

namespace simir {

// Answers the request when it is one of the resource-pool service's (or of
// its /sim/resourcepool controls); false otherwise.
bool ResourcePoolHandle(const Request& req, Reply& reply);
// Empties the pools and the held addresses, clears faults and the log.
void ResourcePoolReset();

}  // namespace simir
