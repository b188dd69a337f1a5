#pragma once
// The fingerprint commands: 4193227 lists stored fingerprints (of given NEs,
// or the NEs with a pending one), 4193228 replaces the fingerprints of the
// listed NEs in one transaction and then settles their fingerprint alarms.
// Both are served on task manager 1 (WardenCmdTable.h).
#include <cstdint>
#include <string>

class AsnType;
class CmdMSG;
class ZetoGnlTask;

namespace asn_security {
class AsnSaveSSHFingerReq;
}

namespace Warden {

constexpr uint32_t kCmdGetFingerprint = 4193227;
constexpr uint32_t kCmdSaveFingerprint = 4193228;

void OnAsnCmd_4193227(AsnType* req, AsnType* rsp, ZetoGnlTask* task);
void OnAsnCmd_4193228(AsnType* req, AsnType* rsp, ZetoGnlTask* task);

// The save of 4193228 on msg's behalf (its operation log is written for msg):
// 0, or the database code (the table then stays as it was).
int SaveFingerprints(const asn_security::AsnSaveSSHFingerReq& req, CmdMSG* msg);

}  // namespace Warden
