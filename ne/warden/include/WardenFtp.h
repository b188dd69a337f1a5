#pragma once
// FTP services of server processes (task manager 2): 4193197 answers, as
// name/value pairs, the FTP or SFTP service an NE reaches ("neip",
// "ftptype") or the FTP accounts of an application ("appname"), passwords
// only as ZETOAESCipher cipher text; 11538236 registers an application with
// its account names.
class AsnType;
class ZetoGnlTask;

namespace Warden {

void OnAsnCmd_4193197(AsnType* req, AsnType* rsp, ZetoGnlTask* task);
void OnAsnCmd_11538236(AsnType* req, AsnType* rsp, ZetoGnlTask* task);

}  // namespace Warden
