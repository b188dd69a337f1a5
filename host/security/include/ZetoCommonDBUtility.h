#pragma once
// The user directory: user names and ids and the devices (NEs) each user
// manages, read from the management-centre database. Members are static, so
// they may be called on the class or through Instance(). Calls return 1 on
// success and 0 when the user or data is not there or the database failed.

#include <cstddef>
#include <cstdint>
#include <list>
#include <set>
#include <string>

class ZetoCommonDBUtility {
 public:
  // The process-wide object. Never null.
  static ZetoCommonDBUtility* Instance();

  // Writes the user's name, zero-terminated, into out (outSize bytes; a name
  // that does not fit is refused, never cut or overrun).
  static int ZetoGetUserName(unsigned int userId, char* out, size_t outSize);
  // For a caller's array: its real size is used. (There is deliberately no
  // form for a bare pointer without a size.)
  template <size_t N>
  static int ZetoGetUserName(unsigned int userId, char (&out)[N]) {
    return ZetoGetUserName(userId, static_cast<char*>(out), N);
  }
  static int ZetoGetUserName(unsigned int userId, std::string& name);

  // The administrator's user id: the setting "security.adminUserID" of the
  // deployment file (user 1 when it is not a user id); without the setting,
  // the user named "admin" (0, none, while it is disabled), and user 1 when
  // the directory has no such user. The administrator sees every device.
  static unsigned int GetAdminID();
  static bool isAdmin(unsigned int userId) {
    const unsigned int admin = GetAdminID();
    return admin != 0 && userId == admin;
  }

  static int ZetoGetUserIDByName(const std::string& name, unsigned int& userId);

  // The NEs the user manages, ascending, appended to out: those of filter
  // when filter is given and not empty, else all of them. The last two
  // arguments are accepted for the callers' sake and not used.
  static int ZetoGetMngDevice(unsigned int userId, const std::set<uint32_t>* filter, std::list<uint32_t>* out,
                              int reserved = 0, bool reservedFlag = false);

  // True when the user exists, is enabled and belongs to the administrators
  // group of the user directory (tolva-token add-admin) or holds the
  // all-covering right (every field ZETO_RIGHT_ANY). False otherwise, also
  // when the directory cannot be read.
  static bool isInAdmins(unsigned int userId);
  // A security administrator: an administrator, or an enabled user holding
  // every right of the security object type (ZETO_RIGHT_OT_SECURITY).
  static bool isInSMAdmins(unsigned int userId);
};
