#pragma once
// TNFiberAdapter: the fibre module's one way to the host's inventory access
// interface "FiberInventAccessIF" of the module "FiberInventAccess": NEs,
// ONEs, boards, sub-boards and ports, fibres configured on NEs, default edge
// points and the topology links of fibres; with the module's NE, NE-name,
// port, port-name and NE-capability caches.
//
// Every operation is static. A piece of work (a command, an import, an
// export) holds a TNAdapterGuard for its whole length: the caches live while
// at least one guard does and are emptied when the last one ends, so work
// that starts with no other work running sees fresh inventory data.
//
// The interface is fetched from the module manager at every call and never
// kept; without it an operation answers FIBER_ERR_NO_INVENT_ACCESS
// (0x42008101) unless stated otherwise. Other non-zero results are the
// interface's own, passed through. Output lists are appended to and output
// maps written entry by entry, never cleared first, unless stated otherwise.
//
// Locks (ACE thread mutexes): m_mutexnum (the user count) before
// m_mutexresource (the caches); the interface is never called with
// m_mutexresource held, except by GetPortType.

#include <ace/Guard_T.h>
#include <ace/Thread_Mutex.h>

#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "HostInvRecords.h"
#include "ID2NameIndex.h"
#include "ReliableEventProxy.h"
#include "UtilMibLinkweave.h"
#include "UtilMibPortIndex.h"

class FiberInventAccessIF;
namespace qinventoryfiber {
class QAsnFiberInfoTemplate;
}

// The board asked for is not among the boards the inventory returned.
constexpr unsigned int FIBER_ERR_BOARD_NOT_FOUND = 0x42008139;
// The port asked for is not on its board.
constexpr unsigned int FIBER_ERR_PORT_NOT_FOUND = 0x420050B9;

// The module name, interface name and request word of the inventory access
// interface.
constexpr const char* FIBER_INVENT_MODULE = "FiberInventAccess";
constexpr const char* FIBER_INVENT_IF = "FiberInventAccessIF";
constexpr uint64_t FIBER_INVENT_IF_WORD = 0x02010108;

// Port types and levels of the fibre level rules.
constexpr int FIBER_PORT_TYPE_QMR_1 = 1802;      // microwave port, level queried
constexpr int FIBER_PORT_TYPE_QMR_2 = 2817;      // microwave port, level queried
constexpr int FIBER_PORT_TYPE_VIRTUAL = 311;     // the virtual-fibre port
constexpr unsigned int FIBER_LEVEL_WDM = 12289;  // every port on a WDM board
// FlexE level codes: dominant over every ordinary level, 65535102 first.
constexpr unsigned int FIBER_LEVEL_FLEXE_1 = 65535100;
constexpr unsigned int FIBER_LEVEL_FLEXE_2 = 65535101;
constexpr unsigned int FIBER_LEVEL_FLEXE_3 = 65535102;

// NE ids for which the inventory gives no fibre-synchronisation answer of
// its own; NE-side fibre deletion treats refusals there as success.
constexpr unsigned long FIBER_SYNC_EXEMPT_FIRST = 0x100001;
constexpr unsigned long FIBER_SYNC_EXEMPT_LAST = 0x2FFFFF;

// A topology node as handed to callers: the node's type, id, native id,
// device id and label, and two values parsed from its native id
// "<kind>:<number>:<rest>" (number: leading digits, 0 when none) and
// "<kind>:<number>:<x>:<text>" (text: what follows the third ':').
class stTopoNode {
 public:
  virtual ~stTopoNode() = default;
  int m_iType = 0;
  std::string m_strNodeID;
  std::string m_strNativeID;
  long m_lParsedID = 0;
  std::string m_strParsedText;
  unsigned long m_ulDevID = 0;
  std::string m_strLabel;
};

