#include <cstring>

#include "CmdMSG.h"
#include "InvUtil.h"
#include "NADSecurityMgr.h"
#include "ZETOCheckAccess.h"
#include "ZetoCommonDBUtility.h"

namespace UMINV_util {

int GetCurrentUserID(uint32_t& userId) {
  std::string token;
  if (ZetoMsgGetToken(token, nullptr) != 1) return -1;
  unsigned int uid = userId;
  const int rc = ZETOCheckAccess::getUserIDfromToken(token, uid);
  userId = uid;
  return rc;
}

int GetCurrentUserName(std::string& name) {
  uint32_t uid = 0;
  const int rc = GetCurrentUserID(uid);
  if (rc != 0) return rc;
  char buf[256];
  std::memset(buf, 0, sizeof(buf));
  if (ZetoCommonDBUtility::ZetoGetUserName(uid, buf) != 1) return -1;
  name = buf;
  return 1;
}

NADSecurityMgr::NADSecurityMgr(uint64_t userId, const std::list<uint32_t>* neIds)
    : m_ulUserID(userId), m_bAllNE(false), m_ulResult(0) {
  ZetoCommonDBUtility* db = ZetoCommonDBUtility::Instance();
  if (db == nullptr) {
    m_ulResult = NAD_ERR_MANAGED_NE;
    return;
  }
  std::set<uint32_t> asked;
  if (neIds != nullptr) asked.insert(neIds->begin(), neIds->end());
  std::list<uint32_t> managed;
  if (db->ZetoGetMngDevice(static_cast<uint32_t>(userId), &asked, &managed, 0, false) != 1) {
    m_setManagedNE.clear();
    m_ulResult = NAD_ERR_MANAGED_NE;
    return;
  }
  m_setManagedNE.insert(managed.begin(), managed.end());
}

NADSecurityMgr::~NADSecurityMgr() = default;

}  // namespace UMINV_util
