#pragma once
// The NE proxy: which process manages an NE. The answers come from the NE
// manager centre (NEPProtocol.h names its commands) on every call; nothing is
// cached here.
// Every call returns 0 on success, else a NEP_ERR_* code or the centre's own
// result code.

#include <cstdint>
#include <list>
#include <string>
#include <utility>
#include <vector>

#include "CProcID.h"
#include "NEPProtocol.h"

namespace NEP {

struct NEInstInfo {
  uint64_t m_ulDevID = 0;
  uint32_t m_ulNEType = 0;
  CProcID m_owner;
};

// The owner (process number and handle) of an NE.
int GetDevOwner(CProcID& owner, uint64_t neId);
// Every NE instance with its owner, in the centre's order.
int GetNEInstList(std::list<NEInstInfo>& out);
// The ids of every NE instance, in the centre's order (appended).
int GetNEIDList(std::vector<uint64_t>& out);
// Every element-manager (NE manager) process the centre knows, each once, in
// the centre's order.
int GetAllEMProcList(std::list<CProcID>& out);
// The process of number `procId` that manages the device.
int GetEMProcAddr(CProcID& addr, uint64_t devId, uint16_t procId);
// The process that serves `cmdCode` for the device.
int GetEMProcAddrByNEIDAndCmdCode(CProcID& addr, uint64_t devId, uint64_t cmdCode);

// A device to be created: its type, a number always -1, its address and
// name/value texts (for an SNMP device the one pair "strDevName").
struct CNECreateInfor {
  int64_t m_llDevType = 0;
  int64_t m_llReserved = -1;
  std::string m_strDevIP;
  std::list<std::pair<std::string, std::string>> m_lstPara;
};

// An NE manager server: its process address first.
struct CNEMgrSvr {
  CProcID m_procID;
};

// The NE manager processes that may create the device, in the centre's order
// of preference (0 and an empty list when none takes it).
int GetNEMgrListForCreate(std::list<CProcID>& out, const CNECreateInfor& info);
// The NE manager servers at positions first..last (0-based, inclusive) of
// the centre's list of element-manager processes; (0, 255) the first 256.
int GetNEMgrSvrList(std::list<CNEMgrSvr>& out, int first, int last);

// Readies the proxy of a service process at start-up: `taskMgrId` is the
// task manager (1..255) whose threads make the proxy's calls, `enable` 1
// turns the proxy on. Calls work before Init too (on the caller's thread).
// 0, or NEP_ERR_PARAM for an id outside 1..255 or an enable value other than
// 0 and 1.
int Init(int taskMgrId, int enable);
// The task manager given to Init (0 before Init).
int GetInitTaskMgr();
// Seconds a call waits for the centre (default 10).
void SetQueryTimeout(int seconds);

}  // namespace NEP
