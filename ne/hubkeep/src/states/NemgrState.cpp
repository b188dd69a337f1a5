/*
 * Keeps the NE manager processes in memory with their state, address and host, and tells the
 * clients when one starts or stops. Records come from the database, from the client list at the
 * first probe, and from states reported for processes not yet recorded. A probe asks the recorded
 * processes for their host info and marks them Running or Stopped by who answers; a timer task
 * sends the test command at intervals. Start events reach the same records through
 * SetNEMgrSvrState. m_lock guards the records and the list of silent processes, and must be
 * released before clients are notified, because notifying takes it again.
 */
#include <ace/Guard_T.h>
#include <ace/Object_Manager.h>
#include <ace/Static_Object_Lock.h>
#include <unistd.h>

#include <algorithm>
#include <list>

#include "AsnInt.h"
#include "CAsnCmd.h"
#include "HubkeepClients.h"
#include "HubkeepFrame.h"
#include "HubkeepModule.h"
#include "HubkeepNemgrState.h"
#include "HubkeepSettings.h"
#include "PlinthTrace.h"
#include "TEAsnEventParam.h"
#include "ZetoStaticLockOnce.h"
#include "quillet.h"
#include "securec.h"
#include "udao.h"

namespace Hubkeep {

namespace {

constexpr long kProbeSeconds = 90;
// Marks a host the caller does not know. An update with it leaves the stored name alone, and a
// lookup of an unrecorded process returns it.
const char* const kUnknownHost = "UnknownHost";

std::string HostName() {
  char buf[128] = {0};
  // Only 127 of the 128 zeroed bytes are offered, so the text stays terminated even if a longer
  // name is cut.
  if (gethostname(buf, 127) != 0) return "";
  return buf;
}

// Removes the first entry that covers the process.
void RemoveFirst(std::vector<CProcID>& list, const CProcID& p) {
  auto it = std::find_if(list.begin(), list.end(), [&p](const CProcID& e) { return StoredCovers(e, p); });
  if (it != list.end()) list.erase(it);
}

void BroadcastNEMgrState(const std::vector<CProcID>& recipients, const CProcID& proc, uint32_t state,
                         const std::string& host) {
  asn_frame::AsnDevIDListOfNEMgr msg;
  msg.srcProcID->procType = proc.GetProcType();
  msg.srcProcID->procHandle = proc.GetHandle();
  *msg.procState = state;
  msg.server->Set(host);
  BroadcastToClients(CMD_NEMGR_STATE, msg, recipients);
}

}  // namespace

void FormatIPv4(char* buf, size_t size, uint64_t ip) {
  if (buf == nullptr || size == 0) return;
  buf[0] = '\0';
  if (ip == 0) return;
  if (snprintf_s(buf, size, size - 1, "%lu.%lu.%lu.%lu", static_cast<unsigned long>((ip >> 24) & 0xFF),
                 static_cast<unsigned long>((ip >> 16) & 0xFF), static_cast<unsigned long>((ip >> 8) & 0xFF),
                 static_cast<unsigned long>(ip & 0xFF)) < 0)
    Plinth::Trace("snprintf_s failed at line 76");
}

TNEMgrState* TNEMgrState::Instance() {
  static TNEMgrState* s = nullptr;
  return ZetoMakeUnderStaticLock(s, [] { return new TNEMgrState(); });
}

TNEMgrState::TNEMgrState() { init(); }

// Loads the stored processes with state 0 and no address. Zero is neither Running nor Stopped, so
// the first probe that settles a record's state counts as a change and is broadcast. The clients
// are not entered here; m_bPendingClients leaves that to the next testNEMgrState.
uint32_t TNEMgrState::init() {
  m_localHost = HostName();
  // Runs whatever the statement switch says.
  dao::CSqlSession s;
  dao::CCursorTable r;
  dao::CExecStatus st = s.Select("Hubkeep::TNEMgrStateDAO::init__ExecSql", dao::no_param, r);
  if (st.GetErrCode() != 0) return ERR_HUBKEEP_DB;
  if (!st.IsOK()) {
    m_bPendingClients = true;
    return 0;
  }
  ACE_WRITE_GUARD_RETURN(ACE_RW_Thread_Mutex, guard, m_lock, ERR_HUBKEEP_DB);
  while (r.FetchNextRow()) {
    uint16_t type = 0, handle = 0;
    r >> type >> handle;
    m_states.push_back({CProcID(type, handle), 0, 0, m_localHost});
  }
  m_bPendingClients = true;
  return 0;
}

// The caller must hold m_lock for as long as it uses the result: the pointer goes into the
// m_states vector, and a push_back may move the records.
NEMgrStateRec* TNEMgrState::Find(const CProcID& proc) {
  for (auto& r : m_states)
    if (StoredCovers(r.procID, proc)) return &r;
  return nullptr;
}

// A process without a record still gets defined outputs (0, 0 and the unknown host); the return
// value tells the two cases apart.
bool TNEMgrState::GetNEMgrSvrState(const CProcID& proc, uint32_t& state, uint64_t& ip, std::string& host) {
  ACE_READ_GUARD_RETURN(ACE_RW_Thread_Mutex, guard, m_lock, false);
  if (NEMgrStateRec* r = Find(proc)) {
    state = r->state;
    ip = r->ip;
    host = r->host;
    return true;
  }
  state = 0;
  ip = 0;
  host = kUnknownHost;
  return false;
}

// Updates or adds a record under the write lock and remembers in notify whether clients must hear
// of it. A changed address or host alone is stored without a broadcast.
void TNEMgrState::SetNEMgrSvrState(const CProcID& proc, uint32_t state, uint64_t ip, const std::string& host) {
  bool notify = false;
  {
    ACE_WRITE_GUARD(ACE_RW_Thread_Mutex, guard, m_lock);
    if (NEMgrStateRec* r = Find(proc)) {
      if (r->state != state) {
        Plinth::Trace("[SetNEMgrSvrState] Nemgr(%d,%d)'s status changed, oldstate=%d, newstate=%d", proc.GetProcType(),
                      proc.GetHandle(), static_cast<int>(r->state), static_cast<int>(state));
        r->state = state;
        notify = true;
      }
      if (notify || r->ip != ip || r->host != host) {
        // Zero and the unknown host mean "not given", so a start event, which passes both, does
        // not wipe what is already known.
        if (ip != 0) r->ip = ip;
        if (host != kUnknownHost) r->host = host;
      }
    } else if (proc.GetProcType() != 2) {
      // A process of type 2 is never added here, though a record it already has is updated above.
      // The new record takes address and host as passed, even when they are the "not given"
      // values.
      m_states.push_back({proc, state, ip, host});
      Plinth::Trace("[SetNEMgrSvrState] Nemgr(%d,%d) was added, state=%d", proc.GetProcType(), proc.GetHandle(),
                    static_cast<int>(state));
      notify = true;
    }
  }
  // Runs after the guard's block has ended: NotifyNEMgrStateChange locks m_lock for reading, and
  // this thread would block itself if it still held the write lock.
  if (notify && (state == kStateRunning || state == kStateStopped)) NotifyNEMgrStateChange({proc}, state);
}

void TNEMgrState::NotifyNEMgrStateChange(std::vector<CProcID> procs, uint32_t state) {
  if (procs.empty()) return;
  // std::unique drops only neighbouring duplicates, so the ids must be sorted first.
  std::sort(procs.begin(), procs.end());
  // An id equal to the one kept before it is dropped (the kept one on the left).
  procs.erase(std::unique(procs.begin(), procs.end(), StoredCovers), procs.end());
  // The recipients: the client list copied under its lock, held exclusively.
  std::vector<CProcID> recipients;
  {
    ACE_WRITE_GUARD(ACE_RW_Thread_Mutex, guard, MCClientListLock());
    recipients = MCClientList();
  }
  if (state == kStateRunning || state == kStateStopped) {
    std::vector<CProcID> silent;
    {
      // The client list's lock is already released here. testNEMgrState takes m_lock first and the
      // client list's lock inside it, so holding them in the reverse order could deadlock.
      ACE_READ_GUARD(ACE_RW_Thread_Mutex, guard, m_lock);
      silent = m_unresponsive;
    }
    // Clients that missed the last probe are left out of Running and Stopped messages; other
    // states go to the whole client list.
    for (const CProcID& p : silent) RemoveFirst(recipients, p);
  }
  // The host sent is this machine's name as read by init, not the host in the manager's record.
  for (const CProcID& p : procs) BroadcastNEMgrState(recipients, p, state, m_localHost);
}

std::vector<NEMgrStateRec> TNEMgrState::Records() {
  ACE_READ_GUARD_RETURN(ACE_RW_Thread_Mutex, guard, m_lock, {});
  return m_states;
}

// Probes the recorded processes and sets their state by the outcome. If A, B and C are asked and
// only A and B answer, asked shrinks to C: A and B become Running, C becomes Stopped and is kept
// as unresponsive. Only states that differ from the recorded one are broadcast.
int TNEMgrState::testNEMgrState() {
  std::vector<CProcID> asked, answered;
  bool pending = false;
  {
    ACE_WRITE_GUARD_RETURN(ACE_RW_Thread_Mutex, guard, m_lock, 0);
    m_unresponsive.clear();
    pending = m_bPendingClients;
  }
  if (pending) {
    const bool none = GetClients().empty();
    const std::string host = none ? std::string() : HostName();
    // The state lock first, then the client list's, held while the clients
    // are entered.
    ACE_WRITE_GUARD_RETURN(ACE_RW_Thread_Mutex, guard, m_lock, 0);
    if (!none) {
      ACE_READ_GUARD_RETURN(ACE_RW_Thread_Mutex, clientGuard, MCClientListLock(), 0);
      for (const CProcID& c : MCClientList()) m_states.push_back({c, 0, 0, host});
    }
    m_bPendingClients = false;
  }
  CAsnPackCmd pack(0);
  {
    ACE_WRITE_GUARD_RETURN(ACE_RW_Thread_Mutex, guard, m_lock, 0);
    asn_frame::AsnNullReq req;
    req.userID = 0;
    const uint16_t timeout = kProbeTimeoutSeconds;
    for (const auto& r : m_states) {
      pack.AddCmd(new CAsnPhyCmd(CMD_GET_HOST_INFO, req, r.procID, timeout, 0, 0), 0xFFFFFFFF);
      asked.push_back(r.procID);
    }
  }
  // Sending and waiting happen without m_lock, so other threads can read and set states while
  // replies are outstanding.
  pack.Send(nullptr);
  ZetoErrorCode err = 0;
  asn_frame::AsnGetHostInfoRsp rsp;
  CAsnPhyCmdBlockRef* ref = nullptr;
  while (pack.Receive(err, &rsp, ref)) {
    if (ref == nullptr) continue;
    const CProcID target = ref->TargetProcID();
    // A reply with an error does not count as an answer: its target stays in asked and is treated
    // as silent.
    if (err != 0) {
      Plinth::Trace("[TNEMgrState::testNEMgrState] Test nemgr(%d,%d)'s state failue, retcode=%ld", target.GetProcType(),
                    target.GetHandle(), static_cast<long>(err));
      continue;
    }
    answered.push_back(target);
    RemoveFirst(asked, target);
  }
  std::vector<CProcID> nowRunning, nowStopped;
  {
    ACE_WRITE_GUARD_RETURN(ACE_RW_Thread_Mutex, guard, m_lock, 0);
    for (auto& r : m_states) {
      // The records may have changed during the wait. One added since then is in neither list and
      // keeps its state.
      const bool ok = ListHolds(answered, r.procID);
      const bool silent = ListHolds(asked, r.procID);
      if (ok && r.state != kStateRunning) {
        Plinth::Trace("[TNEMgrState::testNEMgrState] Nemgr(%d,%d)'s status changed, oldstate=%d, newstate=%d (Running)",
                      r.procID.GetProcType(), r.procID.GetHandle(), static_cast<int>(r.state), 2);
        r.state = kStateRunning;
        nowRunning.push_back(r.procID);
      } else if (silent && r.state != kStateStopped) {
        Plinth::Trace("[TNEMgrState::testNEMgrState] Nemgr(%d,%d)'s status changed, oldstate=%d, newstate=%d (Stopped)",
                      r.procID.GetProcType(), r.procID.GetHandle(), static_cast<int>(r.state), 3);
        r.state = kStateStopped;
        nowStopped.push_back(r.procID);
      }
    }
    // Stored before the notifications below, which read it to leave silent clients out of the
    // recipients.
    m_unresponsive = asked;
  }
  NotifyNEMgrStateChange(nowRunning, kStateRunning);
  NotifyNEMgrStateChange(nowStopped, kStateStopped);
  return 0;
}

MtnNEMgrStateTask::MtnNEMgrStateTask(ZetoTaskMgr* mgr) : ZetoGnlTask(mgr, "MtnNEMgrStateTask") {}

void MtnNEMgrStateTask::Start(long firstSeconds) { m_lTimerID = SetTaskTimeInterval(firstSeconds); }

// Each firing of the task's own timer removes it, sends the test command and sets a new timer, so
// the first delay can differ from the later 90 seconds. The new id must be stored, or the next
// firing would not be recognised.
int MtnNEMgrStateTask::ZetoTaskTimeInterval(long timerId) {
  if (timerId == m_lTimerID.load()) {
    DelTaskTimeInterval(timerId);
    AsnInt zero(0);
    auto* cmd = new CAsnPhyCmd(CMD_TEST_NEMGR_STATE, zero, CProcID(kMCProcType, 0), 60, 0, 0);
    cmd->Send(nullptr);
    cmd->Destroy();
    m_lTimerID = SetTaskTimeInterval(kProbeSeconds);
  }
  ZetoSetTaskState(5);
  return 0;
}

// A missing parameter or an event that cannot be decoded is ignored, and the result is 0 in those
// cases too.
int OnNEMgrStartup(TEAsnEventParam* param) {
  if (param == nullptr) return 0;
  asn_frame::AsnFrameProcID proc;
  if (param->GetAsnEvent(proc) != 0) return 0;
  TNEMgrState::Instance()->SetNEMgrSvrState(
      CProcID(static_cast<uint16_t>(proc.procType.Value()), static_cast<uint16_t>(proc.procHandle.Value())),
      kStateRunning, 0, kUnknownHost);
  return 0;
}

}  // namespace Hubkeep
