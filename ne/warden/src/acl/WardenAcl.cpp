/*
 * Serves both port-trunk commands through Run, whose flag chooses between adding and deleting the
 * rule. The ACL function's code goes into the response whether it succeeded or not, and a non-zero
 * one is traced as well.
 */
#include "WardenAcl.h"

#include "NeAcl.h"
#include "PlinthTrace.h"
#include "WardenSecurity.h"

namespace Warden {

namespace {

void Run(AsnType* req, AsnType* rsp, bool add) {
  auto* r = dynamic_cast<asn_security::AsnPortTrunkReq*>(req);
  auto* s = dynamic_cast<asn_security::AsnPortTrunkRsp*>(rsp);
  // A message of another type ends here, before any rule is touched.
  if (r == nullptr || s == nullptr) return;
  const std::string ip = r->ip.str();
  const std::string ports = r->portList.str();
  const int result = add ? add_ACL_ne_rule(ip, ports) : del_ACL_ne_rule(ip, ports);
  s->result.Set(result);
  if (result != 0)
    Plinth::Trace(add ? "[PortTrunk] Add acl failure. result=%d" : "[PortTrunk] Del acl failure. result=%d", result);
}

}  // namespace

void OnAsnCmd_4193203(AsnType* req, AsnType* rsp, ZetoGnlTask*) { Run(req, rsp, true); }

void OnAsnCmd_4193204(AsnType* req, AsnType* rsp, ZetoGnlTask*) { Run(req, rsp, false); }

}  // namespace Warden
