#pragma once
// The processes of the dispatcher tests, over one private NATS server: the
// dispatcher (tolva-launch with the test boot library, process 4032) per
// user-directory back end, the serving process relaypeer (9301, task manager
// 7), a serving process that checks its callers (the test program run again,
// 9302 or 9303 per back end, task manager 7), and this process as the
// requester (9201). All of them are of one install: one key file, set here
// before any of them starts. Users, rights and devices are made with
// tolva-token.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "CmdMSG.h"
#include "TestSupport.h"

class AsnType;

namespace rwtest {

constexpr uint16_t kSelf = 9201;
constexpr uint16_t kPeer = 9301;
constexpr uint8_t kPeerTm = 7;
// The command the checking serving process serves, and the object type and
// subtype of the right it asks of the caller (command 4508 on them).
constexpr uint32_t kCheckedCmd = 4508;
constexpr int kCheckedOtid = 30, kCheckedOstid = 2;

// Starts NATS, relaypeer (with the extra environment entries given) and this
// process's registration once.
void Start(const std::vector<std::string>& peerEnv = {});
void Stop();
tolva_test::TempDir& Dir();
std::string PeerScript();  // the script file relaypeer reads
std::string PeerLog();     // the file relaypeer records into
// The dispatcher reading its user directory from "sqlite" or "postgresql"
// (started on first use); its handle, or 0 with `skip` set when the back end
// is not available.
uint16_t Dispatcher(const std::string& backend, std::string& skip);
// The checking serving process of that back end (started on first use, after
// its dispatcher), reading the back end's user directory: it serves
// kCheckedCmd, checks the caller's right with the host checks and answers
// with the caller's user id (AsnRespResult.iErrorCode) or the refusal
// 0x42005079. Its number, or 0 with `skip` set.
uint16_t CheckingPeer(const std::string& backend, std::string& skip);
// The lines it recorded, one per request: "user=<id> result=<hex code>"
// (user 0: no user token), waiting up to waitMs for at least `want`.
std::vector<std::string> CheckingPeerLines(const std::string& backend, size_t want, int waitMs);
// tolva-token against that back end's directory; the status and output.
int Token(const std::string& backend, const std::vector<std::string>& args, std::string& out);

// A request to the dispatcher `handle` naming relaypeer as the final target
// (RPID 9301, RM 7) with the header time-out T.
CmdMSG* Request(uint32_t code, const AsnType* body, uint16_t handle, uint16_t T, const std::string& token = "");
CmdMSG* RawRequest(uint32_t code, const std::string& body, uint16_t handle, uint16_t T);
// Sends and collects the answer packages until the last (one without the
// more-flag) or until none comes within waitMs.
std::vector<std::unique_ptr<CmdMSG>> Exchange(CmdMSG* msg, int waitMs);
// Decodes an answer body.
bool Decode(const CmdMSG& m, AsnType& into);

// Lines relaypeer recorded since `from` (a count of lines), waiting up to
// waitMs for at least `want` of them.
std::vector<std::string> PeerLines(size_t from, size_t want, int waitMs);
size_t PeerLineCount();
void WriteScript(const std::string& json);

}  // namespace rwtest
