#include "uam_service.h"

#include "UamRoles.h"

namespace simir {

namespace {
std::string g_rolesFile;  // set before the server starts
}  // namespace

void UamSetRolesFile(const std::string& path) { g_rolesFile = path; }

bool UamHandle(const Request& req, Reply& reply) {
  static const std::string kRest = "/rest/plat/uam/";
  if (g_rolesFile.empty() || req.path.compare(0, kRest.size(), kRest) != 0) return false;
  if (req.method != "GET") {
    reply.status = 405;
    reply.body = "{}";
    return true;
  }
  auto param = [&](const char* name) {
    auto it = req.query.find(name);
    return it == req.query.end() ? std::string() : it->second;
  };
  // The gateway knows no user store: every user the table names, or not,
  // is a user (one without roles gets an empty list).
  auto anyUser = [](Json::Int64) { return true; };
  const std::string pageSize = param("pageSize"), pageNo = param("pageNo");
  if (tolva_sim::UamAnswer(g_rolesFile, req.path, pageSize, pageNo, anyUser, reply.status, reply.body)) return true;
  // The users' roles are asked under the REST access point ("/rest" + the
  // service's own path).
  return tolva_sim::UamAnswer(g_rolesFile, req.path.substr(5), pageSize, pageNo, anyUser, reply.status, reply.body);
}

}  // namespace simir