// One current alarm of a fibre.
class SSAlarmInfo {
 public:
  int m_iDevType = 0;
  int m_iReserved = 0;
  int m_iEventType = 0;
  int m_iSeverity = 0;
  int m_iFaultID = 0;
  int m_iNeID = 0;
  int m_iShelfID = 0;
  int m_iSlotID = 0;
  int m_iSubSlotID = 0;
  int m_iPortID = 0;
  std::string m_strCliName;
  int m_aiNumber[10] = {};  // [5] fibre id, [7] device serial number, [8] serial number
  std::string m_strText1;
  uint64_t m_llFaultTime = 0;  // seconds since the epoch, UTC; 0 when absent
  uint64_t m_llAckTime = 0;    // 0: not acknowledged
  uint64_t m_llClearTime = 0;  // 0: not cleared
  std::string m_strText2;
  int m_aiFlag[3] = {};  // [1] the fault (change) flag
  std::string m_strText3;

  int FiberID() const { return m_aiNumber[5]; }
  int DevSerialNo() const { return m_aiNumber[7]; }
  int SerialNo() const { return m_aiNumber[8]; }
  int FaultFlag() const { return m_aiFlag[1]; }
};

class TNFiberAdapter {
 public:
  // ---- user count and interface ----
  // A new user: the count becomes 1 when it is negative, else grows by 1.
  static void Init();
  // A user less; when the count falls below 1 every cache is emptied.
  static void Release();
  // The current user count (for traces).
  static int UserCount();
  // The inventory access interface, fetched now; null when missing.
  static FiberInventAccessIF* GetFiberInvtIf();

  // ---- predicates ----
  // The id is a ONE id.
  static bool IsWDMNe(unsigned long neID);
  // The NE's domain list holds PTN (16).
  static bool IsPTNNe(const TNNEInfo& ne);
  // The board's domain list holds SDH (1), WDM (3), Ethernet (4), interface boards (11).
  static bool IsSDHSlot(const TNCPInfo& board);
  static bool IsWDMSlot(const TNCPInfo& board);
  static bool IsETHSlot(const TNCPInfo& board);
  static bool IsIFSlot(const TNCPInfo& board);
  // The port's kind code (bits 16 to 31 of its number) is 3 (WDM) or 4 (Ethernet).
  static bool IsWDMPort(const TNCPPort& port);
  static bool IsETHPort(const TNCPPort& port);
  // The fibre's two end ports, each slot combined with its shelf
  // (ns_utilmib::GetBigSlotByShelfSlot); ONE id, sub-slot and CLI name keep
  // the defaults of an index.
  static void GetEdgePoint(PairPort& pair, const ns_utilmib::TELinkweave& fiber);

  // ---- boards, sub-boards, NEs and ONEs (no caching) ----
  // All boards of the NEs (one all-boards key per NE, in list order).
  static unsigned int GetCPInfo(const std::list<unsigned long>& neIDs, std::map<TNCircuitPack, TNCPInfo>& boards);
  static unsigned int GetCPInfo(unsigned long neID, std::map<TNCircuitPack, TNCPInfo>& boards);
  // One board; a slot above 0x10000 is asked by its low 16 bits.
  // FIBER_ERR_BOARD_NOT_FOUND (output unchanged) when the inventory's answer
  // holds no board of that NE, shelf and slot.
  static unsigned int GetCPInfo(unsigned long neID, int shelf, unsigned long slot, TNCPInfo& board);
  // Whether the board is a WDM board; false and the read's code on failure.
  static unsigned int IsWDMSlot(unsigned long neID, int shelf, unsigned long slot, bool& isWDM);
  // Names of sub-boards; each name is cut to what follows its first "-".
  static unsigned int GetSubSlotName(std::map<ns_utilmib::TNSubSlotIndex, std::string>& names);
  // Fills the sub-board names of the fibre ends on sub-boards (bits 24 to 27
  // of the port number); an empty answer keeps the name an end has.
  static unsigned int GetSubSlotName(std::list<ns_utilmib::TELinkweave>& fibers);
  // Runs GetSubSlotName on the list when its first fibre has an end on a
  // sub-board without a sub-board name.
  static void FillSubSlotNameIfMissing(std::list<ns_utilmib::TELinkweave>& fibers);
  // The NE ids of a ONE's shelves.
  static unsigned int GetNEListbyONE(unsigned long oneID, std::list<unsigned long>& neIDs);
  static unsigned int GetONEName(unsigned long oneID, std::string& name);
  static unsigned int IsNeSupportFiberSync(const std::list<unsigned long>& neIDs, std::map<unsigned long, bool>& flags);
  // 0 also when the interface is missing (logged).
  static unsigned int TranceWaveFByPortInfo(const std::list<ns_utilmib::TNCPPortIndex>& ports,
                                            std::map<ns_utilmib::TNCPPortIndex, std::vector<int>>& waves);
  // Rows for the id-to-name table; an interface error is logged and the
  // rows read so far are kept (result 0).
  static unsigned int GetNeNameList(const std::list<unsigned long>& neIDs, std::list<ID2NameIndex>& rows);
  static unsigned int GetCpNameList(const std::vector<int>& ids, std::list<ID2NameIndex>& rows);
  static unsigned int GetPortNameList(const std::list<ns_utilmib::TNCPPortIndex>& ports, std::list<ID2NameIndex>& rows);
  // The port's type, from the port cache or its board's ports (not cached).
  static unsigned int GetPortType(ns_utilmib::TNCPPortIndex port, int& type);

