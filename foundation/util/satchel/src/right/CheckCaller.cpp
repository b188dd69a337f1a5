#include <list>
#include <set>
#include <utility>
#include <vector>

#include "CmdInfoUtil.h"
#include "CmdMSG.h"
#include "MantleCheckAccess.h"
#include "PlinthSecurity.h"
#include "SatchelCaller.h"
#include "SatchelRight.h"
#include "SatchelTrace.h"
#include "ZETOCheckAccess.h"
#include "ZetoCommonDBUtility.h"
#include "ZetoLogInfo.h"
#include "ZetoRight.h"
#include "ZetoTask.h"
#include "ZetoTaskCreator.h"

namespace ns_satchel {

int GetLogInfoByCmdAndOTID(uint32_t cmdCode, uint64_t& resultCode, uint32_t clientIp, ZetoLogInfo& info);

namespace {

uint32_t ClientIp(const CmdMSG* m) {
  if (m == nullptr || ZetoMsgIsEvent(m)) return 0;
  const uint8_t* b = m->Bytes();
  return (static_cast<uint32_t>(b[4]) << 24) | (static_cast<uint32_t>(b[5]) << 16) |
         (static_cast<uint32_t>(b[6]) << 8) | static_cast<uint32_t>(b[7]);
}

// The objects whose rows judge a command: the one the handler names; else
// the rows of the module that serves the command in this process (a code
// that two modules serve is judged by the serving module's own rows); else,
// for a command no module of this process serves with a row of its own, the
// command table's rows when they name one object. A command whose rows name
// several objects and no serving module cannot be judged: none.
std::vector<ZetoRight> RightsOf(uint32_t cmdCode, const CmdObject* object) {
  std::vector<ZetoRight> rights;
  const int cmd = static_cast<int>(cmdCode);
  if (object != nullptr) {
    rights.push_back(ZetoRight{object->type, object->subtype, 0, cmd});
    return rights;
  }
  if (cmdCode == 0) return rights;  // a resource no command judges
  ns_mantlekit::ZetoCommonDBUtility* tables = ns_mantlekit::ZetoCommonDBUtility::Instance();
  std::list<ns_mantlekit::CmdInfoKeyValue> rows;
  const std::string module = ZetoTaskCreator::Instance()->ServingModule(cmdCode);
  if (!module.empty()) tables->getModuleCmdInfo(module, cmd, rows);
  const bool own = !rows.empty();
  if (!own) tables->getCmdInfo(cmd, rows);
  std::set<std::pair<int32_t, int32_t>> objects;
  for (const auto& r : rows) objects.insert({r.iObjTypeID, r.iObjSubTypeID});
  if (!own && objects.size() > 1) {
    LogProcess::Warn(SatchelFormat("cmd %u: no module of this process serves it with a row of its own and its rows "
                                   "name %u objects",
                                   cmdCode, static_cast<unsigned>(objects.size())),
                     SATCHEL_LOC);
    return rights;
  }
  for (const auto& o : objects) rights.push_back(ZetoRight{o.first, o.second, 0, cmd});
  return rights;
}

// Whether the user holds one of the rights (a row marked as needing no check
// passes with a valid token). A command that cannot be judged (no rights)
// is refused.
bool HoldsRight(const Caller& caller, const std::vector<ZetoRight>& rights) {
  if (rights.empty()) return false;
  std::vector<int> results;
  if (ns_mantlekit::ZETOCheckAccess::checkAccess(caller.token, rights, results) != 0) return false;
  for (int v : results)
    if (v == 1) return true;
  return false;
}

// A user's refusal in the operation log, under the row that judged the
// command (the first of `rights`; the command table's last row of the code
// when none did).
uint32_t RefuseUser(const Caller& caller, uint32_t cmdCode, const std::vector<ZetoRight>& rights, const char* why,
                    uint32_t refusal = SATCHEL_ERR_NO_RIGHT) {
  LogProcess::Warn(SatchelFormat("cmd %u refused for user %u: %s", cmdCode, caller.userId, why), SATCHEL_LOC);
  // A resource judged by no command (code 0, a server process's resource)
  // has no row to log the refusal under: the line above records it.
  if (cmdCode == 0) return refusal;
  ZetoLogInfo info;
  uint64_t code = refusal;
  GetLogInfoByCmdAndOTID(cmdCode, code, caller.clientIp, info);
  ns_mantlekit::CmdInfoKeyValue row;
  if (!rights.empty() && ns_mantlekit::ZetoCommonDBUtility::Instance()->getCmdInfo(
                             ns_mantlekit::CmdInfoKey(rights[0].OTID, rights[0].OSTID, rights[0].cmdID), row)) {
    info.m_ucObjTypeID = static_cast<uint8_t>(row.iObjTypeID & 0xFF);
    info.m_iObjSubTypeID = row.iObjSubTypeID;
    info.SetOperateObject(row.strCmdName.substr(0, ZetoLogInfo::OBJECT_LEN - 1));
  }
  info.m_uiUserID = caller.userId;
  UMCheckRightWriteLog(info, caller.token, refusal);
  return refusal;
}

}  // namespace

Caller CallerOf(CmdMSG* msg) {
  Caller c;
  CmdMSG* m = msg != nullptr ? msg : ZetoMsgCurrent();
  if (m == nullptr) return c;
  c.clientIp = ClientIp(m);
  std::string token;
  const int t = ZetoMsgGetToken(token, m);
  if (t == 0) {
    c.kind = CallerKind::kServer;
    return c;
  }
  if (t != 1) return c;
  // The token must be this install's, unexpired, and used from the client
  // address it was issued for (or one of the trusted client nodes).
  std::string checked;
  if (Plinth::CheckTokenValid(m, checked) != 0) return c;
  unsigned int uid = 0;
  if (ZETOCheckAccess::getUserIDfromToken(token, uid) != 0) return c;
  c.kind = CallerKind::kUser;
  c.userId = uid;
  c.token = token;
  return c;
}

Caller UserCaller(uint32_t userId, const std::string& token) {
  Caller c;
  // The web server verified the token and read its user: it is not
  // verified again.
  if (userId == 0 || token.empty()) return c;
  c.kind = CallerKind::kUser;
  c.userId = userId;
  c.token = token;
  return c;
}

bool KnownUser(const Caller& caller) {
  if (caller.kind != CallerKind::kUser || caller.userId == 0) return false;
  std::vector<int> none;
  return ZETOCheckAccess::checkAccess(std::string(), caller.userId, {}, none) == 0;
}

Caller ServerCaller() {
  Caller c;
  c.kind = CallerKind::kServer;
  return c;
}

int32_t ManagedNEsOf(const Caller& caller, const std::set<uint64_t>& nes, std::set<uint64_t>& managed) {
  managed.clear();
  if (nes.empty()) return 0;
  if (caller.kind == CallerKind::kServer) {
    managed = nes;
    return 0;
  }
  if (caller.kind != CallerKind::kUser) return 0;
  std::set<uint32_t> asked;
  for (uint64_t id : nes) asked.insert(static_cast<uint32_t>(id & 0xFFFFFFFFu));
  std::list<uint32_t> found;
  const int got = ZetoCommonDBUtility::ZetoGetMngDevice(caller.userId, &asked, &found, 0, false);
  if (got != 1) {
    LogProcess::Warn(SatchelFormat("managed NEs of user %u cannot be read (%d)", caller.userId, got), SATCHEL_LOC);
    return got == 0 ? static_cast<int32_t>(SATCHEL_ERR_NO_RIGHT) : got;
  }
  std::set<uint32_t> held(found.begin(), found.end());
  for (uint64_t id : nes)
    if (held.count(static_cast<uint32_t>(id & 0xFFFFFFFFu)) != 0) managed.insert(id);
  return 0;
}

uint32_t CheckCaller(const Caller& caller, uint32_t cmdCode, CallerNeed need, const std::set<uint64_t>& nes,
                     const CmdObject* object) {
  if (caller.kind == CallerKind::kServer) return SATCHEL_RIGHT_OK;
  if (caller.kind != CallerKind::kUser) {
    LogProcess::Warn(SatchelFormat("cmd %u refused: no valid user or service token", cmdCode), SATCHEL_LOC);
    return SATCHEL_ERR_TOKEN_REFUSED;
  }
  if (need == CallerNeed::kServer)
    return RefuseUser(caller, cmdCode, RightsOf(cmdCode, object), "server processes only");
  if (need == CallerNeed::kToken) {
    if (ZETOCheckAccess::isValidToken(caller.token, true) != 0)
      return RefuseUser(caller, cmdCode, RightsOf(cmdCode, object), "user unknown", SATCHEL_ERR_TOKEN_REFUSED);
    return SATCHEL_RIGHT_OK;
  }
  const std::vector<ZetoRight> rights = RightsOf(cmdCode, object);
  if (!HoldsRight(caller, rights)) return RefuseUser(caller, cmdCode, rights, "no right");
  if (!nes.empty()) {
    std::set<uint64_t> managed;
    if (ManagedNEsOf(caller, nes, managed) != 0 || managed.size() != nes.size())
      return RefuseUser(caller, cmdCode, rights, "not managing every NE");
  }
  return SATCHEL_RIGHT_OK;
}

uint32_t CheckRequestCaller(ZetoGnlTask* task, CallerNeed need, const std::set<uint64_t>& nes, uint32_t* userId,
                            const CmdObject* object) {
  CmdMSG* m = task != nullptr ? task->GetCurReqMsg() : ZetoMsgCurrent();
  if (m == nullptr) {
    LogProcess::Error(SATCHEL_ERR_NO_CMDMSG, "no request to check", SATCHEL_LOC);
    return SATCHEL_ERR_NO_CMDMSG;
  }
  const Caller c = CallerOf(m);
  if (userId != nullptr) *userId = c.userId;
  return CheckCaller(c, m->m_ulCmdCode, need, nes, object);
}

}  // namespace ns_satchel
