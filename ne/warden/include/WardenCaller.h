#pragma once
// Who may have the module's commands and REST resources served: the one
// caller check of the host (SatchelCaller.h) for a command's request and
// for a REST request, with the refusal logged and answered.
//
// The rows of the command table that stand for the REST writes (object
// type 201, subtype 320, shipped in rtsp/warden/etc/cmdcode):
//   4193228   fingerprint records (also the REST "fingerprint" POST/PUT)
//   11538236  FTP application accounts (also the REST "ftpappaccount" writes)
//   4193210   the FTP server test
//   4193260   NE trap-server registrations (the REST "netrapserver" regist
//             and delete)
// (the device commands' rights are the access-check adapter's,
// WardenRights.h).
#include <cstdint>
#include <set>
#include <string>

#include "SatchelCaller.h"

class ZetoGnlTask;

namespace Poco {
namespace Net {
class HTTPServerRequest;
class HTTPServerResponse;
}  // namespace Net
}  // namespace Poco

namespace Warden {

constexpr uint32_t kCmdSaveFingerprintRight = 4193228;
constexpr uint32_t kCmdFtpAppRight = 11538236;
constexpr uint32_t kCmdNeTrapServerRight = 4193260;

// 0 when the request the task serves may be served as `need` asks, with
// `nes` the NEs it touches; else 0x42005079 (the refusal of a user is in the
// operation log).
uint32_t CheckCommandCaller(ZetoGnlTask* task, ns_satchel::CallerNeed need, const std::set<uint64_t>& nes = {});

// The server-only gate of a command: true for a server process; otherwise
// the warning "CMD:%d not from server,please Check !" is logged and the
// command is answered as refused (0x42005079).
bool FromServer(ZetoGnlTask* task, uint32_t code);

// The same for a REST request, judged by the row of `cmdCode`; a refusal
// is answered at once (401 without a valid token, 403 otherwise) and false
// returned. `resource` names the handler in the log.
bool RestCallerServed(Poco::Net::HTTPServerRequest& req, Poco::Net::HTTPServerResponse& rsp, uint32_t cmdCode,
                      ns_satchel::CallerNeed need, const char* resource, const std::set<uint64_t>& nes = {});

// The operation log of a REST request that changes something, once its
// handler answered: under the resource's command code (that of its caller
// check), the caller's user, the answer's status as the result (0 for 2xx)
// and `object` (the request's target when empty).
void WriteRestOperationLog(Poco::Net::HTTPServerRequest& req, Poco::Net::HTTPServerResponse& rsp,
                           const std::string& object = std::string());

}  // namespace Warden
