#pragma once
// What the command handlers share: the caller checks, the batch rules,
// resource texts, the operation-log writer and its object texts, the
// placeholder restoring and the login-test code table.

#include <cstdint>
#include <set>
#include <string>

class ZetoGnlTask;
namespace dmf_res_asn {
class AsnResTelnetPara;
}

namespace stencilry {

enum : int32_t {
  ERR_NOT_MANAGED = 0x4101F004,
  ERR_FEWER_MANAGED = 0x42005079,
  ERR_SERVER_ONLY = 0x42005079,  // a client's token on a command for server processes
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
};

// The checks of the handlers; 0 or the refusal code.
int32_t CheckToken(const char* name);
int32_t CheckRight(ZetoGnlTask* task);
// Managed NEs of the requesting user: 0, the split's code, ERR_NOT_MANAGED
// or ERR_FEWER_MANAGED. `managed` receives the managed ones.
int32_t CheckManagedNEs(const std::set<uint64_t>& ids, std::set<uint64_t>* managed = nullptr);
// True when the message being handled carries a client's token.
bool FromClient();
// 0 for a message from a server process, ERR_SERVER_ONLY (logged) for a
// client's.
int32_t ServerOnly(const char* name);

int32_t GetBatchResult(size_t total, size_t ok);
int32_t GetBatchResultStrict(size_t total, size_t ok);

// The module's resource text of the key, empty when there is none.
std::string ResText(const char* key);
// The user id of the token of the message being handled (0 when none).
uint32_t TokenUserID();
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