  // ---- fibres on NEs, default edge points ----
  static TESingleReturn CreateFiberFromNE(const ns_utilmib::TNCPPortIndex& src, const ns_utilmib::TNCPPortIndex& snk);
  // A refusal for a fibre with an end NE in the exempt range counts as done.
  static TESingleReturn DeleteFiberFromNE(const ns_utilmib::TNCPPortIndex& src, const ns_utilmib::TNCPPortIndex& snk);
  // Empties the list, then the fibres configured on the NE.
  static unsigned int QueryFiberOnNe(unsigned long neID, std::list<PairPort>& pairs);
  static unsigned int DefaultCreateEdgePoint(const ns_utilmib::TELinkweave& fiber);
  // One host call for the whole list; 0 for an empty list.
  static unsigned int BacthDefaultCreateEdgePoint(const std::list<ns_utilmib::TELinkweave>& fibers);
  static unsigned int DefaultDelEdgePoint(const ns_utilmib::TELinkweave& fiber);
  // Edge points of the fibres between WDM boards of two NEs, one fibre at a
  // time; the status of the last fibre handled.
  static unsigned int DefaultDelEdgePointBatch(const std::list<ns_utilmib::TELinkweave>& fibers);

  // ---- topology and alarms ----
  // DNs of the fibres between two NEs or ONEs to the topology (deleted).
  static unsigned int SendDeleteFiberToTopo(const std::list<ns_utilmib::TELinkweave>& fibers);
  // New names of the fibres between two nodes to the topology, and to the
  // inventory core's fibre-name record.
  static unsigned int SendChangeFiberToTopo(const std::list<ns_utilmib::TELinkweave>& fibers);
  // Links of the created fibres between two nodes, drawn with the default
  // link style of their type from the type mapping's mirror, in one call
  // with the mode. 0xFFFFFFFF without the type mapping.
  static unsigned int SendCreateFiberToTopo(const std::list<ns_utilmib::TELinkweave>& fibers, int mode);
  // The topology notice of fibres just created. Until the module has started
  // (SetTopoStarted: the process serves commands while its modules start)
  // the fibres between two nodes are kept, with the mode, for the start-up
  // topology synchronisation and 0 is answered; afterwards
  // SendCreateFiberToTopo.
  static unsigned int SendCreatedFibersToTopo(const std::list<ns_utilmib::TELinkweave>& fibers, int mode);
  // Takes the kept fibre ids with their modes (the list is emptied); Keep
  // puts ids back (a synchronisation that could not send them).
  static std::map<int, int> TakeDeferredTopoFibers();
  static void KeepDeferredTopoFibers(const std::map<int, int>& fibers);
  // The nodes under the topology object "S102"; always 0.
  static unsigned int GetNodeFromTopo(std::list<stTopoNode>& nodes);
  // The current alarms of the fibres from the alarm service (command 2158);
  // always 0: a failed query gives fewer alarms.
  static unsigned int QueryAlarmByFiberIDAsn_i(const std::set<int>& fiberIDs, std::vector<SSAlarmInfo>& alarms);
  // The current alarms of the NEs and ONEs at the fibres' ends (appended):
  // from the fault service's JSON query on a cloud node, else the ASN.1
  // query. Alarms are matched to fibres through their fibre id field.
  static int QueryAlarmByFiberID(const std::set<int>& fiberIDs, std::vector<SSAlarmInfo>& alarms);
  // The JSON form: 0, -1 without the module manager or a JSON writer, 0 and
  // no alarms without the fibre interface, else the fault service's result.
  static int QueryAlarmByFiberIDJson_i(const std::set<int>& fiberIDs, std::vector<SSAlarmInfo>& alarms);
  // Marks the module started (its type mapping initialised) or not: from
  // the start on, created fibres go to the topology at once.
  static void SetTopoStarted(bool started);

