#pragma once
// Telling others about customer changes: notices to the management clients
// (process 3003, not waited for) and reliable events. A failure is traced
// and never undoes the change.
#include <list>
#include <map>

#include "TNCustomerMgr.h"

class AsnType;
namespace qcustomer {
class QAsnCustomerAuthorizeRpt;
}

namespace orvane_cmd {

constexpr uint32_t kNoticeModify = 11535173;
constexpr uint32_t kNoticeAdd = 11535174;
constexpr uint32_t kNoticeDelete = 11535175;
constexpr unsigned long kEventAuthorize = 11535691;
constexpr unsigned long kEventDelete = 11535667;

void NotifyAddCustomer(const std::list<TNCustomerIDAndName>& customers, const std::list<int>& users);
// One element per user group (ascending), its customers with their names; a
// group whose names cannot be read is left out. Sent even when empty.
void NotifyAddCustomer(const std::map<int, std::list<int>>& groupCustomers);
// One element per user (ascending), the customers of that user's rows in
// their order. Sent even when empty.
void NotifyAddCustomer(const std::list<strCustomAndUser>& rows);
void NotifyModifyCustomer(const std::list<TNCustomerIDAndName>& customers);
void NotifyDeleteCustomer(const std::list<int>& ids);
// A withdrawal: the report's users and customers.
void NotifyDeleteCustomer(const qcustomer::QAsnCustomerAuthorizeRpt& rpt);
// The reliable event service's result; -1 when the service is not there.
long SendReliayEvent(unsigned long eventId, const AsnType& body);

}  // namespace orvane_cmd
