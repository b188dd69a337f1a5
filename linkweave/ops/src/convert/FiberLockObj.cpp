// Command 2621802: an object lock of the client's operations through the
// host's mutex-operation manager. A lock is held by its caller: a user (the
// token's user) or the server processes (one holder for all of them); only
// its holder releases it. Nobody (no valid user or service token) neither
// takes nor releases a lock. A lock is held until its holder unlocks it; the
// objects held at once are bounded by kLockObjMaxHeld.

#include "FiberLockObj.h"

#include <chrono>
#include <mutex>
#include <set>

#include "FiberCaller.h"
#include "FiberCmdHandlers.h"
#include "FiberDebug.h"
#include "VUDOMutexOperMgr.h"
#include "ZetoClock.h"
#include "qcommon.h"
#include "qinventoryne.h"

namespace {
constexpr unsigned long kLockOpCode = 0x28016a;
// At most one warning of refused locks per interval.
constexpr std::chrono::seconds kFullWarnInterval(60);

// The objects the command holds in the manager (no other code locks under
// its operation code), so that their number stays within kLockObjMaxHeld.
// Its mutex is held around each lock and unlock, keeping the two in step.
struct HeldObjects {
  std::mutex mutex;
  std::set<uint64_t> objects;
  size_t refusedSinceWarn = 0;
  bool warned = false;
  zeto::Clock::time_point lastWarn;
};

HeldObjects& Held() {
  static HeldObjects held;
  return held;
}

// Whether one more object may be held (called with the mutex held). At the
// limit the objects the manager no longer holds are dropped first.
bool RoomForOneMore(HeldObjects& held, VUDO_util::TEMutexOperMgr& mgr) {
  if (held.objects.size() < kLockObjMaxHeld) return true;
  for (auto it = held.objects.begin(); it != held.objects.end();)
    it = mgr.IsLocked(kLockOpCode, VUDO_util::TEOperObject(*it)) ? std::next(it) : held.objects.erase(it);
  return held.objects.size() < kLockObjMaxHeld;
}

void WarnFull(HeldObjects& held) {
  ++held.refusedSinceWarn;
  const zeto::Clock::time_point now = zeto::GetClock().Now();
  if (held.warned && now - held.lastWarn < kFullWarnInterval) return;
  FiberTrace(1, "[OnLockObj] %zu objects held, the most there may be: %zu lock request(s) refused", held.objects.size(),
             held.refusedSinceWarn);
  held.warned = true;
  held.lastWarn = now;
  held.refusedSinceWarn = 0;
}

unsigned long LockObj(const VUDO_util::TEOperObject& obj, uint64_t holder) {
  HeldObjects& held = Held();
  VUDO_util::TEMutexOperMgr& mgr = *VUDO_util::TEMutexOperMgr::Instance();
  std::lock_guard<std::mutex> lock(held.mutex);
  if (held.objects.count(obj.m_ulObjID) == 0 && !RoomForOneMore(held, mgr)) {
    WarnFull(held);
    return VUDO_util::VUDO_ERR_OBJ_IN_OPERATION;
  }
  const unsigned long rc = mgr.Lock(kLockOpCode, obj, holder);
  if (rc == 0) held.objects.insert(obj.m_ulObjID);
  return rc;
}

unsigned long UnlockObj(const VUDO_util::TEOperObject& obj, uint64_t holder) {
  HeldObjects& held = Held();
  std::lock_guard<std::mutex> lock(held.mutex);
  const unsigned long rc = VUDO_util::TEMutexOperMgr::Instance()->Unlock(kLockOpCode, obj, holder);
  if (rc == 0) held.objects.erase(obj.m_ulObjID);
  return rc;
}

}  // namespace

size_t LockObjHeldCount() {
  HeldObjects& held = Held();
  std::lock_guard<std::mutex> lock(held.mutex);
  return held.objects.size();
}

void OnLockObj(AsnType* reqType, AsnType* rspType, ZetoGnlTask* task) {
  auto* req = dynamic_cast<qinventoryne::QAsnLockObjReq*>(reqType);
  auto* rsp = dynamic_cast<qinventoryne::QAsnLockObjRsp*>(rspType);
  if (req == nullptr || rsp == nullptr) return;
  rsp->objID = req->objID.Value();
  lwcaller::Caller caller;
  const uint32_t refused = lwcaller::Check(task, lwcaller::CallerNeed::kToken, {}, lwcaller::kRefused, &caller);
  if (refused != 0) {
    FiberTraceStep("OnLockObj caller refused.", static_cast<long>(refused));
    rsp->result->result = static_cast<long long>(refused);
    return;
  }
  const uint64_t holder = caller.kind == lwcaller::CallerKind::kUser ? caller.userId : lwcaller::kServerHolder;
  const VUDO_util::TEOperObject obj(static_cast<uint64_t>(req->objID.Value()));
  switch (req->lockType.Value()) {
    case 1:
      rsp->result->result = static_cast<long long>(LockObj(obj, holder));
      break;
    case 0:
      rsp->result->result = static_cast<long long>(UnlockObj(obj, holder));
      break;
    default:
      break;
  }
  if (rsp->result->result.Value() != 0)
    FiberTrace(1, "[OnLockObj] object %lld lock type %lld: %lld", static_cast<long long>(req->objID.Value()),
               static_cast<long long>(req->lockType.Value()), static_cast<long long>(rsp->result->result.Value()));
}
