// The commands of the NE manager centre: owner queries, the owner tables in
// packages, the server-only notifications and relays, the security relay and
// the fixed answers; their registration table and exported markers.
#include <ace/Guard_T.h>

#include <list>
#include <map>
#include <memory>
#include <string>

#include "AsnInt.h"
#include "CAsnCmd.h"
#include "CmdMSG.h"
#include "HubkeepClients.h"
#include "HubkeepCommands.h"
#include "HubkeepDeploy.h"
#include "HubkeepFrame.h"
#include "HubkeepModule.h"
#include "HubkeepOwnerCache.h"
#include "HubkeepPnp.h"
#include "HubkeepSettings.h"
#include "NETPIsQuery.h"
#include "OnAsnCmdRecvLog.h"
#include "PlinthSecurity.h"
#include "PlinthTrace.h"
#include "SatchelAuth.h"
#include "SatchelCaller.h"
#include "ZetoCmdRegistration.h"
#include "ZetoErrorCode.h"
#include "ZetoTask.h"
#include "ZetoTaskCreator.h"
#include "securec.h"

namespace Hubkeep {

using namespace asn_frame;

namespace {

// Appears only in the trace text; the requester sees a missing owner as a record with process
// (0,0).
constexpr uint32_t kNoOwner = 0x4101F004;
// A threshold for starting a new package, not a hard maximum. PackageSizes applies the same rule
// and has to change together with SendPackages.
constexpr size_t kPackageIds = 100000;

// Appends one record to the answer and never clears it, so repeated calls collect several owners
// in the same message.
void AddRecord(AsnGetDevOwnerRsp& rsp, const CProcID& owner, const std::vector<uint64_t>& ids, int32_t ownerType) {
  AsnDevIDListOfNEMgr* rec = rsp.devOwnerList.Append();
  rec->srcProcID->procType = owner.GetProcType();
  rec->srcProcID->procHandle = owner.GetHandle();
  rec->ownerType = ownerType;
  // NE ids go into messages as their low 32 bits.
  for (uint64_t id : ids) *rec->devIDList.Append() = static_cast<int32_t>(static_cast<uint32_t>(id));
}

struct OwnerGroup {
  CProcID owner;
  std::vector<uint64_t> ids;
  int32_t ownerType = 0;
};

// Sends the groups in packages of about 100000 NE ids (one owner's ids are
// never split), each carrying the number of packages.
void SendPackages(const std::vector<OwnerGroup>& groups, int64_t result) {
  std::vector<std::unique_ptr<AsnGetDevOwnerRsp>> packages;
  // One package exists from the start, so an empty list of groups still sends an answer, with a
  // package count of 1.
  packages.emplace_back(new AsnGetDevOwnerRsp());
  packages.back()->result = result;
  size_t count = 0;
  for (const OwnerGroup& g : groups) {
    // Tested before a group is added, so the group that crosses the limit stays whole. Owners with
    // 60000, 50000 and 10 ids give packages of 110000 and 10 ids.
    if (count >= kPackageIds) {
      packages.emplace_back(new AsnGetDevOwnerRsp());
      packages.back()->result = result;
      count = 0;
    }
    AddRecord(*packages.back(), g.owner, g.ids, g.ownerType);
    count += g.ids.size();
  }
  // Sending waits until all packages are built, because each one carries the total, which is known
  // only now. Each is freed right after it is sent to keep memory use down.
  for (auto& p : packages) {
    *p->totalPkgCnt = static_cast<long long>(packages.size());
    SendAsnRsp(*p);
    p.reset();
  }
}

// ---- owner queries ----

void OnAsnCmd_1134592(AsnType* reqT, AsnType* rspT, ZetoGnlTask* task) {
  OnAsnCmdRecvLog(1134592);
  auto* req = static_cast<AsnGetDevOwnerReq*>(reqT);
  auto* rsp = static_cast<AsnGetDevOwnerRsp*>(rspT);
  rsp->result = 0;
  // Done before the request is examined, so a sender becomes a client even when its query is empty
  // or fails.
  RegisterRequestSender(task);
  if (req->devIDList.get() == nullptr) return;
  unsigned long isError = 0;
  // Each id is looked up through a request of its own, and the records gather in the one answer. A
  // failure for one NE therefore does not stop the others.
  for (const AsnInt& id : *req->devIDList.get()) {
    AsnGetDevOwnerReq one;
    *one.devIDList->Append() = id.Value();
    // Reset for each id, while isError keeps the first failure: codes 0, 5, 7 answer 5.
    unsigned long err = 0;
    ExecOracleGET_DEVOWNER(one, *rsp, &err);
    if (err != 0 && isError == 0) isError = err;
  }
  // The IS service's failure is answered; the records found stay.
  rsp->result = static_cast<long long>(isError);
}

void OnAsnCmd_2256902(AsnType*, AsnType*, ZetoGnlTask* task) {
  OnAsnCmdRecvLog(2256902);
  RegisterRequestSender(task);
  std::vector<NETP::stDevOwner> owners;
  // Asks the IS service directly and bypasses both owner caches. On failure no package is sent at
  // all, so the requester gets no error code from here.
  unsigned long rc = NETP::GetAllDevOwnerFromIS(owners);
  if (rc != 0) {
    Plinth::Trace("%s %s error:%d", "[TECMDCODE_GET_ALLDEVOWNER]", "NETP::GetAllDevOwnerFromIS", static_cast<int>(rc));
    Plinth::Trace("lstRsp.front is NULL.");
    return;
  }
  std::vector<OwnerGroup> groups;
  for (const auto& o : owners) groups.push_back({CProcID(o.procType, o.procHandle), o.devIDList, o.ownerType});
  SendPackages(groups, 0);
}

// Gives the same kind of answer as 2256902, but from the timed full copy, without a query to the
// IS service. Until that copy has been loaded once, nothing is sent.
void OnAsnCmd_4193241(AsnType*, AsnType*, ZetoGnlTask* task) {
  OnAsnCmdRecvLog(4193241);
  RegisterRequestSender(task);
  DevOwnerMap all;
  int rc = DevOwnerCatcheFromDB::Instance()->GetAllDevOwner(all);
  if (rc != 0) {
    Plinth::Trace("[DevOwnerCatcheFromDB] DevOwnerCatche has not been loaded. Can not get cache data.");
    return;
  }
  // Grouped by owner; a handle of 0 or above 10000 stands for every handle
  // of its type (the ordering of CProcID).
  std::map<CProcID, std::vector<uint64_t>> byOwner;
  for (const auto& [id, owner] : all) byOwner[owner].push_back(id);
  std::vector<OwnerGroup> groups;
  // The owner type is 0 for every group, because the cached copy holds only the process of an
  // owner.
  for (auto& [owner, ids] : byOwner) groups.push_back({owner, std::move(ids), 0});
  SendPackages(groups, rc);
}

// ---- server-only notifications and relays ----

void OnAsnCmd_2256903(AsnType* reqT, AsnType*, ZetoGnlTask* task) {
  OnAsnCmdRecvLog(2256903);
  // Checked before anything else, so a refused message neither expires misses nor reaches the
  // clients.
  if (!FromServer(2256903, task)) return;
  auto* req = static_cast<AsnDevIDListOfNEMgr*>(reqT);
  // A failure to take the lock is ignored: the entries expire and the
  // message goes out all the same.
  ACE_Read_Guard<ACE_RW_Thread_Mutex> guard(MCClientListLock());
  // Expiring the misses makes the next owner query for these NEs go to the IS service instead of
  // answering (0,0) for the rest of the 300 s. The id is sign-extended from 32 bits to match the
  // key under which ExecOracleGET_DEVOWNER stored the miss: 0xFFFFFFFE becomes 0xFFFFFFFFFFFFFFFE.
  for (const AsnInt& v : req->devIDList)
    TNEOwnerMissTime::Instance()->ExpireMiss(
        static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(v.Value()))));
  // The shared list is passed by reference, so the read guard above has to live until the
  // broadcast returns.
  BroadcastToClients(2256903, *req, MCClientList());
}

