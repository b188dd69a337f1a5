#pragma once
// Rights of the user behind the command being served, the NEs that user
// manages, and refusal records in the operation log.

#include <cstdint>
#include <set>
#include <string>

class CmdMSG;
class ZetoGnlTask;
class ZetoLogInfo;

namespace ns_satchel {

enum : uint32_t {
  SATCHEL_RIGHT_OK = 0,
  SATCHEL_ERR_NO_CMDMSG = 0x42000042,  // the task serves no message
  SATCHEL_ERR_NO_RIGHT = 0x42005079,   // refused: no right (CheckRightCross's refusal)
  // No valid token: the token check's refusal (Plinth::CheckTokenValid).
  SATCHEL_ERR_TOKEN_REFUSED = 0x42000030,
};

// 0 when the user may run the command. With a task, the command is the
// task's current request (the message argument is not looked at); without
// one, the message argument. Commands of object type 201 are checked with
// the security service, and so is a command the command table does not know;
// a message without a client token (from a server process) passes. Refusals
// at the token or at the security check are written to the operation log.
uint32_t CheckRightCross(ZetoGnlTask* task, CmdMSG* msg);

// 1 and the user id behind the message's token (null: the request being
// served), -1 otherwise.
int getUserIDFromToken(uint32_t& userId, CmdMSG* msg);
// The sender IP of the message as text.
std::string getSendIPFromToken(CmdMSG* msg);
// Writes the record as a failed operation with the low 32 bits of code.
void UMCheckRightWriteLog(ZetoLogInfo& info, const std::string& token, uint64_t code);

// The NEs of `request` that the user behind the current request manages
// (an empty request changes nothing; without a token every NE). 0 on
// success, else the user lookup's or the managed-device query's result.
// `unused` is left as it is.
int32_t UMGetManagedNE(const std::set<uint64_t>& request, std::set<uint64_t>& managed, std::set<uint64_t>& unused);

}  // namespace ns_satchel
