#pragma once
// Stand-in for the user-access management service: a REST server on a free
// loopback port that serves the role directory and the roles of a user from
// a roles table file (read again for every request, so a test can change
// it) over the users of the security store (ZetoGetSecStore()).
//
//   GET /rest/plat/uam/v1/roles/page/page?pageSize=N&pageNo=P
//       {"data": [{"id": .., "name": ..}, ...], "totalPageNo": T, "total": n}
//   GET /plat/uam/v1/users/{id}/roles
//       [{"id": .., "name": ..}, ...]; 404 {} for a user the store lacks
//
// The table file is described in README.md; UamRoles.h reads it and answers.

#include <memory>
#include <string>
#include <vector>

#include "RestPeer.h"

namespace tolva_sim {

class UamService {
 public:
  // HTTPS with a certificate made in workDir (trust CertFile()), or with the
  // pair certFile and keyFile when given; or plain HTTP.
  UamService(const std::string& rolesFile, const std::string& workDir, bool tls = true,
             const std::string& certFile = "", const std::string& keyFile = "");
  ~UamService();
  UamService(const UamService&) = delete;
  UamService& operator=(const UamService&) = delete;

  // 0 when the server could not start.
  int Port() const { return m_peer.Port(); }
  std::string BaseUrl() const { return m_peer.BaseUrl(); }
  std::string CertFile() const { return m_peer.CertFile(); }
  std::vector<RestPeer::Request> Requests() { return m_peer.Requests(); }

 private:
  RestPeer::Answer Serve(const RestPeer::Request& req);
  std::string m_rolesFile;
  RestPeer m_peer;
};

}  // namespace tolva_sim
