#include "PlinthSecurity.h"

#include <json/json.h>
#include <strings.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <mutex>

#include "CmdMSG.h"
#include "HttpMsgOper.h"
#include "LocationInfo.h"
#include "MantleCheckAccess.h"
#include "MantlePaths.h"
#include "PlinthLog.h"
#include "PlinthProcess.h"
#include "PlinthSecurityInternal.h"
#include "PlinthText.h"
#include "PlinthTrace.h"
#include "SMInfoCheckMgr.h"
#include "ZETOCheckAccess.h"
#include "ZetoAppMgr.h"
#include "ZetoProcess.h"
#include "ZetoSecurityToken.h"
#include "ZetoStaticLockOnce.h"
#include "securec.h"

namespace Plinth {
namespace {

LocationInfo Here(const char* method, int line) { return LocationInfo("api", method, line); }

bool SameIp(const std::string& a, const std::string& b) { return strcasecmp(a.c_str(), b.c_str()) == 0; }

// A token is valid when the security service says so (with the user check).
unsigned int ValidOrRefuse(const std::string& token, const char* refusedText) {
  const bool checkUser = true;
  if (ZETOCheckAccess::isValidToken(token, checkUser) != 0) {
    LogError(PLINTH_TOKEN_REFUSED, refusedText, Here("CheckTokenValid", __LINE__));
    return PLINTH_TOKEN_REFUSED;
  }
  TraceInfo("[CheckTokenValid] check token return TE_SUCCEED.");
  return 0;
}

bool VerifyBySystemIpWhiteList(const std::string& clientIp) {
  std::string base = GetHttpReqHeadByIsInfoCfg();
  COURIER::CHttpMsgOper http;
  COURIER::s_HttpMsgRsp rsp;
  std::list<COURIER::s_HttpHeader> headers;
  int rc = http.SendHttpMsg_Get(base + "/svc/is/v2/abs/systems/local/ip_whitelist", headers, rsp, 60);
  if (rc != 0 || rsp.lStatusCode != 200) {
    LogError(static_cast<unsigned int>(rc),
             Format("verifyWebClientBySystemIpWhiteList fail, rsp:%s, lStatusCode:%d", rsp.strRspBody.c_str(),
                    static_cast<int>(rsp.lStatusCode)),
             Here("verifyWebClientBySystemIpWhiteList", __LINE__));
    return false;
  }
  return IpWhiteListBodyAdmits(rsp.strRspBody, clientIp);
}

CmdMSG* OrCurrent(CmdMSG* msg) { return msg != nullptr ? msg : ZetoMsgCurrent(); }

}  // namespace

void TEStr2Ip(const char* text, unsigned int& addr) {
  addr = 0;
  if (text == nullptr || *text == '\0' || *text == '.') return;
  std::string s(text);
  size_t pos = 0;
  int parts = 0;
  while (true) {
    size_t dot = s.find('.', pos);
    std::string part = s.substr(pos, dot == std::string::npos ? std::string::npos : dot - pos);
    size_t b = part.find_first_not_of(' ');
    size_t e = part.find_last_not_of(' ');
    part = b == std::string::npos ? std::string() : part.substr(b, e - b + 1);
    if (part.empty() || part.find_first_not_of("0123456789") != std::string::npos) return;
    // More than three digits after leading zeros is 1000 or more: it stops
    // the walk without being read, so the read never overflows.
    const size_t lead = part.find_first_not_of('0');
    if (lead != std::string::npos && part.size() - lead > 3) return;
    unsigned int v = 0;
    if (sscanf_s(part.c_str(), "%u", &v) != 1) {
      Trace("[TEStr2Ip] sscanf_s failed.");
      return;
    }
    if (v >= 256 || parts == 4) return;
    addr = addr * 256 + v;
    ++parts;
    if (dot == std::string::npos) return;
    pos = dot + 1;
    if (pos >= s.size()) return;
  }
}

bool IsInRemoteClient(const std::string& ip) {
  const char* root = std::getenv("OSS_ROOT");
  LocationInfo loc = Here("IsInRemoteClient", __LINE__);
  if (root == nullptr) {
    LogError(PLINTH_REMOTE_CLIENT_LIST_ERROR, "IsInRemoteClient getenv OSS_ROOT faild", loc);
    return false;
  }
  std::ifstream in(std::string(root) + "/../manager/etc/sysconf/nodelists.json");
  if (!in) {
    LogError(PLINTH_REMOTE_CLIENT_LIST_ERROR, "[ParseJsonFile]open file failed nodelists.json", loc);
    return false;
  }
  Json::Value doc;
  Json::CharReaderBuilder rb;
  std::string errs;
  if (!Json::parseFromStream(rb, in, &doc, &errs) || !doc.isObject()) {
    LogError(PLINTH_REMOTE_CLIENT_LIST_ERROR, "[ParseJsonFile]parse file failed nodelists.json", loc);
    return false;
  }
  std::vector<std::string> ips;
  const Json::Value& nodes = doc["nodeList"];
  if (nodes.isObject()) {
    for (unsigned i = 0; i < nodes.size(); ++i) {
      const Json::Value& node = nodes[std::to_string(i)];
      if (!node.isObject() || !node["hostname"].isString()) continue;
      std::string host = node["hostname"].asString();
      if (host.find("ZADIdoVuvora") == std::string::npos && host.find("NMS_Server") == std::string::npos) continue;
      const Json::Value& addrs = node["IPAddresses"];
      if (!addrs.isArray()) continue;
      for (const auto& a : addrs)
        if (a.isObject() && a["IP"].isString()) ips.push_back(a["IP"].asString());
    }
  }
  if (ips.empty()) return false;
  LogInfo("[IsInRemoteClient] the num of clientIP from nodelists.json is : " + std::to_string(ips.size()), loc);
  // A client without an address is not matched by a blank entry.
  for (const auto& a : ips)
    if (!ip.empty() && SameIp(Trim(a), ip)) return true;
  return false;
}

bool IpWhiteListBodyAdmits(const std::string& body, const std::string& ip) {
  if (body.size() <= 6) {
    LogDebug("verifyWebClientBySystemIpWhiteList [GET] oHttpMsgRsp.strRspBody is NULL !",
             Here("verifyWebClientBySystemIpWhiteList", __LINE__));
    return false;
  }
  std::string inner = body.substr(1, body.size() - 2);
  std::string clean;
  for (char c : inner)
    if (c != '"') clean += c;
  std::vector<std::string> pieces;
  Split(pieces, clean, ",");
  for (const auto& p : pieces)
    if (!ip.empty() && SameIp(Trim(p), ip)) return true;
  return false;
}

int SetPreWorkForMessage() {
  Trace("[SetPreWorkForMessage] Begin to set prework for every message.");
  int rc = SetPreWorkTaskMsgFunc(&PreworkMessage);
  if (rc == 0) {
    Trace("[SetPreWorkForMessage] Set prework for message success.");
  } else {
    Trace("[SetPreWorkForMessage] Set prework for message fail, retCode = %d", rc);
  }
  return rc;
}

int PreworkMessage(CmdMSG* msg) {
  std::string token;
  int r = ZetoMsgGetToken(token, nullptr);
  if (r == -1) {
    // A token that cannot be read cannot be vouched for: drop the message.
    Trace("[PreworkMessage] Get message's token fail, retCode = 1");
    return 0;
  }
  if (r != 1) return 1;
  std::vector<std::string> list;
  if (QWhiteList* wl = QWhiteList::Instance()) wl->GetWhiteList(list);
  if (msg == nullptr) {
    Trace("[PreworkMessage] pMsg is NULL.");
    return 0;
  }
  std::string code = std::to_string(msg->m_ulCmdCode);
  for (const auto& e : list) {
    if (e == code) {
      Trace("[PreworkMessage] Q interface with token is illegal, ignore");
      return 0;
    }
  }
  const bool checkUser = false;
  if (ZETOCheckAccess::isValidToken(token, checkUser) != 0) {
    Trace("[PreworkMessage] Message's token is invalid, cmdcode=%d", static_cast<int>(msg->m_ulCmdCode));
    return 0;
  }
  return 1;
}

int checkMsgFromTrustDomain(CmdMSG* msg) {
  std::string token;
  int r = ZetoMsgGetToken(token, msg);
  if (r == -1) Trace("get token failed!");
  return r;
}

unsigned int CheckTokenValid(CmdMSG* msg, std::string& token) {
  Trace("[CheckTokenValid] start to Check Token !");
  int r = ZetoMsgGetToken(token, msg);
  if (r == 0) {
    TraceInfo("[ZetoMsgGetToken] the pMsg is not include Token ! return TE_SUCCEED ");
    return 0;
  }
  // A token that cannot be read goes on as the empty token, which no way
  // below admits: each one asks for a valid token.
  std::string ip = ZetoMsgGetSIP(OrCurrent(msg));
  if (IsInRemoteClient(ip)) {
    // Clients on the node list need no ACL entry; their token must still be valid.
    TraceInfo("[IsInRemoteClient] the strIP is include by remote client IPList ! return TE_SUCCEED ");
    return ValidOrRefuse(token, "[CheckTokenValid]nodelist:isValidToken ,check token is invalid !");
  }
  if (ZETOsm::SMInfoCheckMgr::verifyTokenACL(token, ip)) {
    return ValidOrRefuse(token, "[CheckTokenValid]:isValidToken ,check token is invalid !");
  }
  if (ns_mantlekit::IsCloudNode() && VerifyBySystemIpWhiteList(ip)) {
    return ValidOrRefuse(token, "[CheckTokenValid]br2:isValidToken ,check token is invalid !");
  }
  TraceError(PLINTH_TOKEN_REFUSED, "[CheckTokenValid] check token return ERROR.");
  return PLINTH_TOKEN_REFUSED;
}

unsigned int GetUserIDFromToken(unsigned int& userId) {
  std::string token;
  if (CheckTokenValid(nullptr, token) != 0) {
    TraceInfo("check token error.");
    return 0xFFFFFFFF;
  }
  if (ZETOCheckAccess::getUserIDfromToken(token, userId) != 0) {
    TraceInfo("get userid from token error.");
    return 0xFFFFFFFF;
  }
  return userId;
}

unsigned int getClientIP() {
  std::string token;
  ZetoMsgGetToken(token, nullptr);
  if (token.empty()) return 0;
  ZETOsm::SecurityToken octets(reinterpret_cast<const unsigned char*>(token.data()), token.size());
  ZETOsm::StandSecurityToken parsed(octets);
  unsigned int addr = 0;
  TEStr2Ip(parsed.getTerminalID().c_str(), addr);
  return addr;
}

namespace {
unsigned int CheckRight(int cmd, int otid, int ostid, const std::vector<int>& neIds) {
  std::string token;
  int r = ZetoMsgGetToken(token, nullptr);
  if (r == 0) return 0;
  if (r == -1) {
    Trace("get token failed !");
    return PLINTH_RIGHT_TOKEN_READ_FAILED;
  }
  std::vector<ZetoRight> rights;
  for (int ne : neIds) rights.push_back(ZetoRight{otid, ostid, ne, cmd});
  std::vector<int> results;
  int rc = ns_mantlekit::ZETOCheckAccess::checkAccess(token, rights, results);
  if (rc != 0) {
    Trace("checkAccess failed,errcode:%d", rc);
    return PLINTH_RIGHT_CHECK_FAILED;
  }
  if (results.size() != rights.size()) {
    Trace("result from sm is not complate,errcode:%d,vecRights.size():%d, results.size():%d",
          static_cast<int>(PLINTH_RIGHT_CHECK_FAILED), static_cast<int>(rights.size()),
          static_cast<int>(results.size()));
    return PLINTH_RIGHT_CHECK_FAILED;
  }
  for (size_t i = 0; i < results.size(); ++i) {
    if (results[i] != 1) {
      Trace("CheckRight failed ,errorcode:%d,cmd:%d, otid:%d, ostid:%d, neid:%d",
            static_cast<int>(PLINTH_RIGHT_MISSING), cmd, otid, ostid, rights[i].OID);
      return PLINTH_RIGHT_MISSING;
    }
  }
  return 0;
}
}  // namespace

unsigned int CheckRightNotNeOper(int cmdCode, int objTypeId, int objSubTypeId) {
  return CheckRight(cmdCode, objTypeId, objSubTypeId, std::vector<int>{0});
}

struct QWhiteList::Impl {
  std::mutex lock;
  std::vector<std::string> entries;
};

namespace {
QWhiteList*& WhiteListSlot() {
  static QWhiteList* p = nullptr;
  return p;
}
}  // namespace

QWhiteList::QWhiteList() : m_pImpl(new Impl) {}
QWhiteList::~QWhiteList() = default;

QWhiteList* QWhiteList::Instance() {
  return ZetoMakeUnderStaticLock(WhiteListSlot(), [] { return new QWhiteList(); });
}

void QWhiteList::Destroy() {
  ZetoDestroyUnderStaticLock(WhiteListSlot(), [](QWhiteList* p) { delete p; });
}

int QWhiteList::Init(const std::string& dir) {
  unsigned int proc = ZetoGetProcId() & 0xFFFF;
  if (proc == 0) {
    LogError(0xFFFFFFFF, "Get procId error!", Here("QWhiteList::Init", __LINE__));
    return -1;
  }
  std::ifstream in(dir + std::to_string(proc) + "_QWhiteList.properties");
  if (!in) {
    LogWarn("WhiteList is not exist!", Here("QWhiteList::Init", __LINE__));
    return 0;
  }
  std::lock_guard<std::mutex> lock(m_pImpl->lock);
  std::string line;
  while (std::getline(in, line)) {
    std::string t = Trim(line);
    if (t.empty() || t[0] == '#') continue;
    m_pImpl->entries.push_back(t);
  }
  in.close();
  return 0;
}

void QWhiteList::GetWhiteList(std::vector<std::string>& out) {
  std::lock_guard<std::mutex> lock(m_pImpl->lock);
  out = m_pImpl->entries;
}

}  // namespace Plinth
