// Builders and readers of the global messages.
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "AsnAlarmQuery.h"
#include "AsnDateTimeText.h"
#include "AsnErrInfoConvert.h"
#include "AsnLinkPropertyBatch.h"
#include "asnalarm.h"
#include "asnglobal.h"
#include "asntopo.h"
#include "qcommon.h"

std::string AsnDateTimeToText(const AsnDateTimeType& t) {
  char buf[96];
  std::snprintf(buf, sizeof buf, "%04lld-%02lld-%02lld %02lld:%02lld:%02lld", static_cast<long long>(t.year),
                static_cast<long long>(t.month), static_cast<long long>(t.day), static_cast<long long>(t.hour),
                static_cast<long long>(t.minute), static_cast<long long>(t.second));
  return buf;
}

void AsnDateTimeFromTm(const struct tm& tm, AsnDateTimeType& out) {
  out.year = tm.tm_year + 1900;
  out.month = tm.tm_mon + 1;
  out.day = tm.tm_mday;
  out.hour = tm.tm_hour;
  out.minute = tm.tm_min;
  out.second = tm.tm_sec;
}

void ConvertErrInfoReturn(const qcommon::QAsnErrInfoReturn& src, AsnErrInfoReturn& out) {
  out.errList.Clear();
  if (src.errList) {
    for (const qcommon::QAsnErrInfo& e : *src.errList.get()) {
      AsnErrInfo* d = out.errList.Append();
      if (e.objName) d->strObjName = *e.objName.get();
      d->errCode = static_cast<int>(e.errCode);
      if (e.strOperDesc) d->strOperDesc = *e.strOperDesc.get();
    }
  }
  out.result->Set(out.errList.IsEmpty() ? static_cast<int>(src.result) : kAsnConvertedErrorsResult);
}

void BuildAlarmQueryByFiberIds(const std::vector<long long>& fiberIds, AsnOtherToSvrQryAlmEventReq& req) {
  req.ucTypeFlag = 1;
  AsnLstAlmQryExtendCondition* conds = req.asnExtQryCon.GetOrCreate();
  conds->Clear();
  AsnAlmQryExtendCondition* c = conds->Append();
  c->strExtFieldName = "FiberID";
  c->ucExtFieldType = 0;
  c->ucIsNotFalg = 0;
  std::vector<long long> ids(fiberIds);
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  if (ids.empty()) {
    c->ucCompareType = 4;
    c->lstStrExtFieldValue.Append()->Set(kAlarmQueryNoFibreValue);
    return;
  }
  c->ucCompareType = 6;
  for (long long id : ids) c->lstStrExtFieldValue.Append()->Set(std::to_string(id));
}

time_t AlarmTimeToEpoch(const AsnYkalDateTimeStrc& t) {
  struct tm tm = {};
  tm.tm_year = static_cast<int>(static_cast<long long>(t.sYear) - 1900);
  tm.tm_mon = static_cast<int>(static_cast<long long>(t.cMonth) - 1);
  tm.tm_mday = static_cast<int>(t.cDay);
  tm.tm_hour = static_cast<int>(t.cHour);
  tm.tm_min = static_cast<int>(t.cMinute);
  tm.tm_sec = static_cast<int>(t.cSecond);
  return timegm(&tm);
}

namespace {

long long FiberIdOf(const AsnSvrToOtherQryRespResultStrc& r) {
  if (!r.addiInfoList) return -1;
  for (const AsnAddiInfo& a : *r.addiInfoList.get()) {
    if (std::string(a.columnName.c_str(), a.columnName.Len()) != "FiberID") continue;
    std::string v(a.value.c_str(), a.value.Len());
    char* end = nullptr;
    long long id = std::strtoll(v.c_str(), &end, 10);
    return (v.empty() || *end != '\0') ? -1 : id;
  }
  return -1;
}

}  // namespace

std::vector<AlarmRecordSummary> ReadAlarmRecords(const AsnSvrToOtherQryResp& rsp, int* skipped) {
  std::vector<AlarmRecordSummary> out;
  if (skipped) *skipped = 0;
  for (const AsnSvrToOtherQryRespResultStrc& r : rsp.lstItem) {
    if (!r.strFdn) {
      if (skipped) ++*skipped;
      continue;
    }
    AlarmRecordSummary s;
    s.portFdn.assign(r.strFdn.get()->c_str(), r.strFdn.get()->Len());
    s.serialNo = r.ulSerialNo;
    s.devSerialNo = r.ulDevSerialNo;
    s.devType = r.ucDevType;
    s.faultId = r.ulFaultID;
    s.severity = r.ucSeverity;
    s.eventType = r.ucEventType;
    s.faultFlag = r.ucFaultFlag ? static_cast<long long>(*r.ucFaultFlag.get()) : 1;
    s.faultTime = AlarmTimeToEpoch(*r.faultTime);
    if (r.ackTime) s.ackTime = AlarmTimeToEpoch(*r.ackTime.get());
    if (r.clearTime) s.clearTime = AlarmTimeToEpoch(*r.clearTime.get());
    s.fiberId = FiberIdOf(r);
    out.push_back(s);
  }
  return out;
}

size_t BuildLinkPropertyBatches(long long userId, const std::vector<LinkStyleTarget>& fibres, long long width,
                                long long style, long long direction,
                                const std::function<void(const AsnMapIfUpdateLinkPropertyReq&)>& send,
                                std::vector<std::string>* skipped) {
  size_t sent = 0;
  AsnMapIfUpdateLinkPropertyReq req;
  req.iUserID = userId;
  for (const LinkStyleTarget& f : fibres) {
    if (f.fiberType == 311 || f.fiberType == 314 || f.insideOtm) {
      if (skipped) skipped->push_back(f.name);
      continue;
    }
    AsnLinkProperty* p = req.lstLink.Append();
    p->strLinkID = f.topoLinkId;
    p->iLineWidth->Set(width);
    p->iLineType->Set(style);
    p->iViewID->Set(kLinkPropertyViewId);
    if (direction != -1) p->iDirection->Set(direction);
    if (req.lstLink.Count() == kLinkPropertyBatch) {
      send(req);
      ++sent;
      req.lstLink.Clear();
    }
  }
  if (!req.lstLink.IsEmpty()) {
    send(req);
    ++sent;
  }
  return sent;
}

void BuildMicroLinkTopoStatus(const std::string& topoLinkId, bool levelsMismatch, AsnTopoStatusInfoReq& out) {
  out.Clear();
  AsnTopoStatusInfo* info = out.Append();
  info->strObjID = topoLinkId;
  AsnSeviceState* st = info->oStatus.Append();
  st->iStatus = levelsMismatch ? 7 : 0;
  st->iStatusMask = 7;
  st->iPos = 1;
}
