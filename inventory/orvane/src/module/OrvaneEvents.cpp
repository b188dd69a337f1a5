// The receiver of the security manager's events: the customer authorisations
// of deleted users and user groups go with them.
#include "OrvaneEvents.h"

#include <list>

#include "EventConsumerProxy.h"
#include "SecurityManagerEvent.h"
#include "StoreUtil.h"
#include "TNCustomerMgr.h"

using orvane_store::Trace;

namespace {

class TNCustomerMgrEventReceiver : public ZETOem::EventConsumerProxy {
 public:
  TNCustomerMgrEventReceiver() : ZETOem::EventConsumerProxy(0, true, 0) {}

  void pushEvent(const ZETOem::EventBase& event) override {
    const ZETOsm::SecurityManagerEvent e(event);
    // Other events and other main types are dropped before the sub-type is read, since the
    // sub-type is only compared within user management.
    if (!e.isSecurityManagerEvent() || e.getMainType() != ZETOsm::SecurityManagerEvent::MAIN_USER_MANAGEMENT) return;
    const int64_t sub = e.getSubType();
    if (sub == ZETOsm::SecurityManagerEvent::SUB_USER_GROUPS_DELETED) {
      ZETOsm::UserGroupNameSeq groups;
      // Without its list of groups the event names nobody to clean up, so nothing is deleted.
      if (!e.getAdditional(groups)) return;
      std::list<int> ids;
      for (const ZETOsm::UserGroupName& g : groups) {
        Trace("[TNCustomerMgrEventReceiver::pushEvent]******groupID:%ld", static_cast<long>(g.id));
        ids.push_back(static_cast<int>(g.id));
      }
      // One call takes all ids of the event, after the loop has collected them.
      TNCustomerMgr::DeleteCustomerAndNmsUsergroupByUserGroupId(ids);
    } else if (sub == ZETOsm::SecurityManagerEvent::SUB_USERS_DELETED) {
      ZETOsm::UserNameSeq users;
      if (!e.getAdditional(users)) return;
      std::list<int> ids;
      for (const ZETOsm::UserName& u : users) {
        Trace("[TNCustomerMgrEventReceiver::pushEvent]******userId:%ld", static_cast<long>(u.id));
        ids.push_back(static_cast<int>(u.id));
      }
      // A deleted user has two kinds of entries, the customer authorisations and the automatic
      // one. If the second call were left out, later added customers could still be given to that
      // user id.
      TNCustomerMgr::DeleteCustomerAndNmsUserByUserId(ids);
      TNCustomerMgr::DeleteAutoAuthorizeAndUserByUserId(ids);
    }
  }
};

}  // namespace

void SubscribeSecurityEvents() {
  // One receiver for the process, kept until it ends.
  static TNCustomerMgrEventReceiver* receiver = nullptr;
  // A second call, for instance from a repeated Init, does not subscribe again. The test is not
  // locked, so the first call should not run in two threads at once.
  if (receiver != nullptr) return;
  receiver = new TNCustomerMgrEventReceiver();
  // The subscription's result is not looked at.
  receiver->asynSubscribe("*", {ZETOsm::SecurityManagerEvent::kEventType}, "");
}
