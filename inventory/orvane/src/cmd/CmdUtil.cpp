#include "CmdUtil.h"

#include "PlinthSecurity.h"
#include "SatchelRight.h"
#include "StoreUtil.h"
#include "asncustomer.h"
#include "asnglobal.h"
#include "qcommon.h"

using orvane_store::Trace;

namespace orvane_cmd {

// The result member of a reply: success flag and code.
void FillResult(AsnSingleReturn& r, uint32_t code) {
  r.isSuccess = code == 0;
  *r.retCode = static_cast<long long>(code);
}

void FillResult(qcommon::QAsnSingleReturn& r, uint32_t code) {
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
  a.ovpnID.reset();
  a.customerGroupID.reset();
  if (alwaysIds || c.m_iVpnID > 0) *a.ovpnID = c.m_iVpnID;
  if (alwaysIds || c.m_iGroupID >= 1) *a.customerGroupID = c.m_iGroupID;
}

}  // namespace orvane_cmd
