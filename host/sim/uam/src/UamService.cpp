/*
 * Serves pages of the role directory and the roles of single users to GET requests. Serve reads
 * the roles file again for each request, so an edited table takes effect without a restart. A
 * user's roles need two sources: the user must exist in the security store, and the table then
 * says which roles list that user.
 */
#include "UamService.h"

#include <cstdlib>

#include "UamRoles.h"
#include "ZetoSecStore.h"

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
  // Nine digits keep page * size within 64 bits and a user id within 32.
  if (s.empty() || s.size() > 9) return -1;
  for (char c : s)
    if (c < '0' || c > '9') return -1;
  return std::atoll(s.c_str());
}

// Leaves out "users", and keeps an absent "id" or "name" absent instead of sending null.
Json::Value Role(const Json::Value& r) {
  Json::Value out(Json::objectValue);
  if (r.isMember("id")) out["id"] = r["id"];
  if (r.isMember("name")) out["name"] = r["name"];
  return out;
}

}  // namespace

UamService::UamService(const std::string& rolesFile, const std::string& workDir, bool tls)
    : m_rolesFile(rolesFile), m_peer(tls, workDir) {
  m_peer.SetHandler([this](const RestPeer::Request& r) { return Serve(r); });
}

UamService::~UamService() {
  // The first handler captured this; the peer is destroyed only after this body, so it must stop
  // calling into the object.
  m_peer.SetHandler([](const RestPeer::Request&) { return RestPeer::Answer{503, "{}"}; });
}

RestPeer::Answer UamService::Serve(const RestPeer::Request& req) {
  if (req.method != "GET") return {405, "{}"};
  Json::Value table;
  if (!LoadUamRoles(m_rolesFile, table)) return {500, R"({"error": "no roles table"})"};
  const Json::Value& roles = table["roles"];
  if (req.path == kRolePage) {
    Json::Int64 size = Number(QueryParam(req.query, "pageSize"));
    Json::Int64 page = Number(QueryParam(req.query, "pageNo"));
    // Number gives -1 for bad text. Zero is refused too: pages count from 1 and size is a divisor
    // below.
    if (size <= 0 || page <= 0) return {400, R"({"error": "bad paging"})"};
    Json::Int64 n = roles.isArray() ? static_cast<Json::Int64>(roles.size()) : 0;
    Json::Value out(Json::objectValue);
    out["data"] = Json::Value(Json::arrayValue);
    // With 5 roles and size 2, page 3 holds index 4 only and the total is 3 pages. A page past the
    // end gives empty data with status 200.
    for (Json::Int64 i = (page - 1) * size; i < n && i < page * size; ++i)
      out["data"].append(Role(roles[static_cast<Json::ArrayIndex>(i)]));
    Json::Int64 total = n == 0 ? 1 : (n + size - 1) / size;
    // Replaces the page count on this page's answer only; the data and "total" stay true to the
    // table.
    const Json::Value& forced = table["pageTotals"][std::to_string(page)];
    out["totalPageNo"] = forced.isIntegral() ? forced.asInt64() : total;
    out["total"] = n;
    return {200, Text(out)};
  }
  const std::string prefix = kUsersPrefix, suffix = kRolesSuffix;
  // The length test demands at least one character between prefix and suffix, which also keeps the
  // two from overlapping and the substr length from wrapping.
  if (req.path.size() > prefix.size() + suffix.size() && req.path.compare(0, prefix.size(), prefix) == 0 &&
      req.path.compare(req.path.size() - suffix.size(), suffix.size(), suffix) == 0) {
    Json::Int64 user = Number(req.path.substr(prefix.size(), req.path.size() - prefix.size() - suffix.size()));
    ZetoSecUser u;
    // An unknown user gets 404, while a known user without roles gets 200 and an empty list.
    if (user <= 0 || ZetoGetSecStore().GetUser(static_cast<uint32_t>(user), u) != 0) return {404, "{}"};
    Json::Value out(Json::arrayValue);
    if (roles.isArray())
      for (const Json::Value& r : roles)
        if (UamRoleHasUser(r, user)) out.append(Role(r));
    return {200, Text(out)};
  }
  return {404, "{}"};
}

}  // namespace tolva_sim
