#pragma once
// The caller of a REST request for the one caller check (SatchelCaller.h):
// the web server verified the tokens; the user's right and managed NEs are
// then checked as for a message.

#include <Poco/Net/HTTPServerRequest.h>
#include <Poco/Net/HTTPServerResponse.h>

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

// The check of a REST handler: true when the request was refused and
// answered (401 for nobody, 403 for a caller without the right), false when
// it may be served. Call it before anything of the answer is sent.
inline bool RefuseRestCaller(Poco::Net::HTTPServerRequest& req, Poco::Net::HTTPServerResponse& rsp, uint32_t cmdCode,
                             CallerNeed need, const std::set<uint64_t>& nes = {}) {
  // The request's operation log (a refusal's too) goes under this command.
  ZetoRestNoteCommand(req, cmdCode);
  if (CheckCaller(CallerOf(ZetoRestCallerOf(req)), cmdCode, need, nes) == 0) return false;
  ZetoRestRefuse(req, rsp);
  return true;
}

}  // namespace ns_satchel
