#pragma once
// Who calls a REST resource, as every handler of the web server can ask it.
//
// A client names its user with a user token (ZetoSecurityToken.h) in the
// header "x-user-token"; a server process proves itself with its signature
// of this request (ZetoServiceSeal.h: method, target, body digest, the
// headers naming the user, among them "x-user-token", time) in
// "x-service-token". The caller is
//   None     neither header present
//   User     a user token of this install, not expired (whether the user
//            may do what it asks is the handler's check, with `token`)
//   Service  a signature of this install that fits this request, within its
//            time window and not seen before
//   Invalid  a header present that does not verify (forged, expired, made
//            for another request, replayed, of another install, empty, or
//            the header given twice): never taken for an absent header.
// A request carrying both tokens is a server process relaying a user's call:
// the user token names the caller (kind User) and procId/handle tell which
// process relayed it; both tokens must verify, else the caller is Invalid.
//
// Only the tokens' signatures and expiry are checked here (computation, no
// database read); whether the user still exists and holds a right is the
// handler's (ZETOCheckAccess).

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace Poco {
namespace Net {
class HTTPRequest;
class HTTPServerRequest;
class HTTPServerResponse;
}  // namespace Net
}  // namespace Poco

inline constexpr char kZetoRestUserTokenHeader[] = "x-user-token";
inline constexpr char kZetoRestServiceTokenHeader[] = "x-service-token";

enum class ZetoRestCallerKind { None, User, Service, Invalid };

struct ZetoRestCaller {
  ZetoRestCallerKind kind = ZetoRestCallerKind::None;
  uint32_t userId = 0;  // User
  uint16_t procId = 0;  // Service, or User relayed by a server process
  uint16_t handle = 0;
  // User: the user token's text, for the handler's right checks. A bearer
  // secret: never log it (ZETOsm::TokenFingerprint names it in logs).
  std::string token;
  // User: the terminal address the token was issued for, as the token
  // names it.
  std::string terminalIp;
  // Invalid: the ZETO_SEC_ERR_* code of the token that failed (a header
  // given twice counts as ZETO_SEC_ERR_TOKEN_FORMAT).
  int error = 0;
  // Service: the host supervisor reports on process procId/handle.
  bool bySupervisor = false;
};

// The caller of a request. Worked out once per request of this web server,
// on first ask (later asks give the same answer); for any other request
// object, on every call.
ZetoRestCaller ZetoRestCallerOf(const Poco::Net::HTTPServerRequest& req);

// The REST request the calling thread's handler is serving on this
// process's web server (from the handler's start until it returns, also
// after it ended its answer early): its caller, its client's IPv4 address
// (host order; 0 when not IPv4) and the command code its resource answers
// to (ZetoRestNoteCommand; 0 until noted). False on any other thread.
struct ZetoRestServing {
  ZetoRestCaller caller;
  uint32_t clientIp = 0;
  uint32_t cmdCode = 0;
};
bool ZetoRestCurrent(ZetoRestServing& serving);
// Notes the command code whose row the resource serving `req` answers to
// (the code of its caller check), for the operation log of the request.
void ZetoRestNoteCommand(const Poco::Net::HTTPServerRequest& req, uint32_t cmdCode);

// Answers a request the handler refuses, with a JSON body {"message": "..."}
// as the server's own answers: 401 when the caller is None or Invalid, else
// 403 (a known caller without the right for this request). Logs the refusal
// (method, target, and the token's fingerprint, never the token). Returns the
// status sent. Call it before anything of the answer is sent.
int ZetoRestRefuse(const Poco::Net::HTTPServerRequest& req, Poco::Net::HTTPServerResponse& resp);

// For a server process calling another process's REST resource: the value
// of the header kZetoRestServiceTokenHeader for this one request (method,
// target as sent: path and query, body, and the headers it carries: those
// that name a user, "x-user-token" among them, are signed), signed for the process's
// number and handle (ZetoProcess.h). Empty when the process has no number
// yet or no usable install key. The process's HTTP clients add it
// themselves for the peers the deployment file names; this is for callers
// that build requests of their own.
std::string ZetoRestSignature(const std::string& method, const std::string& target, const std::string& body,
                              const std::vector<std::pair<std::string, std::string>>& headers = {});
