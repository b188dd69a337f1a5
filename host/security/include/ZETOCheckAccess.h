#pragma once
// The security service's checks: token validity, the user behind a token,
// and the user's rights. All members are static.

#include <string>
#include <vector>

#include "ZetoRight.h"

class ZETOCheckAccess {
 public:
  // The rights of a user, one result per right in the order asked: 1 when
  // the user holds it, 0 when not. The user is the token's when a token is
  // given (userId must then be 0 or the same user), else userId, which must
  // be non-zero. Returns 0 when the results are valid; otherwise a
  // ZetoSecResult code (bad or expired token, unknown or disabled user,
  // database failure) and every result 0.
  static int checkAccess(const std::string& token, const long& userId, const std::vector<ZetoRight>& rights,
                         std::vector<int>& results);

  // 0 when the token is this install's, unaltered and not expired. With
  // checkUser, its user must also exist and be enabled (a database read);
  // without, the check is computation only, for the per-message hook.
  static int isValidToken(const std::string& token, const bool& checkUser);

  // 0 and the token's user id for a valid token; the id is left unchanged
  // otherwise.
  static int getUserIDfromToken(const std::string& token, unsigned int& userId);
};