  // ---- boards by NE and slot (cached while a guard lives) ----
  // One board. Only a request with shelf -1 and a slot up to 65535 is
  // answered from the board cache; any other asks the inventory, whose
  // boards of the NE all enter the cache, and the board whose slot equals the
  // slot asked (shelf not compared) is the answer. FIBER_ERR_BOARD_NOT_FOUND
  // when the NE has no such board.
  static unsigned int GetCP(unsigned long neID, int shelf, unsigned long slot, TNCPInfo& board);
  // Whether the board's domains hold SDH (1), Ethernet (4), microwave IF
  // (11); the result of GetCP. IsSDHSlot leaves the flag as the caller set it
  // when the domain is missing; the other two clear it first.
  static unsigned int IsSDHSlot(unsigned long neID, int shelf, unsigned long slot, bool& isSDH);
  static unsigned int IsETHSlot(unsigned long neID, int shelf, unsigned long slot, bool& isETH);
  static unsigned int IsIFSlot(unsigned long neID, int shelf, unsigned long slot, bool& isIF);
  static unsigned int GetCPName(unsigned long neID, int shelf, unsigned long slot, std::string& name);
  // Replaces the board cache by the boards (a later board of the same NE and
  // slot replaces an earlier one).
  static void BuildCPInfoIndex(const std::list<TNCPInfo>& boards);
  // NE records, NE synchronisation values (an NE already known keeps its
  // value) and the boards of all the NEs in one call (the board cache is
  // rebuilt). The list is sorted and made unique in place. Answers of the
  // inventory are not evaluated.
  static void GetAllResourse(std::list<unsigned long>& neIDs);
  // Board names and types of the NEs, asked in batches of at most 50 NEs,
  // and the names of the ports. Both maps are emptied first; the NE list is
  // sorted and made unique in place. 0, the first failing batch's code, or
  // the port-name read's code.
  static unsigned int GetSomeResourse(
      std::list<unsigned long>& neIDs, const std::list<ns_utilmib::TNCPPortIndex>& ports,
      std::map<unsigned long, std::map<unsigned long, std::pair<std::string, unsigned short>>>& slotNames,
      std::map<ns_utilmib::TNCPPortIndex, TNPortName>& portNames);

  // ---- board query to the NE manager (command 0x2122ff) ----
  // Asks the NE's manager for the board; a board marked "NoCheckCPType" =
  // "mainboard" is the answer at once (slot 0); otherwise the answers are
  // chosen from by GetCPInfo_DataQuery. 0 or FIBER_ERR_BOARD_NOT_FOUND.
  static unsigned int GetCPInfo_Enhance(unsigned long neID, int shelf, unsigned int slot, const std::string& portName,
                                        TNCPInfo& board, std::map<unsigned long, int>& unused);
  // The exact board; on a transmission NE asked without shelf a board with a
  // shelf compared by its combined slot; a board without shelf on a
  // shelf-capable NE type by its slot; on the fixed main-board NE types the
  // first board looked at (slot 0). True when one was chosen.
  static bool GetCPInfo_DataQuery(unsigned long neID, int shelf, unsigned int slot, TNCPInfo& board,
                                  const std::list<TNCPInfo>& boards);

