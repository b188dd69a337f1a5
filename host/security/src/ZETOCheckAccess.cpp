/*
 * Decides whether a token or user id may act. checkAccess settles on one user id, from the
 * verified token or from the argument, makes sure the store knows that user as enabled, and then
 * compares the requested rights with those held. The other calls answer narrower questions:
 * isValidToken can leave the user check out, getUserIDfromToken and verifyTokenACL never ask the
 * store. Refusals are logged with the token's fingerprint, not its text.
 */
#include "ZETOCheckAccess.h"

#include "SMInfoCheckMgr.h"
#include "ZetoHostLog.h"
#include "ZetoSecErrors.h"
#include "ZetoSecStore.h"
#include "ZetoSecurityToken.h"

namespace {

const char* const kComp = "sec";

int CheckUser(uint32_t userId) {
  ZetoSecUser user;
  int rc = ZetoGetSecStore().GetUser(userId, user);
  // A disabled user gets the same code as one who does not exist; other store errors pass through
  // unchanged.
  if (rc == ZETO_SEC_ERR_NOT_FOUND || (rc == 0 && !user.enabled)) return ZETO_SEC_ERR_USER_UNKNOWN;
  return rc;
}

}  // namespace

int ZETOCheckAccess::checkAccess(const std::string& token, const long& userId, const std::vector<ZetoRight>& rights,
                                 std::vector<int>& results) {
  // Starts with a 0 for each requested right, so an early return grants nothing.
  results.assign(rights.size(), 0);
  uint32_t uid = 0;
  if (!token.empty()) {
    ZETOsm::TokenClaims claims;
    int rc = ZETOsm::VerifyToken(token, claims);
    if (rc != 0) {
      ZetoHostLog(ZETO_HLOG_WARN, kComp, "checkAccess: token %s refused, code 0x%X",
                  ZETOsm::TokenFingerprint(token).c_str(), rc);
      return rc;
    }
    // With a token, a userId of 0 means "not given"; any other value must match the token's user.
    if (userId != 0 && static_cast<long>(claims.userId) != userId) {
      ZetoHostLog(ZETO_HLOG_WARN, kComp, "checkAccess: token %s of user %u presented for user %ld",
                  ZETOsm::TokenFingerprint(token).c_str(), claims.userId, userId);
      return ZETO_SEC_ERR_TOKEN_USER;
    }
    uid = claims.userId;
  } else {
    if (userId <= 0 || userId > 0xFFFFFFFFL) {
      ZetoHostLog(ZETO_HLOG_WARN, kComp, "checkAccess: neither token nor user id");
      return ZETO_SEC_ERR_PARAM;
    }
    uid = static_cast<uint32_t>(userId);
  }
  int rc = CheckUser(uid);
  if (rc != 0) {
    ZetoHostLog(ZETO_HLOG_WARN, kComp, "checkAccess: user %u refused, code 0x%X", uid, rc);
    return rc;
  }
  // Without requested rights the call only confirms token and user.
  if (rights.empty()) return ZETO_SEC_OK;
  std::vector<ZetoRight> held;
  rc = ZetoGetSecStore().GetRights(uid, held);
  if (rc != 0) return rc;
  for (size_t i = 0; i < rights.size(); ++i) {
    for (const ZetoRight& h : held) {
      // One held right that covers the request is enough. Asking for three rights and holding the
      // first and third gives 1, 0, 1, still with ZETO_SEC_OK, so callers must read results and
      // not just the return code.
      if (ZetoRightCovers(h, rights[i])) {
        results[i] = 1;
        break;
      }
    }
    if (results[i] == 0)
      ZetoHostLog(ZETO_HLOG_DEBUG, kComp, "checkAccess: user %u lacks right %d/%d/%d cmd %d", uid, rights[i].OTID,
                  rights[i].OSTID, rights[i].OID, rights[i].cmdID);
  }
  return ZETO_SEC_OK;
}

int ZETOCheckAccess::isValidToken(const std::string& token, const bool& checkUser) {
  ZETOsm::TokenClaims claims;
  int rc = ZETOsm::VerifyToken(token, claims);
  if (rc == 0 && checkUser) rc = CheckUser(claims.userId);
  if (rc != 0)
    ZetoHostLog(ZETO_HLOG_INFO, kComp, "isValidToken: token %s refused, code 0x%X",
                ZETOsm::TokenFingerprint(token).c_str(), rc);
  return rc;
}

int ZETOCheckAccess::getUserIDfromToken(const std::string& token, unsigned int& userId) {
  ZETOsm::TokenClaims claims;
  int rc = ZETOsm::VerifyToken(token, claims);
  // userId keeps its old value on failure.
  if (rc != 0) return rc;
  userId = claims.userId;
  return ZETO_SEC_OK;
}

namespace ZETOsm {

SMInfoCheckMgr* SMInfoCheckMgr::Instance() {
  static SMInfoCheckMgr mgr;
  return &mgr;
}

bool SMInfoCheckMgr::verifyTokenACL(const std::string& token, const std::string& clientIP) {
  TokenClaims claims;
  if (VerifyToken(token, claims) != 0) return false;
  // Compares the addresses as text, so two spellings of one address do not match.
  if (claims.terminalIp != clientIP) {
    ZetoHostLog(ZETO_HLOG_WARN, kComp, "token %s of terminal %s presented from %s", TokenFingerprint(token).c_str(),
                claims.terminalIp.c_str(), clientIP.c_str());
    return false;
  }
  return true;
}

}  // namespace ZETOsm
