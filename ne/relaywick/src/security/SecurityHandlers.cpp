// The five security questions the dispatcher answers itself: user ids by
// name, per-right checks, managed devices, the rights of a token's holder
// and administrator membership. Answers about other users (ids by name,
// managed devices) need the command's right; per-right checks of any user are
// for server processes only (anyone else gets the empty list). The questions about the holder of a token named
// in the request (rights, administrator membership) are open to every known
// caller about itself: a user's request is served only for a token that
// verifies and is the user's own; a server process may ask about any token.
#include <cstring>
#include <list>
#include <set>
#include <string>
#include <vector>

#include "CmdInfoUtil.h"
#include "CmdMSG.h"
#include "MantleCheckAccess.h"
#include "PlinthTrace.h"
#include "RelaywickCommands.h"
#include "RelaywickModule.h"
#include "SatchelCaller.h"
#include "VUDOTrace.h"
#include "ZETOCheckAccess.h"
#include "ZetoCommonDBUtility.h"
#include "ZetoErrorCode.h"
#include "ZetoRight.h"
#include "ZetoSecurityToken.h"
#include "ZetoTask.h"

namespace VUDO_relaywick {

namespace {

constexpr int kEmptyNameList = 97;
constexpr int kNotAdministrator = 1;
constexpr int kEmptyToken = 0x048FF000;
constexpr uint32_t kCheckAccessCmd = 1163;
constexpr uint32_t kInAdminsCmd = 1170;

// The octets up to the first NUL byte.
std::string UpToNul(const AsnOcts& o) { return std::string(o.data(), strnlen(o.data(), o.Len())); }

// The caller check of the request the task serves; a refusal is answered as
// the framework's refusal, with nothing of the answer filled in.
bool CallerMay(ZetoGnlTask* task, ns_satchel::CallerNeed need, const char* who) {
  if (ns_satchel::CheckRequestCaller(task, need) == 0) return true;
  Plinth::Trace("%s refused: the caller may not ask this", who);
  ZetoSetCmdErrorCode(ZETO_ERR_CALLER_REFUSED);
  return false;
}

// The caller of the request the task serves.
ns_satchel::Caller CallerOfTask(ZetoGnlTask* task) {
  return ns_satchel::CallerOf(task != nullptr ? task->GetCurReqMsg() : nullptr);
}

// The user of `token` when it is a token of this install, unexpired, of a
// user that exists and is enabled.
bool VerifiedHolder(const std::string& token, uint32_t& holder) {
  unsigned int uid = 0;
  if (::ZETOCheckAccess::isValidToken(token, true) != 0 || ::ZETOCheckAccess::getUserIDfromToken(token, uid) != 0)
    return false;
  holder = uid;
  return true;
}

// Whether `caller` may be told about the holder of the (non-empty) token of
// the request: a server process about any token, a user about a token that
// verifies and is its own. A user asking about any other token is refused
// as a caller of a server-only question (that refusal is in the operation
// log) and the request is answered as refused.
bool MayAskAboutToken(const ns_satchel::Caller& caller, uint32_t cmdCode, const std::string& token, const char* who) {
  if (caller.kind == ns_satchel::CallerKind::kServer) return true;
  uint32_t holder = 0;
  if (caller.kind == ns_satchel::CallerKind::kUser && VerifiedHolder(token, holder) && holder == caller.userId)
    return true;
  ns_satchel::CheckCaller(caller, cmdCode, ns_satchel::CallerNeed::kServer);
  Plinth::Trace("%s refused: the token asked about is not the caller's own", who);
  ZetoSetCmdErrorCode(ZETO_ERR_CALLER_REFUSED);
  return false;
}

// The caller check of a question about the holder of a token: any known
// caller; the caller is left in `caller`.
bool TokenQuestionCaller(ZetoGnlTask* task, uint32_t cmdCode, ns_satchel::Caller& caller, const char* who) {
  caller = CallerOfTask(task);
  if (ns_satchel::CheckCaller(caller, cmdCode, ns_satchel::CallerNeed::kToken) == 0) return true;
  Plinth::Trace("%s refused: the caller may not ask this", who);
  ZetoSetCmdErrorCode(ZETO_ERR_CALLER_REFUSED);
  return false;
}

}  // namespace

void OnGetUserIdByName(AsnType* ptr1, AsnType* ptr2, ZetoGnlTask* pTask) {
  auto* req = dynamic_cast<AsnGetUserIDByNameReq*>(ptr1);
  auto* rsp = dynamic_cast<AsnGetUserIDByNameRsp*>(ptr2);
  if (req == nullptr || rsp == nullptr || pTask == nullptr) {
    Plinth::Trace("OnGetUserIdByName << NULL == ptr1 || NULL == ptr2 || NULL == pTask.");
    return;
  }
  if (!CallerMay(pTask, ns_satchel::CallerNeed::kRight, "OnGetUserIdByName")) return;
  if (req->strUserNameList.IsEmpty()) {
    Plinth::Trace("OnGetUserIdByName << AsnRequest userList is Empty.");
    rsp->result = kEmptyNameList;
    return;
  }
  for (AsnListNode* n = req->strUserNameList.FirstNode(); n != nullptr; n = n->next) {
    const std::string name = UpToNul(*static_cast<AsnOcts*>(n->data));
    unsigned int userId = 0;
    if (::ZetoCommonDBUtility::ZetoGetUserIDByName(name, userId) == 1) {
      SMUser* u = rsp->userList.Append();
      u->userID = userId;
      u->strUserName = name;
    }
  }
  rsp->result = 0;
}

void OnSSEachRightCheck(AsnType* ptr1, AsnType* ptr2, ZetoGnlTask* pTask) {
  auto* req = dynamic_cast<AsnSMRightCheckReq*>(ptr1);
  auto* rsp = dynamic_cast<ASNULList*>(ptr2);
  if (req == nullptr || rsp == nullptr) {
    Plinth::Trace("AsnSMRightCheckReq is NULL");
    return;
  }
  VUDO_util::AsnTrace(req, VUDO_util::GetDefaultDebugInterface());
  // The rights of any user are told only to server processes; a refused
  // request is answered with the empty list.
  if (ns_satchel::CheckRequestCaller(pTask, ns_satchel::CallerNeed::kServer) != 0) {
    Plinth::Trace("OnSSEachRightCheck failed! token is not NULL");
    return;
  }
  for (AsnListNode* n = req->rightList.FirstNode(); n != nullptr; n = n->next) {
    const auto* r = static_cast<AsnSMRightInfo*>(n->data);
    ns_mantlekit::ZetoRightInfo info;
    info.uiUserID = static_cast<uint32_t>(static_cast<long long>(r->userid));
    info.ucObjTypeID = static_cast<uint8_t>(static_cast<long long>(r->otid) & 0xFF);
    info.iObjSubTypeID = static_cast<int32_t>(static_cast<long long>(r->ostid));
    info.iObjID = static_cast<int32_t>(static_cast<long long>(r->oid));
    info.iCmdID = static_cast<int32_t>(static_cast<long long>(r->cmdid));
    AsnInt* v = rsp->Append();
    *v = ns_mantlekit::ZetoCommonDBUtility::Instance()->ZetoRightCheck(&info);
  }
  VUDO_util::AsnTrace(rsp, VUDO_util::GetDefaultDebugInterface());
}

void OnGetUserMngDevice(AsnType* ptr1, AsnType* ptr2, ZetoGnlTask* pTask) {
  auto* req = dynamic_cast<AsnTopoIfRefreshDevSnmpParaReq*>(ptr1);
  auto* rsp = dynamic_cast<AsnTopoIfRefreshDevSnmpParaReq*>(ptr2);
  if (req == nullptr || rsp == nullptr || pTask == nullptr) {
    Plinth::Trace("OnGetUserMngDevice NULL == ptr1 || NULL == ptr2 || NULL == pTask.");
    return;
  }
  if (!CallerMay(pTask, ns_satchel::CallerNeed::kRight, "OnGetUserMngDevice")) return;
  unsigned int userId = 0;
  if (req->FirstNode() != nullptr)
    userId = static_cast<unsigned int>(static_cast<long long>(*static_cast<AsnInt*>(req->FirstNode()->data)));
  std::set<uint32_t> devices;
  std::list<uint32_t> result;
  if (::ZetoCommonDBUtility::ZetoGetMngDevice(userId, &devices, &result, 0, false) != 1) {
    Plinth::Trace("OnGetUserMngDevice get manage device failed.");
    return;
  }
  for (uint32_t id : result) *rsp->Append() = id;
}

void OnSSCheckAccess(AsnType* ptr1, AsnType* ptr2, ZetoGnlTask* pTask) {
  auto* req = dynamic_cast<AsnZetoRightCheckReq*>(ptr1);
  auto* rsp = dynamic_cast<AsnZetoRightCheckRsp*>(ptr2);
  ns_satchel::Caller caller;
  if (req != nullptr && rsp != nullptr && !TokenQuestionCaller(pTask, kCheckAccessCmd, caller, "OnSSCheckAccess"))
    return;
  if (req == nullptr || rsp == nullptr || req->rightList.IsNull()) {
    Plinth::Trace("OnSSCheckAccess AsnZetoRightCheckReq is NULL");
    return;
  }
  VUDO_util::AsnTrace(req->rightList.get(), VUDO_util::GetDefaultDebugInterface());
  const std::string token = UpToNul(req->token);
  if (token.empty()) Plinth::Trace("token lenth is 0");
  // An empty token is answered by the check itself (its empty-token code).
  if (!token.empty() && !MayAskAboutToken(caller, kCheckAccessCmd, token, "OnSSCheckAccess")) return;
  std::vector<ZetoRight> rights;
  for (AsnListNode* n = req->rightList->FirstNode(); n != nullptr; n = n->next) {
    const auto* r = static_cast<AsnZetoRight*>(n->data);
    rights.push_back(ZetoRight{
        static_cast<int32_t>(static_cast<long long>(r->otid)), static_cast<int32_t>(static_cast<long long>(r->ostid)),
        static_cast<int32_t>(static_cast<long long>(r->oid)), static_cast<int32_t>(static_cast<long long>(r->cmdid))});
  }
  std::vector<int> results;
  const int rc = ns_mantlekit::ZETOCheckAccess::checkAccess(token, rights, results);
  if (rc != 0) {
    Plinth::Trace("checkAccess failed!");
    rsp->result = rc;
    return;
  }
  if (results.size() != rights.size()) {
    Plinth::Trace("cresult from sm is not complate! ");
    return;
  }
  rsp->result = 0;
  for (int v : results) *rsp->rightList.Append() = v;
  VUDO_util::AsnTrace(rsp, VUDO_util::GetDefaultDebugInterface());
}

void OnIsInAdministrator(AsnType* ptr1, AsnType* ptr2, ZetoGnlTask* pTask) {
  auto* req = dynamic_cast<AsnInAdminsReq*>(ptr1);
  auto* rsp = dynamic_cast<SMResultRsp*>(ptr2);
  if (req == nullptr || rsp == nullptr || pTask == nullptr) {
    Plinth::Trace("OnIsInAdministrator << NULL == ptr1 || NULL == ptr2 || NULL == pTask.");
    return;
  }
  ns_satchel::Caller caller;
  if (!TokenQuestionCaller(pTask, kInAdminsCmd, caller, "OnIsInAdministrator")) return;
  const std::string token = UpToNul(req->strToken);
  if (token.empty()) {
    rsp->result = kEmptyToken;
    Plinth::Trace("OnIsInAdministrator << Token is NULL.");
    return;
  }
  if (!MayAskAboutToken(caller, kInAdminsCmd, token, "OnIsInAdministrator")) return;
  // The holder named by the token; a token without this install's signature
  // names no user (0), who is no administrator.
  uint32_t userId = 0;
  {
    ZETOsm::SecurityToken octets(reinterpret_cast<const unsigned char*>(token.data()), token.size());
    ZETOsm::StandSecurityToken stand(octets);
    userId = stand.getUserID();
  }
  rsp->result = ::ZetoCommonDBUtility::isInAdmins(userId) ? 0 : kNotAdministrator;
}

}  // namespace VUDO_relaywick
