/*
 * Splits URLs with libcurl and decides from the configuration whether a host and port belong to
 * this deployment. ZetoServiceSignatureFor uses that decision to sign requests to such peers only.
 * ZetoWebPeerOffline looks up which processes serve on a web port and reads their published
 * app_info.json files for process handles; ZetoAwaitWebPeerOnline repeats that look-up until the
 * peer appears or the time is up. Hosts are compared in lower case and without IPv6 brackets, and
 * configuration and files are read anew on each check, so changes take effect without any cache to
 * reset.
 */
#include "ZetoUrl.h"

#include <json/json.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <thread>

#include "NETPPubFiles.h"
#include "SysConfReader.h"
#include "ZetoHostLog.h"
#include "ZetoProcess.h"
#include "ZetoServiceSeal.h"

namespace {

std::string Part(CURLU* u, CURLUPart part) {
  char* text = nullptr;
  // curl allocates the text, so it is copied and handed back with curl_free. An absent part gives
  // an error code and thus empty text, the same as an empty part.
  if (curl_url_get(u, part, &text, 0) != CURLUE_OK || text == nullptr) return std::string();
  std::string out(text);
  curl_free(text);
  return out;
}

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // Makes "[::1]" from a URL equal to "::1" from the configuration.
  if (s.size() >= 2 && s.front() == '[' && s.back() == ']') s = s.substr(1, s.size() - 2);
  return s;
}

bool IsLoopbackName(const std::string& h) {
  // The digits-and-dots test keeps a DNS name such as "127.example" from passing as a loopback
  // address.
  return h == "localhost" || h == "::1" ||
         (h.compare(0, 4, "127.") == 0 && h.find_first_not_of("0123456789.") == std::string::npos);
}

// True when `host` (lower case) reaches the processes' web servers: their
// bind address, or loopback and the service address when they bind a
// loopback or wildcard address.
bool IsWebHost(const std::string& host) {
  ZETOcommon::SysConfReader* conf = ZETOcommon::SysConfReader::Instance();
  std::string bind = Lower(conf->getWebBindAddress());
  if (bind.empty()) bind = "127.0.0.1";
  const bool wildcard = bind == "0.0.0.0" || bind == "::";
  return host == bind || ((wildcard || IsLoopbackName(bind)) && IsLoopbackName(host)) ||
         (wildcard && host == Lower(conf->getLocalServiceIP()));
}

}  // namespace

ZetoUrl::~ZetoUrl() {
  if (m_url != nullptr) curl_url_cleanup(m_url);
}

