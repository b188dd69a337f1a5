#pragma once
// Common steps of the command handlers: the token of the current message,
// the token's user, and the result members of the replies.
#include <cstdint>
#include <string>

#include "SatchelCaller.h"
#include "TNCustomerMgr.h"

class AsnSingleReturn;
class ZetoGnlTask;
namespace qcommon {
class QAsnSingleReturn;
}
namespace asncustomer {
class AsnCustomer;
}
namespace qcustomer {
class QAsnCustomerInfo;
}

namespace orvane_cmd {

// The caller of the command the task serves, checked as `need` asks with
// the one caller check (SatchelCaller.h).
struct Checked {
  // No valid token (`failTrace` traced, unless null): the handler ends and
  // leaves the reply untouched.
  bool nobody = true;
  // The refusal code (0x42005079) when the caller may not have it served.
  uint32_t refused = 0;
  ns_satchel::Caller caller;
  bool IsServer() const { return caller.kind == ns_satchel::CallerKind::kServer; }
  // The token's user; false for a server process, which has none.
  bool User(int& user) const;
  // Whether the handler goes on: false for nobody (the reply stays
  // untouched) and for a refused caller (the reply carries the refusal).
  bool Admits(AsnSingleReturn& result) const;
  bool Admits(qcommon::QAsnSingleReturn& result) const;
};
Checked CheckCaller(const char* failTrace, ZetoGnlTask* task, ns_satchel::CallerNeed need);

// The customers of the user's groups, merged, adjacent repeats removed.
void GetCustomerIDsOfUserGroups(int user, std::list<int>& out);
// Whether a user who is not the administrator may change these customers:
// only those authorised to the user directly. 0, ORVANE_ERR_READ_ONE when
// the user has no customer at all (directly or through a user group), or
// 0x42005079 when `ids` holds one the user may not change (its id goes to
// `kept` only when it may); the administrator may change every one.
uint32_t ChangeableCustomers(int user, const std::list<int>& ids, std::list<int>& kept);
void FillResult(AsnSingleReturn& r, uint32_t code);
void FillResult(qcommon::QAsnSingleReturn& r, uint32_t code);
// A reply entry of a customer: the optional VPN id only above 0, the group
// only from 1 (or both always with `alwaysIds`).
void FillCustomer(const TNCustomerInfo& c, asncustomer::AsnCustomer& a, bool alwaysIds = false);
// The same for a server process's reply entry, without the optional ids
// (each caller decides those).
void FillCustomer(const TNCustomerInfo& c, qcustomer::QAsnCustomerInfo& e);

}  // namespace orvane_cmd
