#pragma once
// Addresses of NE ports chosen by clients: the two REST resources
// ("batch-query", "assign"), the shared services behind them and behind the
// port-IP commands (NE capability, address setting and roll back, the IP
// pool's usage, release to the IP allocation module, the addresses the NE
// managers report), and the start-up load of the fibres' resource ids.

#include "FiberChangeNotify.h"
#include <Poco/Net/HTTPRequestHandler.h>

#include <list>
#include <map>
#include <string>
#include <vector>

#include "FiberPortIP.h"
#include "HandlerFactory.h"
#include "UtilMibLinkweave.h"

namespace Json {
class Value;
}
namespace asnfiber {
class AsnApplicatePortIpReq;
}

// Error codes of the port-IP services.
constexpr int FIBER_ERR_IP_IN_POOL = 1107316779;   // 0x4200502b: configured in the pool, or the pool not asked
constexpr int FIBER_ERR_PORT_HAS_IP = 1107316882;  // 0x42005092: a port of the pair already holds an address
constexpr unsigned int FIBER_ERR_NO_INVENT_IF = 0x42008101;

constexpr const char* FIBER_IPPOOL_USAGE_PATH = "/rest/ippoolservice/v1/ipv4pools/usage";
constexpr const char* FIBER_PORTIP_QUERY_PATH = "/rest/stockhost/v1/port-ips/action/batch-query";
constexpr const char* FIBER_PORTIP_ASSIGN_PATH = "/rest/stockhost/v1/port-ips/action/assign";
constexpr size_t FIBER_PORTIP_BATCH = 50;

// One requested port pair, first port first.
struct AllocPortInfo {
  std::string m_strFdn1;
  std::string m_strFdn2;
  std::string m_strIp1;
  std::string m_strIp2;
};

// One port pair of an apply request: the A end's FDN and address text, the Z
// end's, and the pair's fibre (its id).
struct PortIpPairInfo {
  std::string m_strAFdn;
  std::string m_strAIp;
  std::string m_strZFdn;
  std::string m_strZIp;
  ns_utilmib::TELinkweave m_fiber;
};

// The port pairs of an apply request, in its order, replacing what the list
// held: the FDNs of both ends, their addresses as dotted text and the fibre id.
void AsnPortIpList2PortIpInfo(const asnfiber::AsnApplicatePortIpReq& req, std::list<PortIpPairInfo>& out);

using PortIPValueMap = std::map<std::string, int>;
using PortIPCodeMap = std::map<std::string, int>;

namespace VUDO_fiber {

// "assign": applies client-chosen address pairs; also the holder of the
// services the port-IP commands share.
class PortIPAllocateRestHandler : public Poco::Net::HTTPRequestHandler {
 public:
  void handleRequest(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response) override;

  // The NEs' answer to the function per port; failures only in `results`
  // (always 0).
  unsigned int SendGetPortCmd(const std::list<std::string>& fdns, int functionId, PortIPValueMap& values,
                              PortIPResultMap& results);
  // Sets (0) or removes (1) the addresses of the map on the pairs' ports.
  unsigned int SetPortIPList(const std::list<AllocPortInfo>& pairs, int taskFlag, const PortIPAddrMap& addrs,
                             PortIPResultMap& results);
  // Marks the ports whose address the IP pool reports configured (all of
  // them when the pool cannot be asked); the sending code. -1 for an empty
  // map.
  unsigned int GetIPUseStatusPara(const PortIPAddrMap& addrs, PortIPCodeMap& codes, PortIPResultMap& results);
  // Gives the addresses back to the IP allocation module.
  unsigned int ReleasePortIPAddr(const PortIPAddrMap& addrs);
  // The assign algorithm: pool check per pair, NE commands per batch of 50,
  // unused addresses released. 0 unless the release failed.
  unsigned int CheckAndApplicatePortIP(const std::list<AllocPortInfo>& pairs, PortIPAddrMap& success,
                                       PortIPResultMap& results);

 private:
  void ApplyBatch(const std::list<AllocPortInfo>& batch, PortIPAddrMap& success, PortIPResultMap& results,
                  PortIPCodeMap& codes);
  // Pairs a port of which holds an address already (or did not answer) are
  // taken out of `addrs` into `release`, the other port reported.
  void CheckPortWhetherSupportIP(const std::list<AllocPortInfo>& batch, PortIPAddrMap& addrs,
                                 std::list<std::string>& release, PortIPResultMap& results, PortIPCodeMap& codes);
};

// "batch-query": support and current address of ports.
class QueryIPAllocateRestHandler : public Poco::Net::HTTPRequestHandler {
 public:
  void handleRequest(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response) override;
};

class PortIPAllocateRestHandlerFactory : public HandlerFactory {
 public:
  Poco::Net::HTTPRequestHandler* CreateHandler() override { return new PortIPAllocateRestHandler(); }
};
class QueryIPAllocateRestHandlerFactory : public HandlerFactory {
 public:
  Poco::Net::HTTPRequestHandler* CreateHandler() override { return new QueryIPAllocateRestHandler(); }
};

}  // namespace VUDO_fiber

// The addresses the NE managers report for the fibres' end ports ("" for
// none), by FDN. 0, the interface's code, or 0x42008101 without it.
unsigned int GetFiberPortIpAddress(const std::list<ns_utilmib::TELinkweave>& fibers, PortIPAddrMap& addrs);
// The same for port FDNs (sub-interfaces left out); -1 without the interface.
unsigned int GetFiberPortIpAddress(const std::list<std::string>& fdns, PortIPAddrMap& addrs);

// When one end of the fibre is in `keys`, the other end's address (if any)
// joins `out`: the peer of a port that is undone is undone too.
void AddPeerPortIPForRollback(const std::pair<std::string, std::string>& fiberPorts, const PortIPCodeMap& keys,
                              const PortIPAddrMap& addrs, PortIPAddrMap& out);
// Releases the addresses of the listed ports that the map holds.
unsigned int GetAndReleasePortIP(VUDO_fiber::PortIPAllocateRestHandler& handler, const std::list<std::string>& ports,
                                 const PortIPAddrMap& addrs);

// Request readers of the two resources: 0, or the code that ended reading.
int FillQueryIPAllocInfoList(const Json::Value& body, std::list<std::string>& fdns);
int FillAllocPortInfoList(const Json::Value& body, std::list<AllocPortInfo>& pairs, std::list<std::string>& fdns);

// Registers the two resources with the web server and starts it.
int QueryPortInfoRestHandler();

void TraceImportFail();
