// The standard-power query of fibres' end ports: one command to the NEs
// (split by owner), every port answer filed under the fibre that asked for
// it, values of a side no NE reported marked as not obtained, one record per
// fibre returned and logged.
#include <string>

#include "FiberCaller.h"
#include "FiberCmdHandlers.h"
#include "FiberDebug.h"
#include "FiberErrors.h"
#include "FiberPower.h"
#include "FiberPowerNeAsk.h"
#include "FiberProgressIF.h"
#include "VUDOTaskContext.h"
#include "VUDOTrace.h"
#include "ZetoTask.h"
#include "asnglobal.h"
#include "qcommon.h"
#include "qinventoryport.h"

using asnfiber::AsnStdPowNew;

namespace {

// Gives FiberPowerNeAsk the NE of a path, by which the path list is split among the owning
// processes.
uint64_t NeOfPath(const qcommon::QAsnPathIndex& p) {
  return static_cast<uint64_t>(static_cast<long long>(p.neID.Value()));
}

// Codes that do not make the whole query fail: a part that ends with one of them is still
// remembered, but leads to the "some items" result.
bool Tolerated(uint32_t code) { return code == FIBER_POWER_NE_FAILED || code == FIBER_POWER_NOT_SERVED; }

// Takes over the values of an in port. Copying the asked port also gives the record its in-port NE
// id, which is how FillUnreported later sees that this side was answered.
void FillInSide(AsnStdPowNew& r, const asnfiber::AsnPowerPortIndexNew& asked,
                const qinventoryport::QAsnOpticalPowerParaInfo& v) {
  *r.inPortInfo = *asked.inPortInfo;
  r.inPow = v.inPower.Value();
  r.stdInPow = v.stdInPow.Value();
  // The working range is filled from the NE's reference input range.
  r.maxWorkPow = v.maxRefInPow.Value();
  r.minWorkPow = v.minRefInPow.Value();
  r.maxInPow = v.maxInPower.Value();
  r.maxInPowHigh = v.maxInPowerHigh.Value();
  r.maxInPowLow = v.maxInPowerLow.Value();
  r.minInPow = v.minInPower.Value();
  r.minInPowHigh = v.minInPowerHigh.Value();
  r.minInPowLow = v.minInPowerLow.Value();
  if (const qinventoryport::QAsnOpticalPowerExPara* ex = v.powerExPara.get()) {
    if (ex->pumpMinoutPow.get() != nullptr) r.pumpMinInPow = ex->pumpMinoutPow.get()->Value();
    if (ex->pumpMaxoutPow.get() != nullptr) r.pumpMaxInPow = ex->pumpMaxoutPow.get()->Value();
  }
  // The named parameters and the attribute results follow the fixed fields, so what they write is
  // what the record keeps. The last argument selects the side: 0 for in, 1 for out.
  if (v.exParaList.get() != nullptr) ApplyPowerExParams(*v.exParaList.get(), r, 0);
  ApplyPowerAttrResults(v.errList, r, 0);
}

// Counterpart of FillInSide for an out port. The copied out port marks the side as answered, since
// a null pointer there means unanswered.
void FillOutSide(AsnStdPowNew& r, const asnfiber::AsnPowerPortIndexNew& asked,
                 const qinventoryport::QAsnOpticalPowerParaInfo& v) {
  CopyOptPowerPortInfo(asked.outPortInfo.get(), r.outPortInfo);
  r.outPow = v.outPower.Value();
  r.stdOutPow = v.stdOutPower.Value();
  r.maxOutPow = v.maxOutPower.Value();
  r.minOutPow = v.minOutPower.Value();
  // The pump values are shared by both sides. If both ports report them, the answer handled last
  // stays in the record.
  if (const qinventoryport::QAsnOpticalPowerExPara* ex = v.powerExPara.get()) {
    if (ex->pumpMinoutPow.get() != nullptr) r.pumpMinInPow = ex->pumpMinoutPow.get()->Value();
    if (ex->pumpMaxoutPow.get() != nullptr) r.pumpMaxInPow = ex->pumpMaxoutPow.get()->Value();
    if (ex->maxRefOutPow.get() != nullptr) r.maxRefOutPow = ex->maxRefOutPow.get()->Value();
    if (ex->minRefOutPow.get() != nullptr) r.minRefOutPow = ex->minRefOutPow.get()->Value();
  }
  if (v.exParaList.get() != nullptr) ApplyPowerExParams(*v.exParaList.get(), r, 1);
  ApplyPowerAttrResults(v.errList, r, 1);
}

// Values of a side that no NE reported: the requested port with every value
// of that side marked as not obtained.
void FillUnreported(StdPowRecordMap& records, const PowerPortMap& inPorts, const PowerPortMap& outPorts) {
  // Only records that already exist are completed. A fibre gets its record when one of its ports
  // is answered, so a fibre without any answer is not added here.
  for (auto& [fiberId, r] : records) {
    if (r.inPortInfo->neID.Value() == 0) {
      FiberTrace(3, "GetStdPowFromNemgr: InPortInfo empty.\n");
      for (const auto& entry : inPorts) {
        if (entry.second.fiberId.Value() != fiberId) continue;
        *r.inPortInfo = *entry.second.inPortInfo;
        // The pump values are not in this list; an answer for the out port may have filled them.
        for (AsnInt* v : {&r.inPow, &r.stdInPow, &r.maxWorkPow, &r.minWorkPow, &r.maxInPow, &r.maxInPowHigh,
                          &r.maxInPowLow, &r.minInPow, &r.minInPowHigh, &r.minInPowLow})
          *v = FIBER_POWER_NO_VALUE;
      }
    }
    if (r.outPortInfo.get() == nullptr) {
      FiberTrace(3, "GetStdPowFromNemgr: outPortInfo empty.\n");
      for (const auto& entry : outPorts) {
        if (entry.second.fiberId.Value() != fiberId) continue;
        CopyOptPowerPortInfo(entry.second.outPortInfo.get(), r.outPortInfo);
        for (AsnInt* v : {&r.outPow, &r.stdOutPow, &r.maxOutPow, &r.minOutPow, &r.maxRefOutPow, &r.minRefOutPow})
          *v = FIBER_POWER_NO_VALUE;
        // Makes sure the out-side list exists, though empty, whenever the record has an out port.
        r.outNvList.GetOrCreate();
      }
    }
  }
}

// Common body of both query commands: checks the message types, the caller's token and the
// caller's right, in this order, before anything is sent to an NE.
void StdPowQuery(AsnType* reqIn, AsnType* rspIn, ZetoGnlTask* task, bool current) {
  auto* req = dynamic_cast<asnfiber::AsnGetStdPowReq*>(reqIn);
  auto* rsp = dynamic_cast<asnfiber::AsnGetStdPowNewRsp*>(rspIn);
  if (req == nullptr || rsp == nullptr) {
    FiberTrace(1, "[GetStdPowFromNemgr] unexpected message types");
    return;
  }
  lwcaller::Caller caller;
  if (lwcaller::Check(task, lwcaller::CallerNeed::kToken, {}, lwcaller::kRefused, &caller) != 0) {
    FiberTrace(1, "CheckTokenValid failed\n");
    return;
  }
  // The return code is created before the check of the right, so that a refusal can be reported in
  // the response.
  AsnInt& code = *rsp->result->retCode.GetOrCreate();
  code = 0;
  if (const uint32_t right = lwcaller::Check(task, lwcaller::CallerNeed::kRight); right != 0) {
    code = static_cast<long long>(right);
    return;
  }
  // The query and its power log name the caller's user, never one the request names.
  req->userID = static_cast<long long>(lwcaller::UserOf(caller));
  VUDO_util::AsnTrace(req, GetFiberDebugInterface());
  GetStdPowFromNemgr(*req, *rsp, task, current);
  VUDO_util::AsnTrace(rsp, GetFiberDebugInterface());
}

}  // namespace