// May be called again on the same object: the former handle is freed first. After a failure m_url
// is null, so the destructor has nothing left to free.
bool ZetoUrl::Parse(const std::string& url) {
  if (m_url != nullptr) curl_url_cleanup(m_url);
  m_url = curl_url();
  if (m_url == nullptr || curl_url_set(m_url, CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) {
    if (m_url != nullptr) curl_url_cleanup(m_url);
    m_url = nullptr;
    return false;
  }
  m_scheme = Part(m_url, CURLUPART_SCHEME);
  for (char& c : m_scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  m_host = Part(m_url, CURLUPART_HOST);
  for (char& c : m_host) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (m_host.size() >= 2 && m_host.front() == '[' && m_host.back() == ']') m_host = m_host.substr(1, m_host.size() - 2);
  char* port = nullptr;
  // CURLU_DEFAULT_PORT fills in the scheme's port when the URL names none: 443 for https, 80 for
  // http.
  if (curl_url_get(m_url, CURLUPART_PORT, &port, CURLU_DEFAULT_PORT) == CURLUE_OK && port != nullptr) {
    m_port = std::atoi(port);
    curl_free(port);
  }
  m_target = Part(m_url, CURLUPART_PATH);
  if (m_target.empty()) m_target = "/";
  const std::string query = Part(m_url, CURLUPART_QUERY);
  // Path and query form the request target, and the fragment is left out: "/a?x=1#f" gives
  // "/a?x=1".
  if (!query.empty()) m_target += "?" + query;
  m_userInfo = !Part(m_url, CURLUPART_USER).empty() || !Part(m_url, CURLUPART_PASSWORD).empty() ||
               !Part(m_url, CURLUPART_OPTIONS).empty();
  // curl parses other schemes such as ftp too, so they are turned away here.
  if ((m_scheme != "http" && m_scheme != "https") || m_host.empty()) {
    curl_url_cleanup(m_url);
    m_url = nullptr;
    return false;
  }
  return true;
}

// Accepts three kinds of peer in turn: the processes' web servers, the gateways under each
// process's "IR" entry, and the host and port of "rest/url".
bool ZetoIsDeploymentPeer(const std::string& hostGiven, int port) {
  if (port <= 0 || port > 65535 || hostGiven.empty()) return false;
  const std::string host = Lower(hostGiven);
  ZETOcommon::SysConfReader* conf = ZETOcommon::SysConfReader::Instance();

  // The processes' web servers.
  const bool webHost = IsWebHost(host);
  Json::Value processes;
  conf->getValue("processes", processes);
  if (webHost) {
    if (port == conf->getWebPort("")) return true;
    if (processes.isObject()) {
      for (const auto& name : processes.getMemberNames())
        if (conf->getWebPort(name) == port) return true;
    }
  }
  // The resource gateways.
  if (processes.isObject()) {
    for (const auto& name : processes.getMemberNames()) {
      const Json::Value& ir = processes[name]["IR"];
      if (!ir.isObject()) continue;
      const Json::Value& ip = ir["ip"];
      const Json::Value& p = ir["port"];
      // The port may be written as a number or as text. Anything else becomes 0, which cannot
      // match because port is at least 1 here.
      const int irPort = p.isIntegral() ? p.asInt() : (p.isString() ? std::atoi(p.asCString()) : 0);
      if (ip.isString() && Lower(ip.asString()) == host && irPort == port) return true;
    }
  }
  // The platform's REST access point, parsed as every URL is.
  ZetoUrl rest;
  return rest.Parse(conf->getText("rest/url")) && !rest.HasUserInfo() && rest.Host() == host && rest.Port() == port;
}

// Returns empty text when the request is not to be signed: no parsed URL, user info in it, a peer
// outside the deployment, or a process id that does not fit 16 bits. Without the range test the
// cast below would turn 0x10001 into 1.
std::string ZetoServiceSignatureFor(const ZetoUrl& url, const std::string& method, const std::string& body,
                                    const std::vector<std::pair<std::string, std::string>>& headers) {
  const uint32_t procId = ZetoGetProcId();
  if (url.Handle() == nullptr || url.HasUserInfo() || procId == 0 || procId > 0xFFFF ||
      !ZetoIsDeploymentPeer(url.Host(), url.Port()))
    return std::string();
  return ZETOsm::SignRequest(method, url.Target(), body, headers, static_cast<uint16_t>(procId), ZetoGetProcHandle());
}

// Answers true only on positive evidence: at least one entry with a LaunchHandle belongs to a
// process on that port, and none of these entries holds a handle. Unknown hosts, ports no process
// serves and an unreadable publication root all give false, so callers go ahead as for an online
// peer.
bool ZetoWebPeerOffline(const std::string& hostGiven, int port) {
  if (port <= 0 || port > 65535 || hostGiven.empty() || !IsWebHost(Lower(hostGiven))) return false;
  ZETOcommon::SysConfReader* conf = ZETOcommon::SysConfReader::Instance();
  Json::Value processes;
  conf->getValue("processes", processes);
  if (!processes.isObject()) return false;
  std::set<std::string> names;  // the processes serving on that port
  for (const auto& name : processes.getMemberNames())
    if (conf->getWebPort(name) == port) names.insert(name);
  if (names.empty()) return false;
  std::map<std::string, std::string> files;
  if (NETP::getFullPubFileList(files) != NETP::PUBFILE_OK) return false;
  bool supervised = false;
  for (const auto& kv : files) {
    Json::Value app;
    Json::CharReaderBuilder b;
    std::string errs;
    std::ifstream in(kv.first);
    if (!in || !Json::parseFromStream(b, in, &app, &errs) || !app.isObject() || !app["AppName"].isString() ||
        names.count(app["AppName"].asString()) == 0 || !app["ProcessInfo"].isArray())
      continue;
    for (const Json::Value& e : app["ProcessInfo"]) {
      if (!e.isObject() || !e.isMember("LaunchHandle")) continue;  // its handle is not kept current
      supervised = true;
      const Json::Value& id = e["ProcessID"];
      const Json::Value& handle = e["ProcessHandle"];
      // The process itself, and a peer that holds a handle, are online.
      if (id.isString() && std::atoi(id.asCString()) != 0 &&
          static_cast<uint32_t>(std::atoi(id.asCString())) == ZetoGetProcId())
        return false;
      if (handle.isString() && !handle.asString().empty() && handle.asString() != "0") return false;
    }
  }
  return supervised;
}

bool ZetoAwaitWebPeerOnline(const ZetoUrl& url, int maxWaitMs) {
  if (!ZetoWebPeerOffline(url.Host(), url.Port())) return true;
  // The caller's limit can shorten the wait but not extend it beyond kZetoPeerOnlineWaitMs. The
  // steady clock keeps changes of the system time from stretching or cutting it.
  const auto end =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(std::min(maxWaitMs, kZetoPeerOnlineWaitMs));
  // A last sleep may begin just before the end, so the wait can overrun by about 200 ms plus one
  // check. With a limit of 0 the loop is skipped and the first check alone decides.
  while (std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    if (!ZetoWebPeerOffline(url.Host(), url.Port())) return true;
  }
  ZetoHostLog(ZETO_HLOG_WARN, "http", "the process serving on %s:%d is not online: request to %s not sent",
              url.Host().c_str(), url.Port(), url.Target().c_str());
  return false;
}