void OnAsnCmd_2256904(AsnType* reqT, AsnType*, ZetoGnlTask* task) {
  OnAsnCmdRecvLog(2256904);
  if (!FromServer(2256904, task)) return;
  Plinth::Trace("recieve  TECMDCODE_NOTIFY_NEMGR_DEL_NE");
  HandleDelNeMsg(*static_cast<AsnDevIDListOfNEMgr*>(reqT));
}

void OnAsnCmd_1134594(AsnType* reqT, AsnType*, ZetoGnlTask* task) {
  OnAsnCmdRecvLog(1134594);
  if (!FromServer(1134594, task)) return;
  HandleTransNeMsg(*static_cast<AsnDevIDListOfNEMgr*>(reqT));
}

void OnAsnCmd_4193194(AsnType* reqT, AsnType*, ZetoGnlTask* task) {
  OnAsnCmdRecvLog(4193194);
  if (!FromServer(4193194, task)) return;
  // A private copy, since one entry is removed for this broadcast only; the shared list keeps it.
  std::vector<CProcID> clients = GetClients();
  // The first client of type 3003 with handle 0 or a handle outside
  // 1..10000 (the stored id's handle stands for any instance).
  for (auto it = clients.begin(); it != clients.end(); ++it) {
    if (StoredCovers(*it, CProcID(3003, 0))) {
      // The erase invalidates the iterator, so the loop has to end here. At most one entry is left
      // out.
      clients.erase(it);
      break;
    }
  }
  BroadcastToClients(4193194, *static_cast<AsnMissPNPReq*>(reqT), clients);
}

