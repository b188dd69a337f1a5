#pragma once
// The inventory access interface of the host module "FiberInventAccess":
// board, port and NE data, port names, states, FDNs and addresses, fibres on
// NEs, edge points, and the topology links of fibres. Fetched through
// ModuleMgr::GetModuleInterface("FiberInventAccess", "FiberInventAccessIF",
// version 0x2010108) at each use.
//
// Every operation answers 0 on success or a non-zero code. List operations
// leave out what the inventory does not know (no entry, result 0); operations
// on one object answer FIA_ERR_* when it is unknown. Output lists and maps are
// appended to, never cleared.

#include <list>
#include <map>
#include <string>
#include <vector>

#include "HostInvRecords.h"
#include "ModuleMgr.h"
#include "UtilMibPortIndex.h"

constexpr uint64_t FIBERINVENTACCESS_IF_VERSION = 0x2010108;

// The board asked for is not in the inventory.
constexpr unsigned long FIA_ERR_BOARD_NOT_FOUND = 0x42008139;
// The port asked for is not on its board.
constexpr unsigned long FIA_ERR_PORT_NOT_FOUND = 0x420050B9;
// The NE or ONE asked for is not in the inventory.
constexpr unsigned long FIA_ERR_NE_NOT_FOUND = 0x4F000010;
// A topology link record without both ends.
constexpr unsigned long FIA_ERR_BAD_LINK = 0x4F000011;
// An NE at an end keeps no fibres of its own (fibres on NEs).
constexpr unsigned long FIA_ERR_NOT_SUPPORTED = 0x4F000012;

class FiberInventAccessIF : public ModuleInterface {
 public:
  FiberInventAccessIF() : ModuleInterface("FiberInventAccessIF", FIBERINVENTACCESS_IF_VERSION) {}

