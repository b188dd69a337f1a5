/*
 * Sends requests over one of two routes and fills the caller's response. The verb methods meet in
 * Send, which checks the headers and picks the route: URLs under the IR base go to a CHttpClient
 * made for that call, others to this object's libcurl handle under m_mutex. That handle is created
 * by the first request that needs it and then reused, so options pointing into one call must be
 * taken back by ResetCurlOptToNull before the next. Failures come back as HTTPMSG codes, while the
 * HTTP status travels in the response.
 */
#include <atomic>
#include <cctype>
#include <ctime>

#include "CHttpClient.h"
#include "HttpMsgOperImpl.h"
#include "LogProcess.h"
#include "OpenProxyMgr.h"
#include "PlatformEnv.h"
#include "StringUtils.h"
#include "ZetoProcess.h"
#include "ZetoUrl.h"

using COURIER::s_HttpHeader;
using COURIER::s_HttpMsgReq;
using COURIER::s_HttpMsgRsp;

namespace {

std::string CurlText(CURLcode rc) { return std::to_string(static_cast<int>(rc)); }

void LogError(int code, const std::string& text, const LocationInfo& where) {
  LogProcess::Error(static_cast<unsigned int>(code), text, where);
}

bool IsBinlog(const std::string& url) { return url.find("/binlog/") != std::string::npos; }

// Serves both body and headers; the target string decides which is collected. libcurl may call it
// many times for one reply, hence the append. Returning less than size * count would make libcurl
// abort the transfer, so the full count is returned even when there is nowhere to store the data.
size_t WriteDataCallback(char* data, size_t size, size_t count, void* target) {
  if (data != nullptr && target != nullptr) static_cast<std::string*>(target)->append(data, size * count);
  return size * count;
}

bool EqualsNoCase(const std::string& a, const char* b) {
  size_t i = 0;
  for (; i < a.size() && b[i] != '\0'; ++i) {
    // The casts matter because tolower is undefined for negative values, which a plain char above
    // 0x7F can be.
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  }
  // Both texts must end together: "Content" against "Content-Type" stops at i = 7 with '-' left
  // over, so they differ.
  return i == a.size() && b[i] == '\0';
}

// Atomic because SendPlatform makes route ids without holding m_mutex, and other client objects
// have mutexes of their own.
std::atomic<unsigned long> g_routeSequence{0};

}  // namespace

// Two ids made within the same second differ by the sequence: with instance "7" at second 1000,
// the first two are "RouteID-7-1000-0" and "RouteID-7-1000-1". The sequence starts at 0 again in a
// new process, where the seconds tell the runs apart.
std::string MakeRouteId() {
  const std::string instance = courier_env::GetEnvValue("PROCESS_INSTANCE_ID", false, false);
  const unsigned long seconds = static_cast<unsigned long>(std::time(nullptr));
  const unsigned long sequence = g_routeSequence.fetch_add(1);
  return "RouteID-" + instance + "-" + std::to_string(seconds) + "-" + std::to_string(sequence);
}

std::string MakeHeaderLine(const std::string& name, const std::string& value) { return name + ": " + value; }

