#pragma once
// Secondary authentication with the security service (process 52): whether
// an operation needs it (command 1668) and performing it (command 1669).
// Both wait up to 60 seconds and return the service's result, or -100 when
// the exchange fails.

#include <list>
#include <string>

class AsnOcts;

namespace ns_satchel {

constexpr int SECONDARY_AUTH_SEND_FAILED = -100;

// objectClass: "<object type>_<subtype>"; accessName: the command code as
// text; operationType: the operation's name. The list is not sent.
int ChkNeedSecondaryAuth(const std::string& token, const std::string& objectClass, const std::string& accessName,
                         const std::string& operationType, int number, const std::list<std::string>& fdns);
// Null user name or password are sent as empty texts.
int DoSecondaryAuth(const std::string& token, const AsnOcts* userName, const AsnOcts* password);

}  // namespace ns_satchel
