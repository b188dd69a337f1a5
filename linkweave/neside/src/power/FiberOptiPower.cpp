// The optical-power queries of fibre ports: which ports support optical-power
// functions, their display names and their resource names. Each forwards the
// ports to their NEs in one command (split by owner) and converts the
// answers; nothing is stored.
#include <cstdlib>
#include <set>
#include <string>

#include "FiberCaller.h"
#include "FiberCmdHandlers.h"
#include "FiberDebug.h"
#include "FiberErrors.h"
#include "FiberPower.h"
#include "FiberPowerNeAsk.h"
#include "FiberTextConv.h"
#include "SatchelRight.h"
#include "VUDOTrace.h"
#include "asnglobal.h"
#include "qcommon.h"
#include "qinventoryfiber.h"

namespace {

uint64_t NeOfFiberPort(const qinventoryfiber::QAsnOptiPowerFiberPortInfo& e) {
  return static_cast<uint64_t>(static_cast<long long>(e.portInfo->neID.Value()));
}
uint64_t NeOfPort(const qinventoryfiber::QAsnOptiPowerPortInfo& e) {
  return static_cast<uint64_t>(static_cast<long long>(e.neID.Value()));
}

// Steps shared by the three handlers up to the command-specific part: false
// when the handler ends here (refused token, or nothing asked).
template <class Req, class Rsp>
bool BeginOptiPower(const char* noTask, const Req& req, Rsp& rsp, ZetoGnlTask* task, size_t asked) {
  if (task == nullptr) FiberTrace(1, "%s", noTask);
  if (lwcaller::Check(task, lwcaller::CallerNeed::kToken) != 0) {
    FiberTrace(1, "CheckTokenValid failed\n");
    return false;
  }
  VUDO_util::AsnTrace(&req, GetFiberDebugInterface());
  if (asked == 0) {
    rsp.result->result.GetOrCreate()->Set(0);
    VUDO_util::AsnTrace(&rsp, GetFiberDebugInterface());
    return false;
  }
  return true;
}

// Receives every answer: transport errors are traced and skipped; a reply's
// failure is merged into the response's error list, then `onReply` takes it.
template <class NeRsp, class Rsp, class OnReply>
void ReceiveOptiPower(FiberPowerNeAsk<NeRsp>& ask, const char* failText, Rsp& rsp, OnReply onReply) {
  uint32_t err = 0;
  NeRsp reply;
  while (ask.Next(err, reply)) {
    if (err != 0) {
      FiberTrace(1, failText, static_cast<int>(err));
      continue;
    }
    VUDO_util::AsnTrace(&reply, GetFiberDebugInterface());
    if (reply.result->result.Value() != 0) QAsnErrInfoReturn2AsnErrInfoReturn(*reply.result, *rsp.result);
    onReply(reply);
  }
}

}  // namespace

void ConvertOptiPowerFiberPortList(const qinventoryfiber::QAsnOptiPowerFiberPortInfoList& answered,
                                   asnfiber::AsnOptiPowerFiberPortInfoList& out, OptiPowerPendingMap& pending) {
  for (const qinventoryfiber::QAsnOptiPowerFiberPortInfo& q : answered) {
    asnfiber::AsnOptiPowerFiberPortInfo* a = out.Append();
    a->fiberID = std::strtoll(q.fiberID.str().c_str(), nullptr, 10);
    ConvertQOptiPowerPortInfo(*q.portInfo, *a->portInfo);
    if (q.stmLevel.get() != nullptr) a->stmLevel.GetOrCreate()->Set(q.stmLevel.get()->Value());
    // One answer settles one requested end: the one of its fibre where the
    // port carries several, else the first of the port.
    const auto [first, last] = pending.equal_range(OptiPowerPortKey(*a->portInfo));
    auto settled = first;
    for (auto it = first; it != last; ++it)
      if (it->second.fiberID.Value() == a->fiberID.Value()) {
        settled = it;
        break;
      }
    if (settled != last) pending.erase(settled);
  }
}

