#pragma once
// Steps of the local address choice, shared with the FTP/SFTP lookup.

#include <map>
#include <string>
#include <vector>

#include "TetherlyFrame.h"

namespace NEC {
namespace detail {

constexpr unsigned long CMD_GET_NODE_IP = 0xB0000F;
constexpr unsigned short MC_PROC = 3001;
constexpr unsigned int LVS_LOG_CODE = 0x4101F011;

// One row of the NAT table of the management centre.
struct NatInfo {
  std::string beginNEIP, endNEIP, nmsip, natip;
};

struct LvsProxy {
  std::string strTargetNetwork;
  std::string strNetworkMask;
};
using LvsMap = std::map<std::string, std::vector<LvsProxy>>;

// The trace texts of one use of the load-balancer override.
struct LvsTexts {
  const char* noLvs;  // "%d, %d": result and map size
  const char* same;   // "vip = %s, mask = %s, target = %s"
  const char* diff;
};
extern const LvsTexts kIntersectLvs;

void GetNmsIPByNEIPFromMC(asn_frame::AsnFrameGetNodeIPResponse& rsp, const char* neIp);
// 0 with the address set; -1 (address unchanged) when no node has that NMS address.
int GetNmsIPOrNATIP(std::string& address, const std::string& localIp, const asn_frame::AsnFrameNodeIPList& nodes);
// 0 same subnet, 1 invalid text, 2 different subnet.
int IsSameSub(const std::string& target, const std::string& address, const std::string& mask);
// 0, or -1 when the configuration is missing or unreadable.
int QueryLvsInfo(bool& found, LvsMap& lvs);
void GetOneLocalIpRspFromIpTable(const std::vector<NatInfo>& table, const std::string& remoteIp,
                                 asn_frame::AsnFrameGetNodeIPResponse& rsp);
void GetIntersectIp(std::string& address, const std::string& remoteIp, const std::vector<std::string>& southIps,
                    const std::vector<NatInfo>& table);
// Replaces the address by the VIP of the last load-balancer pair whose
// network holds the NE address.
void ApplyLvsOverride(std::string& address, const std::string& remoteIp, const LvsTexts& texts);

}  // namespace detail
}  // namespace NEC
