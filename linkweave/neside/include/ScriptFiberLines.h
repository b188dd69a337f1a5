#pragma once
// The pieces of the fibre script export and import: NE identities as the
// script names them, the command of one fibre, and the resolution of one
// imported line into a fibre creation item.

#include <cstdint>
#include <list>
#include <map>
#include <string>
#include <vector>

#include "FiberCreate.h"
#include "FiberNeMaps.h"
#include "HostInvRecords.h"
#include "UtilMibLinkweave.h"
#include "VUDOScript.h"

class ScriptFiberparaIF;

constexpr uint32_t FIBER_SCRIPT_CMD = 0x620001;
// Commands an import takes per call.
constexpr size_t FIBER_SCRIPT_BATCH = 501;
constexpr unsigned long FIBER_SCRIPT_WRITE_FAILED = 0x42008134;
constexpr unsigned long FIBER_SCRIPT_NE_UNKNOWN = 0x42008136;
constexpr unsigned long FIBER_SCRIPT_NO_PORT = 0x42008138;
constexpr unsigned long FIBER_SCRIPT_ONE_FAILED = 0x4200813A;
constexpr uint32_t FIBER_SCRIPT_IMPORT_BEGIN = 0x214248;
constexpr uint32_t FIBER_SCRIPT_IMPORT_END = 0x214249;

// Logical and physical NE ids, from the id pairs of the IS service.
class ScriptNeIds {
 public:
  // 0, or the failure of reading the id pairs (nothing is kept then).
  unsigned long Load();
  // 0 when no pair names the physical id.
  uint64_t Logical(uint64_t physical) const;
  const std::map<uint64_t, uint64_t>& PhysicalMap() const { return m_phy; }

 private:
  std::map<uint64_t, uint64_t> m_phy;    // logical -> physical
  std::map<uint64_t, uint64_t> m_logic;  // physical -> logical
};

// The boards of every end NE of the fibres, keyed by NE, shelf and slot,
// asked of the inventory in batches of 1000 NEs.
void GetCPInfoMap(const std::list<ns_utilmib::TELinkweave>& fibres, std::map<TNCircuitPack, TNCPInfo>& boards);

// The command of one fibre: 0, or -1 when an end's port cannot be described
// (a transmission NE whose board is unknown).
int BuildFiberScriptCmd(const ns_utilmib::TELinkweave& fibre, const std::map<uint64_t, NeScriptInfo>& nes,
                        const std::map<TNCircuitPack, TNCPInfo>& boards, VUDO_script::TScriptCmdRef& cmd);

// The script fibre type of a fibre type and medium.
int ScriptFiberType(unsigned short type, unsigned char medium);

// Whether an end FDN names a board ("S"); its frame ("FR") when it has one. True for an empty or unreadable FDN.
bool EndFdnHasSlot(const std::string& fdn, int& frame);

// Resolves an end's NE from "srcne"/"srcneip" (or the sink's) into the FDN
// text: true when the FDN names an NE afterwards. An address that `ipMap`
// does not hold is asked of the resource service's agent each time.
bool FillFDN_LogicNeID(long line, const VUDO_script::TScriptCmdRef& cmd, const ScriptNeIds& ids,
                       const std::map<std::string, uint64_t>& ipMap, std::string& fdn, bool source,
                       uint64_t& logicalNe);

// The items of the accepted lines, in line order (failed ends give items with
// a result code).
struct ScriptImportBatch {
  std::vector<VUDO_script::TScriptCmdRef> cmds;
  std::vector<long> lines;
  std::vector<TNScriptPortKey> srcKeys, snkKeys;
  std::map<TNScriptPortKey, ns_utilmib::TNCPPortIndex> srcPorts, snkPorts;
};
