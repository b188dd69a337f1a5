#pragma once
// The inventory core's records about fibres: the topology names and the
// resource UUIDs that other services know the fibres by.

#include <string>

namespace NSUN_INVCOREMgr {

// Records the name under which a fibre is known to the topology. A fibre id
// of 0 names no fibre and is refused (logged, nothing written).
void UpdateFiberNameById(int fiberID, const std::string& name);
// The recorded topology name; 0 when found, non-zero otherwise.
int GetFiberNameById(int fiberID, std::string& name);
// Records the resource UUID of a fibre: 0, or a non-zero code.
int AddFiberUUIDByFiberId(int fiberID, const std::string& uuid);
// The recorded UUID; 0 when found, non-zero otherwise.
int GetFiberUUIDByFiberId(int fiberID, std::string& uuid);

}  // namespace NSUN_INVCOREMgr