void OnAsnCmd_1668(AsnType* reqT, AsnType* rspT, ZetoGnlTask*) {
  OnAsnCmdRecvLog(1668);
  // Relayed synchronously: the handler waits up to kRelayTimeoutSeconds for the security monitor,
  // whose answer goes into rspT. If the call fails, the requester still gets an answer, with
  // ERR_SECMON_SILENT as its result.
  int rc = CAsnPhyCmd::Exec(1668, reqT, rspT, CProcID(52, 0), kRelayTimeoutSeconds, 0, 0);
  if (rc != 0) {
    Plinth::Trace("Send a message to security monitor failed! ErrorCode=%d", rc);
    static_cast<AsnIsNeedSecondaryAuthRsp*>(rspT)->result = static_cast<long long>(ERR_SECMON_SILENT);
  }
}

// ---- fixed answers ----

void OnAsnCmd_4193215(AsnType*, AsnType* rspT, ZetoGnlTask*) {
  OnAsnCmdRecvLog(4193215);
  static_cast<AsnGetNodeDeployTypeRsp*>(rspT)->deployType = 0;
}

void OnAsnCmd_2621851(AsnType*, AsnType*, ZetoGnlTask*) { OnAsnCmdRecvLog(2621851); }

// The single list of commands, expanded twice: into the registration table and into the exported
// markers, so a new row serves both. The columns are command code, task manager, request type,
// response type and handler. A handler whose response type is NONE gets no response object to fill
// and has to send any answer itself, as 2256902 does through SendPackages.
#define HUBKEEP_COMMANDS(X)                                                                                 \
  X(2256898, 200, AsnGetDevOwnerReq, AsnGetDevOwnerRsp, OnAsnCmd_2256898)                                   \
  X(1134592, 200, AsnGetDevOwnerReq, AsnGetDevOwnerRsp, OnAsnCmd_1134592)                                   \
  X(2256901, 200, AsnGetDevInstReq, AsnGetDevInstRsp, OnAsnCmd_2256901)                                     \
  X(4193221, 200, AsnGetAllNeIDReq, AsnGetAllNeIDRsp, OnAsnCmd_4193221)                                     \
  X(2256899, 200, AsnGetNEMgrSupportDevTypeReq, AsnGetNEMgrSupportDevTypeRsp, OnAsnCmd_2256899)             \
  X(1134595, 200, AsnGetAllEMGroupReq, AsnGetAllEMGroupRsp, OnAsnCmd_1134595)                               \
  X(2256909, 200, NOREQ, AsnGetNEMgrInfoRsp, OnAsnCmd_2256909)                                              \
  X(2256910, 200, AsnGetNemgrEquNEReq, AsnGetNemgrEquNERsp, OnAsnCmd_2256910)                               \
  X(2256911, 200, AsnGetEquipTypeEquNEReq, AsnGetEquipTypeEquNERsp, OnAsnCmd_2256911)                       \
  X(4193235, 200, AsnGetEquNEByNEReq, AsnGetEquNEByNERsp, OnAsnCmd_4193235)                                 \
  X(4193236, 200, asn_frame::AsnNullReq, AsnGetAllEquNEByEMRsp, OnAsnCmd_4193236)                           \
  X(1134593, 200, AsnGetNEMgrListReq, AsnGetNEMgrListRsp, OnAsnCmd_TECMDCODE_GET_NEMGRLIST)                 \
  X(2256905, 200, AsnGetDevByProcTypeReq, AsnGetDevByProcTypeRsp, OnAsnCmd_2256905)                         \
  X(4193220, 200, AsnGetDevByProcIDReq, AsnGetDevByProcIDRsp, OnAsnCmd_4193220)                             \
  X(2621851, 200, AsnGetMultiThrdCmdReq, AsnGetMultiThrdCmdRsp, OnAsnCmd_2621851)                           \
  X(1134597, 200, AsnGetAllNEMgrInfoReq, AsnGetAllNEMgrInfoRsp, OnAsnCmd_1134597)                           \
  X(4193222, 200, AsnGetDyncTargetReq, AsnGetDyncTargetRsp, OnAsnCmd_4193222)                               \
  X(4193223, 200, AsnGetEmProcByProcTypeReq, AsnGetEmProcByProcTypeRsp, OnAsnCmd_4193223)                   \
  X(2191364, 200, AsnFrameProcID, NONE, OnAsnCmd_2191364)                                                   \
  X(2256903, 200, AsnDevIDListOfNEMgr, NONE, OnAsnCmd_2256903)                                              \
  X(2256904, 200, AsnDevIDListOfNEMgr, NONE, OnAsnCmd_2256904)                                              \
  X(1134594, 200, AsnDevIDListOfNEMgr, NONE, OnAsnCmd_1134594)                                              \
  X(2256902, 200, AsnGetDevOwnerReq, NONE, OnAsnCmd_2256902)                                                \
  X(4193225, 200, q_nedeployment::QAsnQueryPartitionRuleReq, q_nedeployment::QAsnQueryPartitionRuleRsp,     \
    OnAsnCmd_4193225)                                                                                       \
  X(4193224, 200, q_nedeployment::QAsnSetPartitionRuleReq, q_nedeployment::QAsnSetPartitionRuleRsp,         \
    OnAsnCmd_4193224)                                                                                       \
  X(11534345, 200, AsnFrameProcID, AsnFrameProcIDList, OnAsnCmd_11534345)                                   \
  X(11534350, 200, AsnFrameProcID, AsnDeployed, OnAsnCmd_11534350)                                          \
  X(4193194, 200, AsnMissPNPReq, NONE, OnAsnCmd_4193194)                                                    \
  X(4193200, 1, AsnNameValue, AsnNameList, OnAsnCmd_4193200)                                                \
  X(4193215, 200, AsnGetNodeDeployTypeReq, AsnGetNodeDeployTypeRsp, OnAsnCmd_4193215)                       \
  X(1668, 200, AsnIsNeedSecondaryAuthReq, AsnIsNeedSecondaryAuthRsp, OnAsnCmd_1668) \
  X(4193241, 201, AsnGetDevOwnerReq, NONE, OnAsnCmd_4193241)                                                \
  X(4193233, 202, AsnInt, NONE, OnTestNEMgrStateCmd)