void OnGetOptiPowerSupport(AsnType* reqIn, AsnType* rspIn, ZetoGnlTask* task) {
  auto* req = dynamic_cast<asnfiber::AsnGetOptiPowerSupportReq*>(reqIn);
  auto* rsp = dynamic_cast<asnfiber::AsnGetOptiPowerSupportRsp*>(rspIn);
  if (req == nullptr || rsp == nullptr) {
    FiberTrace(1, "[OnGetOptiPowerSupport] unexpected message types");
    return;
  }
  if (!BeginOptiPower("[OnGetOptiPowerSupport] pTask is null", *req, *rsp, task, req->fiberPortList.size())) return;
  AsnInt& result = *rsp->result->result.GetOrCreate();
  result = 0;

  // The user must manage the NE (or ONE) of every requested port.
  std::set<uint64_t> asked, managed, spare;
  for (const asnfiber::AsnOptiPowerFiberPortInfo& e : req->fiberPortList) {
    const asnfiber::AsnOptiPowerPortInfo& p = *e.portInfo;
    asked.insert(static_cast<uint64_t>(p.oneID.get() != nullptr ? p.oneID.get()->Value() : p.neID.Value()));
  }
  if (const int32_t rc = ns_satchel::UMGetManagedNE(asked, managed, spare); rc != 0) {
    result = rc;
    return;
  }
  // An id asked that is not among the managed ones is one the user does not
  // manage, whether or not the split names it.
  for (uint64_t id : asked)
    if (managed.count(id) == 0) spare.insert(id);
  if (!spare.empty()) {
    result = static_cast<long long>(FIBER_ERR_NE_NOT_EXIST);
    return;
  }
  if (managed.size() < asked.size()) {
    result = static_cast<long long>(lwcaller::kRefused);
    return;
  }

  qinventoryfiber::QAsnGetOptiPowerSupportReq neReq;
  OptiPowerPendingMap pending;
  for (const asnfiber::AsnOptiPowerFiberPortInfo& e : req->fiberPortList) {
    qinventoryfiber::QAsnOptiPowerFiberPortInfo* q = neReq.fiberPortList.Append();
    q->fiberID = std::to_string(e.fiberID.Value());
    ConvertOptiPowerPortInfo(*e.portInfo, *q->portInfo);
    if (e.stmLevel.get() != nullptr) q->stmLevel.GetOrCreate()->Set(static_cast<int>(e.stmLevel.get()->Value()));
    if (e.peerPortInfo.get() != nullptr)
      ConvertOptiPowerPortInfo(*e.peerPortInfo.get(), *q->peerPortInfo.GetOrCreate());
    pending.emplace(OptiPowerPortKey(*e.portInfo), e);
  }
  FiberPowerNeAsk<qinventoryfiber::QAsnGetOptiPowerSupportRsp> ask(
      FIBER_CMD_NE_OPTIPOWER_SUPPORT, neReq, &qinventoryfiber::QAsnGetOptiPowerSupportReq::fiberPortList,
      &NeOfFiberPort, 60);
  ReceiveOptiPower(ask, "QCMD_GET_OPTIPOWER_SUPPORT failed: %d", *rsp,
                   [&](const qinventoryfiber::QAsnGetOptiPowerSupportRsp& reply) {
                     ConvertOptiPowerFiberPortList(reply.supPortList, rsp->supportList, pending);
                     ConvertOptiPowerFiberPortList(reply.unsupPortList, rsp->unsupportList, pending);
                   });
  // Ports no NE answered about count as unsupported, each requested element
  // (two fibres on one port both come back).
  for (const auto& entry : pending) rsp->unsupportList.Append(entry.second);
  VUDO_util::AsnTrace(rsp, GetFiberDebugInterface());
}