  // The ports of one board (types: empty = all; a CLI name: only that port),
  // appended with their indexes. An unknown board answers FIA_ERR_BOARD_NOT_FOUND.
  virtual unsigned long GetPortList(const TNCircuitPack& board, const std::list<unsigned long>& portTypes,
                                    std::list<TNCPPort>& ports, const std::string& cliName) = 0;
  // The ports of several boards; a key for all boards of an NE gives every
  // port of the NE. Unknown boards add nothing.
  virtual unsigned long GetPortList(const std::list<TNCircuitPack>& boards, std::list<TNCPPort>& ports) = 0;
  // The NE ids of a ONE's shelves; FIA_ERR_NE_NOT_FOUND for an unknown ONE.
  virtual unsigned long GetShelfIDListByDWDMNEID(unsigned long oneID, std::list<unsigned long>& neIDs) = 0;
  // The boards (and sub-boards) of the NEs.
  virtual unsigned long GetCircuitPackInfo(const std::vector<unsigned long>& neIDs, std::list<TNCPInfo>& boards) = 0;
  // One record per NE found, in id order.
  virtual unsigned long GetNeInfo(const std::list<unsigned long>& neIDs, std::list<TNNEInfo>& nes) = 0;
  // The synchronisation value of each NE found.
  virtual unsigned long GetNeSyncValue(const std::list<unsigned long>& neIDs,
                                       std::map<unsigned long, unsigned long>& values) = 0;
  // Whether the NM keeps each NE's fibres in step with the NE.
  virtual unsigned long IsNeSupportFiberSync(const std::list<unsigned long>& neIDs,
                                             std::map<unsigned long, bool>& flags) = 0;
  // Board name, CLI name and port name of each port found.
  virtual unsigned long GetPortName(const std::list<ns_utilmib::TNCPPortIndex>& ports,
                                    std::map<ns_utilmib::TNCPPortIndex, TNPortName>& names) = 0;
  // The wavelengths of each WDM port found.
  virtual unsigned long TranceWaveFByPortInfo(const std::list<ns_utilmib::TNCPPortIndex>& ports,
                                              std::map<ns_utilmib::TNCPPortIndex, std::vector<int>>& waves) = 0;
  // The ONE's name; FIA_ERR_NE_NOT_FOUND for an unknown ONE. flag is accepted
  // as callers pass it (1).
  virtual unsigned long GetONEName(unsigned long oneID, std::string& name, int flag) = 0;
  // Board records for board keys (a key for all boards of an NE gives them all).
  virtual unsigned long GetCPInfo(const std::vector<TNCircuitPack>& keys, std::list<TNCPInfo>& boards) = 0;
  virtual unsigned long GetCPInfo(const std::vector<TNCircuitPack>& keys,
                                  std::map<TNCircuitPack, TNCPInfo>& boards) = 0;
  // Fills the names of the sub-boards found ("<slot>-<board>-<sub>").
  virtual unsigned long GetSubSlotName(std::map<ns_utilmib::TNSubSlotIndex, std::string>& names) = 0;
  // Default edge points of WDM fibre ends.
  virtual unsigned long CreateEdgePoint(const std::list<PairPort>& pairs) = 0;
  virtual unsigned long DelEdgePoint(const std::list<PairPort>& pairs) = 0;
  // A fibre configured on the NEs at its ends; the fibres now on the NEs
  // come back in the list. Both ports must exist (FIA_ERR_PORT_NOT_FOUND).
  // The NE managers the centre names as the ends' owners get it first
  // (11535721; a deletion 11535722): one that fails fails the creation with
  // its code and nothing is recorded; NEs without a known owner are the
  // inventory's alone.
  virtual TESingleReturn CreateFiberFromNE(const std::list<PairPort>& pairs, std::list<NEFiberPortPair>& onNe) = 0;
  virtual TESingleReturn DeleteFiberFromNE(const std::list<PairPort>& pairs, std::list<NEFiberPortPair>& onNe) = 0;
  // The fibres configured on an NE.
  virtual unsigned long QueryFiberOnNe(unsigned long neID, std::list<PairPort>& pairs) = 0;
  // Topology links of fibres: learnt, renamed and dropped.
  virtual unsigned long SendCreateFiberToTopo(const std::list<LinkStruct>& links, int mode) = 0;
  virtual unsigned long SendChangeFiberToTopo(const std::list<LinkStruct>& links,
                                              const std::list<std::string>& attrNames) = 0;
  virtual unsigned long SendDeleteFiberToTopo(const std::list<LinkStruct>& links) = 0;
  virtual unsigned long SendDeleteFiberToTopo(const std::list<std::string>& fiberDNs) = 0;
  // Whether fibres can be created on each NE's side.
  virtual unsigned long IsSupportCSFiber(const std::list<unsigned long>& neIDs,
                                         std::map<unsigned long, bool>& flags) = 0;
  // The level of each microwave port found.
  virtual unsigned long GetWavePortLevel(const std::list<ns_utilmib::TNCPPortIndex>& ports,
                                         std::map<ns_utilmib::TNCPPortIndex, int>& levels) = 0;
  // Whether each port found is registration-enabled.
  virtual unsigned long IsPortReg(const std::list<ns_utilmib::TNCPPortIndex>& ports,
                                  std::map<ns_utilmib::TNCPPortIndex, bool>& flags) = 0;
  // One record per ONE found, with its shelves.
  virtual unsigned long GetONEAttribList(const std::list<unsigned long>& oneIDs, std::list<TNONEInfo>& ones) = 0;
  // The two state words of each port found.
  virtual unsigned long GetPortStatusFromNEMgr(const std::list<ns_utilmib::TNCPPortIndex>& ports,
                                               std::map<ns_utilmib::TNCPPortIndex, TNPortStatus>& states) = 0;
  // The FDN of each port found.
  virtual unsigned long GetPortFdnByIndex(const std::vector<ns_utilmib::TNCPPortIndex>& ports,
                                          std::map<ns_utilmib::TNCPPortIndex, std::string>& fdns) = 0;
  // The ports that script port texts name, for each key whose port text
  // names a port of its NE (keys that do not have no entry).
  virtual unsigned long GetPortByScriptPortKey(const std::list<TNScriptPortKey>& keys,
                                               std::map<TNScriptPortKey, ns_utilmib::TNCPPortIndex>& ports) = 0;
  // 0 when every key has a port in the map and that port exists;
  // FIA_ERR_PORT_NOT_FOUND otherwise.
  virtual unsigned long CheckScriptPortKey(const std::list<TNScriptPortKey>& keys,
                                           const std::map<TNScriptPortKey, ns_utilmib::TNCPPortIndex>& ports) = 0;
  // Address, mask and description of each port found ("--" for none).
  virtual unsigned long GetPortIpAndDescFromNEMgr(const std::list<ns_utilmib::TNCPPortIndex>& ports,
                                                  std::map<ns_utilmib::TNCPPortIndex, TNPortIpDesc>& info) = 0;
};
