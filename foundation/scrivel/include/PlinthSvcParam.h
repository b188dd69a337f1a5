#pragma once
// The node's deployment type and the HTTP access parameters of a platform
// service, read from the service registry.
#include <cstdint>
#include <list>
#include <string>

namespace Plinth {

struct SvcHttpParam {
  SvcHttpParam() { Init(); }
  // Resets every member but the last one.
  void Init();

  std::string m_strDeployedSystemUuid;
  std::string m_strServiceType;
  int32_t m_iAgentPort = -1;
  std::string m_strProtocol;
  std::list<std::string> m_lstSystemIp;
  std::list<std::string> m_lstActiveIp;
  uint8_t m_ucAdminStatus = 1;
  std::string m_strReserved;  // kept across Init
};

std::string GetNodeDeployType();
// True for the distributed deployment types "tolvaem" and "tolvanm".
bool IsNodeDistribute();
// Obsolete: traces its arguments and registers nothing; 0.
int32_t RegisterMRBRestGroup(int32_t a, int32_t b, const std::string& name);
// Fills `param` from the first service of that type the registry lists
// ("/svc/is/v2/abs/services/list?service_type="). 0, the HTTP exchange's
// code, or 0xB00001A for an answer that is no JSON or lists nothing.
uint64_t GetSvcHttpParamFromAbs(const std::string& svcType, SvcHttpParam& param);

constexpr uint64_t SVC_ERR_JSON = 0xB00001A;
constexpr uint64_t SVC_ERR_HTTP = 0x4103218A;

}  // namespace Plinth
