#pragma once
// Common steps of the command handlers: the token of the current message,
// the token's user, and the result members of the replies.
#include <cstdint>
#include <string>

#include "TNCustomerMgr.h"

class AsnSingleReturn;
namespace qcommon {
class QAsnSingleReturn;
}
namespace asncustomer {
class AsnCustomer;
}

namespace orvane_cmd {

// False (traced "[<handler>] CheckTokenUserValid failed.") when the token
// of the current message is refused; a message without token passes.
bool TokenOk(const char* handler);
// The user behind the current message's token; false when it carries none.
bool TokenUser(int& user);
void FillResult(AsnSingleReturn& r, uint32_t code);
void FillResult(qcommon::QAsnSingleReturn& r, uint32_t code);
// A reply entry of a customer: the optional VPN id only above 0, the group
// only from 1 (or both always with `alwaysIds`).
void FillCustomer(const TNCustomerInfo& c, asncustomer::AsnCustomer& a, bool alwaysIds = false);

}  // namespace orvane_cmd
