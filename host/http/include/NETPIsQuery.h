#pragma once
// The NE proxy's queries of the IS service (NE owners, device instances, NE
// ids and device types per NE manager, equivalent-NE numbers): one REST
// exchange each, to the path of its URL id in the URL table (NETPUrlTable.h)
// or, for an id the table lacks, to the service's default path below, on the
// scheme, host and port of GetHttpReqIPAddr(). Every call returns 0 or an
// error code: the transfer's (GetRetCodeByHttpRspResult with 0x41032196), or
// 0xB00001A for an answer whose status is not 200 or whose body is not the
// JSON the query expects. Output sequences are appended to.
//
//   urlid_neam_v2_devowner_url        GET  /svc/neam/v2/devowner?devid=N
//   urlid_neam_v2_devowner_all_url    GET  /svc/neam/v2/devowner/all
//   urlid_neam_v2_nemgr_devids_url    GET  /svc/neam/v2/nemgr/devids?ownertype=T[&ownerhandle=H]
//   urlid_neam_v2_nemgr_devtypes_url  GET  /svc/neam/v2/nemgr/devtypes?ownertype=T&ownerhandle=H
//   urlid_neam_v2_nemgr_bydevtype_url GET  /svc/neam/v2/nemgr/bydevtype?devtype=N
//   urlid_neam_v2_devinst_url         GET  /svc/neam/v2/devinst[?devtype=N]
//   urlid_neam_v2_equalnum_all_url    GET  /svc/neam/v2/equalnum/all[?ownertype=T&ownerhandle=H]
//   urlid_neam_v2_equalnum_total_url  GET  /svc/neam/v2/equalnum/total
//   urlid_neam_v2_equalnum_bynes_url  POST /svc/neam/v2/equalnum/bynes  {"devid_list": [...]}
//   urlid_neam_v2_devphyid_url        GET  /svc/neam/v2/devphyid

#include <cstdint>
#include <string>
#include <vector>

namespace NETP {

enum : unsigned long { NETP_ERR_IS_ANSWER = 0xB00001A, NETP_ERR_TRANSFER = 0x41032196 };

// One NE-manager process.
struct ProcInfo {
  uint16_t procType = 0;
  uint16_t procHandle = 0;
  ProcInfo() = default;
  ProcInfo(uint16_t t, uint16_t h) : procType(t), procHandle(h) {}
};

// The NEs one NE-manager process owns.
struct stDevOwner {
  std::vector<uint64_t> devIDList;
  uint16_t procType = 0;
  uint16_t procHandle = 0;
  int32_t ownerType = 0;
};

// One device instance and its owner.
struct DevInst {
  uint64_t devID = 0;
  uint64_t devType = 0;
  uint16_t procType = 0;
  uint16_t procHandle = 0;
};

// The device types one NE-manager process manages.
struct NeTypeInfo {
  uint16_t ownerType = 0;
  uint16_t ownerHandle = 0;
  std::vector<uint64_t> devTypeList;
};

// The equivalent-NE number one NE-manager process carries.
struct CNEMgrEquNE : ProcInfo {
  uint32_t state = 0;
  float equNE = 0;
};

// The logical (device) id and the physical id of one NE.
struct DevIDPhyID {
  uint64_t devID = 0;
  uint64_t phyID = 0;
};

// The owner of one NE; type 0 on success: the NE has no owner.
unsigned long GetDevOwnerByDevIDFromIS(uint64_t devId, uint16_t& procType, uint16_t& procHandle);
unsigned long GetAllDevOwnerFromIS(std::vector<stDevOwner>& owners);
unsigned long GetDevIDListOfNEMgrFromIS(uint16_t procType, uint16_t procHandle, std::vector<uint64_t>& devIds);
// The NEs of every instance of the process type.
unsigned long GetDevIDListOfNEMgrInstFromIS(uint16_t procType, std::vector<uint64_t>& devIds);
unsigned long GetAllNeIDsFromIS(std::vector<DevInst>& devs);
// The instances of one device type, or of all types for a null type.
unsigned long GetDevInstFromIS(const uint64_t* devType, std::vector<DevInst>& devs);
// The number of NEs and their total equivalent-NE number.
unsigned long GetAllEquNEs(int32_t& neCount, float& equNE);
// Per NE-manager process; type 0 and handle 0 (or null pointers): all.
unsigned long GetNEMgrEquNENumFromIS(const uint16_t* procType, const uint16_t* procHandle,
                                     std::vector<CNEMgrEquNE>& rows);
unsigned long GetDevTypeSupportByNEMgrFromIS(uint16_t procType, uint16_t procHandle, std::vector<uint64_t>& devTypes);
unsigned long GetNEMgrListSupportDevTypeFromIS(uint64_t devType, std::vector<ProcInfo>& procs);
// The equivalent-NE number of a list of NEs (signed 32-bit ids, sent as
// they are).
unsigned long GetEquNEsByNelist(const std::vector<int32_t>& neIds, float& equNE);

// The logical and physical ids of every NE the service knows, by logical id.
unsigned long GetDevIDPhyIDPairFromIS(std::vector<DevIDPhyID>& pairs);

}  // namespace NETP
