#include "CertConfig.h"

#include <json/json.h>
#include <unistd.h>
#include <xercesc/dom/DOM.hpp>
#include <xercesc/parsers/XercesDOMParser.hpp>
#include <xercesc/sax/HandlerBase.hpp>
#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/XMLString.hpp>

#include <algorithm>
#include <fstream>
#include <memory>

#include "HttpMsgOperImpl.h"
#include "LogProcess.h"
#include "PlatformEnv.h"
#include "securec.h"
#include "XMLPlatformInit.h"
#include "XMLStringGuard.h"
#include "ZetoOS.h"
#include "ZETOAESCipher.h"
#include "ZetoReg.h"

using namespace xercesc;

namespace {

// Starts the XML library at load and ends it at unload.
struct TXmlParserInitial {
  TXmlParserInitial() {
    try {
      ZETOcommon::XMLPlatformInit::initXMLPlatform_OSS();
    } catch (...) {
      LogProcess::Error(1, "Init xml parser failed.", LOG_LOCATION);
    }
  }
  ~TXmlParserInitial() {
    try {
      ZETOcommon::XMLPlatformInit::terminateXMLPlatform_OSS();
    } catch (...) {
      LogProcess::Error(1, "Fini xml parser failed.", LOG_LOCATION);
    }
  }
};
TXmlParserInitial g_xmlInitial;

std::string Text(const XMLCh* text) {
  if (text == nullptr) return "";
  char* raw = XMLString::transcode(text);
  std::string out = raw ? raw : "";
  XMLString::release(&raw);
  return out;
}

std::string CurlText(CURLcode rc) { return std::to_string(static_cast<int>(rc)); }

// Logs a refused option with the mapped code; setting up goes on.
void Option(CURLcode rc, const char* message) {
  if (rc != CURLE_OK) {
    LogProcess::Error(static_cast<unsigned int>(CHttpMsgOperImpl::MapCurlCode(rc)), message + CurlText(rc),
                      LOG_LOCATION);
  }
}

// The value of the node's first attribute.
unsigned int GetAttributeNameValue(DOMNode* node, std::string& name) {
  if (node == nullptr) {
    LogProcess::Error(CERT_ERR_MISSING, "[getAttributeNameValue]pNode is null.", LOG_LOCATION);
    return CERT_ERR_MISSING;
  }
  DOMNamedNodeMap* attributes = node->getAttributes();
  if (attributes == nullptr || attributes->getLength() == 0 || attributes->item(0) == nullptr) {
    LogProcess::Error(CERT_ERR_MISSING, "[getAttributeNameValue]attri is null.", LOG_LOCATION);
    return CERT_ERR_MISSING;
  }
  name = Text(attributes->item(0)->getNodeValue());
  if (name.empty()) {
    LogProcess::Error(CERT_ERR_MISSING, "[getAttributeNameValue]Empty attribute name value", LOG_LOCATION);
    return CERT_ERR_MISSING;
  }
  return 0;
}

// The pairs of one group element's parameter elements, in document order:
// each one's name is its first attribute's value, its value the last
// attribute's after the first. A parameter without a name fails the file.
unsigned int GetChildPara(DOMNode* paras, ParamList& out) {
  if (paras == nullptr) {
    LogProcess::Error(CERT_ERR_MISSING, "[getChildPara]pParasNode is null.", LOG_LOCATION);
    return CERT_ERR_MISSING;
  }
  DOMNodeList* children = paras->getChildNodes();
  if (children == nullptr) {
    LogProcess::Error(CERT_ERR_MISSING, "[getChildPara]pChildParaList is null.", LOG_LOCATION);
    return CERT_ERR_MISSING;
  }
  for (XMLSize_t i = 0; i < children->getLength(); ++i) {
    DOMNode* para = children->item(i);
    if (para == nullptr) {
      LogProcess::Error(CERT_ERR_MISSING, "[getChildPara]pChildParas is null.", LOG_LOCATION);
      return CERT_ERR_MISSING;
    }
    if (para->getNodeType() != DOMNode::ELEMENT_NODE) continue;
    std::string name;
    if (GetAttributeNameValue(para, name) != 0) {
      LogProcess::Error(CERT_ERR_ATTRIBUTE, "[getChildPara]Error in getting attribute name value for PARA",
                        LOG_LOCATION);
      return CERT_ERR_ATTRIBUTE;
    }
    DOMNamedNodeMap* attributes = para->getAttributes();
    const XMLSize_t n = attributes->getLength();
    out.emplace_back(name, n > 1 ? Text(attributes->item(n - 1)->getNodeValue()) : "");
  }
  return 0;
}

// The pairs of every group element under the node, in document order.
unsigned int GetChildParas(DOMNode* desc, ParamList& out) {
  if (desc == nullptr) {
    LogProcess::Error(CERT_ERR_MISSING, "[getChildParas]pDescNode is null.", LOG_LOCATION);
    return CERT_ERR_MISSING;
  }
  DOMNodeList* children = desc->getChildNodes();
  if (children == nullptr) {
    LogProcess::Error(CERT_ERR_MISSING, "[getChildParas]pChildParasList is null.", LOG_LOCATION);
    return CERT_ERR_MISSING;
  }
  for (XMLSize_t i = 0; i < children->getLength(); ++i) {
    DOMNode* group = children->item(i);
    if (group == nullptr) {
      LogProcess::Error(CERT_ERR_MISSING, "[getChildParas]pChildParas is null.", LOG_LOCATION);
      return CERT_ERR_MISSING;
    }
    if (group->getNodeType() != DOMNode::ELEMENT_NODE) continue;
    if (GetChildPara(group, out) != 0) {
      LogProcess::Error(CERT_ERR_ATTRIBUTE, "[getChildParas]Error in getting child para for para", LOG_LOCATION);
      return CERT_ERR_ATTRIBUTE;
    }
  }
  return 0;
}

// The first element child whose name (first attribute's value) is "client",
// else the node itself. A child without a name before it fails the file.
unsigned int GetChildClientCert(DOMNode* desc, DOMNode*& cert) {
  cert = desc;
  DOMNodeList* children = desc->getChildNodes();
  if (children == nullptr) {
    LogProcess::Error(CERT_ERR_MISSING, "[getChildClientCert]pChildCertList is null.", LOG_LOCATION);
    return CERT_ERR_MISSING;
  }
  for (XMLSize_t i = 0; i < children->getLength(); ++i) {
    DOMNode* child = children->item(i);
    if (child == nullptr) {
      LogProcess::Error(CERT_ERR_MISSING, "[getChildClientCert]pChildCert is null.", LOG_LOCATION);
      return CERT_ERR_MISSING;
    }
    if (child->getNodeType() != DOMNode::ELEMENT_NODE) continue;
    std::string name;
    if (GetAttributeNameValue(child, name) != 0) {
      LogProcess::Error(CERT_ERR_ATTRIBUTE, "[getChildClientCert]Error in getting attribute name value for CERT",
                        LOG_LOCATION);
      return CERT_ERR_ATTRIBUTE;
    }
    if (name == "client") {
      cert = child;
      return 0;
    }
  }
  return 0;
}

}  // namespace

