#pragma once
// NE identities as the fibre scripts name them: logical and physical NE id
// maps, NE names from the NE managers, the ONE that holds a board, and
// whether an NE's type is shelf-capable. Nothing is kept between calls; the
// maps belong to the caller.

#include <cstdint>
#include <map>
#include <string>

#include "FiberBoardOne.h"
#include "FiberDBAccess.h"
#include "VUDOScript.h"

// The id maps are NeDBaccess::GetPhyIDMap and NeDBaccess::GetLogicIDMap
// (FiberDBAccess.h).

// What the fibre script writes of an end NE.
struct NeScriptInfo {
  uint64_t m_ulPhyID = 0;
  std::string m_strName;
  std::string m_strIP;
};

// The export record of every NE, keyed by logical NE id: physical ids from
// the id pairs, names from the NE managers (NEs marked by bit 26), addresses
// from the resource service ("NOIP" leaves the address empty). Only a failing
// id-pair query fails the call (its code); names and addresses that cannot be
// had are traced.
VUDO_script::TESingleReturn GetNeScriptInfoMap(std::map<uint64_t, NeScriptInfo>& out);

// Names of the NEs whose physical id has bit 26 set, asked from their NE
// managers (command 0x28027A, one request per managing process): by name
// and by id. NEs of the NE proxy missing from the physical map enter it with
// physical id 0. 0 (answers that fail are traced), or the NE proxy's code.
unsigned long GetNaNeName2IDMap(std::map<uint64_t, uint64_t>& physical, std::map<std::string, uint64_t>& byName);
unsigned long GetNaNeID2NameMap(std::map<uint64_t, uint64_t>& physical, std::map<uint64_t, std::string>& byId);

// Whether the NE's type is one of the configured shelf-capable types.
bool IsShelfCapableNe(uint64_t neID);

constexpr unsigned long FIBER_CMD_GET_NE_NAME = 0x28027A;