using NONE = ZetoNoAsn;
using NOREQ = ZetoNoAsn;

// The entry puts the task manager before the code, the reverse of the list: the row X(1668, 200,
// ...) becomes {200, 1668, ...}. The comma at the end joins the rows and leads to the closing
// entry.
#define HUBKEEP_RECORD(code, tm, Req, Rsp, Handler) \
  {tm, code, &CreateZetoGnlTask, ZetoAsnFactoryOf<Req>(), ZetoAsnFactoryOf<Rsp>(), 0, &Handler},
// The all-zero entry marks the end; CommandCodes stops at the first code of 0, so no real row may
// use that code.
const CmdTableEntry g_cmdTable[] = {HUBKEEP_COMMANDS(HUBKEEP_RECORD){0, 0, nullptr, nullptr, nullptr, 0, nullptr}};
#undef HUBKEEP_RECORD

// Registers the commands when the library is loaded. It has to stay below the table, because
// objects of one source file are initialised in the order of their definition.
TEAutoRegisterTask g_autoRegister(g_cmdTable);

}  // namespace

// ---- shared steps ----

// The sender of a request becomes a client. A user's request names its
// sender in a head nobody vouches for: it registers only the client-tool
// types, which stand for all their handles. A server process vouched for by
// its service token is taken as the token names it; a message of this
// process as its head names it.
void RegisterRequestSender(ZetoGnlTask* task) {
  if (task == nullptr) return;
  CmdMSG* msg = task->GetCurReqMsg();
  if (msg == nullptr) return;
  const ns_satchel::CallerKind kind = ns_satchel::CallerOf(msg).kind;
  // A user request with another process type falls through to the next test and returns there
  // without registering anything.
  if (kind == ns_satchel::CallerKind::kUser && (msg->m_usSrcProcId == 3003 || msg->m_usSrcProcId == 255)) {
    AddClient(msg->m_usSrcProcId, 0);
    return;
  }
  if (kind != ns_satchel::CallerKind::kServer) return;
  const ZetoMsgOrigin origin = ZetoMsgGetOrigin(msg);
  // The head's ids are used only if the origin is not a server token; otherwise the head could
  // name a different process than the token.
  if (origin.kind == ZETO_ORIGIN_SERVER)
    AddClient(origin.procId, origin.handle);
  else
    AddClient(msg->m_usSrcProcId, msg->m_usSrcHandle);
}