namespace COURIER {

XMLString_transcode_autorelease_Guard::~XMLString_transcode_autorelease_Guard() {
  std::sort(m_strings.begin(), m_strings.end());
  m_strings.erase(std::unique(m_strings.begin(), m_strings.end()), m_strings.end());
  try {
    for (char16_t*& text : m_strings) XMLString::release(&text, XMLPlatformUtils::fgMemoryManager);
  } catch (...) {
  }
  m_strings.clear();
}

char16_t* XMLString_transcode_autorelease_Guard::Record_transcode(char16_t* text) {
  m_strings.push_back(text);
  return text;
}

}  // namespace COURIER

int CCertXmlParser::ParseXml(const std::string& path, bool certFile) {
  std::unique_ptr<XercesDOMParser> parser;
  try {
    parser = std::make_unique<XercesDOMParser>();
    HandlerBase errors;  // throws on fatal errors
    parser->setValidationScheme(XercesDOMParser::Val_Never);
    parser->setDoNamespaces(false);
    parser->setDoSchema(false);
    parser->setLoadExternalDTD(false);
    parser->setErrorHandler(&errors);
    parser->parse(path.c_str());
    DOMDocument* document = parser->getDocument();
    if (document == nullptr) {
      LogProcess::Error(CERT_ERR_MISSING,
                        certFile ? "[parseCertConfXml]Error getting the xml document"
                                 : "[parseOptionXml]Error getting the xml document",
                        LOG_LOCATION);
      return CERT_ERR_MISSING;
    }
    DOMElement* root = document->getDocumentElement();
    if (root == nullptr) {
      LogProcess::Error(CERT_ERR_MISSING,
                        certFile ? "[parseCertConfXml]Error getting the xml document element"
                                 : "[parseOptionXml]Error getting the xml document element",
                        LOG_LOCATION);
      return CERT_ERR_MISSING;
    }
    XMLCh* descTag = XMLString::transcode("DESC");
    DOMNodeList* nodes = root->getElementsByTagName(descTag);
    XMLString::release(&descTag);
    unsigned int rc = 0;
    if (nodes == nullptr) {
      LogProcess::Error(
          CERT_ERR_MISSING,
          certFile ? "[readSSLCertificateConf]lstCertNodes is null." : "[readOptionConf]lstOptNodes is null",
          LOG_LOCATION);
      rc = CERT_ERR_MISSING;
    }
    for (XMLSize_t i = certFile ? 1 : 0; rc == 0 && i < nodes->getLength(); ++i) {
      DOMNode* desc = nodes->item(i);
      if (desc == nullptr) {
        LogProcess::Error(CERT_ERR_MISSING,
                          certFile ? "[readSSLCertificateConf]Error in getting items for DESC"
                                   : "[readOptionConf]Error in getting items for DESC",
                          LOG_LOCATION);
        rc = CERT_ERR_MISSING;
        break;
      }
      std::string name;
      if (GetAttributeNameValue(desc, name) != 0) {
        LogProcess::Error(CERT_ERR_ATTRIBUTE,
                          certFile ? "[readSSLCertificateConf]Error in getting attribute name value for DESC"
                                   : "[readOptionConf]Error in getting attribute name value for DESC",
                          LOG_LOCATION);
        rc = CERT_ERR_ATTRIBUTE;
        break;
      }
      ParamList pairs;
      DOMNode* groups = desc;
      if ((certFile && name == "keyStore" && GetChildClientCert(desc, groups) != 0) ||
          GetChildParas(groups, pairs) != 0) {
        LogProcess::Error(CERT_ERR_ATTRIBUTE,
                          certFile ? "[readSSLCertificateConf]Error in getting childs paras for desc"
                                   : "[readOptionConf]Error in getting childs paras for desc",
                          LOG_LOCATION);
        rc = CERT_ERR_ATTRIBUTE;
        break;
      }
      if (certFile) {
        ParamList& list = m_certParams[name];
        list.insert(list.end(), pairs.begin(), pairs.end());
      } else {
        m_optParams[name] = pairs;
      }
    }
    if (rc != 0) {
      LogProcess::Error(rc,
                        certFile ? "[parseCertConfXml]Error in parsing certificate config xml"
                                 : "[parseOptionXml]Error in parsing option xml",
                        LOG_LOCATION);
    }
    return static_cast<int>(rc);
  } catch (...) {
    // Not well-formed or unreadable: nothing is collected, so the list
    // lookup that follows fails.
    LogProcess::Warn(certFile ? "[parseCertConfXml]Exception thrown..." : "[parseOptionXml]Exception thrown...",
                     LOG_LOCATION);
    m_certParams.clear();
    m_optParams.clear();
    return 0;
  }
}

