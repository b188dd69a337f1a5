#pragma once
// A stand-in of the resource service: NE lookups by native id from its own
// NE table (see README.md).

#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "RestPeer.h"

namespace tolva_sim {

class ResourceService {
 public:
  enum Mode { NORMAL, HTTP_500, NOT_JSON };

  explicit ResourceService(const std::string& workDir);
  int Port() const { return m_peer.Port(); }
  std::string BaseUrl() const { return m_peer.BaseUrl(); }
  std::string CertFile() const { return m_peer.CertFile(); }

  void AddNe(uint32_t id);
  void RemoveNe(uint32_t id);
  void Normal() { SetMode(NORMAL); }
  void FailWith500() { SetMode(HTTP_500); }
  void AnswerNotJson() { SetMode(NOT_JSON); }
  std::vector<RestPeer::Request> Requests() { return m_peer.Requests(); }
  void ClearRequests() { m_peer.ClearRequests(); }

 private:
  void SetMode(Mode m);
  RestPeer::Answer Serve(const RestPeer::Request& req);
  RestPeer m_peer;
  std::mutex m_mutex;
  std::set<uint32_t> m_nes;
  Mode m_mode = NORMAL;
};

}  // namespace tolva_sim