// Accepts the token characters HTTP allows in a field name. "X-Request-Id" passes; "X Id" and
// "X:Id" fail, since a space or colon would change where the name ends. An empty name is refused.
bool IsHeaderName(const std::string& s) {
  if (s.empty()) return false;
  for (unsigned char c : s) {
    if (std::isalnum(c)) continue;
    if (std::string("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) == std::string::npos) return false;
  }
  return true;
}

// An empty value is accepted. Other control bytes, such as a tab, pass as well; just the bytes
// that could end the line or the C string are refused.
bool IsHeaderValue(const std::string& s) {
  for (unsigned char c : s) {
    if (c == '\r' || c == '\n' || c == '\0') return false;
  }
  return true;
}

// A header name for a log line: control bytes as "?".
std::string Printable(const std::string& s) {
  // Long names are cut to 64 bytes, so a refused header cannot flood the log.
  std::string out = s.substr(0, 64);
  for (char& c : out) {
    // Without the cast, bytes from 0x80 up would be negative where char is signed and would be
    // replaced too.
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
  }
  return out;
}

std::string DefaultUserAgent() {
  // Keeps the low 16 bits of each number: process id 70000 with handle 5 gives "4464_5", as 70000
  // - 65536 = 4464.
  return std::to_string(static_cast<int>(ZetoGetProcId() & 0xFFFF)) + "_" +
         std::to_string(static_cast<int>(ZetoGetProcHandle() & 0xFFFF));
}

CCurlGlobalEnv::CCurlGlobalEnv() {
  // Must run before the first curl_easy_init. Init calls Instance in the constructors, and handles
  // are made later, in InitHttpBaseParam.
  curl_global_init(CURL_GLOBAL_ALL);
  SetDefCertPath(m_defCertPath);
}

CCurlGlobalEnv* CCurlGlobalEnv::Instance() {
  // Made once, thread-safely, and kept until the process ends; libcurl's
  // global clean-up is never called.
  static CCurlGlobalEnv* env = new CCurlGlobalEnv();
  return env;
}

CHttpMsgOperImpl::CHttpMsgOperImpl() {
  const int rc = Init("");
  // A constructor has no return code, so the failure is just logged. No libcurl handle exists yet
  // at this point.
  if (rc != 0) LogError(rc, "[CHttpMsgOper]Init Fail.", LOG_LOCATION);
}

CHttpMsgOperImpl::CHttpMsgOperImpl(const std::string& certPath) {
  LogProcess::Info("new cert path:" + certPath, LOG_LOCATION);
  std::string dir = certPath;
  // A path starting with "/" is used as given. Anything else is taken as relative to the SSL root:
  // "abc" becomes GetSSLRootPath() + "abc", and an empty path becomes the root itself.
  if (dir.empty() || dir[0] != '/') {
    if (CCurlGlobalEnv::Instance() == nullptr) {
      LogError(COURIER::HTTPMSG_INTERNAL, "[CHttpMsgOperImpl] Init Global Env Fail.", LOG_LOCATION);
    } else {
      dir = GetSSLRootPath() + dir;
    }
  }
  const int rc = Init(dir);
  if (rc != 0) LogError(rc, "[CHttpMsgOper]Init with cert path Fail.", LOG_LOCATION);
}

CHttpMsgOperImpl::~CHttpMsgOperImpl() {
  // The handle is still null when no request has taken the libcurl route.
  if (m_curl != nullptr) curl_easy_cleanup(m_curl);
}

int CHttpMsgOperImpl::Init(const std::string& certPath) {
  // Called by the constructors while no handle exists. Calling it on an object in use would drop
  // the handle without cleaning it up.
  m_curl = nullptr;
  m_inited = false;
  m_certPath = certPath;
  m_ssl = SslSettings();
  CCurlGlobalEnv* env = CCurlGlobalEnv::Instance();
  if (env == nullptr) {
    LogError(COURIER::HTTPMSG_INTERNAL, "[CHttpMsgOper]Init Curl Global Env Fail.", LOG_LOCATION);
    return COURIER::HTTPMSG_INTERNAL;
  }
  // A single space counts as "no path given", like an empty text.
  if (m_certPath.empty() || m_certPath == " ") m_certPath = env->DefCertPath();
  return 0;
}

// Folds libcurl's result codes into the smaller HTTPMSG set. For example 28, an expired time
// limit, gives HTTPMSG_TIMEOUT, and 7, a failed connection, has no case of its own and gives
// HTTPMSG_TRANSFER.
int CHttpMsgOperImpl::MapCurlCode(CURLcode rc) {
  const int code = static_cast<int>(rc);
  switch (code) {
    case 0:
      return 0;
    case 12:
    case 28:
      return COURIER::HTTPMSG_TIMEOUT;
    case 55:
    case 65:
      return COURIER::HTTPMSG_SEND;
    case 10:
    case 22:
    case 56:
      return COURIER::HTTPMSG_RECV;
    case 35:
    case 53:
    case 54:
    case 58:
    case 59:
    case 77:
    case 82:
    case 83:
      return COURIER::HTTPMSG_TLS;
    case 51:
      return COURIER::HTTPMSG_BAD_URL;
    default:
      // Numbers outside 0 to 88 are kept apart from the ordinary transfer errors.
      return code > 88 || code < 0 ? COURIER::HTTPMSG_BAD_URL : COURIER::HTTPMSG_TRANSFER;
  }
}

bool CHttpMsgOperImpl::IsLocalUrl(const std::string& url) {
  // Looks for the host right after "://", so a port or path may follow. The answer goes from Send
  // down to InitHttpBaseParam, where it takes part in the proxy choice.
  return url.find("://127.0.0.1") != std::string::npos || url.find("://localhost") != std::string::npos;
}

bool CHttpMsgOperImpl::IsIRBaseUrl(const std::string& url) {
  const std::string base = courier_env::GetIRBaseURL();
  return !base.empty() && url.find(base + "/") != std::string::npos;
}

// Translates the type numbers used in this class into those of the platform client; SendPlatform
// casts the result to HTTPOPERATIONTYPE.
int CHttpMsgOperImpl::GetHttpVerb(int httpType) {
  switch (httpType) {
    case HTTP_TYPE_GET:
      return HTTP_OPERATION_GET;
    case HTTP_TYPE_POST:
      return HTTP_OPERATION_POST;
    case HTTP_TYPE_PUT:
      return HTTP_OPERATION_PUT;
    case HTTP_TYPE_DEL:
      return HTTP_OPERATION_DEL;
    default:
      return HTTP_OPERATION_OTHER;
  }
}

bool CHttpMsgOperImpl::ParseHttpUrl(const std::string& url, std::string& scheme, std::string& host, int& port,
                                    std::string& path) {
  const size_t sep = url.find("://");
  if (sep == std::string::npos) return false;
  scheme = url.substr(0, sep);
  const size_t start = sep + 3;
  // The search starts behind "://", so the slashes of the scheme are not taken for the path.
  const size_t slash = url.find('/', start);
  std::string hostPort;
  if (slash == std::string::npos) {
    hostPort = url.substr(start);
    path = "/";
  } else {
    hostPort = url.substr(start, slash - start);
    path = url.substr(slash);
  }
  // Used when no colon introduces a port: 443 for exactly "https", 80 for any other scheme text.
  const int defaultPort = scheme == "https" ? 443 : 80;
  std::string portText;
  bool hasPort = false;
  // An IPv6 address has colons of its own, so a port colon is looked for only after the closing
  // bracket. The brackets stay in the host.
  const size_t bracket = hostPort.rfind(']');
  if (bracket != std::string::npos) {
    const size_t colon = hostPort.find(':', bracket);
    if (colon != std::string::npos) {
      host = hostPort.substr(0, colon);
      portText = hostPort.substr(colon + 1);
      hasPort = true;
    } else {
      host = hostPort.substr(0, bracket + 1);
    }
  } else {
    const size_t colon = hostPort.rfind(':');
    if (colon != std::string::npos) {
      host = hostPort.substr(0, colon);
      portText = hostPort.substr(colon + 1);
      hasPort = true;
    } else {
      host = hostPort;
    }
  }
  if (!hasPort) {
    port = defaultPort;
    return true;
  }
  long value = 0;
  // Reading stops at the first non-digit or once the value reaches 100000. The largest result is
  // therefore 999999, from 99999 and one more digit, which fits an int.
  for (size_t i = 0; i < portText.size() && std::isdigit(static_cast<unsigned char>(portText[i])) && value < 100000;
       ++i) {
    value = value * 10 + (portText[i] - '0');
  }
  port = static_cast<int>(value);
  return true;
}

int CHttpMsgOperImpl::Send(int httpType, const char* name, const char* failText, const std::string& url,
                           const s_HttpMsgReq& req, s_HttpMsgRsp& rsp, long timeout) {
  // A header line is never allowed to end early: a CR, LF or NUL in a value
  // would start a header (or a request) of the caller's making.
  for (const s_HttpHeader& h : req.lstHttpHeader) {
    if (!IsHeaderName(h.strName) || !IsHeaderValue(h.strValue)) {
      LogError(COURIER::HTTPMSG_INTERNAL,
               std::string(name) + "refused header \"" + Printable(h.strName) + "\": CR, LF, NUL or a bad name",
               LOG_LOCATION);
      return COURIER::HTTPMSG_INTERNAL;
    }
  }
  // Worked out here from the URL text and handed on, because the lower steps receive it as a flag.
  const bool local = IsLocalUrl(url);
  int rc;
  // The platform route takes no lock, as SendPlatform works with a client, request and response of
  // its own. The other route shares m_curl and m_inited, so its requests on one object run one
  // after another and a slow one holds up the rest.
  if (IsIRBaseUrl(url)) {
    rc = SendHttpMsgWithBody(httpType, url, req, rsp, timeout, true, local);
  } else {
    std::lock_guard<std::mutex> lock(m_mutex);
    rc = SendHttpMsgWithBody(httpType, url, req, rsp, timeout, false, local);
  }
  if (rc != 0) LogError(rc, failText, LOG_LOCATION);
  return rc;
}

int CHttpMsgOperImpl::SendHttpMsg_Post(const std::string& url, const s_HttpMsgReq& req, s_HttpMsgRsp& rsp,
                                       long timeout) {
  return Send(HTTP_TYPE_POST, "[SendHttpMsg_Post]", "[SendHttpMsg_Post]SendHttpMsgWithBody fail.", url, req, rsp,
              timeout);
}

int CHttpMsgOperImpl::SendHttpMsg_Put(const std::string& url, const s_HttpMsgReq& req, s_HttpMsgRsp& rsp,
                                      long timeout) {
  return Send(HTTP_TYPE_PUT, "[SendHttpMsg_Put]", "[SendHttpMsg_Put]SendHttpMsgWithBody fail.", url, req, rsp, timeout);
}

int CHttpMsgOperImpl::SendHttpMsg_Del(const std::string& url, const s_HttpMsgReq& req, s_HttpMsgRsp& rsp,
                                      long timeout) {
  return Send(HTTP_TYPE_DEL, "[SendHttpMsg_Del]", "[SendHttpMsg_Del]SendHttpMsgWithBody fail.", url, req, rsp, timeout);
}

int CHttpMsgOperImpl::SendHttpMsg_Get(const std::string& url, const std::list<s_HttpHeader>& headers,
                                      s_HttpMsgRsp& rsp, long timeout) {
  s_HttpMsgReq req;
  // Makes "application/json" the default Content-Type, used when the caller's headers name none.
  req.iContentType = 1;
  req.lstHttpHeader = headers;
  return Send(HTTP_TYPE_GET, "[SendHttpMsg_Get]", "[SendHttpMsg_Get]SendHttpMsgWithBody fail.", url, req, rsp, timeout);
}

int CHttpMsgOperImpl::SendPlatform(int httpType, const std::string& url, const s_HttpMsgReq& req,
                                   s_HttpMsgRsp& rsp, long timeout) {
  std::string defaultType;
  if (req.iContentType == 0) defaultType = "text/plain";
  if (req.iContentType == 1) defaultType = "application/json";
  std::list<s_HttpHeader> headers = req.lstHttpHeader;
  // Added to a copy of the list, so the caller's request stays unchanged.
  headers.push_back(s_HttpHeader{"X-Request-Id", MakeRouteId()});
  CHttpRequest request;
  std::string userAgent;
  bool gaveType = false;
  for (const s_HttpHeader& h : headers) {
    if (EqualsNoCase(h.strName, "User-Agent")) {
      // Held back from the loop so that one User-Agent goes out: the last one the caller gave, or
      // the default when that is empty.
      userAgent = h.strValue;
    } else if (EqualsNoCase(h.strName, "Content-Type")) {
      gaveType = true;
      request.setContentType(h.strValue);
      request.addRequestHeadEntry(h.strName, h.strValue);
    } else {
      request.addRequestHeadEntry(h.strName, h.strValue);
    }
  }
  if (userAgent.empty()) userAgent = DefaultUserAgent();
  request.addRequestHeadEntry("User-Agent", userAgent);
  // An iContentType other than 0 or 1 leaves defaultType empty, and then no type is set here.
  if (!gaveType && !defaultType.empty()) request.setContentType(defaultType);
  request.setVerb(static_cast<HTTPOPERATIONTYPE>(GetHttpVerb(httpType)));
  // A body given with a GET is dropped, as on the libcurl route.
  request.setContent(httpType == HTTP_TYPE_GET ? std::string() : req.strReqBody);
  std::string scheme, host, path;
  int port = 0;
  // On this failure rsp is left untouched; the caller recognises HTTPMSG_BAD_URL and returns at
  // once.
  if (!ParseHttpUrl(url, scheme, host, port, path)) {
    LogError(COURIER::HTTPMSG_BAD_URL, "[SendHttpMsgWithBody]Invalid Http URL:" + url, LOG_LOCATION);
    return COURIER::HTTPMSG_BAD_URL;
  }
  CHttpClient client;
  client.setConnectTimeout(static_cast<unsigned int>(timeout));
  client.setRequestTimeout(static_cast<unsigned int>(timeout));
  client.setDomain(host);
  client.setPort(port);
  client.setScheme(scheme);
  client.setSSLSupport();
  request.setUrlPath(path);
  CHttpResponse response;
  const int result = client.synSendRequest(request, response, true);
  int rc = 0;
  // Results up to 99 count as a failed exchange, so 99 gives HTTPMSG_TRANSFER and 100 gives 0. The
  // response is copied in both cases, and an HTTP error status reaches the caller through
  // lStatusCode.
  if (result <= 99) {
    LogError(COURIER::HTTPMSG_TRANSFER, format("[SendHttpMsgWithBody]synSendRequest failed: result %d", result),
             LOG_LOCATION);
    rc = COURIER::HTTPMSG_TRANSFER;
  }
  rsp.lStatusCode = static_cast<long>(response.getStatusCode());
  rsp.strRspHeader = response.getResponseHead();
  rsp.strRspBody = response.getResponseBody();
  return rc;
}

namespace {

// The name is part of what gets signed, so it has to agree with the verb SetReqHttpTypeAndBody
// gives libcurl: "DELETE", not "DEL".
const char* MethodOf(int httpType) {
  switch (httpType) {
    case HTTP_TYPE_GET: return "GET";
    case HTTP_TYPE_PUT: return "PUT";
    case HTTP_TYPE_DEL: return "DELETE";
    default: return "POST";
  }
}

bool NamesServiceToken(const s_HttpMsgReq& req) {
  // Asked twice per request: on the caller's headers, to avoid adding a second token, and on the
  // final headers, to decide whether the peer must be online.
  for (const s_HttpHeader& h : req.lstHttpHeader)
    if (EqualsNoCase(h.strName, "x-service-token")) return true;
  return false;
}

}  // namespace

int CHttpMsgOperImpl::SendHttpMsgWithBody(int httpType, const std::string& url, const s_HttpMsgReq& given,
                                          s_HttpMsgRsp& rsp, long timeout, bool platform, bool local) {
  int rc = 0;
  if (platform) {
    // The host HTTP client signs what goes to a peer of the deployment.
    const s_HttpMsgReq& req = given;
    rc = SendPlatform(httpType, url, req, rsp, timeout);
    if (rc == COURIER::HTTPMSG_BAD_URL) return rc;
  } else {
    // Parsed once: what is signed for is what libcurl contacts. A text that
    // is no http(s) URL is not handed to libcurl; it fails as a transfer
    // libcurl refuses for its URL would, with the response reset.
    // Fails as libcurl's refusal `curlCode` would, with the response reset.
    auto refuse = [&](CURLcode curlCode, const std::string& text) {
      rsp.lStatusCode = 0;
      rsp.strRspHeader.clear();
      rsp.strRspBody.clear();
      // Both codes used below, 3 for a malformed URL and 7 for a failed connection, fall to the
      // default case of MapCurlCode and become HTTPMSG_TRANSFER.
      const int code = MapCurlCode(curlCode);
      LogError(code, text + url, LOG_LOCATION);
      return code;
    };
    ZetoUrl target;
    if (!target.Parse(url)) return refuse(CURLE_URL_MALFORMAT, "[SendHttpMsgWithBody]Invalid Http URL:");
    // A copy, because the token header may be added to it while the caller's request is const.
    s_HttpMsgReq req = given;
    if (!NamesServiceToken(given)) {
      std::vector<std::pair<std::string, std::string>> headers;
      for (const s_HttpHeader& h : given.lstHttpHeader) headers.emplace_back(h.strName, h.strValue);
      // Signs the method and body that will be sent: a GET is signed with an empty body because
      // none goes out. Changing either after this point would make the signature disagree with the
      // request.
      const std::string signature = ZetoServiceSignatureFor(
          target, MethodOf(httpType), httpType == HTTP_TYPE_GET ? std::string() : given.strReqBody, headers);
      // An empty signature means the request goes on without a token, and then the wait for the
      // peer below is skipped too.
      if (!signature.empty()) req.lstHttpHeader.push_back(s_HttpHeader{"x-service-token", signature});
    }
    // What is signed goes only to a peer process that is online.
    const int waitMs = timeout > 0 && timeout < kZetoPeerOnlineWaitMs / 1000 ? static_cast<int>(timeout) * 1000
                                                                             : kZetoPeerOnlineWaitMs;
    // A token supplied by the caller is held to the same test as one made here.
    if (NamesServiceToken(req) && !ZetoAwaitWebPeerOnline(target, waitMs))
      return refuse(CURLE_COULDNT_CONNECT, "[SendHttpMsgWithBody]peer not online, not sent:");
    // Done once per object. After a failure m_inited stays false, so the next request tries the
    // setup again.
    if (!m_inited) {
      rc = InitHttpBaseParam(local);
      if (rc != 0) {
        LogError(rc, "[SendHttpMsgWithBody]InitHttpBaseParam failed.", LOG_LOCATION);
        return rc;
      }
      m_inited = true;
    }
    std::string defaultLine;
    if (req.iContentType == 0) defaultLine = MakeHeaderLine("Content-Type", "text/plain");
    if (req.iContentType == 1) defaultLine = MakeHeaderLine("Content-Type", "application/json");
    curl_slist* list = nullptr;
    auto append = [&list](const std::string& line) {
      // curl_slist_append copies the text, so a temporary line is enough. On failure it returns
      // null and leaves the old list alive; keeping that pointer in `list` lets the error paths
      // free it.
      curl_slist* grown = curl_slist_append(list, line.c_str());
      if (grown == nullptr) return false;
      list = grown;
      return true;
    };
    std::string userAgent;
    bool gaveType = false;
    for (const s_HttpHeader& h : req.lstHttpHeader) {
      if (EqualsNoCase(h.strName, "User-Agent")) {
        userAgent = h.strValue;
        // Left out of the list here and added once after the loop, so repeated User-Agent headers
        // shrink to the last.
        continue;
      }
      if (EqualsNoCase(h.strName, "Content-Type")) gaveType = true;
      const std::string line = h.strName + ": " + h.strValue;
      if (!append(line)) {
        curl_slist_free_all(list);
        // The header's name only: its value may be a token.
        LogError(COURIER::HTTPMSG_INTERNAL, "[SendHttpMsgWithBody]curl_slist_append strCont failed, header " + h.strName,
                 LOG_LOCATION);
        return COURIER::HTTPMSG_INTERNAL;
      }
    }
    if (userAgent.empty()) userAgent = DefaultUserAgent();
    const std::string uaLine = MakeHeaderLine("User-Agent", userAgent);
    if (!append(uaLine)) {
      curl_slist_free_all(list);
      LogError(COURIER::HTTPMSG_INTERNAL, "[SendHttpMsgWithBody]curl_slist_append strCont failed, strHttpHead:" + uaLine,
               LOG_LOCATION);
      return COURIER::HTTPMSG_INTERNAL;
    }
    if (!gaveType) {
      // Without a default either, libcurl's own form content type is
      // suppressed so that no Content-Type goes out at all.
      if (!append(defaultLine.empty() ? std::string("Content-Type:") : defaultLine)) {
        curl_slist_free_all(list);
        LogError(COURIER::HTTPMSG_INTERNAL, "[SendHttpMsgWithBody]curl_slist_append strContType failed", LOG_LOCATION);
        return COURIER::HTTPMSG_INTERNAL;
      }
    }
    // Comes after the list is complete; from here on each exit still has to free it.
    rc = SetReqHttpTypeAndBody(httpType, req.strReqBody);
    if (rc != 0) {
      curl_slist_free_all(list);
      LogError(rc, "[SendHttpMsgWithBody]SetReqHttpBody failed", LOG_LOCATION);
      return rc;
    }
    // The parsed handle is what libcurl contacts; the url text serves the log lines.
    rc = SendHttpMsg(url, target.Handle(), list, rsp, timeout);
    curl_easy_setopt(m_curl, CURLOPT_CURLU, static_cast<CURLU*>(nullptr));  // `target` goes with this block
    if (httpType != HTTP_TYPE_GET && rc != 0 && !(rc == COURIER::HTTPMSG_TIMEOUT && IsBinlog(url))) {
      LogError(rc, "[SendHttpMsgWithBody]SendHttpMsg failed.", LOG_LOCATION);
    }
    // The handle keeps pointing at the freed list until ResetCurlOptToNull clears it, so no
    // transfer may run between these two steps.
    curl_slist_free_all(list);
    const int reset = ResetCurlOptToNull();
    if (reset != 0) {
      LogError(reset, "[SendHttpMsgWithBody]ResetCurlOptToNull failed.", LOG_LOCATION);
      // A failed reset replaces the result even when the transfer worked, because the handle may
      // still carry options of this request. The response stays filled.
      rc = reset;
    }
  }
  LogProcess::Debug("[HTTP]url:" + url + ", oHttpMsgRsp:lStatusCode:" + std::to_string(rsp.lStatusCode) +
                        "  strRspHeader:" + rsp.strRspHeader + "  strRspBody:",
                    LOG_LOCATION);
  return rc;
}

// Sets the options that stay on the handle for later requests; those that change per request are
// set in SendHttpMsg.
int CHttpMsgOperImpl::InitHttpBaseParam(bool local) {
  m_curl = curl_easy_init();
  if (m_curl == nullptr) {
    LogError(COURIER::HTTPMSG_INTERNAL, "[InitHttpParam]curl_easy_init failed.", LOG_LOCATION);
    return COURIER::HTTPMSG_INTERNAL;
  }
  // Keeps libcurl from using signals for its timeouts, which is needed in a process with several
  // threads.
  CURLcode c = curl_easy_setopt(m_curl, CURLOPT_NOSIGNAL, 1L);
  if (c != CURLE_OK) {
    LogError(MapCurlCode(c), "[InitHttpBaseParam]set CURLOPT_NOSIGNAL failed, urlCode:" + CurlText(c), LOG_LOCATION);
  }
  c = curl_easy_setopt(m_curl, CURLOPT_VERBOSE, 0L);
  if (c != CURLE_OK) {
    LogError(MapCurlCode(c), "[InitHttpBaseParam]set CURLOPT_VERBOSE failed, urlCode:" + CurlText(c), LOG_LOCATION);
  }
  const int ssl = SetSSLParam(m_curl, m_certPath, m_ssl);
  if (ssl != 0) LogError(ssl, "[InitHttpBaseParam]SetSSLParam failed", LOG_LOCATION);
  if (COpenProxyMgr::Instance()->GetUseFlag() && local) {
    const std::string proxy = COpenProxyMgr::Instance()->GetProxy();
    // libcurl copies the string, so the local `proxy` may end with this block.
    c = curl_easy_setopt(m_curl, CURLOPT_PROXY, proxy.c_str());
    if (c != CURLE_OK) {
      LogError(MapCurlCode(c), "[InitHttpBaseParam]set CURLOPT_PROXY failed, urlCode:" + CurlText(c), LOG_LOCATION);
    }
  }
  return 0;
}

// Sets verb and body on the reused handle. PUT and DELETE are sent as a POST whose method name is
// replaced, so they share the body step at the end with POST itself.
int CHttpMsgOperImpl::SetReqHttpTypeAndBody(int httpType, const std::string& body) {
  CURLcode c = CURLE_OK;
  switch (httpType) {
    case HTTP_TYPE_GET:
      // Also switches the handle back from the POST mode an earlier request may have left on it.
      c = curl_easy_setopt(m_curl, CURLOPT_HTTPGET, 1L);
      if (c != CURLE_OK) {
        LogError(MapCurlCode(c), "[SetReqHttpBody]set CURLOPT_HTTPGET failed, urlCode:" + CurlText(c), LOG_LOCATION);
        return MapCurlCode(c);
      }
      return 0;
    case HTTP_TYPE_PUT:
      c = curl_easy_setopt(m_curl, CURLOPT_CUSTOMREQUEST, "PUT");
      if (c != CURLE_OK) {
        LogError(MapCurlCode(c), "[SetReqHttpBody]set CURLOPT_CUSTOMREQUEST failed, urlCode:" + CurlText(c),
                 LOG_LOCATION);
        return MapCurlCode(c);
      }
      break;
    case HTTP_TYPE_DEL:
      c = curl_easy_setopt(m_curl, CURLOPT_CUSTOMREQUEST, "DELETE");
      if (c != CURLE_OK) {
        LogError(MapCurlCode(c), "[SetReqHttpBody]set CURLOPT_CUSTOMREQUEST DELETE failed, urlCode:" + CurlText(c),
                 LOG_LOCATION);
        return MapCurlCode(c);
      }
      break;
    case HTTP_TYPE_POST:
      break;
    default:
      LogError(0, "[SetReqHttpBody]invalid iHttpType:" + std::to_string(httpType), LOG_LOCATION);
      return 0;
  }
  // Puts the handle into POST mode and copies the body, so the string need not outlive this call.
  c = curl_easy_setopt(m_curl, CURLOPT_COPYPOSTFIELDS, body.c_str());
  if (c != CURLE_OK) {
    LogError(MapCurlCode(c), "[SetReqHttpBody]set CURLOPT_COPYPOSTFIELDS failed, urlCode:" + CurlText(c), LOG_LOCATION);
    return MapCurlCode(c);
  }
  return 0;
}

int CHttpMsgOperImpl::SendHttpMsg(const std::string& url, CURLU* target, curl_slist* headers, s_HttpMsgRsp& rsp,
                                  long timeout) {
  // The callback only appends, so text left from an earlier use of rsp would end up in front of
  // the new reply.
  rsp.lStatusCode = 0;
  rsp.strRspHeader.clear();
  rsp.strRspBody.clear();
  // Set in this order; the first refused option ends the request.
  auto refused = [&](CURLcode rc, const char* message, bool withUrl) {
    if (rc == CURLE_OK) return false;
    std::string text = message + CurlText(rc);
    if (withUrl) text += ",URL:" + url;
    LogError(MapCurlCode(rc), text, LOG_LOCATION);
    return true;
  };
  // libcurl keeps just the pointer, so the list must stay alive until the transfer is over.
  CURLcode rc = curl_easy_setopt(m_curl, CURLOPT_HTTPHEADER, headers);
  if (refused(rc, "[SendHttpMsg]set CURLOPT_HTTPHEADER failed, urlCode:", false)) return MapCurlCode(rc);
  // Hands over the URL already parsed, so libcurl does not read the text a second time and perhaps
  // differently.
  rc = curl_easy_setopt(m_curl, CURLOPT_CURLU, target);
  if (refused(rc, "[SendHttpMsg]set CURLOPT_URL failed, urlCode:", true)) return MapCurlCode(rc);
  // Body and headers are written straight into the caller's rsp during the transfer; the callback
  // set next receives this address as its target.
  rc = curl_easy_setopt(m_curl, CURLOPT_WRITEDATA, &rsp.strRspBody);
  if (refused(rc, "[SendHttpMsg]set CURLOPT_WRITEDATA failed, urlCode:", false)) return MapCurlCode(rc);
  rc = curl_easy_setopt(m_curl, CURLOPT_WRITEFUNCTION, WriteDataCallback);
  if (refused(rc, "[SendHttpMsg]set CURLOPT_WRITEFUNCTION failed, urlCode:", false)) return MapCurlCode(rc);
  rc = curl_easy_setopt(m_curl, CURLOPT_WRITEHEADER, &rsp.strRspHeader);
  if (refused(rc, "[SendHttpMsg]set CURLOPT_WRITEHEADER failed, urlCode:", false)) return MapCurlCode(rc);
  rc = curl_easy_setopt(m_curl, CURLOPT_HEADERFUNCTION, WriteDataCallback);
  if (refused(rc, "[SendHttpMsg]set CURLOPT_HEADERFUNCTION failed, urlCode:", false)) return MapCurlCode(rc);
  // In seconds, for the whole transfer including the connection; libcurl treats 0 as no limit.
  rc = curl_easy_setopt(m_curl, CURLOPT_TIMEOUT, timeout);
  if (refused(rc, "[SendHttpMsg]set CURLOPT_TIMEOUT failed, urlCode:", false)) return MapCurlCode(rc);
  CURLcode c = curl_easy_perform(m_curl);
  if (c != CURLE_OK) {
    if (!(c == CURLE_OPERATION_TIMEDOUT && IsBinlog(url))) {
      LogError(MapCurlCode(c), "[SendHttpMsg]execute curl_easy_perform failed, urlCode:" + CurlText(c) + ",URL:" + url,
               LOG_LOCATION);
    }
    // A transfer that breaks off may already have stored part of the headers or body, while
    // lStatusCode is still 0.
    return MapCurlCode(c);
  }
  long status = 0;
  c = curl_easy_getinfo(m_curl, CURLINFO_RESPONSE_CODE, &status);
  if (c != CURLE_OK) {
    LogError(MapCurlCode(c), "[SendHttpMsg]execute curl_easy_getinfo failed, urlCode:" + CurlText(c) + ",URL:" + url,
             LOG_LOCATION);
    return MapCurlCode(c);
  }
  // The status is reported, not judged: a 404 is stored here and the return value is still 0.
  rsp.lStatusCode = status;
  return 0;
}

// Takes back the options that belong to one request, so the next one on this handle starts without
// them. Returns 0 or the code of the last failure met.
int CHttpMsgOperImpl::ResetCurlOptToNull() {
  int last = 0;
  CURLcode c = curl_easy_setopt(m_curl, CURLOPT_HTTPHEADER, static_cast<curl_slist*>(nullptr));
  if (c != CURLE_OK) {
    last = MapCurlCode(c);
    LogError(last, "[ResetCurlOptToNull]set CURLOPT_HTTPHEADER failed, urlCode:" + CurlText(c), LOG_LOCATION);
  }
  // If this stayed set after a DELETE, the next POST on the handle would go out as DELETE, since
  // POST sets no method name of its own. A failure here therefore returns at once.
  c = curl_easy_setopt(m_curl, CURLOPT_CUSTOMREQUEST, static_cast<char*>(nullptr));
  if (c != CURLE_OK) {
    LogError(MapCurlCode(c), "[ResetCurlOptToNull]set CURLOPT_CUSTOMREQUEST failed, urlCode:" + CurlText(c),
             LOG_LOCATION);
    return MapCurlCode(c);
  }
  // This pointer and the next lead into the caller's rsp, which may be gone once the call has
  // returned.
  c = curl_easy_setopt(m_curl, CURLOPT_WRITEDATA, static_cast<void*>(nullptr));
  if (c != CURLE_OK) {
    last = MapCurlCode(c);
    LogError(last, "[ResetCurlOptToNull]set CURLOPT_WRITEDATA failed, urlCode:" + CurlText(c), LOG_LOCATION);
  }
  c = curl_easy_setopt(m_curl, CURLOPT_WRITEHEADER, static_cast<void*>(nullptr));
  if (c != CURLE_OK) {
    last = MapCurlCode(c);
    LogError(last, "[ResetCurlOptToNull]set CURLOPT_WRITEHEADER failed, urlCode:" + CurlText(c), LOG_LOCATION);
  }
  return last;
}
