// The host module "nemgr": installs the NE application proxy and the
// communication manager proxy of the NE protocol adapter, answering from the
// tables NemgrDB..tbl_NemgrNe and NemgrDB..tbl_NemgrGne; answers the NE
// manager centre's running-state probe and announces the process's start and
// its NEs' creation, hand-over and deletion to the centre. Servers and
// operators of the installation add, delete and hand over NEs with commands
// 4025101 to 4025103. An NE that is not logged in is recorded in the NE
// synchronisation state (libsyncroll) as not synchronised; users read the
// states of their NEs with 4025106.
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <map>
#include <mutex>
#include <set>
#include <shared_mutex>
#include <thread>

#include "CProcID.h"
#include "CmdMSG.h"
#include "DaoCatalogue.h"
#include "LyrexAppProxy4Zeto.h"
#include "ModuleMgr.h"
#include "NENotify.h"
#include "NESyncroll.h"
#include "NemgrAdmin.h"
#include "NemgrMmlRoad.h"
#include "NemgrModule.h"
#include "NemgrPlqpRoad.h"
#include "NemgrProbe.h"
#include "NemgrQxRoad.h"
#include "NemgrRows.h"
#include "NemgrSmpRoad.h"
#include "NemgrTl1Road.h"
#include "OnAsnCmdRecvLog.h"
#include "SatchelCaller.h"
#include "TEEventMgrEx.h"
#include "VUDODebugTask.h"
#include "VUDOPath.h"
#include "VUDOTrace.h"
#include "ZetoHostLog.h"
#include "ZetoProcess.h"
#include "ZetoReg.h"
#include "ZetoTask.h"
#include "ZetoTaskCreator.h"
#include "lyrexadapterpublic.h"
#include "udao.h"

