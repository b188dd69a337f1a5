#pragma once
// The address of this server that an NE should use: chosen among the
// south-bound addresses through the management centre's NAT table and the
// load balancer's virtual addresses.

#include <string>

namespace NEC {

constexpr int LOCALIP_ERR_NATINFO = 0xB00001A;  // NAT table answer not successful or not JSON

// 0 with the local address set; -1 (address emptied) when the server has no
// south-bound address; a transport code or LOCALIP_ERR_NATINFO (address
// unchanged) when the NAT table cannot be read.
int GetLocalIpByRemoteIp(const std::string& remoteIp, std::string& localIp);

}  // namespace NEC
