#pragma once
// The stand-in id-mapping service: native id -> resource id mappings.
// See idmapping_service.cpp.

#include "emf_service.h"

namespace simir {

// Serves the id-mapping paths and their /sim/ controls; false for any other
// request (also for PUT /sim/reset, which it obeys and leaves to the others).
bool IdMappingHandle(const Request& req, Reply& reply);

// The mappings registered with `sourceTag`, as resource objects
// {"resId", "nativeId"}: what the registering process made is known here.
std::vector<Json::Value> IdMappedObjects(const std::string& sourceTag);

}  // namespace simir
