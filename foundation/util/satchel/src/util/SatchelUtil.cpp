/*
 * Helpers for the rest of the library: escaping of SQL text, a timer that logs how long it lived,
 * a holder for a link object or a list of them, and the sending of an encoded value as an answer
 * frame. SendClientNBCMsgEx takes header fields from the task's current request, so it has to run
 * while that request is still the current one.
 */
#include "SatchelUtil.h"

#include <cstring>
#include <new>

#include "AsnCodec.h"
#include "AsnType.h"
#include "CmdMSG.h"
#include "SatchelTrace.h"
#include "VUDOText.h"
#include "VUDOTrace.h"
#include "ZETOCommonUtils.h"
#include "ZetoProcess.h"
#include "ZetoTask.h"

namespace ns_satchel {

std::string EscapeSqlChar(const std::string& text) { return ZETOCommonUtils::transDBUpdateString(text); }

std::string EscapeSqlLikeChar(const std::string& text) {
  return ZETOCommonUtils::transDBSearchString(EscapeSqlChar(text));
}

std::string GetEscapeString() { return ZETOCommonUtils::getEscapeString(); }

// Checks a trimmed copy, so the caller's string stays untrimmed. "a b", "t.c" and a name holding a
// single quote are refused.
bool UMIsValidColName(const std::string& name) {
  std::string trimmed = name;
  VUDO_util::Trim(trimmed);
  return trimmed.find_first_of("'.\t \n") == std::string::npos;
}

HighLevelTimeLog::HighLevelTimeLog(const char* name) : m_strName(name != nullptr ? name : "") {
  if (gettimeofday(&m_tvStart, nullptr) != 0) {
    // A negative second marks that no start time is known; the destructor then logs 0 ms.
    m_tvStart.tv_sec = -1;
    m_tvStart.tv_usec = 0;
  }
}

HighLevelTimeLog::~HighLevelTimeLog() {
  struct timeval now;
  long ms = 0;
  if (m_tvStart.tv_sec >= 0 && gettimeofday(&now, nullptr) == 0) {
    // The microsecond part may be negative and corrects the seconds: from 1.9 s to 3.1 s gives
    // 2000 - 800 = 1200 ms.
    ms = (now.tv_sec - m_tvStart.tv_sec) * 1000L + (now.tv_usec - m_tvStart.tv_usec) / 1000L;
  }
  LogProcess::Warn(m_strName + SatchelFormat("use time %ld ms", ms),
                   LocationInfo("satchel_unity", "~HighLevelTimeLog", 0));
}

EmIDCalcGuard::EmIDCalcGuard(ns_utilmib::TELinkweave* fiber, bool flag) {
  Init();
  m_pFiber = fiber;
  m_bFiberFlag = flag;
}
EmIDCalcGuard::EmIDCalcGuard(std::list<ns_utilmib::TELinkweave>* fibers) {
  Init();
  m_pFiberList = fibers;
}
EmIDCalcGuard::EmIDCalcGuard(std::vector<ns_utilmib::TELinkweave>* fibers) {
  Init();
  m_pFiberVec = fibers;
}
EmIDCalcGuard::EmIDCalcGuard(std::list<VUDO_fiber::CreateFiberInfo>* infos) {
  Init();
  m_pCreateInfoList = infos;
}
EmIDCalcGuard::EmIDCalcGuard(ns_utilmib::CLinkMgrModel* model, bool flag) {
  Init();
  m_pLinkModel = model;
  m_bLinkModelFlag = flag;
}
EmIDCalcGuard::EmIDCalcGuard(std::list<ns_utilmib::CLinkMgrModel>* models) {
  Init();
  m_pLinkModelList = models;
}
EmIDCalcGuard::~EmIDCalcGuard() = default;

// The constructors run this before storing their argument, because it sets the pointers to null; a
// later call would lose the target.
void EmIDCalcGuard::Init() {
  m_pFiber = nullptr;
  m_pFiberList = nullptr;
  m_pFiberVec = nullptr;
  m_pCreateInfoList = nullptr;
  m_pLinkModel = nullptr;
  m_pLinkModelList = nullptr;
  m_bFiberFlag = true;
  m_bLinkModelFlag = true;
}

namespace {

constexpr size_t kMaxEncoding = 100000;

uint16_t U16(const uint8_t* b, int off) { return static_cast<uint16_t>(b[off] | (b[off + 1] << 8)); }
void PutU16(uint8_t* b, int off, uint16_t v) {
  b[off] = static_cast<uint8_t>(v);
  b[off + 1] = static_cast<uint8_t>(v >> 8);
}

}  // namespace

void SendClientNBCMsgEx(ZetoGnlTask* task, AsnType* value, uint8_t taskMgrId, uint16_t procNo, uint8_t kind,
                        uint8_t msgClass) {
  if (task == nullptr || value == nullptr) return;
  CmdMSG* req = task->GetCurReqMsg();
  std::string enc;
  // A value that cannot be encoded, or whose encoding exceeds 100000 bytes, is dropped without a
  // log line or a result for the caller.
  if (AsnEncode(*value, enc, static_cast<long>(kMaxEncoding)) == 0 || enc.size() > kMaxEncoding) return;
  // Header as a new frame has it (class 10, zeros), data length L + 2.
  CmdMSG* frame = ZetoAllocCmdMsg(enc.size());
  if (frame == nullptr) return;
  std::memcpy(frame->Body(), enc.data(), enc.size());
  if (req == nullptr) {
    // The frame has not been handed over yet, so it is freed here.
    delete frame;
    return;
  }
  const uint8_t* r = req->Bytes();
  uint8_t* f = frame->Bytes();
  f[0] = msgClass;
  PutU16(f, 8, 0);
  // The request's values at 8, 12, 16 and 38 go two bytes further on, to 10, 14, 18 and 40, while
  // the places they came from get this side's own: zero, process handle, procNo and task ID.
  PutU16(f, 10, U16(r, 8));
  PutU16(f, 12, ZetoGetProcHandle());
  PutU16(f, 14, U16(r, 12));
  PutU16(f, 16, procNo);
  PutU16(f, 18, U16(r, 16));
  std::memcpy(f + 20, r + 20, 4);
  f[24] = kind;
  PutU16(f, 38, task->GetTaskID());
  PutU16(f, 40, U16(r, 38));
  f[48] = taskMgrId;
  f[49] = r[42];
  task->ZetoCmdSendAnsFrameCB(frame);
}

}  // namespace ns_satchel
