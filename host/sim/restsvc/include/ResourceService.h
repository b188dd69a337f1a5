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

  // One IP interface of an NE as the topology service reports it.
  struct IpIf {
    uint32_t devId = 0;
    int ifIndex = 0;
    int ifType = 0;
    int adminStatus = 0;
    int operStatus = 0;
    std::string descr;
    std::string ip;
    std::string mask;
  };

  explicit ResourceService(const std::string& workDir);
  int Port() const { return m_peer.Port(); }
  std::string BaseUrl() const { return m_peer.BaseUrl(); }
  std::string CertFile() const { return m_peer.CertFile(); }

  void AddNe(uint32_t id);
  void RemoveNe(uint32_t id);
  void Normal() { SetMode(NORMAL); }
  void FailWith500() { SetMode(HTTP_500); }
  void AnswerNotJson() { SetMode(NOT_JSON); }
  // The interfaces of NE `devId` walked from an SNMP agent's IF-MIB ifTable
  // and IP-MIB ipAddrTable with Net-SNMP's snmpbulkwalk (v2c); they replace
  // the NE's earlier ones. The number of interfaces, -1 when the walk failed.
  int WalkSnmpAgent(uint32_t devId, const std::string& host, int port, const std::string& community);
  void AddIpIf(const IpIf& ipIf);
  // Interfaces answered per page of "/gnldev/v1/devipifinfo/instances" (at
  // most the asked "pageSize"); 1000 unless set.
  void SetIpIfPageSize(int size);
  // Every answer names page 1 as its "currentPage".
  void SetStuckPage(bool stuck);
  // "devid" of the interfaces of that NE is sent as a text.
  void SetTextDevId(uint32_t devId);
  std::vector<RestPeer::Request> Requests() { return m_peer.Requests(); }
  void ClearRequests() { m_peer.ClearRequests(); }

 private:
  void SetMode(Mode m);
  RestPeer::Answer Serve(const RestPeer::Request& req);
  RestPeer::Answer ServeIpIf(const RestPeer::Request& req);
  RestPeer m_peer;
  std::mutex m_mutex;
  std::set<uint32_t> m_nes;
  Mode m_mode = NORMAL;
  std::vector<IpIf> m_ipIfs;
  int m_pageSize = 1000;
  bool m_stuckPage = false;
  uint32_t m_textDevId = 0;
};

}  // namespace tolva_sim
