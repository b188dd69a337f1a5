#include <algorithm>

#include "CAsnCmd.h"
#include "WicketAlarm.h"
#include "WicketRest.h"
#include "asnalarm.h"

namespace ns_wicket {

namespace {

constexpr uint16_t kAlarmServiceProc = 56;
constexpr int kPackageTimeout = 120;

// One request and every package of its answer; the records are appended to
// out.lstItem.
int SingleExchange(const AsnOtherToSvrQryAlmEventReq& req, int cmdCode, AsnSvrToOtherQryResp& out) {
  AsnSvrToOtherQryResp package;
  long result = 0;
  long received = 0;
  CAsnPhyCmd* cmd =
      new CAsnPhyCmd(static_cast<unsigned long>(cmdCode), req, CProcID(kAlarmServiceProc, 0), kPackageTimeout, 1, 0);
  cmd->Send(nullptr);
  for (;;) {
    ZetoErrorCode err = 0;
    if (!cmd->Receive(err, package)) {
      result = static_cast<long>(err);
      break;
    }
    if (err != 0) {
      WICKET_TRACE(1, "QueryAlmFromAlmSvr send asn failed, result = %lu.", static_cast<unsigned long>(err));
      result = static_cast<long>(err);
      break;
    }
    result = static_cast<long>(package.ulErrorCode.Value());
    if (result != 0) {
      WICKET_TRACE(1, "Get alarm return failed, result = %lu!", static_cast<unsigned long>(result));
      break;
    }
    WICKET_TRACE(3, "The amount of alarms : %d !", static_cast<int>(package.lstItem.Count()));
    ++received;
    const long expected = static_cast<long>(package.ulFrameTotal.Value());
    for (const AsnSvrToOtherQryRespResultStrc& item : package.lstItem) out.lstItem.Append(item);
    if (received == expected) break;
    package.lstItem.Clear();
    cmd->ResetTimeout(kPackageTimeout);
    cmd->NeedNextRsp();
  }
  out.ulErrorCode = result;
  cmd->Destroy();
  return static_cast<int>(result);
}

}  // namespace

int QueryAlmFromAlmSvr(const AsnOtherToSvrQryAlmEventReq& req, int cmdCode, AsnSvrToOtherQryResp& rsp) {
  if (req.lstTopoOID.Count() <= kAlarmQueryBatch) return SingleExchange(req, cmdCode, rsp);
  AsnOtherToSvrQryAlmEventReq part(req);
  std::vector<const AsnDistinguishedResource*> work;
  for (const AsnDistinguishedResource& r : req.lstTopoOID) work.push_back(&r);
  AsnSvrToOtherQryResp local;
  int firstError = 0;
  for (size_t from = 0; from < work.size(); from += kAlarmQueryBatch) {
    const size_t to = std::min(work.size(), from + kAlarmQueryBatch);
    part.lstTopoOID.Clear();
    for (size_t i = from; i < to; ++i) part.lstTopoOID.Append(*work[i]);
    const int rc = SingleExchange(part, cmdCode, local);
    if (rc != 0 && firstError == 0) firstError = rc;
    if (rc == 0) {
      // Records of an earlier failed batch travel with this one.
      for (const AsnSvrToOtherQryRespResultStrc& item : local.lstItem) rsp.lstItem.Append(item);
      local.lstItem.Clear();
    }
  }
  rsp.ulErrorCode = firstError;
  return firstError;
}

}  // namespace ns_wicket
