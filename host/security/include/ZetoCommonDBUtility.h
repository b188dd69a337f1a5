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

  static int ZetoGetUserIDByName(const std::string& name, unsigned int& userId);

  // The NEs the user manages, ascending, appended to out: those of filter
  // when filter is given and not empty, else all of them. The last two
  // arguments are accepted for the callers' sake and not used.
  // Administrators. An administrator is an enabled user holding the
  // all-covering right (every field ZETO_RIGHT_ANY); a security administrator
  // is an administrator or an enabled user holding every right of the
  // security object type (ZETO_RIGHT_OT_SECURITY). The built-in administrator
  // is the enabled user named "admin" (GetAdminID: its id, 0 when there is
  // none). A database failure counts as "no".
  static bool isInAdmins(unsigned int userId);
  static bool isAdmin(unsigned int userId);
  static bool isInSMAdmins(unsigned int userId);
  static unsigned int GetAdminID();

  static int ZetoGetMngDevice(unsigned int userId, const std::set<uint32_t>* filter, std::list<uint32_t>* out,
                              int reserved = 0, bool reservedFlag = false);
};