int CCertXmlParser::LoadCertConfXmlFile(const std::string& path) {
  const int rc = ParseXml(path, true);
  if (rc != 0) LogProcess::Error(rc, "[LoadCertConfXmlFile]ParseCertConfXml failed.", LOG_LOCATION);
  return rc;
}

int CCertXmlParser::LoadOptionXmlFile(const std::string& path) {
  const int rc = ParseXml(path, false);
  if (rc != 0) LogProcess::Error(rc, "[LoadOptionXmlFile]ParseOptionXml failed.", LOG_LOCATION);
  return rc;
}

int CCertXmlParser::GetCertAttrListNameValue(const std::string& name, ParamList& out) const {
  auto it = m_certParams.find(name);
  if (it == m_certParams.end()) {
    LogProcess::Error(CERT_ERR_NOT_FOUND, "[GetCertAttrListNameValue]Can not find the key:" + name, LOG_LOCATION);
    return static_cast<int>(CERT_ERR_NOT_FOUND);
  }
  out = it->second;
  return 0;
}

int CCertXmlParser::GetOptAttrListNameValue(const std::string& name, ParamList& out) const {
  auto it = m_optParams.find(name);
  if (it == m_optParams.end()) {
    LogProcess::Error(CERT_ERR_NOT_FOUND, "[GetOptAttrListNameValue]Can not find the key:" + name, LOG_LOCATION);
    return static_cast<int>(CERT_ERR_NOT_FOUND);
  }
  out = it->second;
  return 0;
}

