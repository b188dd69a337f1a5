#pragma once
// Trap servers known to the fault-management service.
#include <list>

#include "PlinthProcess.h"
#include <string>

class CProcID;
class AsnCltToSvrGetTrapServerResp;

namespace Plinth {

struct TrapServerConnState {
  unsigned int localProcId = 0;
  unsigned int remoteProcId = 0;
  unsigned int trapReceiverId = 0;
  unsigned int regConnOK = 0;
  std::string remoteProcIP;
  unsigned int remoteListenPort = 0;
  unsigned int queueFullFlag = 0;
};

struct TrapServerState {
  unsigned int almAgentId = 0;
  std::string almAgentName;
  unsigned int serverId = 0;
  std::string serverName;
  std::string serverIP;
  unsigned int udpPort = 0;
  std::string notes;
  unsigned int defaultFlag = 0;
  unsigned int runFlag = 0;
  unsigned int listenPort = 0;
  unsigned int state = 0;
  std::list<TrapServerConnState> connStates;
};

// Command codes of the query: to the fault-management process, and to another process.
constexpr unsigned long CMD_GET_TRAP_SERVER = 2167;
constexpr unsigned long CMD_GET_REMOTE_TRAP_SERVER = 11534354;
// The fault-management process and its task manager.
constexpr unsigned short FAULT_PROC_TYPE = 56;
constexpr unsigned char FAULT_TASKMGR_ID = 4;

unsigned int GetLocalTrapServer(std::list<TrapServerState>& out);
unsigned int GetRemoteTrapServer(std::list<TrapServerState>& out, CProcID& proc);
// Appends the servers of the response (only this node's when `localOnly` and
// more than one is listed); 0 or the response's error code.
unsigned int DoTrapServerResult(std::list<TrapServerState>& out, AsnCltToSvrGetTrapServerResp& rsp, bool localOnly);

// Frame start-up: task manager 200, the REST group map, event 0x1000C.
int Init();

}  // namespace Plinth
