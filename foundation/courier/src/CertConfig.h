#pragma once
// Certificate and TLS configuration of a certificate directory:
// "manifest.json" (preferred) or "certificateConfig.xml", plus "option.xml",
// applied to a libcurl handle.

#include <curl/curl.h>

#include <list>
#include <map>
#include <string>
#include <utility>

// The TLS settings one client object keeps, empty until read.
struct SslSettings {
  std::string trustType;
  std::string trustFile;      // relative to the certificate directory
  std::string keyStoreType;
  std::string keyStoreFile;   // relative to the certificate directory
  std::string storePassword;  // kept as read; no TLS option uses it
  std::string keyPassword;    // enciphered
  std::string version;
  std::string enableAuthPeer;
  std::string enableSessionReuse;
  // "false" switches the check of the server's host name off (it is on by
  // default, whatever the other settings).
  std::string enableAuthHost;
};

using ParamList = std::list<std::pair<std::string, std::string>>;

// Reader of certificateConfig.xml and option.xml; one per file read.
class CCertXmlParser {
 public:
  int LoadCertConfXmlFile(const std::string& path);
  int LoadOptionXmlFile(const std::string& path);
  int GetCertAttrListNameValue(const std::string& name, ParamList& out) const;
  int GetOptAttrListNameValue(const std::string& name, ParamList& out) const;

 private:
  int ParseXml(const std::string& path, bool certFile);
  std::map<std::string, ParamList> m_certParams;
  std::map<std::string, ParamList> m_optParams;
};

// Result codes of the configuration read.
enum : unsigned int {
  CERT_ERR_MISSING = 0x42000030,
  CERT_ERR_ATTRIBUTE = 0x42000003,
  CERT_ERR_NOT_FOUND = 0x45312D16,
  CERT_ERR_JSON = 0x42000004,
  CERT_ERR_OPEN = 0xFFFFFFFF,
};

int ParseCertConfigJson(const std::string& path, SslSettings& settings);
int ParseCertConfigXML(const std::string& path, SslSettings& settings);
int ParseCertOptionXml(const std::string& path, SslSettings& settings);
// Fills the settings from the directory; 0 or the code of the failed read.
int ParseCertConfig(const std::string& certPath, SslSettings& settings);
// Reads the directory and applies it to the handle; the read's failure code,
// else the key-password decipher result. A directory without either
// configuration file fails its read of certificateConfig.xml and sets nothing.
int SetSSLParam(CURL* curl, const std::string& certPath, SslSettings& settings);

// $SSL_ROOT in path form; unset or empty: $APP_ROOT + "etc/ssl/".
std::string GetSSLRootPath();
// SSL root + "internal".
void SetDefCertPath(std::string& path);
// "system_type" of etc/oss_cfg/frame/sysdesc.cfg under root, else "tolva".
std::string GetNodeDeployType(const std::string& root);
