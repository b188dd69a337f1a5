#pragma once
// Addresses of the two end ports of a new fibre: the NEs are asked about the
// ports, the IP allocation module (process 3022) gives a /30 pair, each
// address is set on its NE port, and what was set or allocated is taken back
// when the other end fails.

#include <list>
#include <map>
#include <string>

#include "UtilMibLinkweave.h"

// The port capability query, the address setting (NE managers, through the
// NE proxy), the link-address request and the release (process 3022).
constexpr unsigned long FIBER_CMD_PORT_CAPABILITY = 11537835;  // 0xb00dab
constexpr unsigned long FIBER_CMD_SET_PORT_IP = 11537833;      // 0xb00da9
constexpr unsigned long FIBER_CMD_GET_LINK_IP = 11536368;      // 0xb007f0
constexpr unsigned long FIBER_CMD_RELEASE_PORT_IP = 11536371;  // 0xb007f3
constexpr unsigned short FIBER_IPALLOC_PROC = 3022;
// Function ids of the capability query.
constexpr int UM_PORT_SUPPORT_IP_ALLOC = 11600006;
constexpr int UM_PORT_WHETHER_HAVE_IP = 11600008;
// An NE manager that does not serve the command; ignored everywhere here.
constexpr int FIBER_NE_CMD_NOT_SERVED = 1107296333;  // 0x4200004d
constexpr const char* FIBER_LINK_IP_MASK = "255.255.255.252";

// The result of one port: a code (0 no error) and a description.
struct PortIPItem {
  int m_iCode = 0;
  std::string m_strDesc;
  std::string m_strText2;
};

// Result map and address map: by port FDN.
using PortIPResultMap = std::map<std::string, PortIPItem>;
using PortIPAddrMap = std::map<std::string, std::string>;

// 0 with both addresses; otherwise the code, the result map telling which
// end failed. Addresses set on one end are removed again and the pair is
// given back to the allocation module when the other end cannot take its
// address.
unsigned int AllocPortIP(const ns_utilmib::TELinkweave& fiber, PortIPResultMap& results, std::string& srcIp,
                         std::string& snkIp);
// The NEs' answer to the function for each port (values cleared first).
unsigned int GetPortIsSupportIP(const std::list<std::string>& fdns, int functionId, std::map<std::string, int>& values,
                                PortIPResultMap& results);
// The allocation module's address pair of one fibre.
unsigned int GetLinkPortIP(const ns_utilmib::TELinkweave& fiber, PortIPAddrMap& addrs);
unsigned int GetPortIPListFromAddrbroker(const std::list<ns_utilmib::TELinkweave>& fibers, PortIPAddrMap& addrs,
                                         PortIPResultMap& results);
// taskFlag 0 sets, 1 removes (roll back).
unsigned int SetFiberPortIP(const ns_utilmib::TELinkweave& fiber, const PortIPAddrMap& addrs, int taskFlag,
                            PortIPResultMap& results);
// Gives the addresses back to the allocation module.
unsigned int ReleaseLinkPortIP(const ns_utilmib::TELinkweave& fiber, const PortIPAddrMap& addrs);
