#pragma once
// The security manager's notification event ("SecurityManagerEvent" from
// "SMEventManager"): a main type, a sub-type and additional data naming the
// users or user groups concerned. The security manager pushes it with
// ZETOem::PushEvent; consumers subscribe to its event type and read a
// received event through this class.
//
// Main type 1 (user management) with sub-type 7 names deleted users, with
// sub-type 26 deleted user groups.

#include <cstdint>
#include <string>
#include <vector>

#include "EventBase.h"

namespace ZETOsm {

struct UserName {
  int64_t id = 0;
  std::string name;
};
using UserNameSeq = std::vector<UserName>;

struct UserGroupName {
  int64_t id = 0;
  std::string name;
};
using UserGroupNameSeq = std::vector<UserGroupName>;

class SecurityManagerEvent : public ZETOem::EventBase {
 public:
  static constexpr const char* kEventType = "SecurityManagerEvent";
  static constexpr const char* kSource = "SMEventManager";
  enum { MAIN_USER_MANAGEMENT = 1 };
  enum { SUB_USERS_DELETED = 7, SUB_USER_GROUPS_DELETED = 26 };
  enum { ATTR_MAIN_TYPE = ATTR_BASE_COUNT, ATTR_SUB_TYPE, ATTR_ADDITIONAL, ATTR_COUNT };

  // A new event of this type and source, types 0, no additional data.
  SecurityManagerEvent();
  // A received event, read in place (shares its body).
  explicit SecurityManagerEvent(const ZETOem::EventBase& received);

  // True when the event type and source are the security manager's.
  bool isSecurityManagerEvent() const;
  // -1 when the attribute is missing or not a number.
  int64_t getMainType() const;
  int64_t getSubType() const;
  void setMainType(int64_t type);
  void setSubType(int64_t type);

  void setAdditional(const UserNameSeq& users);
  void setAdditional(const UserGroupNameSeq& groups);
  // False (sequence emptied) when the additional data is missing, not
  // readable or holds the other kind of sequence.
  bool getAdditional(UserNameSeq& users) const;
  bool getAdditional(UserGroupNameSeq& groups) const;
};

}  // namespace ZETOsm