  // ---- reliable fibre events ----
  // 0x340007 fibres created (userID the user), 0x340008 fibres deleted
  // (userID 0): the event service's result, -1 without it, 0 and nothing sent
  // for an empty list. taskFlag: the text when not empty, else the calling
  // task context's "Nml_Fiber_Task_Flag" (also when empty), else absent.
  static int SendCreateFiberRelEvent(const std::list<ns_utilmib::TELinkweave>& fibers, const std::string& taskFlag,
                                     int userID);
  static int SendDeleteFiberRelEvent(const std::list<ns_utilmib::TELinkweave>& fibers, const std::string& taskFlag);
  // The body of the created event of fibres (user 0, the task flag of the
  // task context of the thread that made the object), made ahead of its post
  // on any thread, while the creation goes on.
  class CreatedEventBody {
   public:
    CreatedEventBody();
    void Make(const std::list<ns_utilmib::TELinkweave>& fibers);

   private:
    friend class TNFiberAdapter;
    bool m_hasFlag = false;
    std::string m_taskFlag;
    bool m_empty = true;  // no fibre: not made yet, or made of none
    bool m_encoded = false;
    std::string m_body;
  };
  // The created event of a body made before, put in a place of the event
  // order taken before. No body or no fibre: 0 at once, the slot left as it
  // is; a slot that holds no place (no event service when it was taken): -1
  // at once; a body that could not be encoded: RELIABLE_EVENT_ERR_PARAM, the
  // place given up.
  static VUDO_util::ReliableEventPending PostCreateFiberRelEvent(const CreatedEventBody& body,
                                                                 VUDO_util::ReliableEventSlot& slot);
  // 0x34000e the attributes of a fibre changed; the template (may be null)
  // is taken over and freed with the message whatever the result.
  static int SendFiberInfoChgEvent(const ns_utilmib::TELinkweave& fiber,
                                   qinventoryfiber::QAsnFiberInfoTemplate* attrTemplate, const std::string& taskFlag);

  // ---- NE cache ----
  static unsigned int GetNE(unsigned long neID, TNNEInfo& ne);
  // Cached records first, then the rest fetched in one call.
  static unsigned int GetNE_Batch(const std::list<unsigned long>& neIDs, std::list<TNNEInfo>& nes);
  // Records in request order (duplicates repeated); only the missing ids,
  // sorted and without duplicates, are fetched.
  static unsigned int BatchGetNE(const std::list<unsigned long>& neIDs, std::list<TNNEInfo>& nes);
  static void BuildNeInfoIndex(const std::list<TNNEInfo>& nes);
  static unsigned int UpdateNeMap(unsigned long neID);
  static bool IsSDHNe(unsigned long neID);
  static bool IsSonetNe(unsigned long neID);
  static bool IsPTNNe(unsigned long neID);

  // ---- NE and ONE names ----
  static unsigned int GetNeName(unsigned long neID, std::string& name);
  static unsigned int BuildNeName(const std::list<unsigned long>& neIDs);
  static unsigned int BatchGetNeName(const std::list<unsigned long>& neIDs, std::list<std::string>& names);
  static unsigned int GetNeNameMap(const std::list<unsigned long>& neIDs, std::map<unsigned long, std::string>& names);
  static unsigned int GetONENameList(const std::list<unsigned long>& oneIDs,
                                     std::map<unsigned long, std::string>& names);
  static unsigned int GetONENameList(const std::list<unsigned long>& oneIDs, std::list<ID2NameIndex>& rows);
  static unsigned int GetNEListbyONE(const std::list<unsigned long>& oneIDs,
                                     std::map<unsigned long, std::list<unsigned long>>& neIDs);

