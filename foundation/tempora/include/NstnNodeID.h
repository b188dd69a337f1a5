#pragma once
// Node id texts of NE ids, submap ids, UUIDs and the management centre's
// feature switches.
//
// An NE id up to 1048575 names virtual node (id % 10000) of NE (id / 10000):
// "NE=3,VNO=5" for 30005. Larger ids are "ONE=<id>" for optical NEs and
// "NE=<id>" otherwise.

#include <string>

namespace NSTN_util {

std::string GetVirtaulNodeIDByNeID(int neId);
// 0 when the text holds no readable node id.
int GetNeIDByVirtaulNodeID(const std::string nodeId);
bool IsVirtualNodeID(const std::string nodeId);
// "S12" and "12" give 12; anything else -1.
int ConvertSubmapIDToObjID(const std::string submapId);
// A new time-based UUID text; empty when none can be made.
std::string GenerateUUID();

// Reads a user-configuration item of the management centre as a plain
// decimal number (digits only). On failure it waits 3 seconds (host clock)
// and reads again: three more times when `retryThrice`, else once. The
// number and ok = true, or -1 and ok = false.
int GetBoolIntEnvVarFromMC(const std::string subSystem, const std::string item, const bool& retryThrice, bool& ok);

// Feature switches of subsystem "Nml_common" ("bSupportIPL2LinkTrail",
// "DialpaneSupportCopyNE"): on when the item is 1. Once read, the answer is
// kept for the life of the process; a failed read is tried again next call.
bool IsSupportIPL2LinkTrail();
bool IsSupportCopyNE();

}  // namespace NSTN_util