namespace {

// Code() turns a failed database statement into this one value, so callers can tell that the
// database failed but not why; the reason is in the host log line alone.
constexpr int kErrDb = 0x45400001;
constexpr unsigned long kProbeCmd = 0x100001;
// The process's command task manager (made by the NE-manager host process).
constexpr unsigned char kTaskMgr = 1;

// The probe: a running process answers with its host name and result 0.
void OnProbe(AsnType*, AsnType* rspT, ZetoGnlTask*) {
  auto* rsp = static_cast<nemgr_probe::AsnGetHostInfoRsp*>(rspT);
  // The buffer is zeroed and gethostname gets one byte less than its size, so the text stays
  // terminated even when a long name is cut. When the call fails, the name is answered empty and
  // the result is still 0.
  char host[128] = {0};
  if (gethostname(host, sizeof host - 1) != 0) host[0] = '\0';
  rsp->hostName = std::string(host);
  rsp->result = 0;
}

AsnType* NewProbeReq() { return new nemgr_probe::AsnNullReq(); }
AsnType* NewProbeRsp() { return new nemgr_probe::AsnGetHostInfoRsp(); }

CRegisterAsnCmd_WhenLoadModule g_probe(kProbeCmd, &NewProbeReq, &NewProbeRsp, kTaskMgr, &CreateTETask, &OnProbe, false);

// The NE table's commands come from server processes of the installation
// only: a message with a client token, or one nobody vouched for, is
// refused, nothing changes.
bool FromServer(const char* what, ZetoGnlTask* task, AsnType* rspT) {
  std::string token;
  // The verdict comes from the message itself: 0 lets the command through, 1 means a client token,
  // and other values mean that the sender is not a server process. Without a task there is no
  // message, and a null is passed on.
  const int rc = ZetoMsgGetToken(token, task != nullptr ? task->GetCurReqMsg() : nullptr);
  if (rc == 0) return true;
  ZetoHostLog(ZETO_HLOG_WARN, "nemgr", "%s refused: %s", what,
              rc == 1 ? "the command carries a client token" : "not from a server process");
  // The cast fixes a precondition: FromServer fits only commands whose answer is an
  // AsnNemgrResult. OnNeState answers with another type and makes its own test of the caller.
  static_cast<nemgr_admin::AsnNemgrResult*>(rspT)->result = nemgr::ERR_NOT_FROM_SERVER;
  return false;
}

// Ids arrive as wide integers but are kept in 32 bits, so this test has to come before the cast.
// 4294967295 passes; 4294967301 is refused, since the cast would turn it into 5 and address a
// different NE. 0 and negative ids are refused too.
bool IdInRange(long long id) { return id > 0 && id <= 0xFFFFFFFFll; }

void OnAddNe(AsnType* reqT, AsnType* rspT, ZetoGnlTask* task) {
  auto* req = static_cast<nemgr_admin::AsnAddNeReq*>(reqT);
  auto* rsp = static_cast<nemgr_admin::AsnNemgrResult*>(rspT);
  rsp->result = 0;
  if (!FromServer("adding an NE", task, rspT)) return;
  // A name of 64 bytes is accepted and one of 65 refused. The test stands before any cast or table
  // access, so a refused request leaves the table and the memory copy as they were.
  if (!IdInRange(req->neID.Value()) || req->tid.str().size() > 64) {
    ZetoHostLog(ZETO_HLOG_WARN, "nemgr", "adding an NE refused: NE id %lld or name of %zu characters out of range",
                static_cast<long long>(req->neID.Value()), req->tid.str().size());
    rsp->result = nemgr::ERR_BAD_REQUEST;
    return;
  }
  // The request carries just these fields; version, login, compress, preconfig and groupId keep
  // the values a new NemgrNe has.
  NemgrNe ne;
  ne.neId = static_cast<uint32_t>(req->neID.Value());
  ne.tid = req->tid.str();
  ne.devType = static_cast<uint32_t>(req->devType.Value());
  ne.logicId = static_cast<uint32_t>(req->logicID.Value());
  ne.protocolType = static_cast<int>(req->protocolType.Value());
  ne.gneId = static_cast<uint32_t>(req->gneID.Value());
  rsp->result = nemgr::AddNe(ne);
  if (rsp->result.Value() == 0) ZetoHostLog(ZETO_HLOG_INFO, "nemgr", "NE %u (%s) added", ne.neId, ne.tid.c_str());
}

void OnDeleteNe(AsnType* reqT, AsnType* rspT, ZetoGnlTask* task) {
  auto* req = static_cast<nemgr_admin::AsnDeleteNeReq*>(reqT);
  auto* rsp = static_cast<nemgr_admin::AsnNemgrResult*>(rspT);
  rsp->result = 0;
  if (!FromServer("deleting an NE", task, rspT)) return;
  // An id outside the range cannot belong to a stored NE, so it gets the same answer as an unknown
  // one.
  if (!IdInRange(req->neID.Value())) {
    rsp->result = nemgr::ERR_NO_SUCH_NE;
    return;
  }
  rsp->result = nemgr::DeleteNe(static_cast<uint32_t>(req->neID.Value()));
  if (rsp->result.Value() == 0)
    ZetoHostLog(ZETO_HLOG_INFO, "nemgr", "NE %lld deleted", static_cast<long long>(req->neID.Value()));
}

void OnTransferNe(AsnType* reqT, AsnType* rspT, ZetoGnlTask* task) {
  auto* req = static_cast<nemgr_admin::AsnTransferNeReq*>(reqT);
  auto* rsp = static_cast<nemgr_admin::AsnNemgrResult*>(rspT);
  rsp->result = 0;
  if (!FromServer("handing NEs over", task, rspT)) return;
  const long long type = req->dstProcType.Value(), handle = req->dstProcHandle.Value();
  // The whole list is checked before anything is removed: one id out of range refuses the
  // hand-over of all of them.
  std::vector<uint32_t> ids;
  for (const AsnInt& v : req->neIDList) {
    if (!IdInRange(v.Value())) {
      rsp->result = nemgr::ERR_NO_SUCH_NE;
      return;
    }
    ids.push_back(static_cast<uint32_t>(v.Value()));
  }
  // Both numbers are cast to 16 bits below. The type must be 1 to 65535, while the handle may also
  // be 0; without the test a type of 65537 would become 1 and name another process.
  if (type <= 0 || type > 65535 || handle < 0 || handle > 65535) {
    ZetoHostLog(ZETO_HLOG_WARN, "nemgr", "handing NEs over refused: no NE-manager process %lld/%lld", type, handle);
    rsp->result = nemgr::ERR_BAD_REQUEST;
    return;
  }
  rsp->result = nemgr::TransferNe(ids, static_cast<uint16_t>(type), static_cast<uint16_t>(handle));
  if (rsp->result.Value() == 0)
    ZetoHostLog(ZETO_HLOG_INFO, "nemgr", "%zu NEs handed over to %lld/%lld", ids.size(), type, handle);
}

// Declared ahead because OnNeState uses it before the NE map and the function's body appear.
bool FindNe(unsigned long neId, NemgrNe& out);

// The states of the NEs asked for (all when none is named) that this process
// holds and the caller manages; any caller with a token may ask.
void OnNeState(AsnType* reqT, AsnType* rspT, ZetoGnlTask* task) {
  auto* req = static_cast<nemgr_admin::AsnNeStateReq*>(reqT);
  auto* rsp = static_cast<nemgr_admin::AsnNeStateRsp*>(rspT);
  rsp->result = 0;
  if (ns_satchel::CheckRequestCaller(task, ns_satchel::CallerNeed::kToken) != 0) {
    rsp->result = nemgr::ERR_NOT_FROM_SERVER;
    return;
  }
  // Ids that are out of range or not held here are skipped without an error, so the answer may
  // have fewer entries than the request has ids. An id named twice is looked up twice and gives
  // two entries.
  std::vector<NemgrNe> nes;
  if (req->neIDList.Count() == 0) {
    nes = nemgr::GetNeList();
  } else {
    for (const AsnInt& v : req->neIDList) {
      NemgrNe ne;
      if (IdInRange(v.Value()) && FindNe(static_cast<unsigned long>(v.Value()), ne)) nes.push_back(ne);
    }
  }
  // The caller's rights are asked for once with the whole set of ids, and the loop below then
  // drops the NEs that are not in `managed`. If the question itself fails, its code is answered
  // and no state is given out.
  std::set<uint64_t> ids, managed;
  for (const NemgrNe& ne : nes) ids.insert(ne.neId);
  const int32_t rc =
      ns_satchel::ManagedNEsOf(ns_satchel::CallerOf(task != nullptr ? task->GetCurReqMsg() : nullptr), ids, managed);
  if (rc != 0) {
    rsp->result = rc;
    return;
  }
  NESYNCSTATE::CSyncroll* sync = NESYNCSTATE::CSyncroll::Instance();
  for (const NemgrNe& ne : nes) {
    if (managed.count(ne.neId) == 0) continue;
    nemgr_admin::AsnNeState* out = rsp->nes.Append();
    out->neID = static_cast<long long>(ne.neId);
    out->tid = ne.tid;
    out->gneID = static_cast<long long>(ne.gneId);
    out->login = ne.login ? 1 : 0;
    // Without a synchronisation store the NE is still reported with its login state, just with no
    // items.
    if (sync == nullptr) continue;
    NESYNCSTATE::CUnSyncNE entry;
    sync->GetUnSyncNeByNeId(ne.neId, entry);
    for (const NESYNCSTATE::CUnSyncItem& i : entry.m_vecUnSyncItem) {
      nemgr_admin::AsnSyncItem* item = out->unSyncItems.Append();
      item->cfgItem = i.m_itemCode;
      item->reason = i.m_reasonCode;
    }
  }
}

// The registrations below need the address of a plain function that makes a request or an answer;
// each instance of this template is one.
template <class T>
AsnType* New() {
  return new T();
}

CRegisterAsnCmd_WhenLoadModule g_neState(nemgr::CMD_NE_STATE, &New<nemgr_admin::AsnNeStateReq>,
                                         &New<nemgr_admin::AsnNeStateRsp>, kTaskMgr, &CreateTETask, &OnNeState, false);
CRegisterAsnCmd_WhenLoadModule g_addNe(nemgr::CMD_ADD_NE, &New<nemgr_admin::AsnAddNeReq>,
                                       &New<nemgr_admin::AsnNemgrResult>, kTaskMgr, &CreateTETask, &OnAddNe, false);
CRegisterAsnCmd_WhenLoadModule g_deleteNe(nemgr::CMD_DELETE_NE, &New<nemgr_admin::AsnDeleteNeReq>,
                                          &New<nemgr_admin::AsnNemgrResult>, kTaskMgr, &CreateTETask, &OnDeleteNe,
                                          false);
CRegisterAsnCmd_WhenLoadModule g_transferNe(nemgr::CMD_TRANSFER_NE, &New<nemgr_admin::AsnTransferNeReq>,
                                            &New<nemgr_admin::AsnNemgrResult>, kTaskMgr, &CreateTETask, &OnTransferNe,
                                            false);

// Guards g_nes and g_gnes. Lookups copy an entry out under a shared lock and changes take it
// exclusively. It is released before database statements, road calls and announcements, so a slow
// statement does not block the lookups, and a road may read the lists without locking the mutex
// twice on one thread.
std::shared_mutex g_lock;
// The memory copy of the NE table, keyed by NE id. Lookups by name or logical id walk it in rising
// id order, so the lowest id wins when several NEs match.
std::map<uint32_t, NemgrNe> g_nes;
// The memory copy of the GNE table. A GNE is identified by groupId and gneId together; the same
// gneId may appear in two groups.
std::vector<NemgrGne> g_gnes;

int Code(const dao::CExecStatus& st, const char* what) {
  if (st.GetErrCode() == 0) return 0;
  ZetoHostLog(ZETO_HLOG_WARN, "nemgr", "%s failed: %s", what, st.GetErrMsg().c_str());
  return kErrDb;
}

// Copies the entry out, so the caller can go on using it after the lock is gone, even if the NE is
// deleted meanwhile. When the NE is unknown, `out` is left untouched.
bool FindNe(unsigned long neId, NemgrNe& out) {
  std::shared_lock<std::shared_mutex> l(g_lock);
  auto it = g_nes.find(static_cast<uint32_t>(neId));
  if (it == g_nes.end()) return false;
  out = it->second;
  return true;
}

// A logical id of 0 is matched like any other value, so a caller that takes 0 for "none" must test
// for it first, as GetPhyIDByDevID does.
bool FindLogicNe(unsigned long logicId, NemgrNe& out) {
  std::shared_lock<std::shared_mutex> l(g_lock);
  for (const auto& e : g_nes)
    if (e.second.logicId == logicId) {
      out = e.second;
      return true;
    }
  return false;
}

// Records whether an NE's configuration can be synchronised: an NE not
// logged in has the NE manager's item, a logged-in one has not.
void MarkSync(uint32_t neId, bool login) {
  // Without a store there is nothing to record. A failed write is logged and not returned, so
  // login handling goes on regardless.
  NESYNCSTATE::CSyncroll* sync = NESYNCSTATE::CSyncroll::Instance();
  if (sync == nullptr) return;
  const int rc = login ? sync->RemoveUnSyncItem(neId, nemgr::SYNC_ITEM_NE_CONFIG)
                       : sync->AddUnSyncItem(neId, nemgr::SYNC_ITEM_NE_CONFIG, nemgr::SYNC_REASON_NOT_LOGGED_IN);
  if (rc != 0)
    ZetoHostLog(ZETO_HLOG_WARN, "nemgr", "the synchronisation state of NE %#x was not stored (%#x)", neId,
                static_cast<unsigned>(rc));
}

// Whether the NE manager's item is recorded for the NE.
bool SyncMarked(uint32_t neId) {
  NESYNCSTATE::CSyncroll* sync = NESYNCSTATE::CSyncroll::Instance();
  if (sync == nullptr) return false;
  NESYNCSTATE::CUnSyncNE entry;
  sync->GetUnSyncNeByNeId(neId, entry);
  // Other items may be recorded for the same NE; just the NE manager's own item code counts here.
  // Without a store the answer is false.
  for (const NESYNCSTATE::CUnSyncItem& i : entry.m_vecUnSyncItem)
    if (i.m_itemCode == nemgr::SYNC_ITEM_NE_CONFIG) return true;
  return false;
}

// Takes a login change through three places in turn: the memory copy, the synchronisation state
// and the table. An NE not held here stops at the first, so nothing is recorded for it.
void StoreLogin(unsigned long neId, bool login) {
  {
    std::unique_lock<std::shared_mutex> l(g_lock);
    auto it = g_nes.find(static_cast<uint32_t>(neId));
    if (it == g_nes.end()) return;
    it->second.login = login;
  }
  // Equal values mean the mark is out of step: marked and now logged in (true, true) takes the
  // item away, unmarked and not logged in (false, false) adds it. In the other two cases the mark
  // fits already and the store is not written.
  if (SyncMarked(static_cast<uint32_t>(neId)) == login) MarkSync(static_cast<uint32_t>(neId), login);
  dao::CSqlSession s;
  dao::CParamSet p;
  p.Set("login", dao::CParamValue(dao::ToDbValue(static_cast<int32_t>(login ? 1 : 0))));
  p.Set("neID", dao::CParamValue(dao::ToDbValue(static_cast<int32_t>(neId))));
  // The result is dropped: a failed update is logged, and the memory copy keeps the new login
  // state.
  Code(s.Update("NemgrDAO::SetNeLogin__ExecSql", p), "storing an NE's login state");
}

// Answers the adapter's questions about NEs from the memory copy, without touching the database.
// The lookups that return bool give false for an unknown NE and leave the output argument
// unchanged; those that return an id give 0. SetNEVersion is the one method here that writes to
// the table.
class NemgrAppProxy : public LyrexAppProxy4Zeto {
 public:
  // The host's lines, into the process log.
  void WriteLog(const char* text) override {
    VUDO_util::GetDefaultDebugInterface()->TraceText(3, text != nullptr ? text : "");
  }
  void WriteText(const char* text) override {
    VUDO_util::GetDefaultDebugInterface()->TraceText(2, text != nullptr ? text : "");
  }
  void WriteDebug(const char* text) override { WriteLog(text); }
  void OnUtilInit() override {}
  void WriteException(const char* text) override { VUDO_util::WriteException(text != nullptr ? text : ""); }

