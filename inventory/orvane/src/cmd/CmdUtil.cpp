/*
 * Establishes who sent the current command, decides which customers that user may change, and
 * writes results and customer data into replies. CheckCaller runs first and yields a Checked,
 * whose User and Admits tell a handler whether and for whom to go on. GetCustomerIDsOfUserGroups
 * feeds ChangeableCustomers, and the FillResult and FillCustomer overloads put the outcome into
 * the two families of reply types.
 */
#include "CmdUtil.h"

#include "CmdMSG.h"
#include "OrvaneCodes.h"
#include "StoreUtil.h"
#include "ZetoCommonDBUtility.h"
#include "ZetoTask.h"
#include "asncustomer.h"
#include "asnglobal.h"
#include "qcommon.h"
#include "qcustomer.h"

using orvane_store::Trace;

namespace orvane_cmd {

// The result member of a reply: success flag and code.
void FillResult(AsnSingleReturn& r, uint32_t code) {
  // The code widens from unsigned, so retCode is not negative: a store code of -1 cast by a caller
  // arrives as 4294967295.
  r.isSuccess = code == 0;
  *r.retCode = static_cast<long long>(code);
}

void FillResult(qcommon::QAsnSingleReturn& r, uint32_t code) {
  r.isSuccess = code == 0;
  *r.retCode = static_cast<long long>(code);
}

Checked CheckCaller(const char* failTrace, ZetoGnlTask* task, ns_satchel::CallerNeed need) {
  Checked c;
  CmdMSG* m = task != nullptr ? task->GetCurReqMsg() : nullptr;
  if (m == nullptr) m = ZetoMsgCurrent();
  if (m != nullptr) c.caller = ns_satchel::CallerOf(m);
  // Without any message the caller keeps its default kind. This return must come before m is read
  // below, as m may still be null here.
  if (c.caller.kind == ns_satchel::CallerKind::kNone) {
    if (failTrace != nullptr) orvane_store::TraceAtLevel(1, failTrace);
    return c;
  }
  c.nobody = false;
  c.refused = ns_satchel::AsRightCheckRefusal(ns_satchel::CheckCaller(c.caller, m->m_ulCmdCode, need));
  return c;
}

bool Checked::User(int& user) const {
  if (caller.kind != ns_satchel::CallerKind::kUser) return false;
  user = static_cast<int>(caller.userId);
  return true;
}

bool Checked::Admits(AsnSingleReturn& result) const {
  if (nobody) return false;
  if (refused == 0) return true;
  FillResult(result, refused);
  return false;
}

bool Checked::Admits(qcommon::QAsnSingleReturn& result) const {
  if (nobody) return false;
  if (refused == 0) return true;
  FillResult(result, refused);
  return false;
}

void GetCustomerIDsOfUserGroups(int user, std::list<int>& out) {
  std::list<int> groups;
  TNCustomerMgr::GetAllUsergroupIdAndUser(user, groups);
  // merge also needs out to be sorted on entry; callers pass an empty list. Groups with customers
  // 9, 5 and 5, 2 merge to 2, 5, 5, 9, and unique then leaves 2, 5, 9.
  for (int g : groups) {
    std::list<int> gi;
    TNCustomerMgr::GetAllCustomerIDByUsergroup(gi, g);
    gi.sort();  // merge takes sorted lists
    out.merge(gi);
  }
  out.unique();
}

uint32_t ChangeableCustomers(int user, const std::list<int>& ids, std::list<int>& kept) {
  kept.clear();
  if (ZetoCommonDBUtility::isAdmin(static_cast<unsigned int>(user))) {
    kept = ids;
    return 0;
  }
  std::set<int> direct;
  TNCustomerMgr::GetAllCustomerIDByUser(direct, user);
  std::list<int> viaGroups;
  GetCustomerIDsOfUserGroups(user, viaGroups);
  // Customers reached through groups decide only between the two codes. With direct customer 1 and
  // ids 1 and 3, kept is 1 and the code is 0x42005079.
  if (direct.empty() && viaGroups.empty()) return ORVANE_ERR_READ_ONE;
  uint32_t rc = 0;
  for (int id : ids) {
    if (direct.count(id) != 0)
      kept.push_back(id);
    else
      rc = 0x42005079;
  }
  return rc;
}

void FillCustomer(const TNCustomerInfo& c, asncustomer::AsnCustomer& a, bool alwaysIds) {
  a.customerId = c.m_customerId;
  a.name = c.m_name;
  a.abbreviation = c.m_abbreviation;
  a.linkman = c.m_linkman;
  a.phone = c.m_phone;
  a.email = c.m_email;
  a.address = c.m_address;
  a.zipcode = c.m_zipcode;
  a.memo = c.m_memo;
  a.linkManJob = c.m_linkManJob;
  a.vcnStatus = c.m_vcn;
  // Reset first, so an entry that already held these ids does not keep them when the conditions
  // below fail.
  a.ovpnID.reset();
  a.customerGroupID.reset();
  if (alwaysIds || c.m_iVpnID > 0) *a.ovpnID = c.m_iVpnID;
  if (alwaysIds || c.m_iGroupID >= 1) *a.customerGroupID = c.m_iGroupID;
}

void FillCustomer(const TNCustomerInfo& c, qcustomer::QAsnCustomerInfo& e) {
  e.customerId = c.m_customerId;
  e.name = c.m_name;
  e.abbreviation = c.m_abbreviation;
  e.linkman = c.m_linkman;
  e.phone = c.m_phone;
  e.email = c.m_email;
  e.address = c.m_address;
  e.zipcode = c.m_zipcode;
  e.memo = c.m_memo;
  e.linkManJob = c.m_linkManJob;
}

}  // namespace orvane_cmd