namespace {

// Text of a string member of "server.p12", empty otherwise.
std::string ManifestText(const Json::Value& entry, const char* member) {
  try {
    if (entry.isObject() && entry.isMember(member)) return entry[member].asString();
  } catch (const std::exception& e) {
    LogProcess::Error(0, std::string("json exception:") + e.what() + member, LOG_LOCATION);
  } catch (...) {
    LogProcess::Error(0, std::string("json exception unknow what ") + member, LOG_LOCATION);
  }
  return "";
}

}  // namespace

int ParseCertConfigJson(const std::string& path, SslSettings& settings) {
  std::ifstream in(path);
  if (!in) {
    LogProcess::Error(CERT_ERR_OPEN, "[ParseCertConfigJson]open file failed " + path, LOG_LOCATION);
    return static_cast<int>(CERT_ERR_OPEN);
  }
  Json::Value root;
  Json::CharReaderBuilder builder;
  std::string errors;
  if (!Json::parseFromStream(builder, in, &root, &errors)) {
    LogProcess::Error(CERT_ERR_JSON, "[ParseCertJsonConfig]read file failed " + path, LOG_LOCATION);
    return static_cast<int>(CERT_ERR_JSON);
  }
  Json::Value entry;
  if (root.isObject() && root["filelist"].isObject()) entry = root["filelist"]["server.p12"];
  settings.keyPassword = ManifestText(entry, "keyPass");
  settings.storePassword = ManifestText(entry, "storePass");
  settings.keyStoreFile = "server.p12";
  settings.trustFile = "trust.cer";
  if (settings.keyPassword.empty()) {
    LogProcess::Error(0, "[ParseCertConfigJson]read param keyPass is empty " + path, LOG_LOCATION);
  }
  return 0;
}

int ParseCertConfigXML(const std::string& path, SslSettings& settings) {
  CCertXmlParser parser;
  int rc = parser.LoadCertConfXmlFile(path);
  if (rc != 0) {
    LogProcess::Error(rc, "[ParseCertConfigXML]load certificateConfig failed:" + path, LOG_LOCATION);
    return rc;
  }
  ParamList trust;
  rc = parser.GetCertAttrListNameValue("trust", trust);
  if (rc != 0) {
    LogProcess::Error(rc, "[ParseCertConfigXML]get trust attribute failed:" + path, LOG_LOCATION);
    return rc;
  }
  for (const auto& [name, value] : trust) {
    if (name == "type") settings.trustType = value;
    if (name == "file") settings.trustFile = value;
  }
  settings.trustFile = "trust/" + settings.trustType + "/" + settings.trustFile;
  ParamList keyStore;
  rc = parser.GetCertAttrListNameValue("keyStore", keyStore);
  if (rc != 0) {
    LogProcess::Error(rc, "[ParseCertConfigXML]get keyStore attribute failed:" + path, LOG_LOCATION);
    return rc;
  }
  for (const auto& [name, value] : keyStore) {
    if (name == "type") settings.keyStoreType = value;
    if (name == "file") settings.keyStoreFile = value;
    if (name == "storePassword") settings.storePassword = value;
    if (name == "keyPassword") settings.keyPassword = value;
  }
  settings.keyStoreFile = "keyStore/" + settings.keyStoreType + "/" + settings.keyStoreFile;
  return 0;
}

