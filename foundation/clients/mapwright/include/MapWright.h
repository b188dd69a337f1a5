#pragma once
// Device ids, FDNs, IP addresses, names, device types and submaps, asked of
// the resource and topology REST services. Every call asks the services
// afresh and blocks its thread for the exchange (60 s a request at most).

#include <cstdint>
#include <list>
#include <map>
#include <string>

namespace MapWright {

// One subnet node of the topology service.
struct SubmapStruct {
  std::string strParentId;  // "S" + parentId
  std::string strObjId;     // "S" + objId
  std::string strNativeId;
  std::string strLabel;
  std::string strIconFile;
  std::string strBackgroundFile;
  std::string strRemark;
  int32_t iPosX = 0;
  int32_t iPosY = 0;
  int32_t iTopoId = 0;
  uint16_t usTypeId = 0;
  uint16_t usReserved1 = 0;
  uint16_t usReserved2 = 0;
  uint16_t usReserved3 = 0;
  uint16_t usReserved4 = 0;
  std::list<std::string> lstParentPath;  // ancestor keys, root first
  std::map<std::string, std::string> mapAttr;
};

// The properties of one device.
struct StDevProperty {
  uint16_t usDevType = 0;
  uint16_t usDevVer = 0;
  uint32_t uiDevId = 0;
  std::string strIpAddress;
  std::string strName;
  std::string strCodeSet;
};

// "ONE=", "EMS=", "OS=" or "NE=" by id range, then the id in decimal.
std::string MakeDevFdn(uint32_t devId);
// The id after the first "=", 0 when there is none or it is no usable id.
uint32_t MakeDevidByFdn(const std::string& fdn);

// 0 with a non-zero id; -1 when no id came; the request's code when it failed.
int RestGetDevIDByDevIP(const std::string& ipAddress, uint32_t& devId);
// 0 when the request succeeded (the name may be unchanged); else its code.
int GetNameByDevidFromTopo(int devId, std::string& name);
// 1 with the address; -1 otherwise.
int RestGetDevIpByDevId(int devId, std::string& ipAddress);

// The number of ids (list cleared first), -1 on failure.
int RestGetDevIdByTypeId(uint32_t typeId, std::list<uint32_t>& devIds);
int RestGetDevIdByDevIdAndVer(uint16_t devType, uint16_t devVer, std::list<uint32_t>& devIds);
// The number of entries (list cleared first), -1 when any batch failed.
int RestGetDevProperty(const std::list<uint32_t>& devIds, std::list<StDevProperty>& props);
// The number of entries (map cleared first), -1 on failure.
int RestGetDevIpAddressAll(std::map<uint32_t, std::string>& addresses);

// Every subnet (empty key list) or the named ones into the result map; the
// map's size, or -1 (map unchanged) when a page failed.
int RestGetBulkSubmapInfo(std::list<std::string>& keys, std::map<std::string, SubmapStruct>& result);

}  // namespace MapWright
