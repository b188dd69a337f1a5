#pragma once
// The NE manager centre as a module of the management-centre process
// (3001): the module object "hubkeep" (number 1), its start-up MCInit (task
// managers 201 and 202, the NE-event handler, the clients, reliable events,
// the owner-cache timer and the REST resource), the NE-event handler and the
// command handlers registered when the library loads.

#include <cstdint>
#include <string>
#include <vector>

#include "CProcID.h"
#include "ModuleMgr.h"
#include "TEEventHandlerEx.h"

class AsnType;
class CmdMSG;
class ZetoGnlTask;
struct CmdTableEntry;

namespace asn_frame {
class AsnDevIDListOfNEMgr;
class AsnGetDevOwnerReq;
class AsnGetDevOwnerRsp;
}  // namespace asn_frame

namespace Hubkeep {

constexpr uint8_t kCmdTaskMgr = 200;
constexpr uint8_t kOwnerTaskMgr = 201;
constexpr uint8_t kStateTaskMgr = 202;
constexpr unsigned int kEventHandlerId = 200;

constexpr uint32_t EVT_NEMGR_STARTUP = 0x217005;
constexpr uint32_t EVT_NE_CREATED = 0x217006;
constexpr uint32_t EVT_NE_TRANSFERRED = 0x217007;
constexpr uint32_t EVT_NE_DELETED = 0x217008;
constexpr uint32_t CMD_NOTIFY_NE_OWNER = 0x227007;
constexpr uint32_t CMD_NOTIFY_NE_DELETED = 0x227008;
constexpr uint32_t ERR_NO_EVENT_MGR = 0x0B00001A;
constexpr uint32_t ERR_DECODE_EVENT = 0x4101F00A;
constexpr uint32_t ERR_NO_TASK_MGR = 0x4101F00E;
constexpr uint32_t ERR_SECMON_SILENT = 0x4101F003;

class hubkeep : public ModuleObject {
 public:
  std::string GetModuleName() override { return "hubkeep"; }
  int GetModuleID() override { return 1; }
  // Runs MCInit.
  int Init() override;
  int Stop() override { return 0; }
  // The module offers no named interface.
  ModuleInterface* QueryInterface(const std::string& name, uint64_t& version) override;
  void GetInterfaceList(std::list<ModuleInterface*>& interfaces) override;
  int Fini() override { return 0; }

 private:
  int32_t m_iReserved = 0;
};

// The start-up sequence; 0 in every case (a failing task-manager creation
// ends the process with exit code 1).
int MCInit();
// Creates task manager 202 (5 threads) or 201 (10 threads and the owner-cache
// timer task armed at 300 s) when missing.
void Init_TaskMgr_NemgrStateMonitor();
void AddDevOwnerCatcheTimerTask();
// The XML parser's start-up MCInit runs (the parser's own,
// xercesc::XMLPlatformUtils::Initialize, unless replaced). A start-up whose
// parser throws an XMLException traces it and goes on; the replacement lets
// such a start-up be tried. Null restores the parser's own.
using XmlInit = void (*)();
void SetXmlInit(XmlInit init);
// Registers the NE-event handler and loads the clients: 0, 0x0B00001A
// without an ASN event manager, 0x0B000013 when the client table cannot be
// read, 0x4101F00E without task manager 202.
uint32_t InitMoniNEMgrState(uint8_t taskMgrId);

// The NE announcements of the NE managers (handler id 200).
class TENEMgrEventHandler : public TEEventHandlerEx {
 public:
  TENEMgrEventHandler() : TEEventHandlerEx(kEventHandlerId) {}
  // 0 for the events 0x217005 to 0x217008, 0xFFFFFFFF for any other.
  int ReceiveEvent(unsigned int eventId, unsigned long subId, TEAsnEventParam* param) override;
  static int CreateNE(TEAsnEventParam* param);
  static int TransferNE(TEAsnEventParam* param);
  static int DeleteNE(TEAsnEventParam* param);
  static uint32_t DecodeNEEvent(TEAsnEventParam* param, asn_frame::AsnDevIDListOfNEMgr& msg);
};

// Records the owner and relays the announcement to the clients (0x227007).
int HandleTransNeMsg(const asn_frame::AsnDevIDListOfNEMgr& msg);
// Forgets the owners and relays the announcement to the clients (0x227008).
int HandleDelNeMsg(const asn_frame::AsnDevIDListOfNEMgr& msg);
// "[" then each id followed by ",", then "]".
std::string NeListText(const std::vector<uint64_t>& ids);
// Sends the message to every client without awaiting answers.
void BroadcastToClients(uint32_t cmdCode, const AsnType& msg, const std::vector<CProcID>& clients);

// Adds the sender of the task's current request to the clients when it is a
// server process vouched for by its token or a message of this process; a
// user's request adds only the client-tool types 3003 and 255 (all handles).
void RegisterRequestSender(ZetoGnlTask* task);
// True when the current request comes from a server process (the one caller
// check, ns_satchel::CallerNeed::kServer); otherwise traces "CMD:%d not from
// server,please Check !" and returns false; the refused command goes on
// answering as it would without effect (nothing for a notification).
bool FromServer(uint32_t cmdCode, ZetoGnlTask* task);
// Appends owner records for the request's NEs (or for its NE manager).
void ExecOracleGET_DEVOWNER(const asn_frame::AsnGetDevOwnerReq& req, asn_frame::AsnGetDevOwnerRsp& rsp,
                            unsigned long* isError = nullptr);

// The owner groups of a package run: a package closes before the next owner
// once it holds 100000 NE ids or more. Returns the number of ids per package.
std::vector<size_t> PackageSizes(const std::vector<size_t>& idsPerOwner);

// The registered command table (ended by an all-zero record) and the codes.
const CmdTableEntry* CommandTable();
std::vector<uint32_t> CommandCodes();

}  // namespace Hubkeep