int ParseCertOptionXml(const std::string& path, SslSettings& settings) {
  CCertXmlParser parser;
  int rc = parser.LoadOptionXmlFile(path);
  if (rc != 0) {
    LogProcess::Error(rc, "[ParseCertOptionXml]load option failed:" + path, LOG_LOCATION);
    return rc;
  }
  ParamList options;
  rc = parser.GetOptAttrListNameValue("options", options);
  if (rc != 0) {
    LogProcess::Error(rc, "[ParseCertOptionXml]get options attribute failed:" + path, LOG_LOCATION);
    return rc;
  }
  for (const auto& [name, value] : options) {
    if (name == "version") settings.version = value;
    if (name == "enableAuthPeer") settings.enableAuthPeer = value;
    if (name == "enableSessionReuse") settings.enableSessionReuse = value;
    if (name == "enableAuthHost") settings.enableAuthHost = value;
  }
  return 0;
}

int ParseCertConfig(const std::string& certPath, SslSettings& settings) {
  const std::string manifest = certPath + "/manifest.json";
  const std::string xml = certPath + "/certificateConfig.xml";
  const std::string option = certPath + "/option.xml";
  int rc = ZETO_OS::access(manifest.c_str(), 0, "UTF-8") == 0 ? ParseCertConfigJson(manifest, settings)
                                                                : ParseCertConfigXML(xml, settings);
  if (rc != 0) {
    LogProcess::Error(rc, "Parse certificate config file failed.", LOG_LOCATION);
    return rc;
  }
  if (ZETO_OS::access(option.c_str(), 0, "UTF-8") != 0) {
    LogProcess::Info("The option.xml is not exist on internal.", LOG_LOCATION);
    return 0;
  }
  rc = ParseCertOptionXml(option, settings);
  if (rc != 0) LogProcess::Error(rc, "Parse option.xml failed.", LOG_LOCATION);
  return rc;
}

namespace {

void SetSSlVersion(CURL* curl, const std::string& version) {
  static const struct {
    const char* text;
    long value;
    const char* message;
  } table[] = {
      {"SSLv3", CURL_SSLVERSION_SSLv3, "[SetSSLParam]set CURLOPT_SSLVERSION s3 failed, urlCode:"},
      {"SSLv23", CURL_SSLVERSION_SSLv2, "[SetSSLParam]set CURLOPT_SSLVERSION s2 failed, urlCode:"},
      {"TLSv1", CURL_SSLVERSION_TLSv1, "[SetSSLParam]set CURLOPT_SSLVERSION t1 failed, urlCode:"},
      {"TLSv1.1", CURL_SSLVERSION_TLSv1_1, "[SetSSLParam]set CURLOPT_SSLVERSION t11 failed, urlCode:"},
      {"TLSv1.2", CURL_SSLVERSION_TLSv1_2, "[SetSSLParam]set CURLOPT_SSLVERSION t12 failed, urlCode:"},
      // A refused TLSv1.3 is logged with the libcurl result alone.
      {"TLSv1.3", CURL_SSLVERSION_TLSv1_3, ""},
  };
  for (const auto& row : table) {
    if (version == row.text) {
      Option(curl_easy_setopt(curl, CURLOPT_SSLVERSION, row.value), row.message);
      return;
    }
  }
}

}  // namespace

