#pragma once
// The user-access management side of the gateway stand-in: the role
// directory and a user's roles from a roles table file (--uam-roles, read
// again for every request; the format of sim/uam's UamRoles.h).

#include "emf_service.h"

namespace simir {

// The roles table file; empty: the service is not served (its paths go on
// to the service behind the gateway).
void UamSetRolesFile(const std::string& path);
// Answers GET /rest/plat/uam/v1/roles/page/page and
// /rest/plat/uam/v1/users/{id}/roles; false for any other request.
bool UamHandle(const Request& req, Reply& reply);

}  // namespace simir
