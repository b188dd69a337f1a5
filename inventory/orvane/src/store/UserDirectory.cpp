// The user groups of a user.
#include "StoreUtil.h"
#include "TNCustomerMgr.h"

using namespace orvane_store;

int TNCustomerMgr::GetAllUsergroupIdAndUser(int userId, std::list<int>& groups) {
  groups.clear();
  // The user-management service is not reachable from this build: answer
  // that plainly instead of an empty success.
  Trace("[TNCustomerMgr::GetAllUsergroupIdAndUser] user %d: no user-management service", userId);
  return static_cast<int>(ORVANE_ERR_NO_USER_SERVICE);
}