int SetSSLParam(CURL* curl, const std::string& certPath, SslSettings& settings) {
  int rc = ParseCertConfig(certPath, settings);
  if (rc != 0) {
    LogProcess::Error(rc, "[SetSSLParam]ParseCertConfig failed.", LOG_LOCATION);
    return rc;
  }
  Option(curl_easy_setopt(curl, CURLOPT_SSLCERTTYPE, "P12"), "[SetSSLParam]set CURLOPT_SSLCERTTYPE failed, urlCode:");
  const std::string cert = certPath + "/" + settings.keyStoreFile;
  Option(curl_easy_setopt(curl, CURLOPT_SSLCERT, cert.c_str()), "[SetSSLParam]set CURLOPT_SSLCERT failed, urlCode:");
  std::string plain;
  rc = ZETOAESCipher::decryptEx(settings.keyPassword, plain, ZETOAESCipher::ALGID_AES256_GCM);
  if (rc != 0) {
    LogProcess::Error(static_cast<unsigned int>(rc), "ZETOAESCipher::decryptEx failed, urlCode:" + std::to_string(rc),
                      LOG_LOCATION);
  }
  Option(curl_easy_setopt(curl, CURLOPT_KEYPASSWD, plain.c_str()), "[SetSSLParam]set CURLOPT_KEYPASSWD failed, urlCode:");
  const std::string ca = certPath + "/" + settings.trustFile;
  Option(curl_easy_setopt(curl, CURLOPT_CAINFO, ca.c_str()), "[SetSSLParam]set CURLOPT_CAINFO failed, urlCode:");
  Option(curl_easy_setopt(curl, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL)),
         "[SetSSLParam]set CURLOPT_USE_SSL failed, urlCode:");
  SetSSlVersion(curl, settings.version);
  if (settings.enableAuthPeer == "false") {
    Option(curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 0L), "[SetSSLParam]set CURLOPT_SSL_VERIFYPEER failed, urlCode:");
  }
  if (settings.enableSessionReuse == "false") {
    Option(curl_easy_setopt(curl, CURLOPT_SSL_SESSIONID_CACHE, 0L),
           "[SetSSLParam]set CURLOPT_SSL_SESSIONID_CACHE failed, urlCode:");
  }
  // The server's certificate must name the host of the URL, unless the
  // directory's option.xml explicitly switches that check off.
  const long verifyHost = settings.enableAuthHost == "false" ? 0L : 2L;
  Option(curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, verifyHost), "[SetSSLParam]set CURLOPT_SSL_VERIFYHOST failed, urlCode:");
  SecureWipe(plain);
  plain.clear();
  return rc;
}

std::string GetSSLRootPath() {
  // Without SSL_ROOT the installation's own "etc/ssl/" (not the file system's
  // root).
  if (courier_env::GetEnvValue("SSL_ROOT", false, false).empty()) return courier_env::InstallRoot() + "/etc/ssl/";
  return courier_env::GetEnvValue("SSL_ROOT", false, true);
}

void SetDefCertPath(std::string& path) {
  path = GetSSLRootPath() + "internal";
  LogProcess::Info("The default certificate path is : " + path, LOG_LOCATION);
}

std::string GetNodeDeployType(const std::string& root) {
  const std::string file = root + "etc/oss_cfg/frame/sysdesc.cfg";
  char buffer[1024];
  const errno_t cleared = memset_s(buffer, sizeof(buffer), 0, sizeof(buffer));
  if (cleared != 0) {
    char text[64] = {0};
    snprintf_s(text, sizeof(text), sizeof(text) - 1, "memset_s failed errno: %d", static_cast<int>(cleared));
    LogProcess::Warn(text, LOG_LOCATION);
  }
  int len = sizeof(buffer);
  if (ZetoGetRegString("system_type", buffer, len, file.c_str()) != 1) {
    LogProcess::Warn("It is failed to get system_type from:" + file, LOG_LOCATION);
    return "tolva";
  }
  return buffer;
}
