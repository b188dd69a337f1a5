// The frame the command handlers share: module locks, the caller's user,
// progress steps, error lists of responses and the operation log.
#include <cstdarg>
#include <cstdio>
#include <system_error>
#include <vector>

#include "CmdMSG.h"
#include "PlinthOperLog.h"
#include "SatchelCaller.h"
#include "SiteCommands.h"
#include "VUDOTaskContext.h"
#include "VUDOTrace.h"
#include "ZetoLogInfo.h"
#include "ZetoRes.h"
#include "ZetoTask.h"
#include "asnglobal.h"

// Carries a writing command from its caller check to its log record. WriterRun checks the caller's
// right, then takes the module lock, then opens a task context, and ends at the first refusal with
// the reason in the response's result. TaskGoesOn and ItemProgress look up the current task
// context on each call. Results leave in two ways: FillErrInfoReturn copies a code and the errors
// of single objects into the response, while InvWriteLog turns a formatted resource text into one
// operation record.
void CInventorySiteInfo::Reset() {
  iHaveFloor = iCableArrage = iFoorHeight = iSiteId = 0;
  iErrCode = 0;
  m_lstSiteAndRackRelation.clear();
}

namespace siteledger {

WriteLock::WriteLock(std::shared_mutex& m) : m_m(m) {
  // std::shared_mutex reports a failed lock by throwing. Catching it lets the constructor finish,
  // so callers must ask Held() before they touch guarded data.
  try {
    m_m.lock();
    m_held = true;
  } catch (const std::system_error& e) {
    SiteLog(1, "Take the module lock failed! %s", e.what());
  }
}

WriteLock::~WriteLock() {
  // Unlocking a mutex that was never locked is undefined behaviour, so the destructor depends on
  // m_held.
  if (m_held) m_m.unlock();
}

// The id named in the request counts only for a server caller. A user caller 7 whose request names
// 9 is still taken as 7.
int32_t CallerUserId(int32_t requestUserId) {
  const ns_satchel::Caller c = ns_satchel::CallerOf();
  if (c.kind == ns_satchel::CallerKind::kUser) return static_cast<int32_t>(c.userId);
  if (c.kind == ns_satchel::CallerKind::kServer) return requestUserId;
  return kNoUser;
}

uint32_t CheckReader(ZetoGnlTask* task) {
  return ns_satchel::AsRightCheckRefusal(ns_satchel::CheckRequestCaller(task, ns_satchel::CallerNeed::kToken));
}

uint32_t CheckWriter(ZetoGnlTask* task, const std::set<uint64_t>& nes) {
  return ns_satchel::AsRightCheckRefusal(ns_satchel::CheckRequestCaller(task, ns_satchel::CallerNeed::kRight, nes));
}

WriterRun::WriterRun(std::shared_mutex& m, AsnErrInfoReturn* er, ZetoGnlTask* task, long missionId) {
  *er->result.GetOrCreate() = 0;
  // A refused caller ends here, before it could wait for the family's lock.
  const uint32_t right = CheckWriter(task);
  if (right != 0) {
    *er->result = right;
    return;
  }
  // The lock stays with this object, so the WriterRun must live as long as the guarded work.
  m_lock.emplace(m);
  if (!m_lock->Held()) {
    *er->result = INV_ERR_LOCK;
    // m_lock still holds its WriteLock here, but m_held is not set, so its destruction unlocks
    // nothing.
    return;
  }
  m_ctx.emplace(task);
  m_ctx->SetMissionID(missionId, false);
}

// A missing task context counts as a stop, just like a cancelled one.
bool TaskGoesOn() {
  VUDO_util::TETaskContext* c = VUDO_util::GetTaskContext();
  return c != nullptr && !c->IsCanceled();
}

void ItemProgress(size_t i, size_t n) {
  VUDO_util::TETaskContext* c = VUDO_util::GetTaskContext();
  if (c == nullptr || n == 0) return;
  // Integer arithmetic: i = 1 of n = 3 gives 31, and i = n gives 95, so the items alone do not
  // bring the bar to 100.
  c->SendProgress(static_cast<int>(95 * i / n));
}

}  // namespace siteledger

// Entries are appended, so a response that already has errors keeps them. The overall code is not
// derived from the list.
void FillErrInfoReturn(AsnErrInfoReturn* ret, const std::list<stErrInfo>& errors, uint32_t code) {
  if (ret == nullptr) return;
  *ret->result.GetOrCreate() = code;
  for (const stErrInfo& e : errors) {
    AsnErrInfo* a = ret->errList.Append();
    a->strObjName = e.strObjName;
    a->errCode = e.iErrCode;
  }
}