// Progress runs from 10 through 20 after the names and 40 after sending to 100 at the end. The
// port names are fetched first but serve only the log, so a failure there does not affect the
// result.
void GetStdPowFromNemgr(asnfiber::AsnGetStdPowReq& req, asnfiber::AsnGetStdPowNewRsp& rsp, ZetoGnlTask* task,
                        bool current) {
  // Both objects are named locals, so they last until the function returns and cover the name
  // query, the power query and the log.
  VUDO_util::TETaskContext context(task);
  context.SetUserID(static_cast<unsigned int>(req.userID.Value()));
  VUDO_util::fibre::TNProgressRegister registered(static_cast<long>(req.missionID.Value()), task);

  qinventoryport::QAsnGetPortOpticalPowerReq neReq;
  PowerPortMap inPorts, outPorts;
  for (const asnfiber::AsnPowerPortIndexNew& e : req.portList) {
    PowerPortInt2TinyInt(*e.inPortInfo, *neReq.pathList.Append());
    // The maps lead from a port in an answer back to the fibre that asked for it. If a port occurs
    // twice in the request, the later element replaces the earlier one.
    inPorts[PowerPortKey(*e.inPortInfo)] = e;
    if (const asnfiber::AsnPowerPortInfoNew* out = e.outPortInfo.get()) {
      PowerPortInt2TinyInt(*out, *neReq.pathList.Append());
      outPorts[PowerPortKey(*out)] = e;
    }
  }
  const int n = static_cast<int>(neReq.pathList.size());
  FiberPowerProgress(10);
  // An empty request counts as success and writes no log entry.
  if (n == 0) {
    rsp.result->isSuccess = true;
    FiberPowerProgress(100);
    return;
  }
  PowerPortNameMap names;
  GetAllPowerPortInfoName(req.portList, names);
  FiberPowerProgress(20);
  if (VUDO_util::TETaskContext* ctx = VUDO_util::GetTaskContext()) neReq.userID = static_cast<int>(ctx->GetUserID());

  // The timeout grows with the number of ports, not fibres: three fibres with both ends make n = 6
  // and 90 seconds.
  FiberPowerNeAsk<qinventoryport::QAsnGetPortOpticalPowerRsp> ask(
      current ? FIBER_CMD_NE_GET_STDPOW : FIBER_CMD_NE_GET_STDPOW_DISPLAY, neReq,
      &qinventoryport::QAsnGetPortOpticalPowerReq::pathList, &NeOfPath, 10 * n + 30);
  FiberPowerProgress(40);
  const size_t parts = ask.Parts();
  size_t received = 0;
  uint32_t currentCode = 0, lastCode = 0, err = 0;
  StdPowRecordMap records;
  qinventoryport::QAsnGetPortOpticalPowerRsp reply;
  while (ask.Next(err, reply)) {
    ++received;
    if (err != 0) {
      FiberTrace(1, "GetStdPowFromNemgr failed: %d", static_cast<int>(err));
      // lastCode keeps the latest failure, while currentCode follows the latest answer and can
      // return to 0. The final code is worked out from the two together.
      lastCode = err;
      currentCode = Tolerated(err) ? 0 : err;
      continue;
    }
    if (const AsnTinyInt* rc = reply.result->retCode.get()) {
      currentCode = static_cast<uint32_t>(rc->Value());
      if (currentCode != 0) lastCode = currentCode;
    }
    VUDO_util::AsnTrace(&reply, GetFiberDebugInterface());
    for (const qinventoryport::QAsnPortOpticalPowerInfo& p : reply.portPowerInf) {
      const TEPowerPortKey key = PathIndexKey(*p.pathIndex);
      // The two lookups are independent, since one port can be the in port of one fibre and the
      // out port of another.
      if (auto in = inPorts.find(key); in != inPorts.end())
        FillInSide(StdPowRecordOf(records, static_cast<int32_t>(in->second.fiberId.Value())), in->second, *p.powerPara);
      if (auto out = outPorts.find(key); out != outPorts.end())
        FillOutSide(StdPowRecordOf(records, static_cast<int32_t>(out->second.fiberId.Value())), out->second,
                    *p.powerPara);
    }
    // Spreads the answers over 40 to 95: with 2 of 4 parts received the value is 40 + 110 / 4 =
    // 67. Without parts the division is skipped.
    if (parts != 0) FiberPowerProgress(40 + static_cast<int>(55 * received / parts));
  }
  FiberTrace(3, "GetStdPowFromNemgr: mapFiber %d mapInFiber= %d mapOutFiber = %d.\n", static_cast<int>(records.size()),
             static_cast<int>(inPorts.size()), static_cast<int>(outPorts.size()));
  FillUnreported(records, inPorts, outPorts);

  uint32_t finalCode = 0;
  if (lastCode == 0) {
    rsp.result->isSuccess = true;
  } else {
    rsp.result->isSuccess = false;
    // If the last answer was fine or tolerated, an earlier failure is reported as "some items".
    // For example, code 5 followed by 0 gives FIBER_ERR_SOME_ITEMS, while 5 alone gives 5.
    finalCode = currentCode != 0 ? lastCode : FIBER_ERR_SOME_ITEMS;
  }
  rsp.result->retCode.GetOrCreate()->Set(finalCode);
  // Has to come before the log, which reads the response list and not the map.
  StdPowMapToList(records, rsp.stdPowerList);
  const CmdMSG* msg = task != nullptr ? task->GetCurReqMsg() : nullptr;
  if (const uint32_t rc =
          WritePowerLog(msg, static_cast<uint32_t>(req.userID.Value()), rsp.stdPowerList, inPorts, names, finalCode);
      rc != 0)
    FiberTrace(1, "GetStdPowFromNemgr: WritePowerLog Failed = %d \n", static_cast<int>(rc));
  FiberPowerProgress(100);
}

// Both commands share StdPowQuery; the flag only selects which command goes to the NEs.
void OnGetStdPow2106(AsnType* req, AsnType* rsp, ZetoGnlTask* task) { StdPowQuery(req, rsp, task, true); }

void OnGetStdPow2107(AsnType* req, AsnType* rsp, ZetoGnlTask* task) { StdPowQuery(req, rsp, task, false); }
