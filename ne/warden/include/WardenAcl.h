#pragma once
// Port-trunk ACL commands of server processes: 4193203 opens, 4193204 closes
// the listed ports of an NE address (host NeAcl.h); the result is answered
// unchanged.
class AsnType;
class ZetoGnlTask;

namespace Warden {

void OnAsnCmd_4193203(AsnType* req, AsnType* rsp, ZetoGnlTask* task);
void OnAsnCmd_4193204(AsnType* req, AsnType* rsp, ZetoGnlTask* task);

}  // namespace Warden
