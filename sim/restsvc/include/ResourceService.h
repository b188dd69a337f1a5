#pragma once
// A stand-in of the resource service: NE lookups by native id from its own
// NE table (see README.md).

#include <map>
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

  // One NE of the resource store; the type id (the type in its upper, the
  // version in its lower 16 bits), address and name are answered when set.
  struct Ne {
    uint32_t id = 0;
    uint32_t typeId = 0;
    std::string ip;
    std::string name;
  };
  // One NE registered in the IS service.
  struct IsNe {
    uint64_t devId = 0;
    std::string name;
    std::string ip;
    std::string key;
    uint32_t devType = 0;
    int ownerType = 0;
    int ownerHandle = 0;
    bool deleting = false;
  };

  explicit ResourceService(const std::string& workDir);
  int Port() const { return m_peer.Port(); }
  std::string BaseUrl() const { return m_peer.BaseUrl(); }
  std::string CertFile() const { return m_peer.CertFile(); }

  void AddNe(uint32_t id);
  void AddNe(const Ne& ne);
  // NE instances answered per page of the instances listing (at most the
  // asked "limit"); 1000 unless set.
  void SetInstancesPageSize(int size);
  // Property queries (those selecting "typeId") answer 500.
  void FailPropertyQueries(bool fail);
  // The next `n` IS registration calls of a kind ("allocid", "create",
  // "deleting", "delete") answer 500.
  void FailIsCalls(const std::string& kind, int n);
  // IS registration calls as "<kind> <devid>", in order.
  std::vector<std::string> IsCalls();
  std::map<uint64_t, IsNe> IsNes();
  // The instances listing answers this status and body instead (status 0:
  // the listing again).
  void AnswerInstancesWith(int status, const std::string& body);
  // The NE query by native ids answers this status and body instead (status
  // 0: the NEs again).
  void AnswerByNativeIdsWith(int status, const std::string& body);
  // Answers paths the stand-in does not serve itself (default 404).
  void SetOtherHandler(RestPeer::Handler handler);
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
  RestPeer::Answer ServeByNativeIds(const RestPeer::Request& req);
  RestPeer::Answer ServeInstances(const RestPeer::Request& req);
  RestPeer::Answer ServeIs(const RestPeer::Request& req);
  RestPeer m_peer;
  std::mutex m_mutex;
  std::map<uint32_t, Ne> m_nes;
  int m_instancesPageSize = 1000;
  bool m_failProperties = false;
  std::map<std::string, int> m_isFailures;
  std::vector<std::string> m_isCalls;
  std::map<uint64_t, IsNe> m_isNes;
  uint64_t m_nextIsId = 1;
  RestPeer::Handler m_other;
  RestPeer::Answer m_instancesAnswer{0, ""};
  RestPeer::Answer m_byNativeIdsAnswer{0, ""};
  Mode m_mode = NORMAL;
  std::vector<IpIf> m_ipIfs;
  int m_pageSize = 1000;
  bool m_stuckPage = false;
  uint32_t m_textDevId = 0;
};

}  // namespace tolva_sim
