// The boards of optical NEs (ONEs) from the NE management service (command
// 0x28004a to process 178) and the client command that lists the ONEs'
// shelves (11534955).
#include "FiberOneInfo.h"

#include <functional>
#include <memory>

#include "AsnFiberNeSide.h"
#include "CAsnCmd.h"
#include "DaoTrace.h"
#include "FiberCmdHandlers.h"
#include "FiberDebug.h"
#include "FiberQueryCommon.h"
#include "NEPMultiNECmd.h"
#include "NEPTranspCmd.h"
#include "TEOperErrorLogIF.h"
#include "UtilMibIds.h"
#include "UtilMibTrail.h"
#include "VUDOTrace.h"
#include "ZetoErrorCode.h"
#include "ZetoTask.h"
#include "asnglobal.h"
#include "qcommon.h"
#include "qinvinterfaceop.h"
#include "qinvinventoryone.h"

namespace {

// An answer whose result is 0 and that carries an error list, empty or not,
// is a failure; any other answer is read, whatever its result.
bool AnswerFailed(const qcommon::QAsnErrInfoReturn& r) {
  return static_cast<long long>(r.result) == 0 && r.errList.get() != nullptr;
}

// The code a failed answer is returned as, so that the callers do not take
// it for success: its first error's code, else 0x42008125.
uint32_t FailureCode(const qcommon::QAsnErrInfoReturn& r) {
  const long long code = r.errList.get()->Count() != 0 ? static_cast<long long>(r.errList.get()->At(0)->errCode) : 0;
  return code != 0 ? static_cast<uint32_t>(code) : FIBER_ONE_QUERY_FAILED;
}

// The failure traces of one caller of AskOneBoards.
struct OneBoardsTexts {
  const char* sendFailed;    // "... call asncmd.Send() failed! %d"
  const char* returnFailed;  // "... asn return failed! %d"
};

// The boards of the ONEs as the NE management service lists them.
uint32_t AskOneBoards(const std::list<uint64_t>& oneIDs, std::vector<FiberOneBoardIndex>& out,
                      const OneBoardsTexts& texts) {
  qinvinventoryone::QAsnGetONEAttribReq req;
  req.userID = 0;
  for (uint64_t id : oneIDs) *req.oneList.Append() = static_cast<long long>(id);
  req.attrTemplate.GetOrCreate()->neCPList.GetOrCreate();
  VUDO_util::AsnTrace(&req, GetFiberDebugInterface());
  NEP::CAsnTranspPhyCmd cmd(FIBER_CMD_GET_ONE_ATTRIB, req, 0, FIBER_ONE_INFO_PROC, 60);
  const int sent = cmd.Send(nullptr);
  if (sent != 0) {
    FiberTrace(1, texts.sendFailed, sent);
    return static_cast<uint32_t>(sent);
  }
  ZetoErrorCode err = 0;
  qinvinventoryone::QAsnGetONEAttribRsp rsp;
  while (cmd.Receive(err, &rsp)) {
    if (err != 0) {
      FiberTrace(1, texts.sendFailed, static_cast<int>(err));
      return static_cast<uint32_t>(err);
    }
    if (AnswerFailed(*rsp.result)) {
      FiberTrace(1, texts.returnFailed, static_cast<int>(static_cast<long long>(rsp.result->result)));
      return FailureCode(*rsp.result);
    }
    for (const qinvinventoryone::QAsnONEInfo& one : rsp.oneAttribList) {
      if (one.neCPList.get() == nullptr) continue;
      for (const qinvinventoryone::QAsnONEShelfInfo& shelf : *one.neCPList.get())
        for (const qinvinventoryone::QAsnCPSlotInfo& cp : shelf.circuitPackList) {
          FiberOneBoardIndex b;
          b.oneID = static_cast<uint64_t>(one.oneID.Value());
          b.neID = static_cast<uint64_t>(shelf.neID.Value());
          b.shelf = cp.shelfID.get() != nullptr ? static_cast<int>(static_cast<long long>(*cp.shelfID.get())) : -1;
          b.bigSlot = ns_utilmib::GetBigSlotByShelfSlot(b.shelf, static_cast<unsigned long>(cp.slotID.Value()));
          b.subSlot =
              cp.subSlotID.get() != nullptr ? static_cast<int>(static_cast<long long>(*cp.subSlotID.get())) : -1;
          out.push_back(b);
        }
    }
    rsp = qinvinventoryone::QAsnGetONEAttribRsp();
  }
  return 0;
}

}  // namespace

