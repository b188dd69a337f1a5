#pragma once
// What the command handlers share: the caller check, the batch rules,
// resource texts, the operation-log writer and its object texts, the
// placeholder restoring and the login-test code table.

#include <cstdint>
#include <set>
#include <string>

class ZetoGnlTask;
namespace ns_satchel {
enum class CallerNeed;
}
namespace dmf_res_asn {
class AsnResTelnetPara;
}

namespace stencilry {

enum : int32_t {
  ERR_TOKEN_REFUSED = 0x42000030,   // no valid token (the token check's code)
  ERR_NO_RIGHT = 0x42005079,        // the caller may not have the request served
  ERR_NE_NOT_MANAGED = 0x4101F004,  // a requested NE is not managed by the user
  ERR_NOT_ALL_MANAGED = 0x42005079, // fewer managed NEs than requested
  ERR_CANCELLED = 0x410128DC,
  ERR_BATCH_ALL = 0x42008120,
  ERR_BATCH_SOME = 0x42008121,
  ERR_TEMPLATE_ONE = 0x42005015,
  ERR_DEFAULT_PAIRS = 0x2FFFFFF2,
  ERR_NO_TEMPLATE_NAME = 0x4202000B,
  ERR_SEND_CANCELLED = 0x4202002F,
  ERR_BACKUP_RUNNING = 0x47FEE949,
  ERR_FILTER_TYPE = 0x4101F000,
};

enum : uint32_t {
  CMD_SET_TELNET_PARA = 47874,
  CMD_DEV_TELNET_PARA_TO_NE = 11538328,
  CMD_GET_NE_INFO = 0x280012,
  CMD_TEST_TELNET_PARA_LIST = 11535440,
  CMD_DELETE_TELNET_PARA = 11535446,
  CMD_REMOVE_DEV = 13,
};

// The caller check of every handler (the one of libsatchel): 0 when the
// caller of the request `task` serves may have it served as `need` asks,
// `nes` the NEs the request touches (empty for a handler that checks its
// managed NEs with CheckManagedNEs). Else, in the order the checks run:
// ERR_TOKEN_REFUSED without a valid token, ERR_NO_RIGHT without the right
// (or for a user asking a server-only command), the managed-NE read's
// failure, ERR_NO_RIGHT when the user does not manage every NE of `nes`.
// The refusal of a user is written to the operation log by the check;
// `name` names the handler in the module's log line; a handler that writes
// its own refusal line passes `ownLines` false, and the check writes none.
int32_t CheckRequest(ZetoGnlTask* task, ns_satchel::CallerNeed need, const std::set<uint64_t>& nes, const char* name,
                     bool ownLines = true);
// The managed-NE check of a handler that checked the caller's token and
// right earlier, through ns_satchel::UMGetManagedNE: 0, the split's
// failure, ERR_NE_NOT_MANAGED when the split names an NE the user does not
// manage (it names none), ERR_NOT_ALL_MANAGED when fewer NEs of `nes` come
// back managed than asked. It logs and records nothing of its own.
int32_t CheckManagedNEs(const std::set<uint64_t>& nes);
// The same with the right asked before the token: a token the right check
// refuses (one that does not verify among them) answers that check's code;
// a request without a token passes it and meets the token check.
int32_t CheckRightThenRequest(ZetoGnlTask* task, ns_satchel::CallerNeed need, const std::set<uint64_t>& nes,
                              const char* name);
// Of `ids`, the NEs the caller of the request being handled manages (every
// one for a server process): 0, or the user directory's failure.
int32_t ManagedNEs(const std::set<uint64_t>& ids, std::set<uint64_t>& managed);
// True when the request being handled comes from a user (a client's token).
bool FromClient();

int32_t GetBatchResult(size_t total, size_t ok);
int32_t GetBatchResultStrict(size_t total, size_t ok);

// The module's resource text of the key, empty when there is none.
std::string ResText(const char* key);
// The user of the operation-log records of the request being handled: the
// user of its token, 0 (the system) for a server process.
uint32_t TokenUserID();
// The user an operation-log record names: the user id a server process gives
// in its request, the token's user for a client (a client cannot name
// another user).
uint32_t LogUserID(uint32_t requestUserId);
uint32_t ClientAddress();
uint32_t CurrentCmdCode();

int WriteTelnetOperationLog(uint32_t userId, uint32_t clientAddr, uint32_t cmdCode, const std::string& object,
                            int32_t result, uint8_t status);
std::string MakeTemplateLogObject(const std::string& name);
std::string MakeDeviceLogObject(const dmf_res_asn::AsnResTelnetPara* m);
std::string GetNENameFromNEMgr(uint32_t ne);

// Placeholders of credential fields.
int32_t GetTemplateRefID(const std::string& field);
bool HasKeptCredential(const dmf_res_asn::AsnResTelnetPara& p);
void FillKeptCredentialsFromNE(dmf_res_asn::AsnResTelnetPara& p, uint32_t ne);
void RevertPasswd(dmf_res_asn::AsnResTelnetPara& p, uint32_t ne, bool keep);

int32_t MapTelnetTestError(int32_t code);

}  // namespace stencilry
