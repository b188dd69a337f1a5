#pragma once
// The one caller check of every handler: who sent a request, and whether
// that caller may have it served.
//
// A caller is a server process (a message of this process, or one whose
// service token the transport verified; a REST request with a valid
// "x-service-token"), a user (a valid user token), or nobody (no token, or a
// token that does not verify). What a request needs of its caller:
//   kToken   any known caller: reads that every user may make;
//   kRight   a server process, or a user who holds the command's right on
//            the object it acts on (the row of the command table of the
//            module that serves the command in this process, or the object
//            the handler names; checked with the security service) and
//            manages every NE the request touches;
//   kServer  a server process only (commands between server processes,
//            answers that carry install secrets).
// Nobody is never served. A refusal of a user is written to the operation
// log. A refusal answers the code of the step that failed: nobody (no token,
// a token that does not verify) and a token whose user is unknown
// SATCHEL_ERR_TOKEN_REFUSED (0x42000030, the token check's code); a missing
// right, an NE not managed and a user asking for a server-only command
// SATCHEL_ERR_NO_RIGHT (0x42005079, the right check's code). A handler maps
// them to the codes its command answers with.

#include <cstdint>
#include <set>
#include <string>

class CmdMSG;
class ZetoGnlTask;

namespace ns_satchel {

enum class CallerKind { kNone, kUser, kServer };

struct Caller {
  CallerKind kind = CallerKind::kNone;
  uint32_t userId = 0xFFFFFFFFu;  // kUser
  std::string token;              // kUser: the user token (never log it)
  uint32_t clientIp = 0;          // the client address the message names (host order), 0 if none
};

enum class CallerNeed { kToken, kRight, kServer };

// The object a command acts on: the object type and subtype of a row of the
// command table.
struct CmdObject {
  int32_t type = 0;
  int32_t subtype = 0;
};

// The caller of `msg`; a null message is the request the calling task serves.
Caller CallerOf(CmdMSG* msg = nullptr);

// A user caller of a REST request, from the token the web server verified
// and the user it read from it (SatchelRestCaller.h turns a web caller into
// one of these); nobody without either. The token is not verified again.
Caller UserCaller(uint32_t userId, const std::string& token);
Caller ServerCaller();
// Whether a user caller is a user the security service knows and has
// enabled (a read of the user's record); false for any other caller.
bool KnownUser(const Caller& caller);

// 0 when `caller` may have command `cmdCode` served as `need` asks, with
// `nes` the NEs the request touches (NE ids, low 32 bits; empty: none) and
// `object` the object the command acts on when the handler names it (null:
// the serving module's row).
uint32_t CheckCaller(const Caller& caller, uint32_t cmdCode, CallerNeed need, const std::set<uint64_t>& nes = {},
                     const CmdObject* object = nullptr);

// The same for the request the task serves (its command code and caller);
// the caller's user id is left in `userId` when given (0xFFFFFFFF for a
// server process).
uint32_t CheckRequestCaller(ZetoGnlTask* task, CallerNeed need, const std::set<uint64_t>& nes = {},
                            uint32_t* userId = nullptr, const CmdObject* object = nullptr);

// A refusal as the right check of a command whose refusals are all that
// check's (CheckRightCross: 0x42005079 whatever step failed): 0 stays 0,
// every other code is SATCHEL_ERR_NO_RIGHT.
inline uint32_t AsRightCheckRefusal(uint32_t code) { return code == 0 ? 0u : 0x42005079u; }

// The NEs of `nes` the caller manages: all of them for a server process,
// none for nobody. 0, or the user directory's failure.
int32_t ManagedNEsOf(const Caller& caller, const std::set<uint64_t>& nes, std::set<uint64_t>& managed);

}  // namespace ns_satchel
