#pragma once
// The IP pool side of the stand-in services: IPv4 pools, the addresses in
// use in each ("Configured" when set on some port), the paged pool list and
// the usage query by address, with fault switches. See ippool_service.cpp.

#include "emf_service.h"

namespace simir {

// Answers the request when it is one of the pool service's (or of its
// /sim/ippool controls); false otherwise.
bool IpPoolHandle(const Request& req, Reply& reply);
// Empties the pools and clears the faults.
void IpPoolReset();
// The subnet table from the "subnets" of a network file ({"subnetID",
// "name", "parentID"}): resource id the subnet id, native id
// "SUBNET=<id>", owner 100, parents nearest first up to "Root".
void IpPoolLoadNetworkSubnets(const Json::Value& subnets);

}  // namespace simir
