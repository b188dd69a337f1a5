/*
 * Reads the platform's FTP settings and the list of FTP accounts out of the deployment file. Each
 * call parses the file again and keeps nothing afterwards, so an edit to it is seen by the next
 * call; only the path comes from SysConfReader. Both readers take their members through the same
 * helpers, which turn missing or wrongly typed values into defaults, and decipher passwords last.
 * The destructor of FTPAccountInfo is defined here as well and also serves the accounts that come
 * from the database.
 */
#include "FTPConfigure.h"

#include <json/json.h>

#include <fstream>

#include "FTPAccountIF.h"
#include "SysConfReader.h"
#include "ZETOAESCipher.h"
#include "securec.h"

namespace {

void Wipe(std::string& s) {
  SecureWipe(s, 0);
  s.clear();
}

// An empty path means SysConfReader runs on its built-in defaults, so there is no file to read and
// the result is FTPCONF_ERR_MISSING rather than a read error.
int ReadDeployFile(Json::Value& root) {
  const std::string path = ZETOcommon::SysConfReader::Instance()->getConfFilePath();
  if (path.empty()) return ZETOcommon::FTPCONF_ERR_MISSING;
  std::ifstream in(path);
  if (!in) return ZETOcommon::FTPCONF_ERR_READ;
  Json::CharReaderBuilder builder;
  builder["collectComments"] = false;
  std::string errs;
  if (!Json::parseFromStream(builder, in, &root, &errs) || !root.isObject()) return ZETOcommon::FTPCONF_ERR_READ;
  return 0;
}

// Accepts a number as well, so a password written without quotes as 1234 is read as "1234". A
// missing member is a null value and gives an empty text.
std::string Text(const Json::Value& obj, const char* key) {
  const Json::Value& v = obj[key];
  return v.isString() ? v.asString() : (v.isNumeric() ? v.asString() : std::string());
}

// A port in quotes, such as "2121", is not an integer and gives the fallback.
int Int(const Json::Value& obj, const char* key, int fallback) {
  const Json::Value& v = obj[key];
  return v.isInt() ? v.asInt() : fallback;
}

int Decipher(const std::string& stored, std::string& plain) {
  plain.clear();
  if (stored.empty()) return 0;
  if (ZETOAESCipher::decryptEx(stored, plain, ZETOAESCipher::ALGID_AES256_GCM) != 0) {
    Wipe(plain);
    return ZETOcommon::FTPCONF_ERR_CIPHER;
  }
  return 0;
}

}  // namespace

namespace ZETOcommon {

FTPConfigure* FTPConfigure::instance() {
  static FTPConfigure conf;
  return &conf;
}

int FTPConfigure::getFtpPara(std::string& user, std::string& password, std::string& rootPath, int& ftpPort,
                             int& sftpPort) {
  Json::Value root;
  int rc = ReadDeployFile(root);
  if (rc != 0) return rc;
  const Json::Value& ftp = root["ftp"];
  if (!ftp.isObject()) return FTPCONF_ERR_MISSING;
  std::string plain;
  // Everything that can fail is done before the first output is assigned, which keeps the caller's
  // values unchanged on an error.
  rc = Decipher(Text(ftp, "password"), plain);
  if (rc != 0) return rc;
  user = Text(ftp, "user");
  // The swap moves the caller's previous password into `plain`, so the wipe clears that one.
  password.swap(plain);
  Wipe(plain);
  rootPath = Text(ftp, "root");
  ftpPort = Int(ftp, "ftpPort", 21);
  sftpPort = Int(ftp, "sftpPort", 22);
  return 0;
}

}  // namespace ZETOcommon

// Runs for every copy, including list elements when a list is cleared, so passwords are
// overwritten wherever an account object ends.
FTPAccountInfo::~FTPAccountInfo() {
  Wipe(ftpPassword);
  Wipe(sftpPassword);
  Wipe(keyPassword);
}

int FTPAccountIF::GetAllFTPAccountInfo(std::list<FTPAccountInfo>& accounts, bool encrypted) {
  accounts.clear();
  Json::Value root;
  int rc = ReadDeployFile(root);
  if (rc != 0) return rc;
  // Without an "ftp" member the lookup yields null here, which counts as no accounts and not as an
  // error.
  const Json::Value& list = root["ftp"]["accounts"];
  if (list.isNull()) return 0;
  if (!list.isArray()) return ZETOcommon::FTPCONF_ERR_MISSING;
  for (const Json::Value& a : list) {
    if (!a.isObject()) continue;
    FTPAccountInfo info;
    info.accountName = Text(a, "accountName");
    info.serverName = Text(a, "serverName");
    info.serverIP = Text(a, "serverIP");
    info.ftpUserName = Text(a, "ftpUserName");
    info.authType = Int(a, "authType", 0);
    info.privateKeyFile = Text(a, "privateKeyFile");
    info.ftpPort = Int(a, "ftpPort", 21);
    info.sftpUserName = Text(a, "sftpUserName");
    info.sftpPort = Int(a, "sftpPort", 22);
    info.path = Text(a, "path");
    info.workPath = Text(a, "workPath");
    // Only a JSON true sets the flag; "true" in quotes or 1 leaves it false.
    info.localServer = a["localServer"].isBool() && a["localServer"].asBool();
    info.allowDelete = a["allowDelete"].isBool() && a["allowDelete"].asBool();
    const std::string ftpPwd = Text(a, "ftpPassword"), sftpPwd = Text(a, "sftpPassword"),
                      keyPwd = Text(a, "keyPassword");
    if (encrypted) {
      info.ftpPassword = ftpPwd;
      info.sftpPassword = sftpPwd;
      info.keyPassword = keyPwd;
    } else if (Decipher(ftpPwd, info.ftpPassword) != 0 || Decipher(sftpPwd, info.sftpPassword) != 0 ||
               Decipher(keyPwd, info.keyPassword) != 0) {
      accounts.clear();
      return ZETOcommon::FTPCONF_ERR_CIPHER;
    }
    accounts.push_back(info);
  }
  return 0;
}