namespace {

// The template of the key formatted into `size` bytes (a longer text is cut
// there); `failure`, when given, is traced when the formatting fails or
// cuts. Empty without the key.
std::string FormatRes(size_t size, const char* failure, const char* key, va_list ap) {
  // The resource text serves as the format string: its conversions must match the caller's
  // arguments in number, order and type.
  const char* tpl = ZetoGetResString(key);
  if (tpl == nullptr) return std::string();
  std::vector<char> buf(size, '\0');
  const int n = std::vsnprintf(buf.data(), size, tpl, ap);
  // vsnprintf returns the length of the uncut text. With size 1025, 1024 characters fit, and a
  // return of 1025 means that one was cut.
  if ((n < 0 || static_cast<size_t>(n) >= size) && failure != nullptr) VUDO_util::TETrace("%s", failure);
  if (n < 0) return std::string();
  return std::string(buf.data());
}

}  // namespace

// Holds up to 4999 characters; a longer text is cut without a trace because no failure text is
// passed.
std::string InvFormatRes(const char* key, ...) {
  va_list ap;
  va_start(ap, key);
  std::string text = FormatRes(5000, nullptr, key, ap);
  va_end(ap);
  return text;
}

std::string InvFormatResShort(const char* failure, const char* key, ...) {
  va_list ap;
  va_start(ap, key);
  std::string text = FormatRes(1025, failure, key, ap);
  va_end(ap);
  return text;
}

void InvWriteLog(uint32_t errCode, ZetoGnlTask* task, const std::string& desc, uint32_t userId) {
  if (task == nullptr) return;
  const char* module = ZetoGetResString("INVCMDCODE_MODULE");
  ZetoLogInfo info;
  info.m_uiUserID = userId;
  if (const CmdMSG* m = task->GetCurReqMsg()) {
    // Bytes 4 to 7 of the message are read with the highest first: 10, 0, 0, 5 gives 0x0A000005.
    // Without a request message the address and the command code keep the record's defaults.
    const uint8_t* b = m->Bytes();
    info.m_uiClientIP = (static_cast<uint32_t>(b[4]) << 24) | (static_cast<uint32_t>(b[5]) << 16) |
                        (static_cast<uint32_t>(b[6]) << 8) | b[7];
    info.m_iCmdID = static_cast<int32_t>(m->m_ulCmdCode);
  }
  info.m_ucObjTypeID = 201;
  info.m_iObjSubTypeID = 16;
  // The operated object holds 255 characters, the description 4095: a text
  // cut there is traced and the record written anyway.
  const std::string object = module != nullptr ? module : "";
  if (object.size() >= ZetoLogInfo::OBJECT_LEN) VUDO_util::TETrace("snprintf_s failed at line 523");
  info.SetOperateObject(object);
  if (desc.size() >= ZetoLogInfo::DESC_LEN) VUDO_util::TETrace("snprintf_s failed at line 524");
  info.SetOperateDesc(desc);
  info.m_iErrorCode = static_cast<int32_t>(errCode);
  info.m_ucResult = errCode != 0 ? 2 : 0;
  // Success is 1 here, not 0. A failed write is only logged, and the caller is not told.
  unsigned int rc = Plinth::WriteOperationLog(&info, 0);
  if (rc != 1)
    SiteLog(2, "InvWriteLog, Call Function[Plinth::WriteOperationLog] failed! iRc[%d]", static_cast<int>(rc));
}

void InvWriteRackLog(const std::list<CInventoryRackInfo>& racks, const char* keyWithVoltage, const char* keyWithout,
                     ZetoGnlTask* task, uint32_t userId) {
  // A dimension of -1 is shown as "--", so the templates must take all three dimensions as
  // strings.
  auto dim = [](int32_t v) { return v == -1 ? std::string("--") : std::to_string(v); };
  for (const CInventoryRackInfo& r : racks) {
    const std::string h = dim(r.iHeight), w = dim(r.iWidth), d = dim(r.iDepth);
    // A voltage of 1000 is written as "--". The seventh value is therefore an int for
    // keyWithVoltage but a string for keyWithout, and the two templates cannot be swapped.
    const std::string desc =
        r.iVoltage != 1000
            ? InvFormatResShort("sprintf_s failed at line 98", keyWithVoltage, r.strName.c_str(), r.strType.c_str(),
                                h.c_str(), w.c_str(), d.c_str(), r.strPowerType.c_str(), r.iVoltage, r.iShelfNumber)
            : InvFormatResShort("sprintf_s failed at line 84", keyWithout, r.strName.c_str(), r.strType.c_str(),
                                h.c_str(), w.c_str(), d.c_str(), r.strPowerType.c_str(), "--", r.iShelfNumber);
    InvWriteLog(static_cast<uint32_t>(r.iErrCode), task, desc, userId);
  }
}