  bool IsTENEExist(unsigned long neId) override {
    NemgrNe ne;
    return FindNe(neId, ne);
  }
  bool GetNEType(unsigned long& devType, unsigned long neId) override {
    NemgrNe ne;
    if (!FindNe(neId, ne)) return false;
    devType = ne.devType;
    return true;
  }
  bool GetLogicNEType(unsigned long& devType, unsigned long logicId) override {
    NemgrNe ne;
    if (!FindLogicNe(logicId, ne)) return false;
    devType = ne.devType;
    return true;
  }
  bool GetNEName(unsigned long neId, std::string& name) override {
    NemgrNe ne;
    if (!FindNe(neId, ne)) return false;
    name = ne.tid;
    return true;
  }
  bool GetNENeid(const char* name, unsigned long& neId) override {
    // The null test must come first, because comparing a std::string with a null pointer is
    // undefined.
    if (name == nullptr) return false;
    std::shared_lock<std::shared_mutex> l(g_lock);
    for (const auto& e : g_nes)
      if (e.second.tid == name) {
        neId = e.first;
        return true;
      }
    return false;
  }
  bool GetNeProtocolType(unsigned long neId, int& type) override {
    NemgrNe ne;
    if (!FindNe(neId, ne)) return false;
    type = ne.protocolType;
    return true;
  }
  bool GetLogicNeProtocolType(unsigned long logicId, int& type) override {
    NemgrNe ne;
    if (!FindLogicNe(logicId, ne)) return false;
    type = ne.protocolType;
    return true;
  }
  bool GetNEVersion(unsigned long& version, unsigned long neId) override {
    NemgrNe ne;
    if (!FindNe(neId, ne)) return false;
    version = static_cast<unsigned long>(ne.version);
    return true;
  }
  bool GetLogicNEVersion(unsigned long& version, unsigned long logicId) override {
    NemgrNe ne;
    if (!FindLogicNe(logicId, ne)) return false;
    version = static_cast<unsigned long>(ne.version);
    return true;
  }
  // Changes the memory copy first and then the table, outside the lock. A version for an NE not
  // held here is dropped before any statement runs.
  void SetNEVersion(unsigned long neId, unsigned long version) override {
    {
      std::unique_lock<std::shared_mutex> l(g_lock);
      auto it = g_nes.find(static_cast<uint32_t>(neId));
      if (it == g_nes.end()) return;
      it->second.version = version;
    }
    dao::CSqlSession s;
    dao::CParamSet p;
    // The version is stored as 64 bits, matching how NeRow writes it and Load reads it; the NE id
    // beside it is 32 bits.
    p.Set("version", dao::CParamValue(dao::ToDbValue(static_cast<int64_t>(version))));
    p.Set("neID", dao::CParamValue(dao::ToDbValue(static_cast<int32_t>(neId))));
    Code(s.Update("NemgrDAO::SetNeVersion__ExecSql", p), "storing an NE's version");
  }
  // The logical (device) id of an NE is its table's logicID.
  unsigned long GetDevIDByPhyID(unsigned long phyId, bool, unsigned long*) override {
    NemgrNe ne;
    return FindNe(phyId, ne) ? ne.logicId : 0;
  }
  unsigned long GetPhyIDByDevID(unsigned long devId, bool, unsigned long*) override {
    NemgrNe ne;
    // 0 is this method's answer for "no NE", so it is not looked up: otherwise an NE whose logicID
    // is 0 would be found for it.
    return devId != 0 && FindLogicNe(devId, ne) ? ne.neId : 0;
  }
  bool IsPreconfigNE(unsigned long neId) override {
    NemgrNe ne;
    return FindNe(neId, ne) && ne.preconfig;
  }
  bool IsPreconfigLogicNE(unsigned long logicId) override {
    NemgrNe ne;
    return FindLogicNe(logicId, ne) && ne.preconfig;
  }
};

// Gives the communication side the login and compression flags of the memory copy. A loss of login
// comes in through NotifyNeNotLogin; this class does not set the flag to true, which is done
// through nemgr::SetNeLogin.
class NemgrCommuProxy : public TELyrexCommuMgrProxy {
 public:
  void NotifyNeMsgArrived(unsigned long neId) override { (void)neId; }
  void NotifyNeNotLogin(unsigned long neId) override { StoreLogin(neId, false); }
  bool IsNeLogin(unsigned long neId) override {
    NemgrNe ne;
    return FindNe(neId, ne) && ne.login;
  }
  bool IsNeSupportCompress(unsigned long neId) override {
    NemgrNe ne;
    return FindNe(neId, ne) && ne.compress;
  }
};

// Set by Join and read by the announcer thread, hence atomic. Init clears it before it starts a
// new announcer, so that a module started again after Fini announces itself again.
std::atomic<bool> g_announceStop{false};

// NEMGR_ANNOUNCE_AFTER names a file the management centre writes once it
// serves (its ready file): the subscriptions are first read then, so that a
// centre still starting is not asked. Waits 120 s at most (the read's own
// retries are for a centre that does not answer), less when the process
// stops.
void WaitForCentre() {
  const char* file = std::getenv("NEMGR_ANNOUNCE_AFTER");
  if (file == nullptr || *file == '\0') return;
  struct stat st;
  // The file is looked for before the first sleep, so a centre that already serves costs no delay.
  // `waited` adds up the sleeps: 600 of 200 ms make 120000. The stop flag is read in every round,
  // so Join is held up for about 200 ms at most here.
  for (int waited = 0; stat(file, &st) != 0; waited += 200) {
    if (g_announceStop.load() || ZetoIsExit()) return;
    if (waited >= 120000) {
      ZetoHostLog(ZETO_HLOG_WARN, "nemgr", "%s is not there after 120 s: the subscriptions are read all the same", file);
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
}

// Loads the event subscriptions from the management centre (which may take
// its retries when the centre does not answer), then announces the start.
void AnnounceStart() {
  WaitForCentre();
  // WaitForCentre returns in the same way whether the file came, the time ran out or the process
  // is stopping, so the flag has to be read again. Once Init below has begun the flag is not
  // looked at, and Join waits until it returns.
  if (g_announceStop.load()) return;
  TEEventMgrEx* events = TEEventMgrEx::Instance();
  if (events == nullptr || events->Init() != 0) {
    ZetoHostLog(ZETO_HLOG_WARN, "nemgr",
                "no event subscriptions from the management centre: the start is not announced");
    return;
  }
  NEC::NotifyNEMgrSvrStartup();
  // Only the low 16 bits of the process id are printed: 0x10FB9 would show as 4025.
  ZetoHostLog(ZETO_HLOG_INFO, "nemgr", "start of process %lu/%lu announced", ZetoGetProcId() & 0xFFFFul,
              static_cast<unsigned long>(ZetoGetProcHandle()));
}

// Owns the proxies and the two background threads, one for the announcement and one for the GNE
// reloads. Init loads the tables, starts the roads and then the reloads; Fini stops the reloads
// first. Both thread starts test joinable(), because assigning to a std::thread that still runs
// ends the process.
class NemgrModule : public ModuleObject {
 public:
  NemgrModule() { ModuleMgr::Instance()->RegisterModule(this); }
  ~NemgrModule() override {
    // Both threads must be joined before the members go: the reloader uses the mutex and the
    // condition variable, and destroying a joinable std::thread ends the process. After Fini both
    // calls find nothing left to join.
    StopReloads();
    Join();
    ModuleMgr::Instance()->UnregisterModule(this);
  }
  std::string GetModuleName() override { return "nemgr"; }
  int GetModuleID() override { return 4025; }
  int Init() override {
    // The first Load also makes the tables, so it has to come before the import.
    int rc = nemgr::Load();
    if (rc != 0) return rc;
    const char* network = std::getenv("NEMGR_NETWORK");
    // After a successful import the tables are read again to bring the memory copy up to date. A
    // failed import does not stop the start-up; the module goes on with what the first Load read.
    if (network != nullptr && *network != '\0' && nemgr::ImportNetwork(network) == 0) {
      rc = nemgr::Load();
      if (rc != 0) return rc;
    }
    // The synchronisation state follows the NEs' login states.
    for (const NemgrNe& ne : nemgr::GetNeList())
      if (SyncMarked(ne.neId) == ne.login) MarkSync(ne.neId, ne.login);
    // The proxies exist before the first road starts. Fini leaves them in place, so a second Init
    // keeps the same objects.
    if (!m_app) m_app.reset(new NemgrAppProxy());
    if (!m_commu) m_commu.reset(new NemgrCommuProxy());
    nemgr_qx::Start();
    // Only a registered process announces itself; the start-up goes on
    // while the subscriptions load.
    if (ZetoGetProcId() != 0 && !m_announcer.joinable()) {
      g_announceStop = false;
      m_announcer = std::thread(&AnnounceStart);
    }
    nemgr_tl1::Start();
    nemgr_plqp::Start();
    nemgr_mml::Start();
    nemgr_smp::Start();
    // Comes last, because a reload calls into the Qx, TL1 and SMP roads, which must have been
    // started by then.
    StartReloads();
    return 0;
  }
  int Fini() override {
    // Comes first and waits for a reload in progress, so no reload can hand a GNE to a road that
    // is being stopped.
    StopReloads();
    nemgr_smp::Stop();
    nemgr_qx::Stop();
    Join();
    nemgr_tl1::Stop();
    nemgr_plqp::Stop();
    nemgr_mml::Stop();
    return 0;
  }

 private:
  void Join() {
    g_announceStop = true;
    if (m_announcer.joinable()) m_announcer.join();
  }
  // The GNE table is read again every nGneReloadInterval seconds (nemgr.cfg;
  // default 30, 0 never, at least 5 and at most 3600), so that GNEs another
  // process of the installation stored or deleted are connected or closed.
  static int ReloadInterval() {
    // Without a configuration file the value stays 30. A configured 2 becomes 5, 5000 becomes
    // 3600, and 0 or a negative number gives 0, for which StartReloads makes no thread.
    int v = 30;
    std::string cfg;
    if (VUDO_util::GetNemgrCfgFile(cfg) == 0) ZetoGetRegInt("nGneReloadInterval", v, cfg.c_str());
    if (v <= 0) return 0;
    return std::min(std::max(v, 5), 3600);
  }
  void StartReloads() {
    const int every = ReloadInterval();
    if (every == 0 || m_reloader.joinable()) return;
    {
      // Clears the flag left by an earlier StopReloads; otherwise the new thread would leave its
      // loop at once.
      std::lock_guard<std::mutex> l(m_reloadLock);
      m_stopReloads = false;
    }
    m_reloader = std::thread([this, every] {
      std::unique_lock<std::mutex> l(m_reloadLock);
      // wait_for returns the flag: true ends the loop, false means that the interval has passed. A
      // spurious wake-up just goes on waiting. The first reload thus comes one full interval after
      // the start.
      while (!m_reloadWake.wait_for(l, std::chrono::seconds(every), [this] { return m_stopReloads; })) {
        // The lock is released during the reload so that StopReloads can set the flag meanwhile.
        // wait_for tests the flag before it sleeps, so a stop set during a reload is seen right
        // after it.
        l.unlock();
        // The result is dropped: a failed read is logged, leaves the memory copy as it was and is
        // tried again after the next interval.
        nemgr::ReloadGnes();
        l.lock();
      }
    });
  }
  void StopReloads() {
    {
      // The flag is set under the lock; without it the wake-up could fall between the thread's
      // test of the flag and its sleep, and the join would wait out the whole interval.
      std::lock_guard<std::mutex> l(m_reloadLock);
      m_stopReloads = true;
    }
    m_reloadWake.notify_all();
    if (m_reloader.joinable()) m_reloader.join();
  }
  // Guards m_stopReloads alone; the table copies have g_lock.
  std::mutex m_reloadLock;
  std::condition_variable m_reloadWake;
  bool m_stopReloads = false;
  std::thread m_reloader;
  std::unique_ptr<NemgrAppProxy> m_app;
  std::unique_ptr<NemgrCommuProxy> m_commu;
  std::thread m_announcer;
};

// Defined after g_lock, the two table copies and g_announceStop, and therefore destroyed before
// them: its destructor joins the threads while everything they use still exists.
NemgrModule g_module;

dao::CSpecifyPathOf_udao_xml_OnlyForPlugin_WhenLoadModule g_catalogue(dao::CataloguePathBesideModule(&g_catalogue,
                                                                                                     "sql/nemgr.xml"));

}  // namespace

namespace nemgr {

namespace {

// The rows of the GNE table.
int ReadGnes(dao::CSqlSession& s, std::vector<NemgrGne>& gnes) {
  // Appends to `gnes` without clearing it, so callers pass an empty vector.
  dao::CExecResult g;
  const int rc = Code(s.Select("NemgrDAO::GetAllGne__ExecSql", dao::no_param, g), "reading the GNE table");
  if (rc != 0) return rc;
  while (g.FetchNextRow()) {
    NemgrGne e;
    int32_t group = 0, id = 0, port = 0, type = 0, link = 0, recycle = 0;
    // The variables must stand in the column order of the GetAllGne statement, as the values are
    // taken by position. Ids are stored as signed 32-bit numbers, as RowInt writes them:
    // 0x80000001 is stored as -2147483647, and the cast below gives 0x80000001 back.
    g >> group >> id >> e.address >> port >> type >> link >> recycle;
    e.groupId = static_cast<uint32_t>(group);
    e.gneId = static_cast<uint32_t>(id);
    e.port = port;
    e.commuProtType = type;
    e.linkTest = link != 0;
    e.recycleTest = recycle != 0;
    gnes.push_back(e);
  }
  return 0;
}

// Compares all but the two ids, which the caller has matched already. A new GNE field that matters
// to a connection must be added here, or a change to it will not reach the roads.
bool SameGne(const NemgrGne& a, const NemgrGne& b) {
  return a.address == b.address && a.port == b.port && a.commuProtType == b.commuProtType && a.linkTest == b.linkTest &&
         a.recycleTest == b.recycleTest;
}

// The roads follow a GNE added to or removed from the memory copy.
void RoadsAdd(const NemgrGne& gne) {
  // Every road is offered every GNE, whatever its type, and decides for itself whether the GNE is
  // its own. Removal passes just the ids, so a GNE whose type changed from 10 to 11 is taken from
  // its former road too.
  nemgr_qx::GneAdded(gne);
  nemgr_tl1::GneAdded(gne);
  nemgr_smp::GneAdded(gne);
}
void RoadsRemove(uint32_t groupId, uint32_t gneId) {
  nemgr_qx::GneRemoved(groupId, gneId);
  nemgr_tl1::GneRemoved(groupId, gneId);
  nemgr_smp::GneRemoved(groupId, gneId);
}

}  // namespace

int Load() {
  dao::CSqlSession s;
  // Runs at every Load, twice in an Init with an import, so the statement must also succeed when
  // the tables exist.
  int rc = Code(s.ExecAnySql("NemgrDAO::CreateTables__ExecSql", dao::no_param), "making the NE tables");
  if (rc != 0) return rc;
  // An NE table made before NEs named their group has no groupID column:
  // it gets one (every stored NE in group 0).
  {
    dao::CExecResult probe;
    // The select serves as the test: any failure is taken to mean that the column is missing. If
    // adding it fails as well, Load gives up.
    if (!s.Select("NemgrDAO::HasNeGroup__ExecSql", dao::no_param, probe).IsOK()) {
      rc = Code(s.ExecAnySql("NemgrDAO::AddNeGroup__ExecSql", dao::no_param), "adding the NE group column");
      if (rc != 0) return rc;
    }
  }
  // Rows are gathered in local containers and swapped in at the end, so a read that fails half-way
  // leaves the former memory copy whole.
  std::map<uint32_t, NemgrNe> nes;
  std::vector<NemgrGne> gnes;
  dao::CExecResult r;
  rc = Code(s.Select("NemgrDAO::GetAllNe__ExecSql", dao::no_param, r), "reading the NE table");
  if (rc != 0) return rc;
  while (r.FetchNextRow()) {
    NemgrNe ne;
    int32_t id = 0, logic = 0, dev = 0, proto = 0, pre = 0, gne = 0, login = 0, comp = 0, group = 0;
    int64_t ver = 0;
    // As with the GNEs, the order must match the columns of the statement; `ver` is the one 64-bit
    // value among them.
    r >> id >> ne.tid >> logic >> dev >> proto >> ver >> pre >> gne >> login >> comp >> group;
    ne.neId = static_cast<uint32_t>(id);
    ne.logicId = static_cast<uint32_t>(logic);
    ne.devType = static_cast<uint32_t>(dev);
    ne.protocolType = proto;
    ne.version = static_cast<uint64_t>(ver);
    ne.preconfig = pre != 0;
    ne.gneId = static_cast<uint32_t>(gne);
    ne.login = login != 0;
    ne.compress = comp != 0;
    ne.groupId = static_cast<uint32_t>(group);
    nes[ne.neId] = ne;
  }
  rc = ReadGnes(s, gnes);
  if (rc != 0) return rc;
  // The lock covers just the two swaps, so a reader sees both lists either old or new. The former
  // contents are freed after the lock is released, because `l` is destroyed before the older
  // locals.
  std::unique_lock<std::shared_mutex> l(g_lock);
  g_nes.swap(nes);
  g_gnes.swap(gnes);
  return 0;
}

int AddNe(const NemgrNe& ne) {
  dao::CSqlSession s;
  // The table comes first: when the insert fails, neither the memory copy nor a road learns of the
  // NE.
  const int rc = Code(s.Insert("NemgrDAO::AddNe__ExecSql", NeRow(ne)), "storing an NE");
  if (rc != 0) return rc;
  {
    std::unique_lock<std::shared_mutex> l(g_lock);
    g_nes[ne.neId] = ne;
  }
  // The roads and the announcement come after the map entry is made, so that a lookup of the NE
  // through the proxy finds it by then.
  if (!ne.login) MarkSync(ne.neId, false);
  nemgr_qx::NeAdded(ne);
  nemgr_tl1::NeAdded(ne);
  nemgr_mml::NeAdded(ne);
  nemgr_smp::NeAdded(ne);
  NEC::NotifyNECreated(ne.neId);
  return 0;
}

namespace {

// Deletes the rows of the NEs in one transaction: all or none.
int RemoveNes(const std::vector<uint32_t>& neIds) {
  dao::CSqlSession s;
  int rc = Code(s.BeginTransaction(), "starting a transaction");
  if (rc != 0) return rc;
  for (uint32_t id : neIds) {
    dao::CParamSet p;
    p.Set("neID", RowInt(id));
    const dao::CExecStatus st = s.Delete("NemgrDAO::DeleteNe__ExecSql", p);
    rc = Code(st, "deleting an NE");
    // A delete that hits no row is no database error, so it is tested for separately. With {5, 6,
    // 7} and no NE 6, the deletion of 5 is rolled back and 7 is not tried. An id listed twice
    // fails in the same way, since its second delete finds no row.
    if (rc == 0 && st.GetAffectedRows() == 0) {
      ZetoHostLog(ZETO_HLOG_WARN, "nemgr", "NE %u is not managed here", id);
      rc = nemgr::ERR_NO_SUCH_NE;
    }
    if (rc != 0) {
      s.Rollback();
      return rc;
    }
  }
  rc = Code(s.Commit(), "committing the deletion");
  if (rc != 0) return rc;
  std::unique_lock<std::shared_mutex> l(g_lock);
  // Reached after a successful commit only, so the memory copy does not lose an NE that the table
  // still has.
  for (uint32_t id : neIds) g_nes.erase(id);
  l.unlock();
  // An NE no longer held here has no synchronisation state here.
  if (NESYNCSTATE::CSyncroll* sync = NESYNCSTATE::CSyncroll::Instance()) {
    // The serials start at 0 and go through AquireMarkSerial before RemoveUnSyncNE gets the same
    // map, so these two calls must keep their order.
    std::map<uint32_t, int32_t> serials;
    for (uint32_t id : neIds) serials[id] = 0;
    sync->AquireMarkSerial(serials);
    sync->RemoveUnSyncNE(serials);
  }
  // The SMP road is not told: NEs behind it leave the adapters through the Qx and TL1 roads.
  nemgr_qx::NesRemoved(neIds);
  nemgr_tl1::NesRemoved(neIds);
  nemgr_mml::NesRemoved(neIds);
  return 0;
}

}  // namespace

int DeleteNe(uint32_t neId) {
  const int rc = RemoveNes({neId});
  if (rc == 0) NEC::NotifyNEDelete(neId);
  return rc;
}

int TransferNe(const std::vector<uint32_t>& neIds, uint16_t dstType, uint16_t dstHandle) {
  // An empty list succeeds without a transaction and without an announcement.
  if (neIds.empty()) return 0;
  // The NEs are given up here before the hand-over is announced, so the destination does not hear
  // of NEs that this process still holds. If the removal fails, nothing is announced.
  const int rc = RemoveNes(neIds);
  if (rc != 0) return rc;
  NEC::NotifyNETransfer(std::vector<unsigned long>(neIds.begin(), neIds.end()), CProcID(dstType, dstHandle));
  return 0;
}

int AddGne(const NemgrGne& gne) {
  bool held = false;
  NemgrGne before;
  {
    // `before` keeps the former values, because the entry is replaced below and the roads need to
    // know whether anything changed.
    std::shared_lock<std::shared_mutex> l(g_lock);
    for (const NemgrGne& g : g_gnes)
      if (g.groupId == gne.groupId && g.gneId == gne.gneId) {
        held = true;
        before = g;
      }
  }
  // A GNE stored already takes the new address, port and type.
  dao::CSqlSession s;
  const int rc = held ? Code(s.Update("NemgrDAO::UpdateGne__ExecSql", GneRow(gne)), "changing a GNE")
                      : Code(s.Insert("NemgrDAO::AddGne__ExecSql", GneRow(gne)), "storing a GNE");
  if (rc != 0) return rc;
  {
    std::unique_lock<std::shared_mutex> l(g_lock);
    // The former entry is erased and the new one put at the end, so the GNE appears once and the
    // list's order is not kept.
    for (auto it = g_gnes.begin(); it != g_gnes.end();)
      it = it->groupId == gne.groupId && it->gneId == gne.gneId ? g_gnes.erase(it) : it + 1;
    g_gnes.push_back(gne);
  }
  // Storing a GNE again with the same values leaves its connection up. After a real change the old
  // connection must be removed before the new one is added, as both carry the same ids.
  if (held && SameGne(before, gne)) return 0;
  if (held) RoadsRemove(gne.groupId, gne.gneId);
  RoadsAdd(gne);
  return 0;
}

int DeleteGne(uint32_t groupId, uint32_t gneId) {
  dao::CSqlSession s;
  dao::CParamSet p;
  p.Set("groupID", RowInt(groupId));
  p.Set("gneID", RowInt(gneId));
  const dao::CExecStatus st = s.Delete("NemgrDAO::DeleteGne__ExecSql", p);
  const int rc = Code(st, "deleting a GNE");
  if (rc != 0) return rc;
  // No row deleted means no such GNE; the memory copy and the roads are left alone.
  if (st.GetAffectedRows() == 0) return ERR_NO_SUCH_GNE;
  {
    std::unique_lock<std::shared_mutex> l(g_lock);
    for (auto it = g_gnes.begin(); it != g_gnes.end();)
      it = it->groupId == groupId && it->gneId == gneId ? g_gnes.erase(it) : it + 1;
  }
  RoadsRemove(groupId, gneId);
  return 0;
}

int ReloadGnes() {
  dao::CSqlSession s;
  std::vector<NemgrGne> now;
  const int rc = ReadGnes(s, now);
  if (rc != 0) return rc;
  std::vector<NemgrGne> added, removed;
  {
    std::unique_lock<std::shared_mutex> l(g_lock);
    // Returns a pointer into the vector searched, which holds because both vectors stay unchanged
    // until the swap below. The cast gives both returns the same type, which the lambda's deduced
    // return type requires.
    auto find = [](const std::vector<NemgrGne>& in, const NemgrGne& g) {
      for (const NemgrGne& e : in)
        if (e.groupId == g.groupId && e.gneId == g.gneId) return &e;
      return static_cast<const NemgrGne*>(nullptr);
    };
    for (const NemgrGne& g : g_gnes) {
      const NemgrGne* e = find(now, g);
      // A changed GNE goes into both lists: if its port goes from 3000 to 3001, the old entry
      // lands in `removed` and the new one in `added`, and the roads close and reopen it. An
      // unchanged GNE is in neither and keeps its connection.
      if (e == nullptr || !SameGne(*e, g)) removed.push_back(g);
    }
    for (const NemgrGne& g : now) {
      const NemgrGne* e = find(g_gnes, g);
      if (e == nullptr || !SameGne(*e, g)) added.push_back(g);
    }
    g_gnes.swap(now);
  }
  // All removals come before the additions, so a changed GNE is closed before it is opened with
  // its new values. Both lists hold copies and can be used after the lock is released.
  for (const NemgrGne& g : removed) {
    ZetoHostLog(ZETO_HLOG_INFO, "nemgr", "GNE %#x of group %u left or changed in the table", g.gneId, g.groupId);
    RoadsRemove(g.groupId, g.gneId);
  }
  for (const NemgrGne& g : added) {
    ZetoHostLog(ZETO_HLOG_INFO, "nemgr", "GNE %#x of group %u found in the table", g.gneId, g.groupId);
    RoadsAdd(g);
  }
  return 0;
}

void SetNeLogin(uint32_t neId, bool login) { StoreLogin(neId, login); }

// Returns a snapshot in rising id order; later changes to the table do not show in it, and the
// caller may loop over it without a lock.
std::vector<NemgrNe> GetNeList() {
  std::shared_lock<std::shared_mutex> l(g_lock);
  std::vector<NemgrNe> out;
  out.reserve(g_nes.size());
  for (const auto& e : g_nes) out.push_back(e.second);
  return out;
}

std::vector<NemgrGne> GetGneList() {
  std::shared_lock<std::shared_mutex> l(g_lock);
  // The copy is made before the lock is released, because the return value is built before the
  // local lock object is destroyed.
  return g_gnes;
}

}  // namespace nemgr
