// Debug log, operation log and message filling of the IP allocation module.
#include "IpAllocUtil.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>

#include "CmdMSG.h"
#include "IpAllocNumbers.h"
#include "PlinthOperLog.h"
#include "SatchelCaller.h"
#include "VUDOTrace.h"
#include "ZetoLogInfo.h"
#include "ZetoRes.h"
#include "ZetoTask.h"
#include "asnglobal.h"
#include "asnkolnacommon.h"
#include "securec.h"

namespace {

std::mutex g_observerMutex;
std::function<void(const std::string&)> g_observer;

void Observe(const std::string& line) {
  std::lock_guard<std::mutex> lock(g_observerMutex);
  if (g_observer) g_observer(line);
}

std::string Format(const char* fmt, va_list args) {
  char buf[4096];
  va_list copy;
  va_copy(copy, args);
  const int n = std::vsnprintf(buf, sizeof(buf), fmt, copy);
  va_end(copy);
  if (n < 0) return std::string();
  return std::string(buf, static_cast<size_t>(n) < sizeof(buf) ? static_cast<size_t>(n) : sizeof(buf) - 1);
}

void ToModule(int level, const std::string& line) {
  if (VUDO_util::TEDebugInterface* dbg = GetIpAllocDbgLog()) dbg->TraceText(level, line);
  Observe(line);
}

}  // namespace

void SetIpAllocLineObserver(std::function<void(const std::string&)> observer) {
  std::lock_guard<std::mutex> lock(g_observerMutex);
  g_observer = std::move(observer);
}

VUDO_util::TEDebugInterface* GetIpAllocDbgLog() {
  static VUDO_util::TEDebugInterface* s_pDbgLog = [] {
    VUDO_util::TEDebugInterface* d = VUDO_util::GetDebugInterface("addrbroker");
    if (d == nullptr)
      VUDO_util::GetDefaultDebugInterface()->Trace(1, "ASSERT: file %s, line %d assertion failed for '%s'.\n",
                                                   "ipalloc_util", 49, "NULL != s_pDbgLog");
    return d;
  }();
  return s_pDbgLog;
}

void IpAllocDbgPrint(const char* fmt, ...) {
  char buf[4096] = {0};
  va_list args;
  va_start(args, fmt);
  const int nBuf = vsprintf_s(buf, sizeof(buf), fmt, args);
  va_end(args);
  if (nBuf == -1) VUDO_util::TETrace("vsprintf_s failed at line 87");
  if (nBuf < 0)
    VUDO_util::GetDefaultDebugInterface()->Trace(1, "ASSERT: file %s, line %d assertion failed for '%s'.\n",
                                                 "ipalloc_util", 88, "nBuf >= 0");
  VUDO_util::GetDefaultDebugInterface()->TraceText(1, buf);
  Observe(buf);
}

void IpAllocLog(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  const std::string line = Format(fmt, args);
  va_end(args);
  ToModule(1, line);
}

void IpAllocLogLevel(int level, const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  const std::string line = Format(fmt, args);
  va_end(args);
  ToModule(level, line);
}

void IpAllocHttpAnswerTrace(const std::string& rspBody, const std::string& url, const std::string& reqBody) {
  IpAllocLogLevel(3, "HttpMsgHandler::Send strRspBody: [%s], URL: %s, Body: %s", rspBody.c_str(), url.c_str(),
                  reqBody.c_str());
}

void IpAllocErr(const std::string& text, long long code) {
  IpAllocLog("ERROR: '%s', errCode(%d)\n", text.c_str(), static_cast<int>(code));
}

void IpAllocErrFmt(long long code, const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  const std::string text = Format(fmt, args);
  va_end(args);
  IpAllocErr(text, code);
}

uint32_t IpAllocTokenStep(ZetoGnlTask* task, const char* trace) {
  const uint32_t rc = ns_satchel::CheckRequestCaller(task, ns_satchel::CallerNeed::kToken);
  if (rc != 0) VUDO_util::TETrace(trace);
  return rc;
}

