#include "UamRoles.h"

#include <cstdlib>
#include <fstream>

namespace tolva_sim {

namespace {

const char kRolePage[] = "/rest/plat/uam/v1/roles/page/page";
const char kUsersPrefix[] = "/plat/uam/v1/users/";
const char kRolesSuffix[] = "/roles";

std::string Text(const Json::Value& v) {
  Json::StreamWriterBuilder w;
  w["indentation"] = "";
  return Json::writeString(w, v);
}

// A decimal number of 1..9 digits, else -1.
Json::Int64 Number(const std::string& s) {
  if (s.empty() || s.size() > 9) return -1;
  for (char c : s)
    if (c < '0' || c > '9') return -1;
  return std::atoll(s.c_str());
}

Json::Value Role(const Json::Value& r) {
  Json::Value out(Json::objectValue);
  if (r.isMember("id")) out["id"] = r["id"];
  if (r.isMember("name")) out["name"] = r["name"];
  return out;
}

}  // namespace

bool LoadUamRoles(const std::string& path, Json::Value& root) {
  std::ifstream in(path);
  if (!in) return false;
  Json::CharReaderBuilder b;
  std::string errs;
  return Json::parseFromStream(b, in, &root, &errs) && root.isObject();
}

bool UamRoleHasUser(const Json::Value& role, Json::Int64 userId) {
  if (!role.isObject() || !role["users"].isArray()) return false;
  for (const Json::Value& u : role["users"])
    if (u.isIntegral() && u.asInt64() == userId) return true;
  return false;
}


bool UamAnswer(const std::string& rolesFile, const std::string& path, const std::string& pageSize,
               const std::string& pageNo, const std::function<bool(Json::Int64)>& knownUser, int& status,
               std::string& body) {
  const std::string prefix = kUsersPrefix, suffix = kRolesSuffix;
  const bool page = path == kRolePage;
  const bool user = path.size() > prefix.size() + suffix.size() && path.compare(0, prefix.size(), prefix) == 0 &&
                    path.compare(path.size() - suffix.size(), suffix.size(), suffix) == 0;
  if (!page && !user) return false;
  Json::Value table;
  if (!LoadUamRoles(rolesFile, table)) {
    status = 500;
    body = R"({"error": "no roles table"})";
    return true;
  }
  const Json::Value& roles = table["roles"];
  if (page) {
    Json::Int64 size = Number(pageSize);
    Json::Int64 no = Number(pageNo);
    if (size <= 0 || no <= 0) {
      status = 400;
      body = R"({"error": "bad paging"})";
      return true;
    }
    Json::Int64 n = roles.isArray() ? static_cast<Json::Int64>(roles.size()) : 0;
    Json::Value out(Json::objectValue);
    out["data"] = Json::Value(Json::arrayValue);
    for (Json::Int64 i = (no - 1) * size; i < n && i < no * size; ++i)
      out["data"].append(Role(roles[static_cast<Json::ArrayIndex>(i)]));
    Json::Int64 total = n == 0 ? 1 : (n + size - 1) / size;
    const Json::Value& forced = table["pageTotals"][std::to_string(no)];
    out["totalPageNo"] = forced.isIntegral() ? forced.asInt64() : total;
    out["total"] = n;
    status = 200;
    body = Text(out);
    return true;
  }
  Json::Int64 id = Number(path.substr(prefix.size(), path.size() - prefix.size() - suffix.size()));
  if (id <= 0 || !knownUser(id)) {
    status = 404;
    body = "{}";
    return true;
  }
  Json::Value out(Json::arrayValue);
  if (roles.isArray())
    for (const Json::Value& r : roles)
      if (UamRoleHasUser(r, id)) out.append(Role(r));
  status = 200;
  body = Text(out);
  return true;
}

}  // namespace tolva_sim
