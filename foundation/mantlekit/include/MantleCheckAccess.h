#pragma once
// Right check for a session token: rights whose command needs no check are
// granted at once, the rest go to the security service in one call, and the
// answers are merged back in request order.

#include <string>
#include <vector>

#include "ZetoRight.h"

namespace ns_mantlekit {

// Empty token or an answer list of the wrong length.
constexpr int ZETO_CHECKACCESS_FAILED = 0x48FF000;

class ZETOCheckAccess {
 public:
  // 0 with one result per right (1 = held); otherwise an error code, and the
  // results must not be used.
  static int checkAccess(const std::string& token, const std::vector<ZetoRight>& rights, std::vector<int>& results);
  // flags[i] = 1 for rights that need no check; the others go to toCheck.
  static void filtNoNeedCheckAcc(const std::vector<ZetoRight>& rights, std::vector<ZetoRight>& toCheck,
                                 std::vector<int>& flags);
};

}  // namespace ns_mantlekit
