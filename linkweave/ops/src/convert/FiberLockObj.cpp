// Command 2621802: an object lock of the client's operations through the
// host's mutex-operation manager. Locking and unlocking need the command's
// right (its row of the command table) or a server process; a user takes
// the lock of a fibre it may see only (an administrator, or a user managing
// both ends), any other object id is refused to users. A lock is held
// by its caller: a user (the token's user) or the server processes (one
// holder for all of them); its holder releases it, and so may a server
// process (whoever holds it). Nobody (no valid user or service token) and a
// user without the right neither take nor release a lock. A lock is held
// until it is released; the manager bounds the objects held at once
// (kLockObjMaxHeld).

#include "FiberLockObj.h"

#include <limits>
#include <vector>

#include "FiberCaller.h"
#include "FiberCmdHandlers.h"
#include "FiberDebug.h"
#include "VUDOMutexOperMgr.h"
#include "qcommon.h"
#include "qinventoryne.h"

namespace {
constexpr unsigned long kLockOpCode = 0x28016a;
}

size_t LockObjHeldCount() { return VUDO_util::TEMutexOperMgr::Instance()->HeldCount(kLockOpCode); }

void HandleLockObjReq(AsnType* reqType, AsnType* rspType, ZetoGnlTask* task) {
  auto* req = dynamic_cast<qinventoryne::QAsnLockObjReq*>(reqType);
  auto* rsp = dynamic_cast<qinventoryne::QAsnLockObjRsp*>(rspType);
  if (req == nullptr || rsp == nullptr) return;
  rsp->objID = req->objID.Value();
  lwcaller::Caller caller;
  const uint32_t refused = lwcaller::Check(task, lwcaller::CallerNeed::kRight, {}, lwcaller::kRefused, &caller);
  if (refused != 0) {
    FiberTraceStep("HandleLockObjReq caller refused.", static_cast<long>(refused));
    rsp->result->result = static_cast<long long>(refused);
    return;
  }
  if (caller.kind == lwcaller::CallerKind::kUser && req->lockType.Value() == 1) {
    const long long id = req->objID.Value();
    std::vector<int> fibre;
    if (id >= 0 && id <= std::numeric_limits<int>::max()) fibre.push_back(static_cast<int>(id));
    lwcaller::KeepVisible(caller, fibre);
    if (fibre.empty()) {
      FiberTrace(1, "[HandleLockObjReq] user %u may not lock object %lld: no fibre of the user's", caller.userId, id);
      rsp->result->result = static_cast<long long>(lwcaller::kRefused);
      return;
    }
  }
  const uint64_t holder = caller.kind == lwcaller::CallerKind::kUser ? caller.userId : lwcaller::kServerHolder;
  const VUDO_util::TEOperObject obj(static_cast<uint64_t>(req->objID.Value()));
  VUDO_util::TEMutexOperMgr* mgr = VUDO_util::TEMutexOperMgr::Instance();
  switch (req->lockType.Value()) {
    case 1:
      rsp->result->result = static_cast<long long>(mgr->Lock(kLockOpCode, obj, holder));
      break;
    case 0:
      rsp->result->result =
          static_cast<long long>(caller.kind == lwcaller::CallerKind::kServer ? mgr->Release(kLockOpCode, obj)
                                                                              : mgr->Unlock(kLockOpCode, obj, holder));
      break;
    default:
      break;
  }
  if (rsp->result->result.Value() != 0)
    FiberTrace(1, "[HandleLockObjReq] object %lld lock type %lld: %lld", static_cast<long long>(req->objID.Value()),
               static_cast<long long>(req->lockType.Value()), static_cast<long long>(rsp->result->result.Value()));
}
