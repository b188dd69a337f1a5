#pragma once
// The roles table of the user-access management stand-ins:
//
//   {"roles": [{"id": 3, "name": "ops", "users": [5, 6]}, ...],
//    "pageTotals": {"2": 9}}
//
// A role may lack "id" or "name" (it is served as it stands). "pageTotals"
// makes the role directory report another page count for the pages named.
#include <json/json.h>

#include <functional>
#include <string>

namespace tolva_sim {

// False when the file is missing or not a JSON object.
bool LoadUamRoles(const std::string& path, Json::Value& root);
// Whether the role lists the user among its "users".
bool UamRoleHasUser(const Json::Value& role, Json::Int64 userId);

// The service's answer to GET `path` from the table file `rolesFile`:
//   /rest/plat/uam/v1/roles/page/page (pageSize, pageNo: `pageSize`,
//       `pageNo` as given) → {"data": [...], "totalPageNo": T, "total": n}
//   /plat/uam/v1/users/{id}/roles → the user's roles as an array; 404 for a
//       user `knownUser` does not know
// False when the path is none of these. A table that cannot be read: 500.
bool UamAnswer(const std::string& rolesFile, const std::string& path, const std::string& pageSize,
               const std::string& pageNo, const std::function<bool(Json::Int64)>& knownUser, int& status,
               std::string& body);

}  // namespace tolva_sim
