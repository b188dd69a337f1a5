#include "WardenFtp.h"

#include <cstring>
#include <list>
#include <string>

#include "FTPAccountIF.h"
#include "FTPAgent.h"
#include "HubkeepFrame.h"
#include "PlinthTrace.h"
#include "securec.h"
#include "WardenFtpAccount.h"
#include "ZETOAESCipher.h"

namespace Warden {

namespace {

void Put(asn_frame::AsnNameList& out, const char* name, const std::string& value) {
  asn_frame::AsnNameValue* p = out.Append();
  p->name.Set(name);
  p->value.Set(value);
}

void Put(asn_frame::AsnNameList& out, const char* name, long long value) { Put(out, name, std::to_string(value)); }

// A password as cipher text, an empty one too (the asker deciphers every
// password entry); the plain copy is wiped. One that cannot be enciphered is
// left out (empty).
void PutPassword(asn_frame::AsnNameList& out, const char* name, std::string plain) {
  std::string cipher;
  if (ZETOAESCipher::encryptEx(plain, cipher, ZETOAESCipher::ALGID_AES256_GCM) != 0) cipher.clear();
  SecureWipe(plain);
  Put(out, name, cipher);
}

}  // namespace

void OnAsnCmd_4193197(AsnType* req, AsnType* rsp, ZetoGnlTask*) {
  auto* r = dynamic_cast<asn_frame::AsnNameList*>(req);
  auto* s = dynamic_cast<asn_frame::AsnNameList*>(rsp);
  if (r == nullptr || s == nullptr) return;
  std::string neIp, type, app;
  for (unsigned long i = 0; i < r->Count(); ++i) {
    const asn_frame::AsnNameValue* p = r->At(i);
    if (p == nullptr) break;
    const std::string name = p->name.str();
    if (name == "neip") neIp = p->value.str();
    else if (name == "ftptype") type = p->value.str();
    else if (name == "appname") app = p->value.str();
  }
  if (app.empty()) {
    NEC::FTPSvcInfo info;
    const int rc = type == "1"   ? NEC::FTPAgent::GetFTPSvcByNEIP(info, neIp.c_str(), true)
                   : type == "2" ? NEC::FTPAgent::GetSFTPSvcByNEIP(info, neIp.c_str(), true)
                                 : NEC::FTPAgent::GetCustomSFTPSvcByNEIP(info, neIp.c_str(), true);
    Put(*s, "result", rc);
    if (rc != 0) {
      Plinth::TraceError(static_cast<uint64_t>(static_cast<unsigned int>(rc)), "GetSFTPSvcByNEIP error.ip=%s, type=%s",
                         neIp.c_str(), type.c_str());
      return;
    }
    Put(*s, "strUser", info.strUser);
    PutPassword(*s, "strPassword", info.strPassword);
    Put(*s, "strPath", info.strPath);
    Put(*s, "strIPAddress", info.strIPAddress);
    Put(*s, "iLocation", info.iLocation);
    Put(*s, "iPort", info.iPort);
    Plinth::TraceError(static_cast<uint64_t>(-1), "GetSFTPSvcByNEIP successed.port=%s", std::to_string(info.iPort).c_str());
    Put(*s, "iState", info.iState);
    return;
  }
  std::list<FTPAccountInfo> accounts;
  const int rc = FTPAccountIF::GetFTPAccountInfoByAppName(app, accounts, false);
  Put(*s, "result", rc);
  if (rc != 0) {
    Plinth::TraceError(static_cast<uint64_t>(static_cast<unsigned int>(rc)), "GetFTPAccountInfoByAppName error.appName=%s",
                       app.c_str());
    return;
  }
  Put(*s, "ftpAccountLength", static_cast<long long>(accounts.size()));
  for (const FTPAccountInfo& a : accounts) {
    Put(*s, "accountName", a.accountName);
    Put(*s, "serverName", a.serverName);
    Put(*s, "serverIP", a.serverIP);
    Put(*s, "userName", a.ftpUserName);
    PutPassword(*s, "password", a.ftpPassword);
    Put(*s, "sftpUserName", a.sftpUserName);
    PutPassword(*s, "sftpPassword", a.sftpPassword);
    Put(*s, "authType", a.authType);
    PutPassword(*s, "keyPassword", a.keyPassword);
    Put(*s, "privateKeyFile", a.privateKeyFile);
    Put(*s, "ftpPort", a.ftpPort);
    Put(*s, "sftpPort", a.sftpPort);
    Put(*s, "path", a.path);
    Put(*s, "workPath", a.workPath);
    Put(*s, "localServer", a.localServer ? "true" : "false");
    Put(*s, "allowDelete", a.allowDelete ? "true" : "false");
  }
}

void OnAsnCmd_11538236(AsnType* req, AsnType* rsp, ZetoGnlTask*) {
  auto* r = dynamic_cast<qcommonftpaccount::QAsnFTPAppInfoReq*>(req);
  auto* s = dynamic_cast<qcommonftpaccount::QAsnFTPAppInfoRsp*>(rsp);
  if (r == nullptr || s == nullptr) return;
  FTPAppInfo app;
  app.appName = r->strAppName.str();
  if (r->strAppDesc.get() != nullptr) app.appDesc = r->strAppDesc->str();
  for (unsigned long i = 0; i < r->ftpAccountList.Count(); ++i) {
    FTPAccountInfo a;
    a.accountName = r->ftpAccountList.At(i)->str();
    app.accounts.push_back(a);
  }
  app.allowModify = r->bAllowModify.Value();
  app.allowMulti = r->bAllowMulti.Value();
  const int rc = FTPAccountIF::Register(app);
  s->retCode.Set(rc);
  if (rc != 0) Plinth::Trace("[QCMD_REGISTER_FTP_APP_INFO] Register ftp app info failure. retCode=%d", rc);
}

}  // namespace Warden
