#include "UamService.h"

#include "UamRoles.h"
#include "ZetoSecStore.h"

namespace tolva_sim {

UamService::UamService(const std::string& rolesFile, const std::string& workDir, bool tls,
                       const std::string& certFile, const std::string& keyFile)
    : m_rolesFile(rolesFile), m_peer(tls, workDir, certFile, keyFile) {
  m_peer.SetHandler([this](const RestPeer::Request& r) { return Serve(r); });
}

UamService::~UamService() {
  m_peer.SetHandler([](const RestPeer::Request&) { return RestPeer::Answer{503, "{}"}; });
}

RestPeer::Answer UamService::Serve(const RestPeer::Request& req) {
  if (req.method != "GET") return {405, "{}"};
  RestPeer::Answer a;
  auto known = [](Json::Int64 user) {
    ZetoSecUser u;
    return ZetoGetSecStore().GetUser(static_cast<uint32_t>(user), u) == 0;
  };
  if (!UamAnswer(m_rolesFile, req.path, QueryParam(req.query, "pageSize"), QueryParam(req.query, "pageNo"), known,
                 a.status, a.body))
    return {404, "{}"};
  return a;
}

}  // namespace tolva_sim
