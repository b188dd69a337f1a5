#include "NEP.h"

#include <atomic>
#include <cstring>
#include <vector>

#include "CmdMSG.h"
#include "ZetoAppMgr.h"
#include "ZetoErrorCode.h"
#include "ZetoHostLog.h"

namespace NEP {
namespace {

std::atomic<int> g_timeout{10};
const char* const kLog = "nep";

// Asks the centre; on success `records` holds the answer's records.
int Query(uint8_t op, uint64_t devId, uint16_t procId, uint64_t cmdCode, std::vector<NEPQueryRecord>& records,
          const std::string& tail = std::string()) {
  records.clear();
  if (!ZetoAppMgr::IsReady()) return static_cast<int>(NEP_ERR_NOT_INIT);
  NEPQueryReq req{};
  req.m_ucOp = op;
  req.m_usProcId = procId;
  req.m_ullDevId = devId;
  req.m_ullCmdCode = cmdCode;
  std::string body(reinterpret_cast<const char*>(&req), sizeof req);
  body += tail;
  CmdMSG* msg = ZetoMakeCmdMsg(body.data(), body.size());
  msg->m_ulCmdCode = NEP_QUERY_CMD;
  msg->m_usDstProcId = NEP_CENTRE_PROC;
  msg->m_usDstHandle = 0;
  msg->m_ucKind = ZETO_MSG_SYN_REQ;
  CmdMSG* answer = nullptr;
  bool ok = ZetoAppMgr::Instance()->ZetoSendSynMsgToMDP(msg, answer, g_timeout.load());
  if (!ok || answer == nullptr) {
    ZetoHostLog(ZETO_HLOG_WARN, kLog, "query %u for device %llu: no answer from the centre (%s)", op,
                static_cast<unsigned long long>(devId), ZetoErrorText(ZetoMsgGetErrorCode(answer)));
    delete answer;
    return static_cast<int>(NEP_ERR_TRANSPORT);
  }
  int rc = 0;
  NEPQueryRspHead head{};
  uint32_t len = answer->BodyLen();
  if (len < sizeof head) {
    rc = static_cast<int>(NEP_ERR_BAD_ANSWER);
  } else {
    std::memcpy(&head, answer->Body(), sizeof head);
    if (head.m_lResult != 0) {
      rc = head.m_lResult;
    } else if (head.m_ulCount > (len - sizeof head) / sizeof(NEPQueryRecord) ||
               len != sizeof head + head.m_ulCount * sizeof(NEPQueryRecord)) {
      rc = static_cast<int>(NEP_ERR_BAD_ANSWER);
    } else {
      records.resize(head.m_ulCount);
      if (head.m_ulCount > 0)
        std::memcpy(records.data(), answer->Body() + sizeof head, head.m_ulCount * sizeof(NEPQueryRecord));
    }
  }
  if (rc == static_cast<int>(NEP_ERR_BAD_ANSWER))
    ZetoHostLog(ZETO_HLOG_WARN, kLog, "query %u: answer of %u bytes does not fit its layout", op, len);
  delete answer;
  return rc;
}

int One(uint8_t op, uint64_t devId, uint16_t procId, uint64_t cmdCode, CProcID& out) {
  std::vector<NEPQueryRecord> r;
  int rc = Query(op, devId, procId, cmdCode, r);
  if (rc != 0) return rc;
  if (r.size() != 1) return static_cast<int>(NEP_ERR_BAD_ANSWER);
  out = CProcID(r[0].m_usProcId, r[0].m_usHandle);
  return 0;
}

}  // namespace

int GetDevOwner(CProcID& owner, uint64_t neId) { return One(NEP_OP_OWNER, neId, 0, 0, owner); }

int GetNEInstList(std::list<NEInstInfo>& out) {
  std::vector<NEPQueryRecord> r;
  int rc = Query(NEP_OP_LIST, 0, 0, 0, r);
  for (const NEPQueryRecord& rec : r) {
    NEInstInfo i;
    i.m_ulDevID = rec.m_ullDevId;
    i.m_ulNEType = rec.m_ulNEType;
    i.m_owner = CProcID(rec.m_usProcId, rec.m_usHandle);
    out.push_back(i);
  }
  return rc;
}

int GetAllEMProcList(std::list<CProcID>& out) {
  std::vector<NEPQueryRecord> r;
  int rc = Query(NEP_OP_EM_LIST, 0, 0, 0, r);
  for (const NEPQueryRecord& rec : r) out.push_back(CProcID(rec.m_usProcId, rec.m_usHandle));
  return rc;
}

int GetNEMgrListForCreate(std::list<CProcID>& out, const CNECreateInfor& info) {
  std::vector<NEPQueryRecord> r;
  int rc = Query(NEP_OP_EM_FOR_CREATE, static_cast<uint64_t>(info.m_llDevType), 0, 0, r, info.m_strDevIP);
  for (const NEPQueryRecord& rec : r) out.push_back(CProcID(rec.m_usProcId, rec.m_usHandle));
  return rc;
}

int GetNEMgrSvrList(std::list<CNEMgrSvr>& out, int first, int last) {
  std::vector<NEPQueryRecord> r;
  int rc = Query(NEP_OP_EM_LIST, 0, 0, 0, r);
  for (size_t i = 0; i < r.size(); ++i) {
    if (static_cast<long>(i) < first || static_cast<long>(i) > last) continue;
    CNEMgrSvr s;
    s.m_procID = CProcID(r[i].m_usProcId, r[i].m_usHandle);
    out.push_back(s);
  }
  return rc;
}

int GetEMProcAddr(CProcID& addr, uint64_t devId, uint16_t procId) {
  return One(NEP_OP_EM_BY_PROC, devId, procId, 0, addr);
}

int GetEMProcAddrByNEIDAndCmdCode(CProcID& addr, uint64_t devId, uint64_t cmdCode) {
  return One(NEP_OP_EM_BY_CMD, devId, 0, cmdCode, addr);
}

namespace {
std::atomic<int> g_initTm{0};
}  // namespace

int Init(int taskMgrId, int enable) {
  if (taskMgrId < 1 || taskMgrId > 255 || (enable != 0 && enable != 1)) {
    ZetoHostLog(ZETO_HLOG_ERROR, kLog, "Init(%d, %d): bad task manager or switch", taskMgrId, enable);
    return static_cast<int>(NEP_ERR_PARAM);
  }
  g_initTm.store(enable == 1 ? taskMgrId : 0);
  ZetoHostLog(ZETO_HLOG_INFO, kLog, "NE proxy %s (task manager %d)", enable == 1 ? "on" : "off", taskMgrId);
  return 0;
}

int GetInitTaskMgr() { return g_initTm.load(); }

void SetQueryTimeout(int seconds) { g_timeout.store(seconds > 0 ? seconds : 1); }

}  // namespace NEP
