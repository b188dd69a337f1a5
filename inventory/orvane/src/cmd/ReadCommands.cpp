// The customer reads of the client commands: every customer the token's
// user sees (with an optional filter), and their ids and names.
#include <string>

#include "OrvaneCmds.h"
#include "PlinthSecurity.h"
#include "SatchelRight.h"
#include "StoreUtil.h"
#include "TNCustomerMgr.h"
#include "ZetoTask.h"
#include "asncustomer.h"
#include "asnglobal.h"

using orvane_store::Trace;

namespace {

// The result member of a reply: success flag and code.
void FillResult(AsnSingleReturn& r, uint32_t code) {
  r.isSuccess = code == 0;
  *r.retCode = static_cast<long long>(code);
}

// False (traced) when the current message's token is refused.
bool TokenOk(const char* handler) {
  std::string token;
  if (Plinth::CheckTokenValid(nullptr, token) == 0) return true;
  Trace("[%s] CheckTokenUserValid failed.", handler);
  return false;
}

// The user behind the token; false when the message carries no user.
bool TokenUser(int& user) {
  uint32_t id = 0;
  if (ns_satchel::getUserIDFromToken(id, nullptr) != 1) return false;
  user = static_cast<int>(id);
  return true;
}

void FillCustomer(const TNCustomerInfo& c, asncustomer::AsnCustomer& a) {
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
  a.ovpnID.reset();
  a.customerGroupID.reset();
  if (c.m_iVpnID > 0) *a.ovpnID = c.m_iVpnID;
  if (c.m_iGroupID >= 1) *a.customerGroupID = c.m_iGroupID;
}

bool Matches(const TNCustomerInfo& c, const TEWaveQryCondition& q) {
  using M = TNCustomerMgr;
  return M::FiltrateCustomer(c.m_name, q.name) && M::FiltrateCustomer(c.m_linkman, q.linkman) &&
         M::FiltrateCustomer(c.m_phone, q.phone) && M::FiltrateCustomer(c.m_email, q.email) &&
         M::FiltrateCustomer(c.m_address, q.address) && M::FiltrateCustomer(c.m_zipcode, q.zipcode) &&
         M::FiltrateCustomer(c.m_memo, q.memo) && M::FiltrateCustomer(c.m_linkManJob, q.linkManJob) &&
         M::FiltrateCustomer(c.m_abbreviation, q.abbreviation) && (q.vpnId == -1 || c.m_iVpnID == q.vpnId) &&
         (q.vcn == -1 || q.vcn == -2 || c.m_vcn == q.vcn);
}

}  // namespace

void OnGetAllCustomer(AsnType* reqType, AsnType* rspType, ZetoGnlTask* task) {
  auto* req = dynamic_cast<asncustomer::AsnGetAllCustomerReq*>(reqType);
  auto* rsp = dynamic_cast<asncustomer::AsnGetAllCustomerRsp*>(rspType);
  if (req == nullptr || rsp == nullptr || task == nullptr) {
    Trace("[OnGetAllCustomer]Input para invalid");
    return;
  }
  if (!TokenOk("OnGetAllCustomer")) return;
  FillResult(*rsp->result, 0);
  if (uint32_t right = ns_satchel::CheckRightCross(task, nullptr)) {
    FillResult(*rsp->result, right);
    return;
  }
  int user = 0;
  if (!TokenUser(user)) {
    // Never read for an unknown user: user 0 would see every customer.
    FillResult(*rsp->result, ORVANE_ERR_NO_TOKEN_USER);
    return;
  }
  std::list<TNCustomerInfo> all;
  int rc = TNCustomerMgr::GetAllCustomer(all, user);
  if (static_cast<uint32_t>(rc) == ORVANE_ERR_NO_INTERFACE) rc = 0;
  if (req->customerInfo) {
    TEWaveQryCondition q;
    q.vpnId = -1;
    q.vcn = -1;
    TNCustomerMgr::Asn2EmsQryCondition(req, q);
    for (std::string* s :
         {&q.name, &q.linkman, &q.phone, &q.email, &q.address, &q.zipcode, &q.memo, &q.linkManJob, &q.abbreviation})
      TNCustomerMgr::initialReqString(*s);
    all.remove_if([&q](const TNCustomerInfo& c) { return !Matches(c, q); });
  }
  for (const TNCustomerInfo& c : all) FillCustomer(c, *rsp->customerList.Append());
  FillResult(*rsp->result, static_cast<uint32_t>(rc));
  Trace("[OnGetAllCustomer]err=%d", rc);
}

void OnGetAllCustomerName(AsnType* reqType, AsnType* rspType, ZetoGnlTask* task) {
  auto* rsp = dynamic_cast<asncustomer::AsnGetAllCustomerNameRsp*>(rspType);
  if (reqType == nullptr || rsp == nullptr || task == nullptr) return;
  if (!TokenOk("OnGetAllCustomerName")) return;
  int user = 0;
  if (!TokenUser(user)) {
    FillResult(*rsp->result, ORVANE_ERR_NO_TOKEN_USER);
    return;
  }
  std::list<TNCustomerInfo> all;
  int rc = TNCustomerMgr::GetAllCustomer(all, user);
  if (static_cast<uint32_t>(rc) == ORVANE_ERR_NO_INTERFACE) rc = 0;
  FillResult(*rsp->result, static_cast<uint32_t>(rc));
  for (const TNCustomerInfo& c : all) {
    asncustomer::AsnCustomerIdAndName* e = rsp->customerIdAndNameList.Append();
    e->customerId = c.m_customerId;
    e->name = c.m_name;
  }
  Trace("[OnGetAllCustomerName]rsp.result=%d", rc);
}

void OnNotServed(AsnType*, AsnType*, ZetoGnlTask* task) {
  Trace("[orvane] command of task %u is not served by this build", task != nullptr ? task->GetTaskID() : 0u);
  ZetoSetCmdErrorCode(ZETO_ERR_NOT_SUPPORTED);
}
