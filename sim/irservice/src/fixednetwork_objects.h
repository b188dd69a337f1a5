#pragma once
// Nested filters of the network-element and port object pages
// ("FixedNetworkElement", "FixedNetworkLTP"): a condition holds "logOp"
// ("and" unless "or") over its "simple" terms and its "complex"
// sub-conditions; the operators "equal", "in", "not equal", "not null" and
// "ip range" ("a.b.c.d|e.f.g.h", both ends inside). See
// fixednetwork_objects.cpp.

#include <json/json.h>

#include <string>

namespace simir {

// True when a filter of one of these types needs the nested reading: it has
// "complex" parts or an operator beyond "equal" and "in".
bool FixedNetworkNested(const std::string& type, const Json::Value& filter);
// Whether a term anywhere in the filter names the owner ("ownerId").
bool FixedNetworkHasOwner(const Json::Value& filter);
// Whether the object meets the filter (an object without "ownerId" is
// owner 100's).
bool FixedNetworkMatches(const Json::Value& filter, const Json::Value& obj);

}  // namespace simir
