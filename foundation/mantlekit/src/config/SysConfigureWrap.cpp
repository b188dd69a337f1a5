#include "SysConfigureWrap.h"

#include <json/json.h>

#include "MantleLogI.h"
#include "SysConfReader.h"
#include "ZETOAESCipher.h"

namespace ZETOcommonWrap {

namespace d = ns_mantlekit::detail;

SysConfigure::SysConfigure() : m_pConf(new ZETOcommon::SysConfigure) {}

SysConfigure::~SysConfigure() { delete m_pConf; }

std::string SysConfigure::getLocalSouthIP() {
  ZETOcommon::SysConfReader* r = ZETOcommon::SysConfReader::Instance();
  std::string ip = r->getLocalSouthIP();
  return ip.empty() ? r->getLocalServiceIP() : ip;
}

int SysConfigure::getDBServerInfoByDBName(const std::string& dbName, std::map<std::string, std::string>& info) {
  info.clear();
  ZETOcommon::SysConfReader* r = ZETOcommon::SysConfReader::Instance();
  Json::Value desc;
  int rc = r->getDBInfo(dbName, desc);
  d::Error(static_cast<unsigned int>(rc), "[Duruz dbinfo]" + std::to_string(desc.size()));
  if (desc.size() == 0) {
    d::Error(static_cast<unsigned int>(rc), "[Duruz]strDBName array empty " + dbName);
    return rc;
  }
  std::string user = r->getDBUserName(dbName, 0);
  info["adminUser"] = user;
  info["user"] = user;
  std::string type = r->getDBType(dbName, 0);
  info["type"] = type;
  // The stored password is enciphered; one that does not decipher (written
  // in the clear included) fails both algorithms and gives none.
  const std::string stored = r->getDBPassword(dbName, 0);
  std::string plain;
  int dr = ZETOAESCipher::decryptEx(stored, plain, ZETOAESCipher::ALGID_AES256_GCM);
  if (dr != 0) {
    d::Error(static_cast<unsigned int>(dr), "[Duruz] decryptEx failed Passwd");
    plain.clear();
    dr = ZETOAESCipher::decryptEx(stored, plain, ZETOAESCipher::ALGID_AES128_ECB);
    d::Error(static_cast<unsigned int>(dr), "[Duruz] decryptEx ALGID_AES128_ECB ");
    if (dr != 0) plain.clear();
  }
  info["adminPassword"] = plain;
  info["password"] = plain;
  info["serverName"] = r->getDBServerName(dbName, 0);
  info["lib"] = r->getDBLib(dbName, 0);
  info["serviceName"] = r->getDBServiceName(dbName, 0);
  std::string host = r->getDBAccessHost(dbName, 0);
  info["accessHost"] = host;
  std::string port = std::to_string(r->getDBAccessPort(dbName, 0));
  info["accessPort"] = port;
  if (type == "mysql" || type == "sarnoth") info["serviceName"] = host + ":" + port;
  if (type == "mysql") info["lib"] = "libtarven-m.so";
  if (type == "sarnoth") info["lib"] = "libquenrix-m.so";
  return rc;
}

}  // namespace ZETOcommonWrap
