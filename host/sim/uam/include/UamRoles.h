#pragma once
// The roles table of the user-access management stand-ins:
//
//   {"roles": [{"id": 3, "name": "ops", "users": [5, 6]}, ...],
//    "pageTotals": {"2": 9}}
//
// A role may lack "id" or "name" (it is served as it stands). "pageTotals"
// makes the role directory report another page count for the pages named.
#include <json/json.h>

#include <string>

namespace tolva_sim {

// False when the file is missing or not a JSON object.
bool LoadUamRoles(const std::string& path, Json::Value& root);
// Whether the role lists the user among its "users".
bool UamRoleHasUser(const Json::Value& role, Json::Int64 userId);

}  // namespace tolva_sim