  // ---- port cache ----
  // A shelf of -1 with a slot above 0x10000 is looked up as shelf slot>>16,
  // slot slot&0xFFFF. On a miss the port's board is read and its ports are
  // cached up to the match. isVirtualFiber: the fibre handled is a virtual
  // fibre (type 311).
  static unsigned int GetPort(const ns_utilmib::TNCPPortIndex& port, TNCPPort& record, bool isVirtualFiber);
  static unsigned int GetPortList(const TNCircuitPack& board, const std::list<unsigned long>& portTypes,
                                  std::list<TNCPPort>& ports);
  // Ports of several boards, kept (and cached) when their type is listed; all
  // of them for an empty type list.
  static unsigned int GetPortList(const std::list<TNCircuitPack>& boards, const std::list<unsigned long>& portTypes,
                                  std::list<TNCPPort>& ports);
  static void BuildPortIndex(const std::list<TNCPPort>& ports);
  // 1 when the port cannot be read.
  static unsigned int GetPortFiberDir(const ns_utilmib::TNCPPortIndex& port, unsigned char& dir);
  static unsigned int GetPortUseState(const ns_utilmib::TNCPPortIndex& port, unsigned short& state);
  // Cached names, the rest fetched; a cached name is never replaced.
  static unsigned int GetPortName(const std::list<ns_utilmib::TNCPPortIndex>& ports,
                                  std::map<ns_utilmib::TNCPPortIndex, TNPortName>& names);
  static unsigned int IsSDHPortReg(const ns_utilmib::TNCPPortIndex& port, bool& isReg);

  // ---- microwave port levels ----
  static unsigned int GetQmrPortLevel(const ns_utilmib::TNCPPortIndex& port, unsigned int& level);
  // Only for ports of type 1802 or 2817; 0 without a query for the others.
  static unsigned int GetQmrPortLevel(const TNCPPort& port, unsigned int& level);

  // ---- NE capabilities ----
  // NEs in the exempt range: 0 with the flag unchanged, nothing asked.
  static unsigned int IsNeSupportFiberSync(unsigned long neID, bool& supported);
  // Cached per NE, negative answers included; false on any failure (not cached).
  static bool IsSupportCSFiber(unsigned long neID);
  // Adds answers to the capability cache where an NE has none yet.
  static void AddSupportCSFiber(const std::map<unsigned long, bool>& flags);

  TNFiberAdapter() = default;
  ~TNFiberAdapter() = default;

 private:
  static int m_num;
  static ACE_Thread_Mutex m_mutexnum;
  static ACE_Thread_Mutex m_mutexresource;
  static std::map<unsigned long, TNNEInfo> m_neMap;
  static std::map<unsigned long, std::string> m_neNameMap;
  static std::map<ns_utilmib::TNCPPortIndex, TNCPPort> m_portMap;
  static std::map<ns_utilmib::TNCPPortIndex, TNPortName> m_portNameMap;
  static std::map<unsigned long, std::map<unsigned long, TNCPInfo>> m_slotMap;
  static std::map<unsigned long, bool> m_syncNeMap;
};

// Event ids of the reliable fibre events.
constexpr unsigned long FIBER_EVENT_CREATED = 0x340007;
constexpr unsigned long FIBER_EVENT_DELETED = 0x340008;
constexpr unsigned long FIBER_EVENT_INFO_CHANGED = 0x34000e;
// The task-context flag of fibre work.
constexpr const char* FIBER_TASK_FLAG = "Nml_Fiber_Task_Flag";
// The NE manager's board query.
constexpr unsigned long FIBER_CMD_GET_CP_DOMAIN_INFO = 0x2122ff;

// Holds one user of the adapter's caches for a scope.
class TNAdapterGuard {
 public:
  TNAdapterGuard() { TNFiberAdapter::Init(); }
  ~TNAdapterGuard() { TNFiberAdapter::Release(); }
  TNAdapterGuard(const TNAdapterGuard&) = delete;
  TNAdapterGuard& operator=(const TNAdapterGuard&) = delete;
};

// The level one fibre end contributes: 12289 on a WDM board; the queried
// level of a microwave port (its record's level when the query fails); the
// port record's level otherwise.
unsigned int GetFiberEndLevel(const TNCPInfo& board, const TNCPPort& port);
// The level of a fibre: a FlexE code of either end (65535102 before
// 65535101 before 65535100), else the smaller end level compared as signed
// 32-bit numbers.
unsigned int GetFiberLevelByPorts(const TNCPInfo& boardA, const TNCPInfo& boardZ, const TNCPPort& portA,
                                  const TNCPPort& portZ);