// A message without a client token comes from a server process of the
// trust domain; one that carries a token (or cannot be read) is refused.
bool FromServer(uint32_t cmdCode, ZetoGnlTask* task) {
  CmdMSG* msg = task != nullptr ? task->GetCurReqMsg() : nullptr;
  // A missing task or message is refused like a failed check, so a handler that got true can rely
  // on a current message.
  if (msg != nullptr && Plinth::checkMsgFromTrustDomain(msg) == 0) return true;
  Plinth::TraceWarn("CMD:%d not from server,please Check !", static_cast<int>(cmdCode));
  return false;
}

// Answers one of two request forms: the owners of listed NEs, or all NEs of one manager. A list
// that is present wins, even when empty. Records are appended to rsp. isError may be null; it
// receives only the first failure and is never cleared, so the caller has to set it to 0
// beforehand.
void ExecOracleGET_DEVOWNER(const AsnGetDevOwnerReq& req, AsnGetDevOwnerRsp& rsp, unsigned long* isError) {
  if (req.devIDList.get() != nullptr) {
    for (const AsnInt& v : *req.devIDList.get()) {
      const int32_t id32 = static_cast<int32_t>(v.Value());
      // These ids get no record at all, so the answer can hold fewer records than the request has
      // ids.
      if (id32 == 0 || id32 == -1) {
        Plinth::TraceInfo("neid is an invalid value (%d), skip it.", id32);
        continue;
      }
      // Sign-extended, so negative 32-bit ids give the same 64-bit key in every cache: -2 becomes
      // 0xFFFFFFFFFFFFFFFE.
      const uint64_t id = static_cast<uint64_t>(static_cast<int64_t>(id32));
      // Process type 0 stands for no owner here; the cache leaves this value untouched when it
      // does not know the NE.
      CProcID owner(0, 0);
      TNEOwnerCache::Instance()->GetNEOwner(id, owner);
      // The IS service is asked only for an NE that is neither cached nor recently missed. After a
      // miss at second 1000, queries up to 1300 answer (0,0) at once, unless 2256903 expires the
      // miss.
      if (owner.GetProcType() == 0 && !TNEOwnerMissTime::Instance()->IsMissRecent(id)) {
        uint16_t type = 0, handle = 0;
        unsigned long rc = NETP::GetDevOwnerByDevIDFromIS(id, type, handle);
        owner = CProcID(type, handle);
        if (rc != 0) {
          // A failed query is neither cached nor marked as a miss, so the next request tries again
          // immediately.
          if (isError != nullptr && *isError == 0) *isError = rc;
        } else if (type != 0) {
          TNEOwnerCache::Instance()->SetNEOwner(id, owner);
          Plinth::Trace("Add NE(%d) Owner(%d,%d) to cache", id32, type, handle);
        } else {
          // The query succeeded but named no owner; remembering that spares the IS service
          // repeated queries for the same NE.
          TNEOwnerMissTime::Instance()->MarkMiss(id);
          Plinth::Trace("Fail (error=%ld) to call ExecOracleGET_DEVOWNER to get devowner for neid=%d .",
                        static_cast<long>(kNoOwner), id32);
        }
      }
      // Added in every case, so an NE without an owner is still reported, with process (0,0).
      AddRecord(rsp, owner, {id}, 0);
      Plinth::TraceInfo("neid(%d) is belong to process instance of ProcType(%d), procHandle(%d)", id32,
                        owner.GetProcType(), owner.GetHandle());
    }
    return;
  }
  if (req.neMgrProcID.get() != nullptr) {
    const auto& p = *req.neMgrProcID.get();
    // The process ids are cut to 16 bits for the query: 65537 would be asked for as 1.
    CProcID proc(static_cast<uint16_t>(p.procType.Value()), static_cast<uint16_t>(p.procHandle.Value()));
    std::vector<uint64_t> ids;
    unsigned long rc = NETP::GetDevIDListOfNEMgrFromIS(proc.GetProcType(), proc.GetHandle(), ids);
    if (rc != 0) {
      Plinth::Trace("%s %s error:%d", "[ExecOracleGET_DEVOWNER]", "NETP::GetDevIDListOfNEMgrFromIS",
                    static_cast<int>(rc));
      if (isError != nullptr && *isError == 0) *isError = rc;
      return;
    }
    // An empty result is only traced; the manager still gets a record, with no ids in it.
    if (ids.empty()) Plinth::TraceInfo("[Hubkeep.ExecOracleGET_DEVOWNER] 0 == lstDid.size()");
    AddRecord(rsp, proc, ids, 0);
    // The record names the process as the request names it.
    AsnFrameProcID& src = *rsp.devOwnerList[rsp.devOwnerList.Count() - 1]->srcProcID;
    // AddRecord wrote the 16-bit values into the record just appended, so they are overwritten
    // with the full values of the request, by which the requester can match the answer.
    src.procType = p.procType.Value();
    src.procHandle = p.procHandle.Value();
  }
}