uint32_t GetTNCPIndexLst(const std::list<uint64_t>& oneIDs, std::vector<FiberOneBoardIndex>& out) {
  return AskOneBoards(oneIDs, out,
                      {"NeDBaccess::GetTNCPIndexLst call asncmd.Send() failed! %d",
                       "NeDBaccess::GetTNCPIndexLst asn return failed! %d"});
}

uint32_t TNInvtDataLayerMgr::GetOneCPKeyList(uint64_t oneID, uint64_t neID, std::list<ns_utilmib::TNOneCPKey>& keys) {
  OrigFuncTraceGuard guard(__FILE__, __LINE__, "GetOneCPKeyList");
  std::vector<FiberOneBoardIndex> boards;
  const uint32_t rc = AskOneBoards({oneID}, boards,
                                   {"TNInvtDataLayerMgr::GetOneCPKeyList call asncmd.Send() failed! %d",
                                    "TNInvtDataLayerMgr::GetOneCPKeyList asn return failed! %d"});
  if (rc != 0) return rc;
  const bool idle = ns_utilmib::IsIdelONeID(static_cast<unsigned long>(oneID));
  for (const FiberOneBoardIndex& b : boards) {
    if (neID != 0 && b.neID != neID) continue;
    ns_utilmib::TNOneCPKey k;
    k.m_ulOneID = static_cast<unsigned long>(b.oneID);
    k.m_ulNeID = static_cast<unsigned long>(b.neID);
    k.m_iShelfID = b.shelf;
    k.m_ulBigSlotID = static_cast<unsigned long>(b.bigSlot);
    k.m_iSubSlotID = b.subSlot;
    if (idle)
      FiberTrace(1, "GetOneCPKeyList neid:%d, slotid:%d is in idle one, oneid:%d", static_cast<int>(b.neID),
                 static_cast<int>(b.bigSlot), static_cast<int>(oneID));
    keys.push_back(k);
  }
  return 0;
}

uint32_t GetOneShelfList(const std::list<uint64_t>& oneIDs, std::map<uint64_t, std::vector<int64_t>>& out) {
  OrigFuncTraceGuard guard(__FILE__, __LINE__, "GetOneShelfList");
  try {
    std::vector<FiberOneBoardIndex> boards;
    const uint32_t rc = GetTNCPIndexLst(oneIDs, boards);
    if (rc != 0) return rc;
    for (const FiberOneBoardIndex& b : boards) out[b.oneID].push_back(b.shelf);
    return 0;
  } catch (...) {
    return FIBER_ONE_QUERY_FAILED;
  }
}

uint32_t GetONEAttribListFromPub(const std::list<uint64_t>& oneIDs, asnfiber::AsnONEAndShelfInfoList& out) {
  std::map<uint64_t, std::vector<int64_t>> shelves;
  if (const uint32_t rc = GetOneShelfList(oneIDs, shelves); rc != 0) {
    FiberTraceStep("NeDBaccess::GetOneShelfList failed.", static_cast<long>(rc));
    return rc;
  }
  for (uint64_t id : oneIDs) {
    asnfiber::AsnONEAndShelfInfo* one = out.Append();
    one->oneID = static_cast<long long>(id);
    one->emsID = 0;
    asnfiber::AsnONEShelfInfoList* list = one->shelfInfoList.GetOrCreate();
    auto it = shelves.find(id);
    if (it == shelves.end()) continue;
    for (int64_t shelf : it->second) {
      asnfiber::AsnONEShelfInfo* s = list->Append();
      s->oneId = static_cast<long long>(id);
      s->shelfNEID = static_cast<long long>(shelf);
    }
  }
  return 0;
}

