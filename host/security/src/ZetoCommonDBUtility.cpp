/*
 * Answers questions about users from the security store: names and ids, the devices a user
 * manages, and who counts as an administrator. The lookups turn the store's convention round: the
 * store returns 0 for success, while they return 1 for success and 0 for failure. Nothing is
 * cached here, so a change in the store shows at the next call. The two administrator tests build
 * on each other, and both can fall back to a scan of the user's rights.
 */
#include "ZetoCommonDBUtility.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "SysConfReader.h"
#include "ZetoHostLog.h"
#include "ZetoSecErrors.h"
#include "ZetoSecStore.h"

namespace {
const char* const kComp = "sec";
}

ZetoCommonDBUtility* ZetoCommonDBUtility::Instance() {
  static ZetoCommonDBUtility utility;
  return &utility;
}

// An unknown user and a store failure both give 0; only the logged code tells them apart. On
// failure name keeps its old value.
int ZetoCommonDBUtility::ZetoGetUserName(unsigned int userId, std::string& name) {
  ZetoSecUser user;
  int rc = ZetoGetSecStore().GetUser(userId, user);
  if (rc != 0) {
    ZetoHostLog(ZETO_HLOG_INFO, kComp, "ZetoGetUserName: user %u: code 0x%X", userId, rc);
    return 0;
  }
  name = user.name;
  return 1;
}

int ZetoCommonDBUtility::ZetoGetUserName(unsigned int userId, char* out, size_t outSize) {
  if (out == nullptr || outSize == 0) return 0;
  std::string name;
  if (ZetoGetUserName(userId, name) != 1) return 0;
  // The closing zero byte needs room too: a name of 8 bytes fits a buffer of 9, not one of 8. A
  // name that does not fit is refused rather than cut, and out stays unwritten.
  if (name.size() >= outSize) {
    ZetoHostLog(ZETO_HLOG_ERROR, kComp, "ZetoGetUserName: name of user %u needs %zu bytes, buffer has %zu", userId,
                name.size() + 1, outSize);
    return 0;
  }
  std::memcpy(out, name.c_str(), name.size() + 1);
  return 1;
}

unsigned int ZetoCommonDBUtility::GetAdminID() {
  std::string text = ZETOcommon::SysConfReader::Instance()->getText("security/adminUserID");
  if (!text.empty()) {
    char* end = nullptr;
    unsigned long id = std::strtoul(text.c_str(), &end, 10);
    // Text such as "12x" stops the parser before the end and is refused, as is 0. The upper bound
    // keeps the cast below from dropping bits.
    if (end == text.c_str() || *end != '\0' || id == 0 || id > 0xFFFFFFFFul) {
      ZetoHostLog(ZETO_HLOG_WARN, kComp, "security.adminUserID \"%s\" is not a user id; the administrator is user 1",
                  text.c_str());
      return 1;
    }
    return static_cast<unsigned int>(id);
  }
  // Without the setting: the user named "admin" (none while it is disabled);
  // a directory without such a user has user 1 as its administrator.
  ZetoSecUser user;
  if (ZetoGetSecStore().FindUser("admin", user) != 0) return 1;
  return user.enabled ? user.userId : 0;
}

int ZetoCommonDBUtility::ZetoGetUserIDByName(const std::string& name, unsigned int& userId) {
  ZetoSecUser user;
  if (ZetoGetSecStore().FindUser(name, user) != 0) return 0;
  userId = user.userId;
  return 1;
}

int ZetoCommonDBUtility::ZetoGetMngDevice(unsigned int userId, const std::set<uint32_t>* filter,
                                          std::list<uint32_t>* out, int, bool) {
  if (out == nullptr) return 0;
  ZetoSecUser user;
  int rc = ZetoGetSecStore().GetUser(userId, user);
  if (rc != 0 || !user.enabled) {
    ZetoHostLog(ZETO_HLOG_INFO, kComp, "ZetoGetMngDevice: user %u unknown or disabled (0x%X)", userId, rc);
    return 0;
  }
  std::vector<uint32_t> managed;
  // A null filter and an empty one mean the same: no restriction, so all of the user's devices are
  // listed.
  if (filter != nullptr && !filter->empty()) {
    // A check of a few NEs reads only those.
    if (ZetoGetSecStore().GetDevicesAmong(userId, *filter, managed) != 0) return 0;
  } else if (ZetoGetSecStore().GetDevices(userId, managed) != 0) {
    return 0;
  }
  // Ids are appended; what the caller's list already held stays in front.
  for (uint32_t ne : managed) out->push_back(ne);
  return 1;
}

namespace {

// Whether the enabled user holds every right of an object type.
bool HoldsWholeRight(unsigned int userId, int32_t objectType) {
  ZetoSecUser user;
  if (ZetoGetSecStore().GetUser(userId, user) != 0 || !user.enabled) return false;
  std::vector<ZetoRight> rights;
  if (ZetoGetSecStore().GetRights(userId, rights) != 0) return false;
  // One single entry must cover everything. Several narrower rights are not added up, even if
  // together they span the type.
  for (const ZetoRight& r : rights)
    if (r.OTID == objectType && r.OSTID == ZETO_RIGHT_ANY && r.OID == ZETO_RIGHT_ANY && r.cmdID == ZETO_RIGHT_ANY)
      return true;
  return false;
}

}  // namespace

bool ZetoCommonDBUtility::isInAdmins(unsigned int userId) {
  ZetoSecUser user;
  int rc = ZetoGetSecStore().GetUser(userId, user);
  if (rc != 0 || !user.enabled) return false;
  bool member = false;
  rc = ZetoGetSecStore().IsAdministrator(userId, member);
  // A failed group read does not end the test: the rights scan below can still make the user an
  // administrator.
  if (rc != 0) {
    ZetoHostLog(ZETO_HLOG_WARN, kComp, "isInAdmins: user %u: the administrators group cannot be read (0x%X)", userId,
                rc);
  }
  // A user holding the all-covering right may do everything anyway: it counts
  // as an administrator too.
  return member || HoldsWholeRight(userId, ZETO_RIGHT_ANY);
}

bool ZetoCommonDBUtility::isInSMAdmins(unsigned int userId) {
  return isInAdmins(userId) || HoldsWholeRight(userId, ZETO_RIGHT_OT_SECURITY);
}
