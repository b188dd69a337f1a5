#pragma once
// Command handlers of the module and the frame they share.
#include <optional>
#include <set>
#include <shared_mutex>
#include <utility>

#include "OnAsnCmdRecvLog.h"
#include "Siteledger.h"
#include "VUDOTaskContext.h"
#include "asnglobal.h"
#include "qcommon.h"

class AsnType;
class ZetoGnlTask;

namespace siteledger {

typedef void (*Handler)(AsnType* req, AsnType* rsp, ZetoGnlTask* task);

// The module-wide writer locks.
struct Locks {
  std::shared_mutex site, rackList, rack, id;
};
Locks& ModuleLocks();

// Holds a lock for writing; Held() is false when it could not be taken.
class WriteLock {
 public:
  explicit WriteLock(std::shared_mutex& m);
  ~WriteLock();
  WriteLock(const WriteLock&) = delete;
  WriteLock& operator=(const WriteLock&) = delete;
  bool Held() const { return m_held; }

 private:
  std::shared_mutex& m_m;
  bool m_held = false;
};

// The user id of no user.
constexpr int32_t kNoUser = -1;

// The user a record of the caller belongs to: the token's user for a user's
// request; a server process's request names its user itself; a request of
// nobody belongs to no user (kNoUser).
int32_t CallerUserId(int32_t requestUserId);

// The caller check of the reading commands: 0 when the caller of the task's
// request is a server process or a user with a valid token; else the refusal
// code.
uint32_t CheckReader(ZetoGnlTask* task);

// The caller check of the writing commands: 0 when the caller of the task's
// request is a server process, or a user holding the command's right who
// manages every NE of `nes`; else the refusal code.
uint32_t CheckWriter(ZetoGnlTask* task, const std::set<uint64_t>& nes = {});

// The run of a writing command: the result is set present (0), the caller is
// checked, then the lock is taken and, when held, the task context made
// carrying the request's mission id. Open() is false when the command ends
// here; the result then holds the reason.
class WriterRun {
 public:
  WriterRun(std::shared_mutex& m, AsnErrInfoReturn* er, ZetoGnlTask* task, long missionId);
  bool Open() const { return m_ctx.has_value(); }
  VUDO_util::TETaskContext& Context() { return *m_ctx; }

 private:
  std::optional<WriteLock> m_lock;
  std::optional<VUDO_util::TETaskContext> m_ctx;
};

// CallerUserId as the user id of an operation log, from a request's user field.
template <class Int>
uint32_t LogUserOf(const Int& requestUserId) {
  return static_cast<uint32_t>(CallerUserId(static_cast<int32_t>(requestUserId.Value())));
}

// Progress of item i (from 1) of n through the current task context.
void ItemProgress(size_t i, size_t n);
// True when there is a current task context and it is not cancelled.
bool TaskGoesOn();

void OnCreateSite(AsnType* req, AsnType* rsp, ZetoGnlTask* task);
void OnDelSite(AsnType* req, AsnType* rsp, ZetoGnlTask* task);
void OnModifySite(AsnType* req, AsnType* rsp, ZetoGnlTask* task);
void OnSetSiteMarker(AsnType* req, AsnType* rsp, ZetoGnlTask* task);
void OnQuerySite(AsnType* req, AsnType* rsp, ZetoGnlTask* task);
void OnCreateSiteForScript(AsnType* req, AsnType* rsp, ZetoGnlTask* task);
void OnGetRoomName(AsnType* req, AsnType* rsp, ZetoGnlTask* task);
void OnImportRoomName(AsnType* req, AsnType* rsp, ZetoGnlTask* task);
void OnQueryRackList(AsnType* req, AsnType* rsp, ZetoGnlTask* task);
void OnQueryRackNotInSite(AsnType* req, AsnType* rsp, ZetoGnlTask* task);
void OnQueryRackType(AsnType* req, AsnType* rsp, ZetoGnlTask* task);
void OnAddRackList(AsnType* req, AsnType* rsp, ZetoGnlTask* task);
void OnDelRackList(AsnType* req, AsnType* rsp, ZetoGnlTask* task);
void OnCreateRack(AsnType* req, AsnType* rsp, ZetoGnlTask* task);
void OnDelRack(AsnType* req, AsnType* rsp, ZetoGnlTask* task);
void OnModifyRack(AsnType* req, AsnType* rsp, ZetoGnlTask* task);
void OnSetRackMarker(AsnType* req, AsnType* rsp, ZetoGnlTask* task);
void OnCreateRackForScript(AsnType* req, AsnType* rsp, ZetoGnlTask* task);
void OnQueryRackWindow(AsnType* req, AsnType* rsp, ZetoGnlTask* task);
void OnAddShelf(AsnType* req, AsnType* rsp, ZetoGnlTask* task);
void OnDelShelf(AsnType* req, AsnType* rsp, ZetoGnlTask* task);
void OnQueryShelfPos(AsnType* req, AsnType* rsp, ZetoGnlTask* task);
void OnQueryUninstallShelf(AsnType* req, AsnType* rsp, ZetoGnlTask* task);
void OnModifyShelfPosDes(AsnType* req, AsnType* rsp, ZetoGnlTask* task);
void OnImportSubShelf(AsnType* req, AsnType* rsp, ZetoGnlTask* task);
void OnGetRackInfo(AsnType* req, AsnType* rsp, ZetoGnlTask* task);
void OnGetAllRooms(AsnType* req, AsnType* rsp, ZetoGnlTask* task);
void OnGetAllCabinets(AsnType* req, AsnType* rsp, ZetoGnlTask* task);
void OnGetSubshelves(AsnType* req, AsnType* rsp, ZetoGnlTask* task);
void OnGetPhyLocInfo(AsnType* req, AsnType* rsp, ZetoGnlTask* task);
void OnGetNeSiteInfo(AsnType* req, AsnType* rsp, ZetoGnlTask* task);

// The overall code of a response.
inline void SetCode(AsnErrInfoReturn* r, uint32_t code) {
  if (r != nullptr) *r->result.GetOrCreate() = code;
}
inline void SetCode(qcommon::QAsnSingleReturn* r, uint32_t code) {
  if (r != nullptr) *r->retCode.GetOrCreate() = static_cast<int>(code);
}
inline void SetCode(AsnSingleReturn* r, uint32_t code) {
  if (r != nullptr) *r->retCode.GetOrCreate() = code;
}

// The request and the response of a handler as their own types. The request
// is null when the command ends here: there is no response of the type (no
// answer), or the request is of another type (answered INV_ERR_BAD_REQUEST in
// the response's `code` member). The response type comes from `code`.
template <class Req, class Rsp, class Code>
std::pair<Req*, Rsp*> Typed(AsnType* req, AsnType* rsp, Code Rsp::*code) {
  auto* q = dynamic_cast<Req*>(req);
  auto* a = dynamic_cast<Rsp*>(rsp);
  if (a == nullptr) return {nullptr, nullptr};
  if (q == nullptr) SetCode((a->*code).get(), INV_ERR_BAD_REQUEST);
  return {q, a};
}
// The same where a request of another type is left unanswered.
template <class Req, class Rsp>
std::pair<Req*, Rsp*> Typed(AsnType* req, AsnType* rsp) {
  auto* q = dynamic_cast<Req*>(req);
  auto* a = dynamic_cast<Rsp*>(rsp);
  if (a == nullptr || q == nullptr) return {nullptr, nullptr};
  return {q, a};
}

}  // namespace siteledger
