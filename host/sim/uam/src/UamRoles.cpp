/*
 * Loads the roles table from its file and tells whether a role lists a given user.
 */
#include "UamRoles.h"

#include <fstream>

namespace tolva_sim {

bool LoadUamRoles(const std::string& path, Json::Value& root) {
  std::ifstream in(path);
  if (!in) return false;
  Json::CharReaderBuilder b;
  std::string errs;
  return Json::parseFromStream(b, in, &root, &errs) && root.isObject();
}

bool UamRoleHasUser(const Json::Value& role, Json::Int64 userId) {
  if (!role.isObject() || !role["users"].isArray()) return false;
  // Entries that are not whole numbers are skipped, since asInt64 would throw on a text.
  for (const Json::Value& u : role["users"])
    if (u.isIntegral() && u.asInt64() == userId) return true;
  return false;
}

}  // namespace tolva_sim
