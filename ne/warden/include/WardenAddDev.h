#pragma once
// Adding devices: 100 (answered with the creating NE manager's verdict) and
// 91 (one way) settle the device type — through the platform's detail type
// service unless the NeAccess filter exempts the type — ask the NE proxy
// which NE managers may create the device and hand the request, with the
// client's handle, to the first of them. 11536753 (server processes) names
// the NE manager that would create a script device of a type name.
#include <cstdint>
#include <list>
#include <string>
#include <vector>

#include "CProcID.h"

class AsnType;
class AsnAddSnmpDevReq;
class AsnTopoRespMsg;
class ZetoGnlTask;
namespace Json {
class Value;
}
namespace asn_gatehouse {
class AsnGATEHOUSEAddSnmpDevReq;
}

namespace Warden {

constexpr unsigned int kNoOwnerForCreate = 0x4200004F;
constexpr unsigned int kRestUnreachable = 0x42000008;
constexpr unsigned int kRestNotJson = 0x0B00001A;
constexpr const char* kDetailTypePath = "/dmsbasedm/v1/vmfdevext/getdetaildevtype";
constexpr const char* kProductNamesPath = "/resource/v3/productnameInfos?limit=100";

struct DevTypeItem {
  uint16_t DevTypeID = 0;
  std::string DevTypeName;
};

struct DevTypeIpPair {
  int32_t iDevType = 0;
  std::string strDevIP;
};

// The request JSON of the detail type lookup (passwords and communities are
// carried, never logged).
void BuildDevTypeReqJson(int32_t devType, const AsnAddSnmpDevReq* req, Json::Value& out);
// The answer's "oSnmp" object into the request's oSnmp (nothing for an empty
// value or one that is no object).
void ConvetJsonToQasn(const Json::Value& snmp, AsnAddSnmpDevReq* req);

// 0 with `detail` the detail type; 0x42000008, 0x0B00001A or the service's
// "iRet".
unsigned int getDevTypeIDForJson(int32_t devType, AsnAddSnmpDevReq* req, uint32_t& detail);
// Every product's type name and id, page by page: the count, or -1 (the
// entries read so far stay in the list).
int RestGetDevTypeInfo(std::vector<DevTypeItem>& out);
// One page into the list: each product's name and id are paired within the
// product, a product lacking either adds nothing.
void InputJsonDataToTypeLst(const Json::Value& page, std::vector<DevTypeItem>& out);
uint16_t GetDevTypeIDByName(const std::vector<DevTypeItem>& list, const std::string& name);

unsigned int BuildAddDevReq(std::list<CProcID>& owners, asn_gatehouse::AsnGATEHOUSEAddSnmpDevReq& fwd,
                            AsnAddSnmpDevReq* req, AsnTopoRespMsg* rsp);
int GetProcInfoByDevIpAndType(const DevTypeIpPair& pair, std::list<CProcID>& owners);

void OnAsnCmd_TOPO_CMD_ADD_SNMP_DEV(AsnType* req, AsnType* rsp, ZetoGnlTask* task);
void OnAsnCmd_TOPO_CMD_CREATE_DEV(AsnType* req, AsnType* rsp, ZetoGnlTask* task);
void OnAsnCmd_11536753(AsnType* req, AsnType* rsp, ZetoGnlTask* task);

}  // namespace Warden
