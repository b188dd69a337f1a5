#pragma once
// The IS service's NE-manager resources (host module "neam"). Init makes its
// tables in "NeamDB" and serves, on the process's web server (started by
// Init), GET answers in JSON (owner numbers as decimal texts):
//
//   /svc/neam/v2/owner                 [{"ownertype", "ownerhandle", "devtype_list": [n...]}] per NE manager
//   /svc/neam/v2/equalnum/all[?ownertype=T&ownerhandle=H]
//                                      [{"ownertype", "ownerhandle", "equalnum": "%f"}] per owner of NEs
//   /svc/neam/v2/equalnum/total        {"necount": n, "equalnum": "%f"}
//   /svc/neam/v2/devowner?devid=N      {"ownertype", "ownerhandle"} ("0", "0": no owner)
//   /svc/neam/v2/devowner/all          [{"ownertype", "ownerhandle", "ownerkind", "devid_list": [n...]}]
//   /svc/neam/v2/nemgr/devids?ownertype=T[&ownerhandle=H]   {"devid_list": [n...]}
//   /svc/neam/v2/nemgr/devtypes?ownertype=T&ownerhandle=H   {"devtype_list": [n...]}
//   /svc/neam/v2/nemgr/bydevtype?devtype=N                  [{"ownertype", "ownerhandle"}]
//   /svc/neam/v2/devinst[?devtype=N]   [{"devid", "devtype", "ownertype", "ownerhandle"}]
//   POST /svc/neam/v2/equalnum/bynes {"devid_list": [...]}  {"equalnum": "%f"}
//   /svc/neam/v2/devphyid              [{"devid", "phyid"}] per NE with a physical id, by devid
//
// NE registration (what NETP::AllocNeID, CreateNEToIS, SetDeletingNEToIS and
// DeleteNEFromIS send), the key body being {"devid", "name", "ip", "key",
// "devtype", "ownertype", "ownerhandle", "equalnum", "reserve"} ("devid"
// required, the others optional):
//
//   POST   /svc/neam/v2/ne/allocid     key body -> 200 {"devid": N}: the id of the NE registered with
//                                      that "key", else the one allocated for it before, else a new one
//   POST   /svc/neam/v2/ne             key body -> 201 {}: the NE and its owner recorded (replacing an
//                                      earlier record of the NE); it shows in the resources above
//   PUT    /svc/neam/v2/ne/deleting?devid=N   200 {}: the NE marked as being deleted
//   DELETE /svc/neam/v2/ne?devid=N     200 {}: every record of the NE dropped
//   GET    /svc/neam/v2/ne?devid=N     200 the key body of the NE plus "deleting": true/false
//
// The registration writes are served to server processes only (a valid
// "x-service-token"), every other resource to any known caller (a valid user
// or service token); other callers are answered 401, a user asking for a
// registration write 403.
//
// Their errors come as {"errors": [{"code", "message"}]}: a body or devid
// that does not fit 400 (nothing written), an NE that is not recorded 404,
// another method 405, a database failure 500 (nothing written).
//
// A member whose stored value is NULL (an NE manager's handle, an owner's
// weight not known yet) is left out. A missing or malformed query value is answered 400, an unknown resource
// 404, another method 405, a database failure 500.

#include <cstdint>
#include <string>
#include <vector>

namespace neam {

struct NeRecord {
  uint64_t neID = 0;
  uint64_t devType = 0;
  uint16_t ownerType = 0;
  uint16_t ownerHandle = 0;
  int32_t ownerKind = 0;
  double equWeight = 0;
  bool weightKnown = true;  // false: stored as NULL
};

// 0 on success, the data-access error code otherwise.
int64_t CreateTables();
int64_t Clear();
// Adds the NE, or replaces its record.
int64_t PutNe(const NeRecord& ne);
// Records that the NE manager supports the device type.
int64_t PutMgrDevType(uint16_t ownerType, uint16_t ownerHandle, uint64_t devType);
// Forgets the device types of every instance of the NE manager.
int64_t DropMgrDevTypes(uint16_t ownerType);

// The device types an NE manager takes.
struct MgrDevTypes {
  uint16_t ownerType = 0;
  uint16_t ownerHandle = 0;
  std::vector<uint64_t> devTypes;
};
// An NE's physical id (its logical id neID).
struct PhyID {
  uint64_t neID = 0;
  uint64_t phyID = 0;
};
// As one transaction: the device types of each manager replace those of
// every earlier instance of its process number, then the NEs are recorded
// (replacing earlier records), then their physical ids (replacing earlier
// ones). Nothing is written when a step fails.
int64_t RecordOwners(const std::vector<NeRecord>& nes, const std::vector<MgrDevTypes>& managers,
                     const std::vector<PhyID>& phyIds = {});

// Records the physical NE id of an NE (replacing an earlier one).
int64_t PutPhyID(uint64_t neID, uint64_t phyID);

// Requests served per resource (its path below /svc/neam/v2/, without the
// query, e.g. "owner", "devowner/all"), since the last reset.
int RequestCount(const std::string& resource);
void ResetRequestCounts();

}  // namespace neam
