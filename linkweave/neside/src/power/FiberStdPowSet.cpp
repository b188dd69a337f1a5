// The standard-power setting of fibres' end ports: the caller, the command
// right (with a per-NE access check of the fibres' ends when it is refused)
// and the caller's management of every NE touched (the fibres' ends and the
// NEs whose ports are set), then one or two
// port messages per fibre in one command to the NEs, what the NEs now hold
// read back into one record per fibre, returned and logged.
#include <set>
#include <string>
#include <vector>

#include "CmdMSG.h"
#include "FiberCaller.h"
#include "FiberCmdHandlers.h"
#include "FiberDebug.h"
#include "FiberEndKey.h"
#include "FiberErrors.h"
#include "FiberPower.h"
#include "FiberPowerNeAsk.h"
#include "FiberTextConv.h"
#include "SatchelRight.h"
#include "FiberProgressIF.h"
#include "TNSDHDataMgrIF.h"
#include "VUDOTaskContext.h"
#include "VUDOTrace.h"
#include "ZetoRight.h"
#include "ZetoTask.h"
#include "asnglobal.h"
#include "qcommon.h"
#include "qinventoryport.h"

using asnfiber::AsnStdPowNew;

namespace {

using PortErrorMap = std::map<TEPowerPortKey, qcommon::QAsnBulkReturn>;

uint64_t NeOfPort(const qinventoryport::QAsnPowerPort& p) {
  return static_cast<uint64_t>(static_cast<long long>(p.pathIndex->neID.Value()));
}

bool Tolerated(uint32_t code) { return code == FIBER_POWER_NE_FAILED || code == FIBER_POWER_NOT_SERVED; }

void AddPortMessage(qinventoryport::QAsnSetStdPowNewReq& neReq, const asnfiber::AsnPowerPortIndexNew& e,
                    const asnfiber::AsnPowerPortInfoNew& port, int kind) {
  qinventoryport::QAsnPowerPort* m = neReq.portList.Append();
  PowerPortInt2TinyInt(port, *m->pathIndex);
  AsnStdPowNew2QAsnPowerPort(e, *m, kind);
}

// Error entries naming six numbers (NE, shelf, slot, port, path, attribute)
// become failed attribute results of their port.
void CollectPortErrors(const qcommon::QAsnErrInfoReturn& errors, PortErrorMap& out) {
  if (errors.errList.get() == nullptr) return;
  for (const qcommon::QAsnErrInfo& e : *errors.errList.get()) {
    if (e.objID.size() != 6) continue;
    std::vector<long long> o;
    for (const AsnTinyInt& v : e.objID) o.push_back(v.Value());
    auto part = [](long long v) { return static_cast<uint64_t>(v == -1 ? 0 : v); };
    const TEPowerPortKey key{part(o[0]), part(o[1]), part(o[2]), 0, part(o[3]), part(o[4])};
    qcommon::QAsnOneReturn* one = out[key].Append();
    one->id = static_cast<int>(o[5]);
    one->ret->isSuccess = false;
    one->ret->retCode.GetOrCreate()->Set(e.errCode.Value());
    if (e.strOperDesc.get() != nullptr) *one->ret->reason.GetOrCreate() = *e.strOperDesc.get();
  }
}

void CopyPortTime(const qinventoryport::QAsnPowerPort& p, AsnDateTimeType& t) {
  const qcommon::QAsnDateTimeType* when = p.stdPortPowTime.get();
  if (when == nullptr) return;
  t.year = when->sYear.Value();
  t.month = when->cMonth.Value();
  t.day = when->cDay.Value();
  t.hour = when->cHour.Value();
  t.minute = when->cMinute.Value();
  t.second = when->cSecond.Value();
}

long long StdPortPow(const qinventoryport::QAsnPowerPort& p) {
  return p.stdPortPow.get() != nullptr ? FiberPowerDecimal(p.stdPortPow.get()->str()) : 0;
}

// The fallback of a refused command right: every end of the named fibres,
// and the NE of every port being set, must grant the command to the token.
// 0, or the refusal code.
uint32_t CheckEndsAccess(const std::list<ns_utilmib::TELinkweave>& fibers,
                         const qinventoryport::QAsnSetStdPowNewReq& neReq) {
  std::vector<ZetoRight> rights;
  auto grant = [&rights](long long id) {
    rights.push_back(ZetoRight{31, 2, static_cast<int32_t>(id), static_cast<int32_t>(FIBER_CMD_SET_STDPOW)});
  };
  for (const ns_utilmib::TELinkweave& f : fibers) {
    grant(lwend::SrcKey(f));
    grant(lwend::SnkKey(f));
  }
  std::string token;
  if (ZetoMsgGetToken(token, nullptr) != 1) {
    FiberTrace(1, "Can not get Msg token.");
    return FIBER_POWER_NO_MSG_TOKEN;
  }
  // Without a named fibre there is nothing that could grant the command.
  if (rights.empty()) return lwcaller::kRefused;
  std::set<uint64_t> nes;
  for (const qinventoryport::QAsnPowerPort& p : neReq.portList) nes.insert(NeOfPort(p));
  for (uint64_t ne : nes) grant(static_cast<long long>(ne));
  return lwcaller::TokenGrantsAll(token, rights);
}

// The NEs the setting touches: the ends of the named fibres and the NE of
// every port being set.
std::set<uint64_t> TouchedNEs(const std::list<ns_utilmib::TELinkweave>& fibers,
                              const qinventoryport::QAsnSetStdPowNewReq& neReq) {
  std::set<uint64_t> nes = lwcaller::EndsOf(fibers);
  for (const qinventoryport::QAsnPowerPort& p : neReq.portList)
    lwcaller::AddEnd(0, static_cast<long long>(NeOfPort(p)), nes);
  return nes;
}

// The caller must manage every NE the setting touches: with the command
// right through the caller check, with the per-NE right by the caller's
// managed NEs. 0 or 0x42008136.
uint32_t CheckManagedNEs(ZetoGnlTask* task, const lwcaller::Caller& caller, bool commandRight,
                         const std::set<uint64_t>& nes) {
  if (commandRight) return lwcaller::Check(task, lwcaller::CallerNeed::kRight, nes) != 0 ? FIBER_ERR_NE_NOT_EXIST : 0;
  std::set<uint64_t> managed;
  if (const int32_t rc = ns_satchel::ManagedNEsOf(caller, nes, managed); rc != 0) return static_cast<uint32_t>(rc);
  for (uint64_t ne : nes)
    if (managed.count(ne) == 0) {
      FiberTrace(1, "[OnSetStdPow] NE 0x%llx not managed by the user", static_cast<unsigned long long>(ne));
      return FIBER_ERR_NE_NOT_EXIST;
    }
  return 0;
}

}  // namespace

