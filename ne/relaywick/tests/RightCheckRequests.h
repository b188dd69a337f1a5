#pragma once
// The right checks of a token's holder (1163) as the security tests ask them
// of relaywick and of the dispatcher (header only, over libasn_relaywick).
#include <initializer_list>
#include <string>
#include <vector>

#include "RelaywickSecurity.h"

namespace relaywick_test {

// A check of `token`'s rights of the commands `cmds` on object type 201,
// subtype 5, object 3.
inline AsnZetoRightCheckReq RightCheck(const std::string& token, std::initializer_list<long long> cmds) {
  AsnZetoRightCheckReq req;
  req.token = token;
  req.rightList = new AsnZetoRightCheckReqSeqOf();
  for (long long cmd : cmds) {
    AsnZetoRight* r = req.rightList->Append();
    r->otid = 201;
    r->ostid = 5;
    r->oid = 3;
    r->cmdid = cmd;
  }
  return req;
}

// The answer of each right checked, in the order asked.
inline std::vector<long long> CheckedRights(const AsnZetoRightCheckRsp& rsp) {
  std::vector<long long> got;
  for (AsnListNode* n = rsp.rightList.FirstNode(); n != nullptr; n = n->next)
    got.push_back(*static_cast<AsnInt*>(n->data));
  return got;
}

}  // namespace relaywick_test
