#include "Notify.h"

#include <atomic>

#include "CAsnCmd.h"
#include "ReliableEventProxy.h"
#include "StoreUtil.h"
#include "asncustomer.h"
#include "qcustomer.h"

using orvane_store::Trace;

namespace orvane_cmd {

namespace {

constexpr uint16_t kClientProc = 3003;

// Sent without waiting; the outcome is not looked at.
void Send(uint32_t code, const AsnType& body) {
  CAsnPhyCmd cmd(code, body, CProcID(kClientProc, 0), 60);
  cmd.Send(nullptr);
}

void Pairs(const std::list<TNCustomerIDAndName>& customers, asncustomer::AsnCustomerIdAndNameList& out) {
  for (const TNCustomerIDAndName& c : customers) {
    asncustomer::AsnCustomerIdAndName* e = out.Append();
    e->customerId = c.m_customerId;
    e->name = c.m_name;
  }
}

std::atomic<bool> g_eventsReady{false};

}  // namespace

void NotifyAddCustomer(const std::list<TNCustomerIDAndName>& customers, const std::list<int>& users) {
  asncustomer::AsnCustomerIdAndNameListWithUserInfoList body;
  asncustomer::AsnCustomerIdAndNameListWithUserInfo* e = body.Append();
  for (int u : users) e->userIds.Append()->Set(u);
  Pairs(customers, e->customerIdAndNameList);
  Trace("[NotifyAddCustomer]send %d customer", static_cast<int>(customers.size()));
  Send(kNoticeAdd, body);
}

void NotifyAddCustomer(const std::map<int, std::list<int>>& groupCustomers) {
  asncustomer::AsnCustomerIdAndNameListWithUserInfoList body;
  int pairs = 0;
  for (const auto& [group, ids] : groupCustomers) {
    std::list<int> wanted = ids;
    std::list<TNCustomerIDAndName> named;
    if (int rc = TNCustomerMgr::GetCustomerNameByID(named, wanted)) {
      Trace("[NotifyAddCustomer] GetCustomerNameByID failed errcode=%d", rc);
      continue;
    }
    asncustomer::AsnCustomerIdAndNameListWithUserInfo* e = body.Append();
    e->userGroupIds.Append()->Set(group);
    Pairs(named, e->customerIdAndNameList);
    pairs += static_cast<int>(named.size());
  }
  Trace("[NotifyAddCustomer]send %d groups %d customer", static_cast<int>(groupCustomers.size()), pairs);
  Send(kNoticeAdd, body);
}

void NotifyAddCustomer(const std::list<strCustomAndUser>& rows) {
  std::map<int, std::list<TNCustomerIDAndName>> byUser;
  for (const strCustomAndUser& r : rows) {
    TNCustomerIDAndName n;
    n.m_customerId = r.iCustomID;
    n.m_name = r.strCustomName;
    byUser[r.iuserID].push_back(n);
  }
  asncustomer::AsnCustomerIdAndNameListWithUserInfoList body;
  for (const auto& [user, customers] : byUser) {
    asncustomer::AsnCustomerIdAndNameListWithUserInfo* e = body.Append();
    e->userIds.Append()->Set(user);
    Pairs(customers, e->customerIdAndNameList);
  }
  Trace("[NotifyAddCustomer]send %d users %d customer", static_cast<int>(byUser.size()), static_cast<int>(rows.size()));
  Send(kNoticeAdd, body);
}

void NotifyModifyCustomer(const std::list<TNCustomerIDAndName>& customers) {
  asncustomer::AsnModifyCustomerNameNtf body;
  Pairs(customers, body.listModifyName);
  Send(kNoticeModify, body);
}

void NotifyDeleteCustomer(const std::list<int>& ids) {
  asncustomer::AsnCustomerIdAndNameListWithUserInfoList body;
  asncustomer::AsnCustomerIdAndNameListWithUserInfo* e = body.Append();
  for (int id : ids) e->customerIdAndNameList.Append()->customerId = id;
  Trace("[NotifyDeleteCustomer]send %d customer", static_cast<int>(ids.size()));
  Send(kNoticeDelete, body);
}

void NotifyDeleteCustomer(const qcustomer::QAsnCustomerAuthorizeRpt& rpt) {
  asncustomer::AsnCustomerIdAndNameListWithUserInfoList body;
  asncustomer::AsnCustomerIdAndNameListWithUserInfo* e = body.Append();
  for (auto it = rpt.userIDList.begin(); it != rpt.userIDList.end(); ++it)
    e->userIds.Append()->Set(static_cast<long long>(*it));
  for (auto it = rpt.customerIDList.begin(); it != rpt.customerIDList.end(); ++it)
    e->customerIdAndNameList.Append()->customerId = static_cast<long long>(*it);
  Trace("[NotifyDeleteCustomer]send %d customer %d user", static_cast<int>(rpt.customerIDList.Count()),
        static_cast<int>(rpt.userIDList.Count()));
  Send(kNoticeDelete, body);
}

long SendReliayEvent(unsigned long eventId, const AsnType& body) {
  if (!g_eventsReady.load()) {
    VUDO_util::ReliableEventProxy* proxy = VUDO_util::ReliableEventProxy::Instance();
    if (proxy == nullptr) return -1;
    proxy->init("InventoryDB", VUDO_util::ReliableEventOption{false, true}, nullptr, 1);
    g_eventsReady = true;
  }
  VUDO_util::ReliableEventProxy* proxy = VUDO_util::ReliableEventProxy::Instance();
  if (proxy == nullptr) {
    Trace("[SendReliayEvent]ReliableEventProxy is null,eventID(%d) ", static_cast<int>(eventId));
    return 0x42008283;
  }
  int rc = proxy->Send(eventId, body);
  if (rc != 0) Trace("[SendReliayEvent]send event %d error %d", static_cast<int>(eventId), rc);
  return rc;
}

}  // namespace orvane_cmd