uint32_t IpAllocRightStep(ZetoGnlTask* task, const std::set<uint64_t>& nes, uint32_t* user) {
  return ns_satchel::AsRightCheckRefusal(
      ns_satchel::CheckRequestCaller(task, ns_satchel::CallerNeed::kRight, nes, user));
}

void LinkWriteLog(const IpAllocLogInput& input, ZetoGnlTask* task) {
  if (task == nullptr) return;
  const char* module = ZetoGetResString("IPALLOC_MODULE");
  ZetoLogInfo info;
  info.m_uiUserID = input.m_ulUserID;
  if (const CmdMSG* msg = task->GetCurReqMsg()) {
    const uint8_t* b = msg->Bytes();
    info.m_uiClientIP = (static_cast<uint32_t>(b[4]) << 24) | (static_cast<uint32_t>(b[5]) << 16) |
                        (static_cast<uint32_t>(b[6]) << 8) | b[7];
    info.m_iCmdID = static_cast<int32_t>(msg->m_ulCmdCode);
  }
  // The module's row of the command table: object type 201, subtype 100.
  info.m_ucObjTypeID = 201;
  info.m_iObjSubTypeID = 100;
  // A text that does not fit is kept cut to its buffer and the failure traced.
  if (sprintf_s(info.OperateObject, ZetoLogInfo::OBJECT_LEN, "%s", module != nullptr ? module : "") < 0)
    VUDO_util::TETrace("sprintf_s failed at line 131");
  if (sprintf_s(info.OperateDesc, ZetoLogInfo::DESC_LEN, "%s", input.m_strDesc.c_str()) < 0)
    VUDO_util::TETrace("sprintf_s failed at line 132");
  info.m_iErrorCode = static_cast<int32_t>(input.m_lResult);
  info.m_ucResult = input.m_lResult != 0 ? 2 : 0;
  const unsigned int rc = Plinth::WriteOperationLog(&info, 0);
  if (rc != 0 && rc != 1) IpAllocErr("LinkWriteLog, Call Plinth::WriteOperationLog failed!", rc);
}

void FillIPRange2Asn(const CIPRangeDtlInfo& range, asnkolnacommon::AsnIPRangeDtlInfo& msg) {
  qconcordmgripalloc::SetIpv4(msg.ipRangeInfo->startIP, range.m_dwInitIP);
  qconcordmgripalloc::SetIpv4(msg.ipRangeInfo->endIP, range.m_dwEndIP);
  msg.rangeID.reset(new AsnInt(range.m_iRangeID));
  msg.rangeName.Set(range.m_strName);
  msg.isAutoAlloc.Set(range.m_isAutoAlloc);
}

void FillRangeIPList2Asn(const std::list<IpAllocItemResult>& items, int64_t code, AsnErrInfoReturn& ret) {
  ret.result.GetOrCreate()->Set(code);
  if (code == 0) return;
  for (const IpAllocItemResult& item : items) {
    AsnErrInfo* e = ret.errList.Append();
    e->strObjName.Set(item.m_strObj);
    e->errCode.Set(item.m_lCode);
  }
}

namespace {
void FillDisp(const std::vector<CIPResDispInfo>& records, AsnSeqOf<asnkolnacommon::AsnIpConflictInfo>& out) {
  for (const CIPResDispInfo& r : records) {
    asnkolnacommon::AsnIpConflictInfo* i = out.Append();
    i->neID.Set(r.m_dwDevID);
    i->shelfID.Set(r.m_iFrame);
    i->cpSlot.Set(r.m_iSlot);
    i->subSlot.Set(r.m_iSubSlot);
    i->portID.Set(r.m_iPort);
    i->devname.Set(r.m_strDevName);
    i->portname.Set(r.m_strPortName);
    i->ipaddr.Set(r.m_strIP);
  }
}
}  // namespace

void FillUsedIPResInfo2Asn(const std::vector<CIPResDispInfo>& records, asnkolnacommon::AsnIpOccpuyInfoList& out) {
  FillDisp(records, out);
}
void FillConfIPResInfo2Asn(const std::vector<CIPResDispInfo>& records, asnkolnacommon::AsnIpConflictInfoList& out) {
  FillDisp(records, out);
}