void OnGetOptiPowerName(AsnType* reqIn, AsnType* rspIn, ZetoGnlTask* task) {
  auto* req = dynamic_cast<asnfiber::AsnGetOptiPowerNameReq*>(reqIn);
  auto* rsp = dynamic_cast<asnfiber::AsnGetOptiPowerNameRsp*>(rspIn);
  if (req == nullptr || rsp == nullptr) {
    FiberTrace(1, "[OnGetOptiPowerName] unexpected message types");
    return;
  }
  if (!BeginOptiPower("[OnGetOptiPowerName] pTask is null", *req, *rsp, task, req->portInfoList.size())) return;
  qinventoryfiber::QAsnGetOptiPowerNameReq neReq;
  neReq.nameType = std::to_string(req->nameType.Value());
  CopyOptiPowerPortList(req->portInfoList, neReq.portInfoList);
  FiberPowerNeAsk<qinventoryfiber::QAsnGetOptiPowerNameRsp> ask(
      FIBER_CMD_NE_OPTIPOWER_NAME, neReq, &qinventoryfiber::QAsnGetOptiPowerNameReq::portInfoList, &NeOfPort, 60);
  ReceiveOptiPower(ask, "QCMD_GET_OPTIPOWER_NAME failed: %d", *rsp,
                   [&](const qinventoryfiber::QAsnGetOptiPowerNameRsp& reply) {
                     for (const qinventoryfiber::QAsnOptiPowerNameAndPortInfo& pair : reply.portsAndNames) {
                       asnfiber::AsnOptiPowerNameAndPortInfo* out = rsp->portAndName.Append();
                       out->name = pair.name;
                       ConvertQOptiPowerPortInfo(*pair.portInfo, *out->portInfo);
                     }
                   });
  VUDO_util::AsnTrace(rsp, GetFiberDebugInterface());
}

void OnGetOptiPowerDisplayInfo(AsnType* reqIn, AsnType* rspIn, ZetoGnlTask* task) {
  auto* req = dynamic_cast<asnfiber::AsnGetOptiPowerDisplayInfoReq*>(reqIn);
  auto* rsp = dynamic_cast<asnfiber::AsnGetOptiPowerDisplayInfoRsp*>(rspIn);
  if (req == nullptr || rsp == nullptr) {
    FiberTrace(1, "[OnGetOptiPowerDisplayInfo] unexpected message types");
    return;
  }
  if (!BeginOptiPower("[OnGetOptiPowerDisplayInfo] pTask is null", *req, *rsp, task, req->portInfoList.size())) return;
  qinventoryfiber::QAsnGetOptiPowerDisplayInfoReq neReq;
  CopyOptiPowerPortList(req->portInfoList, neReq.portInfoList);
  FiberPowerNeAsk<qinventoryfiber::QAsnGetOptiPowerDisplayInfoRsp> ask(
      FIBER_CMD_NE_OPTIPOWER_DISPLAY, neReq, &qinventoryfiber::QAsnGetOptiPowerDisplayInfoReq::portInfoList, &NeOfPort,
      60);
  ReceiveOptiPower(ask, "QCMD_GET_OPTIPOWER_DISPLAYINFO failed: %d", *rsp,
                   [&](const qinventoryfiber::QAsnGetOptiPowerDisplayInfoRsp& reply) {
                     for (const qinventoryfiber::QAsnOptiPowerResNameInfo& n : reply.resName) {
                       asnfiber::AsnOptiPowerResNameInfo* out = rsp->resName.Append();
                       out->neName = n.neName;
                       out->slotName = n.slotName;
                       out->portName = n.portName;
                       CopyOptOcts(n.oneName.get(), out->oneName);
                       CopyOptOcts(n.shelfidName.get(), out->shelfidName);
                       CopyOptOcts(n.slotidName.get(), out->slotidName);
                       CopyOptOcts(n.subslotName.get(), out->subslotName);
                       CopyOptOcts(n.portidName.get(), out->portidName);
                     }
                   });
  VUDO_util::AsnTrace(rsp, GetFiberDebugInterface());
}