void OnSetStdPow(AsnType* reqIn, AsnType* rspIn, ZetoGnlTask* task) {
  auto* req = dynamic_cast<asnfiber::AsnGetStdPowReq*>(reqIn);
  auto* rsp = dynamic_cast<asnfiber::AsnGetStdPowNewRsp*>(rspIn);
  if (req == nullptr || rsp == nullptr) {
    FiberTrace(1, "[OnSetStdPow] unexpected message types");
    return;
  }
  lwcaller::Caller caller;
  if (lwcaller::Check(task, lwcaller::CallerNeed::kToken, {}, lwcaller::kRefused, &caller) != 0) {
    FiberTrace(1, "CheckTokenValid failed\n");
    return;
  }
  const uint32_t user = lwcaller::UserOf(caller);
  AsnInt& code = *rsp->result->retCode.GetOrCreate();
  code = 0;
  // A server process, or a user with the command right; a user without it
  // may still hold the per-NE right on every NE touched (checked below).
  const uint32_t right = lwcaller::Check(task, lwcaller::CallerNeed::kRight);
  if (right != 0) code = static_cast<long long>(right);
  VUDO_util::AsnTrace(req, GetFiberDebugInterface());

  VUDO_util::TETaskContext context(task);
  context.SetUserID(user);
  VUDO_util::fibre::TNProgressRegister registered(static_cast<long>(req->missionID.Value()), task);

  qinventoryport::QAsnSetStdPowNewReq neReq;
  PowerPortMap inPorts, outPorts;
  std::vector<int> fiberIds;
  for (const asnfiber::AsnPowerPortIndexNew& e : req->portList) {
    if (e.fID.get() != nullptr) fiberIds.push_back(static_cast<int>(e.fID.get()->Value()));
    const asnfiber::AsnPowerPortInfoNew* out = e.outPortInfo.get();
    if (e.inPortInfo->neID.Value() == 0) {
      if (out == nullptr) continue;
      AddPortMessage(neReq, e, *out, 2);
      outPorts[PowerPortKey(*out)] = e;
      continue;
    }
    AddPortMessage(neReq, e, *e.inPortInfo, out == nullptr ? 0 : 1);
    inPorts[PowerPortKey(*e.inPortInfo)] = e;
    if (out != nullptr) {
      AddPortMessage(neReq, e, *out, 2);
      outPorts[PowerPortKey(*out)] = e;
    }
  }
  const int n = static_cast<int>(neReq.portList.size());
  FiberPowerProgress(10);

  std::list<ns_utilmib::TELinkweave> fibers;
  if (const uint32_t rc = TNSDHDataMgrIF::GetFiberbyID(fiberIds, fibers); rc != 0) {
    FiberTrace(1, "[AsnSetStdPowNewReq] call function GetFiberbyID failed:%d", static_cast<int>(rc));
    code = static_cast<long long>(rc);
    FiberPowerProgress(100);
    return;
  }
  if (code.Value() != 0) {
    if (const uint32_t refused = CheckEndsAccess(fibers, neReq); refused != 0) {
      code = static_cast<long long>(refused);
      return;
    }
  }
  if (n == 0) {
    rsp->result->isSuccess = true;
    FiberPowerProgress(100);
    return;
  }
  if (const uint32_t refused = CheckManagedNEs(task, caller, right == 0, TouchedNEs(fibers, neReq)); refused != 0) {
    code = static_cast<long long>(refused);
    FiberPowerProgress(100);
    return;
  }
  PowerPortNameMap names;
  GetAllPowerPortInfoName(req->portList, names);
  FiberPowerProgress(20);

  FiberPowerNeAsk<qinventoryport::QAsnSetStdPowNewRsp> ask(
      FIBER_CMD_NE_SET_STDPOW, neReq, &qinventoryport::QAsnSetStdPowNewReq::portList, &NeOfPort, 10 * n + 30);
  FiberPowerProgress(40);
  const size_t parts = ask.Parts();
  size_t received = 0;
  uint32_t currentCode = 0, lastCode = 0, err = 0;
  PortErrorMap portErrors;
  StdPowRecordMap records;
  qinventoryport::QAsnSetStdPowNewRsp reply;
  while (ask.Next(err, reply)) {
    ++received;
    if (err != 0) {
      FiberTrace(1, "QCMD_SET_PORTOPTICALPOWER failed: %d", static_cast<int>(err));
      lastCode = err;
      currentCode = Tolerated(err) ? 0 : err;
      continue;
    }
    CollectPortErrors(*reply.errList, portErrors);
    currentCode = static_cast<uint32_t>(reply.errList->result.Value());
    if (currentCode != 0) lastCode = currentCode;
    VUDO_util::AsnTrace(&reply, GetFiberDebugInterface());
    if (reply.portInfoList.get() != nullptr) {
      for (const qinventoryport::QAsnPowerPort& p : *reply.portInfoList.get()) {
        const TEPowerPortKey key = PathIndexKey(*p.pathIndex);
        const long long direction = p.portDirection.Value();
        auto errors = portErrors.find(key);
        if (auto in = inPorts.find(key); in != inPorts.end()) {
          AsnStdPowNew& r = StdPowRecordOf(records, static_cast<int32_t>(in->second.fiberId.Value()));
          if (direction == 0) {
            *r.inPortInfo = *in->second.inPortInfo;
            r.stdInPow = StdPortPow(p);
            CopyPortTime(p, *r.stdInPowTime);
            if (p.poExAttrList.get() != nullptr) ApplyPowerExParams(*p.poExAttrList.get(), r, 0);
            if (errors != portErrors.end()) ApplyPowerAttrResults(errors->second, r, 0);
          }
        }
        if (auto out = outPorts.find(key); out != outPorts.end()) {
          AsnStdPowNew& r = StdPowRecordOf(records, static_cast<int32_t>(out->second.fiberId.Value()));
          if (direction == 1) {
            CopyOptPowerPortInfo(out->second.outPortInfo.get(), r.outPortInfo);
            r.stdOutPow = StdPortPow(p);
            CopyPortTime(p, *r.stdOutPowTime);
            if (p.poExAttrList.get() != nullptr) ApplyPowerExParams(*p.poExAttrList.get(), r, 1);
            if (errors != portErrors.end()) ApplyPowerAttrResults(errors->second, r, 1);
          }
        }
      }
    }
    if (parts != 0) FiberPowerProgress(40 + static_cast<int>(55 * received / parts));
  }

  uint32_t finalCode = 0;
  if (lastCode == 0) {
    rsp->result->isSuccess = true;
  } else {
    rsp->result->isSuccess = false;
    finalCode = currentCode != 0 ? lastCode : FIBER_ERR_SOME_ITEMS;
  }
  code = static_cast<long long>(finalCode);
  StdPowMapToList(records, rsp->stdPowerList);
  FiberPowerProgress(100);
  const CmdMSG* msg = task != nullptr ? task->GetCurReqMsg() : nullptr;
  if (const uint32_t rc = WritePowerLog(msg, user, rsp->stdPowerList, inPorts, names, finalCode); rc != 0)
    FiberTrace(1, "OnSetStdPow: WritePowerLog Failed = %d \n", static_cast<int>(rc));
  VUDO_util::AsnTrace(rsp, GetFiberDebugInterface());
}
