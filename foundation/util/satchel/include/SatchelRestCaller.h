#pragma once
// The caller of a REST request for the one caller check (SatchelCaller.h):
// the web server verified the tokens; the user's right and managed NEs are
// then checked as for a message.

#include "SatchelCaller.h"
#include "ZetoRestCaller.h"

namespace ns_satchel {

inline Caller CallerOf(const ZetoRestCaller& web) {
  switch (web.kind) {
    case ZetoRestCallerKind::User:
      return UserCaller(web.userId, web.token);
    case ZetoRestCallerKind::Service:
      return ServerCaller();
    default:
      return Caller{};
  }
}

}  // namespace ns_satchel