void OnGetOneInfoList(AsnType* reqPtr, AsnType* rspPtr, ZetoGnlTask*) {
  auto* req = dynamic_cast<asnfiber::AsnGetOneInfoListReq*>(reqPtr);
  auto* rsp = dynamic_cast<asnfiber::AsnGetOneInfoListRsp*>(rspPtr);
  if (req == nullptr || rsp == nullptr) return;
  VUDO_util::TEOperErrorLogIF* log = VUDO_util::TEOperErrorLogIF::Instance();
  if (log != nullptr) log->Begin();
  std::list<uint64_t> ids;
  for (const AsnInt& i : req->oneIDList) ids.push_back(static_cast<uint64_t>(i.Value()));
  const uint32_t rc = GetONEAttribListFromPub(ids, rsp->oneAndShelfInfoList);
  if (rc != 0) FiberTrace(1, "Call GetONEAttribListFromPub faild.");
  if (log == nullptr) {
    lwquery::SetResult(*rsp->result, rc);
    return;
  }
  log->SetResult(rc);
  log->FillErrInfoReturn(*rsp->result);
  log->End();
}

uint32_t QCmd_GetPortDetailInfo(const std::string& portFdn, uint64_t neID, std::string& name, unsigned int& level,
                                std::string& speed, int& type) {
  qinvinterfaceop::QAsnGetPortDetailInfoReq req;
  req.userID = -105;
  req.operationType = 0;
  qcommon::QAsnUniResID* port = req.portIndexList.Append();
  port->strFDN = portFdn;
  port->strMOC = "";
  port->neID = static_cast<long long>(neID);
  req.filterAttrBit = 134344827;  // 0x0801F07B
  req.ignoreNotStoreAttr = 1;
  VUDO_util::AsnTrace(&req, GetFiberDebugInterface());
  std::unique_ptr<NEP::CAsnMultiNECmd> cmd(NEP::CNEPHelper::New_MultiNECmdImpl(
      FIBER_CMD_GET_PORT_DETAIL, req, &qinvinterfaceop::QAsnGetPortDetailInfoReq::portIndexList,
      std::function<uint64_t(const qcommon::QAsnUniResID&)>(
          [](const qcommon::QAsnUniResID& r) { return static_cast<uint64_t>(static_cast<long long>(r.neID)); }),
      120));
  if (cmd == nullptr) return 0;
  cmd->Send(nullptr);
  uint32_t result = 0;
  ZetoErrorCode err = ZETO_SUCCESS;
  qinvinterfaceop::QAsnGetPortDetailInfoRsp rsp;
  qinvinterfaceop::QAsnGetPortDetailInfoRsp last;
  bool answered = false;
  while (cmd->Receive(err, rsp)) {
    if (err != ZETO_SUCCESS) {
      FiberTrace(1, "FIBER_TRACE: '%s', errCode(%d). \n", "call asncmd () failed! ", static_cast<int>(err));
      rsp = qinvinterfaceop::QAsnGetPortDetailInfoRsp();
      continue;
    }
    VUDO_util::AsnTrace(&rsp, GetFiberDebugInterface());
    const qcommon::QAsnSingleReturn& r = *rsp.result;
    if (!static_cast<bool>(r.isSuccess) && r.retCode.get() != nullptr) {
      result = static_cast<uint32_t>(static_cast<long long>(*r.retCode.get()));
      if (result != 0) FiberTrace(1, "QCmd_GetPortDetailInfo failed");
    }
    last = rsp;
    answered = true;
    rsp = qinvinterfaceop::QAsnGetPortDetailInfoRsp();
  }
  if (answered) {
    for (const qinvinterfacemodel::QAsnPortDetailInfo& d : last.portInfoList) {
      name = d.name.str();
      level = static_cast<unsigned int>(static_cast<long long>(d.level));
      speed = d.poSpeed.get() != nullptr ? d.poSpeed.get()->str() : std::string();
      type = static_cast<int>(static_cast<long long>(d.type));
    }
  }
  return result;
}
