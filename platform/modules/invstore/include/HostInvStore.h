#pragma once
// The host inventory's own tables in the inventory database ("InventoryDB"):
// NEs, ONEs, boards, ports, links, alarms and trails, and what the host
// modules record (topology links, edge points, fibres on NEs, fibre UUIDs and
// names). Every call opens its own session and returns 0 or a non-zero code:
// the database's error code, or one of the codes below.

#include <list>
#include <map>
#include <string>
#include <vector>

#include "HostInvRecords.h"
#include "UtilMibPortIndex.h"

namespace ns_hostinv {

// The database of the inventory process.
extern const char* const INV_DB_NAME;

// A statement failed without a code of its own.
constexpr unsigned long HOSTINV_ERR_DB = 0x4F000002;
// A sample-network file that cannot be read or holds a wrong value.
constexpr unsigned long HOSTINV_ERR_FILE = 0x4F000003;

struct HostNE {
  TNNEInfo info;
  unsigned long syncValue = 0;
  bool fiberSync = false;  // fibres on the NE are synchronised with the NM
  bool csFiber = false;    // fibres can be created on the NE side
  std::string ipAddr;
};

struct HostBoard {
  TNCPInfo info;
};

struct HostPort {
  TNCPPort port;  // index, type, level, name, states, FDN, speed (m_strText5), TDD flag (m_uiNumber3)
  TNPortStatus status;
  TNPortIpDesc ip;
  int waveLevel = 0;
  bool regEnable = false;
  std::vector<int> waves;
};

struct HostLink {
  unsigned long linkID = 0;
  std::string nativeID;  // "LINK=<id>" unless the file gives one
  std::string name;
  int linkType = 0;
  ns_utilmib::TNCPPortIndex src;
  ns_utilmib::TNCPPortIndex snk;
  int direction = 1;
  int lineStyle = 0, lineWidth = 0, lineDir = 0;
};

struct HostAlarm {
  int objKind = 0;  // 310 fibre, 1 NE, 2 board, 3 port
  unsigned long objID = 0;
  int level = 0;  // 0 none, 1 critical .. 4 warning
  int state = 0;
  long raiseTime = 0;
};

struct HostTrail {
  unsigned long trailID = 0;
  int fiberID = 0;
  std::string name;
  int trailType = 0;
  int role = 0;
  std::string owner;
};

// The lookup form of a port index: a shelf of -1 (or the shelf the slot
// carries) with a slot above 0x10000 becomes the slot's upper half, the slot
// its lower half; a sub-slot of -1
// or 0 (none) is taken from bits 24 to 27 of the port number when they are
// set.
ns_utilmib::TNCPPortIndex NormalisePort(const ns_utilmib::TNCPPortIndex& idx);
// True when the stored port is the port the index names (ONE id and CLI name
// are not compared; an asked shelf of -1 matches any shelf).
bool SamePort(const ns_utilmib::TNCPPortIndex& stored, const ns_utilmib::TNCPPortIndex& asked);

// Creates the tables when missing, and the common topology tables of the
// topology engine (CEmfCommDBEngine.h) that the network's subnets go to.
int EnsureTables();
// Refreshes the planner statistics of the tables a network load fills.
int AnalyzeTables();
int CountNEs(long& count);

int PutONE(unsigned long oneID, const std::string& name, int code);
int PutNE(const HostNE& ne);
int PutBoard(const TNCPInfo& board);
int PutPort(const HostPort& port);
int PutLink(const HostLink& link);
int PutAlarm(const HostAlarm& alarm);
int PutTrail(const HostTrail& trail);

// NEs in id order; ids the tables do not know are left out.
int GetNEs(const std::list<unsigned long>& ids, std::list<HostNE>& out);
int GetAllNEs(std::list<HostNE>& out);
int GetShelvesOfONE(unsigned long oneID, std::list<unsigned long>& neIDs);
int GetONEs(const std::list<unsigned long>& ids, std::list<TNONEInfo>& out);
// Boards and sub-boards of the NEs.
int GetBoards(const std::list<unsigned long>& neIDs, std::list<HostBoard>& out);
int GetPorts(const std::list<unsigned long>& neIDs, std::list<HostPort>& out);
// The ports of one slot of an NE (every shelf and sub-slot), only those named
// cliName when that is not empty.
int GetPortsOfSlot(unsigned long neID, unsigned long slot, std::list<HostPort>& out,
                   const std::string& cliName = std::string());
// The ports of one slot of an NE named by one of the CLI names, in one read
// that finds them only when the NE has the board in that slot (on the shelf
// given, any shelf for -1, with the sub-slot given, -1 for the main board):
// none when it has not.
int GetPortsOfBoardSlot(unsigned long neID, int shelf, unsigned long slot, int subSlot,
                        const std::list<std::string>& cliNames, std::list<HostPort>& out);
// The stored ports among the asked ones, keyed by the asked index.
int FindPorts(const std::list<ns_utilmib::TNCPPortIndex>& asked, std::map<ns_utilmib::TNCPPortIndex, HostPort>& found);
int GetLinks(std::list<HostLink>& out);
int SetLinkStyle(const std::list<unsigned long>& ids, int style, int width, int dir);
int DeleteLinks(const std::list<unsigned long>& ids);
// found is false when no alarm is recorded for the object.
int GetAlarm(int objKind, unsigned long objID, HostAlarm& alarm, bool& found);
// The recorded alarms of many objects of one kind in one read, by id; an
// object without an alarm is absent.
int GetAlarms(int objKind, const std::list<unsigned long>& objIDs, std::map<unsigned long, HostAlarm>& alarms);
int GetTrailsOfFibers(const std::list<int>& fiberIDs, std::list<HostTrail>& out);

int PutTopoLink(const std::string& key, int fiberID, const std::string& name, int linkType, int mode);
// One topology link per element, in order, in one unit: all of them or none.
struct HostTopoLinkPut {
  std::string key;
  int fiberID = 0;
  std::string name;
  int linkType = 0;
};
int PutTopoLinks(const std::vector<HostTopoLinkPut>& links, int mode);
int RenameTopoLink(const std::string& key, const std::string& name);
int DeleteTopoLink(const std::string& key);
struct TopoLinkRow {
  std::string key;
  int fiberID = 0;
  std::string name;
  int linkType = 0;
  int mode = 0;
};
int GetTopoLinks(std::list<TopoLinkRow>& out);

int PutEdgePoint(unsigned long neID, unsigned long slot, unsigned long port);
int DeleteEdgePoint(unsigned long neID, unsigned long slot, unsigned long port);
int PutNEFiber(const PairPort& pair);
int DeleteNEFiber(const PairPort& pair, long& deleted);
int GetNEFibers(unsigned long neID, std::list<PairPort>& out);

int PutFiberUUID(int fiberID, const std::string& uuid);
int GetFiberUUID(int fiberID, std::string& uuid, bool& found);
int PutFiberName(int fiberID, const std::string& name);
int GetFiberName(int fiberID, std::string& name, bool& found);

// Deletes the rows of a table whose column holds the id(s); the names must be
// plain names ("InventoryDB..tFiber", "cID"). deleted is the row count.
int DeleteRecordByID(const std::string& table, const std::string& column, long id, long& deleted);
int DeleteRecordByIDList(const std::string& table, const std::string& column, const std::list<long>& ids,
                         long& deleted);
// 0 when the inventory database answers.
int CheckConnection();

// Loads a network description (JSON; see package/etc/sample/README.md) into
// the tables: the topology in one transaction, then the inventory in one, so
// a load that fails leaves the inventory as it was. Returns 0 and the number
// of NEs, or a code with the reason.
int LoadNetworkFile(const std::string& path, long& neCount, std::string& error);
int LoadNetworkText(const std::string& json, long& neCount, std::string& error);

// A link of a network description with the CLI names of its end ports.
struct NetworkLink {
  HostLink link;
  std::string srcCliName, snkCliName;
};
// Reads and checks a network description as LoadNetworkFile does, writing
// nothing; its links in the file's order. 0, or a code with the reason.
int ReadNetworkLinks(const std::string& path, std::list<NetworkLink>& links, std::string& error);

// "1,3,16" <-> list.
std::string JoinNumbers(const std::list<unsigned long>& values);
std::list<unsigned long> SplitNumbers(const std::string& text);

}  // namespace ns_hostinv