// Works out the ids per package by the rule of SendPackages without building messages. Owners with
// 99999, 5 and 1 ids give 100004 and 1; no owners give a single 0, matching the one empty package
// that is sent.
std::vector<size_t> PackageSizes(const std::vector<size_t>& idsPerOwner) {
  std::vector<size_t> sizes{0};
  for (size_t n : idsPerOwner) {
    if (sizes.back() >= kPackageIds) sizes.push_back(0);
    sizes.back() += n;
  }
  return sizes;
}

// Points to the static table itself, not a copy. No length comes with it, so a reader has to stop
// at the entry with code 0.
const CmdTableEntry* CommandTable() { return g_cmdTable; }

std::vector<uint32_t> CommandCodes() {
  std::vector<uint32_t> codes;
  for (const CmdTableEntry* e = g_cmdTable; e->m_ulCmdCode != 0; ++e)
    codes.push_back(static_cast<uint32_t>(e->m_ulCmdCode));
  return codes;
}

}  // namespace Hubkeep

// One exported marker per registered code.
#define HUBKEEP_MARK_ROW(code, tm, Req, Rsp, Handler) ZETO_CMD_MARKER(code)
// Expanded outside the namespace, from the same list as the table, so the markers and the
// registered codes cannot drift apart.
HUBKEEP_COMMANDS(HUBKEEP_MARK_ROW)
