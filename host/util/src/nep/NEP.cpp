// The NE proxy: each call asks the NE manager centre (process 3001) with its
// own commands (NEPProtocol.h) and waits for the answer.
#include "NEP.h"

#include <atomic>
#include <string>
#include <vector>

#include "AsnCodec.h"
#include "CmdMSG.h"
#include "HubkeepFrame.h"
#include "ZetoAppMgr.h"
#include "ZetoErrorCode.h"
#include "ZetoHostLog.h"

namespace NEP {
namespace {

using namespace asn_frame;

// Seconds that one question may take; a lookup that asks two or three questions can wait this long
// for each.
std::atomic<int> g_timeout{10};
const char* const kLog = "nep";

// The NE manager centre's commands the proxy asks.
enum : uint32_t {
  kGetDevOwner = 1134592,      // owner of each listed NE
  kGetDevInst = 2256901,       // every device instance with its owner
  kGetNEMgrForNew = 2256899,   // NE managers that may take a new device
  kGetAllEMGroup = 1134595,    // each NE-manager process with its associated processes
  kGetAllNEMgrInfo = 1134597,  // every NE-manager process
  kGetDyncTarget = 4193222,    // the processes that serve a command
};

// Sends `req` to the centre and decodes its answer into `rsp`: 0,
// NEP_ERR_NOT_INIT, NEP_ERR_PARAM (not encodable), NEP_ERR_TRANSPORT or
// NEP_ERR_BAD_ANSWER.
int Ask(uint32_t cmdCode, const AsnType& req, AsnType& rsp) {
  // The queries below all go through here, one blocking question at a time. Nothing is sent until
  // the application manager is ready. Callers may use rsp only when 0 comes back.
  if (!ZetoAppMgr::IsReady()) return static_cast<int>(NEP_ERR_NOT_INIT);
  std::string body;
  // AsnEncode reports failure as 0, the reverse of this function's own codes.
  if (AsnEncode(req, body) == 0) {
    ZetoHostLog(ZETO_HLOG_ERROR, kLog, "command %u: the request cannot be encoded", cmdCode);
    return static_cast<int>(NEP_ERR_PARAM);
  }
  CmdMSG* msg = ZetoMakeCmdMsg(body.data(), body.size());
  msg->m_ulCmdCode = cmdCode;
  msg->m_usDstProcId = NEP_CENTRE_PROC;
  msg->m_usDstHandle = 0;
  msg->m_ucKind = ZETO_MSG_SYN_REQ;
  CmdMSG* answer = nullptr;
  const bool ok = ZetoAppMgr::Instance()->ZetoSendSynMsgToMDP(msg, answer, g_timeout.load());
  // There are three ways to have no answer: the send fails, no message comes back, or the message
  // carries an error code. All end as NEP_ERR_TRANSPORT, and the detail goes only to the log.
  if (!ok || answer == nullptr || ZetoMsgGetErrorCode(answer) != 0) {
    ZetoHostLog(ZETO_HLOG_WARN, kLog, "command %u: no answer from the centre (%s)", cmdCode,
                ZetoErrorText(ZetoMsgGetErrorCode(answer)));
    delete answer;
    return static_cast<int>(NEP_ERR_TRANSPORT);
  }
  const bool decoded =
      AsnDecode(rsp, reinterpret_cast<const char*>(answer->Body()), static_cast<long>(answer->BodyLen())) != 0;
  if (!decoded)
    ZetoHostLog(ZETO_HLOG_WARN, kLog, "command %u: the centre's answer of %u bytes does not decode", cmdCode,
                answer->BodyLen());
  // Freed only now because decoding and the log line read from it; the failure path above frees it
  // as well.
  delete answer;
  return decoded ? 0 : static_cast<int>(NEP_ERR_BAD_ANSWER);
}

CProcID ProcOf(const AsnFrameProcID& p) {
  // Type and handle are cut to 16 bits each.
  return CProcID(static_cast<uint16_t>(p.procType.Value()), static_cast<uint16_t>(p.procHandle.Value()));
}

// NE ids travel as their low 32 bits.
uint64_t NeIdOf(const AsnInt& v) { return static_cast<uint32_t>(v.Value()); }

// The processes the centre groups with the owner (after it in `procs`).
int AddGroupOf(const CProcID& owner, std::vector<CProcID>& procs) {
  // Appends to procs and keeps what is there. An owner without a group is no error: 0 comes back
  // and nothing is added.
  AsnGetAllEMGroupReq req;
  req.userID = 0;
  AsnGetAllEMGroupRsp rsp;
  const int rc = Ask(kGetAllEMGroup, req, rsp);
  if (rc != 0) return rc;
  if (rsp.result.Value() != 0) return static_cast<int>(rsp.result.Value());
  for (const AsnEMGroup& g : rsp.allEMGroup) {
    const CProcID head = ProcOf(*g.owner);
    // Only groups headed by the owner count. The loop does not stop at the first match, so several
    // records with the same head all contribute.
    if (head.GetProcType() != owner.GetProcType() || head.GetHandle() != owner.GetHandle()) continue;
    for (const AsnFrameProcID& p : g.assoProc) procs.push_back(ProcOf(p));
  }
  return 0;
}

}  // namespace

// Asks which process owns the NE; owner is written only when 0 is returned.
int GetDevOwner(CProcID& owner, uint64_t neId) {
  // The centre knows NEs by 32-bit ids; 0 and all ones name none.
  if (neId == 0 || neId >= 0xFFFFFFFFull) return static_cast<int>(NEP_ERR_NOT_FOUND);
  AsnGetDevOwnerReq req;
  req.userID = 0;
  *req.devIDList.GetOrCreate()->Append() = static_cast<int32_t>(static_cast<uint32_t>(neId));
  AsnGetDevOwnerRsp rsp;
  int rc = Ask(kGetDevOwner, req, rsp);
  if (rc != 0) return rc;
  // A non-zero result is the centre's own code and is passed on unchanged, so callers can receive
  // codes that are not among the proxy's NEP_ERR values.
  if (rsp.result.Value() != 0) return static_cast<int>(rsp.result.Value());
  for (const AsnDevIDListOfNEMgr& rec : rsp.devOwnerList) {
    bool mine = false;
    // The id went out as a signed 32-bit value and NeIdOf undoes that: 3000000000 travels as
    // -1294967296 and compares equal again.
    for (const AsnInt& id : rec.devIDList) mine = mine || NeIdOf(id) == neId;
    if (!mine) continue;
    const CProcID p = ProcOf(*rec.srcProcID);
    if (p.GetProcType() == 0) break;  // the centre knows no owner
    owner = p;
    return 0;
  }
  return static_cast<int>(NEP_ERR_NOT_FOUND);
}

// Appends to out without clearing it; on an error out is left unchanged.
int GetNEInstList(std::list<NEInstInfo>& out) {
  AsnGetDevInstReq req;
  req.userID = 0;
  AsnGetDevInstRsp rsp;
  int rc = Ask(kGetDevInst, req, rsp);
  if (rc != 0) return rc;
  if (rsp.result.Value() != 0) return static_cast<int>(rsp.result.Value());
  for (const AsnDevInst& d : rsp.devList) {
    if (d.devID.Value() == 0) continue;  // an instance without an NE
    NEInstInfo i;
    i.m_ulDevID = NeIdOf(d.devID);
    i.m_ulNEType = static_cast<uint32_t>(d.devType.Value());
    i.m_owner = ProcOf(*d.nemgrProcID);
    out.push_back(i);
  }
  return 0;
}

namespace {
// Every NE-manager process, each once, in the centre's order.
int NEMgrProcs(std::vector<CProcID>& procs) {
  AsnGetAllNEMgrInfoReq req;
  req.userID = 0;
  AsnGetAllNEMgrInfoRsp rsp;
  int rc = Ask(kGetAllNEMgrInfo, req, rsp);
  if (rc != 0) return rc;
  if (rsp.result.Value() != 0) return static_cast<int>(rsp.result.Value());
  for (const AsnNEMgrInfoEx& m : rsp.allNEMgrInfo) {
    const CProcID p = ProcOf(*m.procID);
    bool seen = false;
    // A linear search for each record keeps the centre's order, which a sorted set would lose.
    for (const CProcID& q : procs)
      seen = seen || (q.GetProcType() == p.GetProcType() && q.GetHandle() == p.GetHandle());
    if (!seen) procs.push_back(p);
  }
  return 0;
}
}  // namespace

int GetAllEMProcList(std::list<CProcID>& out) {
  std::vector<CProcID> procs;
  const int rc = NEMgrProcs(procs);
  if (rc != 0) return rc;
  out.insert(out.end(), procs.begin(), procs.end());
  return 0;
}

// first and last are positions counted from 0, both included, after duplicates are dropped: of
// five processes, 1 and 3 select the second to the fourth. A range beyond the end gives fewer
// entries or none, still with 0.
int GetNEMgrSvrList(std::list<CNEMgrSvr>& out, int first, int last) {
  std::vector<CProcID> procs;
  const int rc = NEMgrProcs(procs);
  if (rc != 0) return rc;
  for (size_t i = 0; i < procs.size(); ++i) {
    if (static_cast<long>(i) < first || static_cast<long>(i) > last) continue;
    CNEMgrSvr s;
    s.m_procID = procs[i];
    out.push_back(s);
  }
  return 0;
}

int GetNEMgrListForCreate(std::list<CProcID>& out, const CNECreateInfor& info) {
  AsnGetNEMgrSupportDevTypeReq req;
  req.devType = static_cast<int32_t>(info.m_llDevType);
  // Address and parameters are left out of the request when they are empty, instead of being sent
  // as empty values.
  if (!info.m_strDevIP.empty()) *req.ipAddr.GetOrCreate() = info.m_strDevIP;
  if (!info.m_lstPara.empty()) {
    AsnNameList* names = req.nameList.GetOrCreate();
    for (const auto& kv : info.m_lstPara) {
      AsnNameValue* nv = names->Append();
      nv->name = kv.first;
      nv->value = kv.second;
    }
  }
  AsnGetNEMgrSupportDevTypeRsp rsp;
  int rc = Ask(kGetNEMgrForNew, req, rsp);
  if (rc != 0) return rc;
  if (rsp.errCode.Value() != 0) return static_cast<int>(rsp.errCode.Value());
  for (const AsnNemgrInst& m : rsp.neMgrList) {
    const CProcID p = ProcOf(*m.procID);
    if (p.GetProcType() != 0) out.push_back(p);  // (0, 0) closes a list narrowed by partition rules
  }
  return 0;
}

// Finds a process of type procId for the NE: the owner if it has that type, else the first of that
// type in its group. With owner (3010, 2) and group member (3020, 1), asking for 3020 gives (3020,
// 1).
int GetEMProcAddr(CProcID& addr, uint64_t devId, uint16_t procId) {
  CProcID owner;
  int rc = GetDevOwner(owner, devId);
  if (rc != 0) return rc;
  std::vector<CProcID> procs{owner};
  // The group is asked for only when the owner does not match, which saves a second round trip.
  if (owner.GetProcType() != procId && (rc = AddGroupOf(owner, procs)) != 0) return rc;
  for (const CProcID& p : procs)
    if (p.GetProcType() == procId) {
      addr = p;
      return 0;
    }
  return static_cast<int>(NEP_ERR_NOT_FOUND);
}

// Asks up to three questions: the NE's owner, the processes that serve the command and, if the
// owner is not one of them, the owner's group.
int GetEMProcAddrByNEIDAndCmdCode(CProcID& addr, uint64_t devId, uint64_t cmdCode) {
  CProcID owner;
  int rc = GetDevOwner(owner, devId);
  if (rc != 0) return rc;
  AsnGetDyncTargetReq req;
  req.cmdCode = static_cast<int64_t>(cmdCode);
  req.procType = 0;
  AsnGetDyncTargetRsp rsp;
  rc = Ask(kGetDyncTarget, req, rsp);
  if (rc != 0) return rc;
  if (rsp.errCode.Value() != 0) return static_cast<int>(rsp.errCode.Value());
  std::vector<CProcID> serving;
  for (const AsnFrameProcID& t : rsp.procIDList) serving.push_back(ProcOf(t));
  auto serves = [&](const CProcID& p) {
    for (const CProcID& s : serving)
      if (s == p) return true;
    return false;
  };
  // The owner, else the first process of its group, that serves the command.
  std::vector<CProcID> procs{owner};
  // When no process serves the command the group cannot help, so it is not asked for and the loop
  // below falls through to NEP_ERR_NOT_FOUND.
  if (!serves(owner) && !serving.empty() && (rc = AddGroupOf(owner, procs)) != 0) return rc;
  for (const CProcID& p : procs)
    if (serves(p)) {
      addr = p;
      return 0;
    }
  return static_cast<int>(NEP_ERR_NOT_FOUND);
}

namespace {
// The task manager given to Init, or 0 while the proxy is off.
std::atomic<int> g_initTm{0};
}  // namespace

int Init(int taskMgrId, int enable) {
  // 0 is refused as a task manager because g_initTm uses it to mean off.
  if (taskMgrId < 1 || taskMgrId > 255 || (enable != 0 && enable != 1)) {
    ZetoHostLog(ZETO_HLOG_ERROR, kLog, "Init(%d, %d): bad task manager or switch", taskMgrId, enable);
    return static_cast<int>(NEP_ERR_PARAM);
  }
  // Only recorded for GetInitTaskMgr; Ask depends on ZetoAppMgr::IsReady, not on this number.
  g_initTm.store(enable == 1 ? taskMgrId : 0);
  ZetoHostLog(ZETO_HLOG_INFO, kLog, "NE proxy %s (task manager %d)", enable == 1 ? "on" : "off", taskMgrId);
  return 0;
}

int GetInitTaskMgr() { return g_initTm.load(); }

// Zero and negative values become 1. A question already waiting keeps the limit it was sent with.
void SetQueryTimeout(int seconds) { g_timeout.store(seconds > 0 ? seconds : 1); }

}  // namespace NEP
