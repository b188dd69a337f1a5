// Command 2621802: an object lock of the client's operations through the
// host's mutex-operation manager. The message's token must be valid, and the
// lock is held by the token's user: only that user releases it.

#include "FiberCmdHandlers.h"
#include "FiberDebug.h"
#include "PlinthSecurity.h"
#include "VUDOMutexOperMgr.h"
#include "qcommon.h"
#include "qinventoryne.h"

namespace {
constexpr unsigned long kLockOpCode = 0x28016a;
}

void OnLockObj(AsnType* reqType, AsnType* rspType, ZetoGnlTask*) {
  auto* req = dynamic_cast<qinventoryne::QAsnLockObjReq*>(reqType);
  auto* rsp = dynamic_cast<qinventoryne::QAsnLockObjRsp*>(rspType);
  if (req == nullptr || rsp == nullptr) return;
  rsp->objID = req->objID.Value();
  std::string token;
  const unsigned int tokenRc = Plinth::CheckTokenValid(nullptr, token);
  if (tokenRc != 0) {
    FiberTraceStep("OnLockObj CheckTokenValid failed.", static_cast<long>(tokenRc));
    rsp->result->result = tokenRc;
    return;
  }
  unsigned int user = 0xFFFFFFFF;
  Plinth::GetUserIDFromToken(user);
  const VUDO_util::TEOperObject obj(static_cast<uint64_t>(req->objID.Value()));
  VUDO_util::TEMutexOperMgr* mgr = VUDO_util::TEMutexOperMgr::Instance();
  switch (req->lockType.Value()) {
    case 1:
      rsp->result->result = mgr->Lock(kLockOpCode, obj, user);
      break;
    case 0:
      rsp->result->result = mgr->Unlock(kLockOpCode, obj, user);
      break;
    default:
      break;
  }
  if (rsp->result->result.Value() != 0)
    FiberTrace(1, "[OnLockObj] object %lld lock type %lld: %lld", static_cast<long long>(req->objID.Value()),
               static_cast<long long>(req->lockType.Value()), static_cast<long long>(rsp->result->result.Value()));
}
