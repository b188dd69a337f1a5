/*
 * Turns a request description into one blocking exchange through CHttpClient and its result into
 * plain values or error codes. DirectSendTheHttpMsg checks the verb, completes and splits the URL,
 * waits for a free slot, borrows a client for the server from the pool and gives it back only
 * after success. Time-outs and the bound on parallel exchanges are process-wide and may be changed
 * while exchanges run.
 */
#include "NETPHttpMsg.h"

#include <atomic>
#include <cctype>
#include <condition_variable>
#include <mutex>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "CHttpClient.h"
#include "SysConfReader.h"
#include "ZetoHostLog.h"

namespace NETP {

namespace {

const char* const kLog = "netp";

// The process's limits of outbound exchanges (SetHttpSendTaskParams).
std::atomic<int> g_defaultTimeout{60};
std::atomic<int> g_connectTimeout{0};  // 0: the exchange's own time-out
std::mutex g_slotMutex;
std::condition_variable g_slotFree;
int g_maxConcurrent = 0;  // 0: no bound
int g_running = 0;

// One of the bounded number of exchanges in flight, held for its duration.
class ExchangeSlot {
 public:
  ExchangeSlot() {
    std::unique_lock<std::mutex> lock(g_slotMutex);
    // The condition reads the bound at each wake-up, so a change applies to those waiting: lowered
    // from 8 to 4 with 8 running, it lets nobody in until 3 are left. Exchanges are counted even
    // without a bound, so one set later takes them into account.
    g_slotFree.wait(lock, [] { return g_maxConcurrent <= 0 || g_running < g_maxConcurrent; });
    ++g_running;
  }
  ~ExchangeSlot() {
    {
      std::lock_guard<std::mutex> lock(g_slotMutex);
      --g_running;
    }
    g_slotFree.notify_one();
  }
  ExchangeSlot(const ExchangeSlot&) = delete;
  ExchangeSlot& operator=(const ExchangeSlot&) = delete;
};
// Used by GetRetCodeByHttpRspResult when the caller's default is 0, which would read as success.
constexpr unsigned long kTransferFailed = 0x41032196UL;

// Clients kept between exchanges, by server (scheme, host and port): each
// keeps its connection, TLS session and loaded trust store for the next
// exchange with that server instead of a new handshake per exchange. A
// client that failed is not kept (its connection's state is unknown).
class ClientPool {
 public:
  static ClientPool& Instance() {
    static ClientPool* pool = new ClientPool();  // used until the process ends
    return *pool;
  }
  // The client leaves the pool, so no two exchanges share its curl handle. The one given back last
  // is taken first; without an idle one a new client is made.
  std::unique_ptr<CHttpClient> Take(const std::string& server) {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_idle.find(server);
    if (it == m_idle.end() || it->second.empty()) return std::unique_ptr<CHttpClient>(new CHttpClient());
    std::unique_ptr<CHttpClient> c = std::move(it->second.back());
    it->second.pop_back();
    --m_count;
    return c;
  }
  void Give(const std::string& server, std::unique_ptr<CHttpClient> client) {
    std::unique_ptr<CHttpClient> dropped;  // closed outside the lock
    // Declared after dropped and so destroyed first: the mutex is released before a surplus client
    // closes its connections.
    std::lock_guard<std::mutex> lock(m_mutex);
    auto& idle = m_idle[server];
    // Nothing already idle is evicted: at 32 for this server or 256 in all, the client coming back
    // is the one closed.
    if (idle.size() >= kIdlePerServer || m_count >= kIdleInAll) {
      dropped = std::move(client);
      return;
    }
    idle.push_back(std::move(client));
    ++m_count;
  }

 private:
  static constexpr size_t kIdlePerServer = 32;
  static constexpr size_t kIdleInAll = 256;
  std::mutex m_mutex;
  std::map<std::string, std::vector<std::unique_ptr<CHttpClient>>> m_idle;
  size_t m_count = 0;
};

std::string Upper(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

struct UrlParts {
  std::string scheme;
  std::string host;
  int port = 0;
  std::string path;
};

// "scheme://host[:port][/path?query]"; false when that is not its form.
bool SplitUrl(const std::string& url, UrlParts& out) {
  size_t sep = url.find("://");
  if (sep == std::string::npos || sep == 0) return false;
  out.scheme = url.substr(0, sep);
  size_t hostStart = sep + 3;
  size_t pathStart = url.find_first_of("/?#", hostStart);
  std::string hostPort = url.substr(hostStart, pathStart == std::string::npos ? std::string::npos : pathStart - hostStart);
  out.path = pathStart == std::string::npos ? "/" : url.substr(pathStart);
  if (!out.path.empty() && out.path[0] != '/') out.path = "/" + out.path;
  if (hostPort.empty() || hostPort.find('@') != std::string::npos) return false;
  std::string portText;
  // An IPv6 host keeps its brackets, so its own colons are not taken for the port's: "[::1]:8443"
  // gives "[::1]" and 8443.
  if (hostPort[0] == '[') {
    size_t close = hostPort.find(']');
    if (close == std::string::npos) return false;
    out.host = hostPort.substr(0, close + 1);
    if (close + 1 < hostPort.size()) {
      if (hostPort[close + 1] != ':') return false;
      portText = hostPort.substr(close + 2);
    }
  } else {
    size_t colon = hostPort.rfind(':');
    out.host = hostPort.substr(0, colon);
    if (colon != std::string::npos) portText = hostPort.substr(colon + 1);
  }
  if (out.host.empty()) return false;
  out.port = 0;
  if (!portText.empty()) {
    if (portText.size() > 5) return false;
    for (char c : portText) {
      if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    }
    out.port = std::atoi(portText.c_str());
    if (out.port < 1 || out.port > 65535) return false;
  }
  return true;
}

HTTPOPERATIONTYPE VerbOf(const std::string& method, bool& known) {
  std::string m = Upper(method);
  known = true;
  if (m == "GET") return HTTP_OPERATION_GET;
  if (m == "POST") return HTTP_OPERATION_POST;
  if (m == "PUT") return HTTP_OPERATION_PUT;
  if (m == "DEL" || m == "DELETE") return HTTP_OPERATION_DEL;
  known = false;
  return HTTP_OPERATION_OTHER;
}

}  // namespace

std::string GetHttpReqIPAddr() {
  auto* conf = ZETOcommon::SysConfReader::Instance();
  std::string url = conf->getText("rest/url");
  if (url.empty()) {
    std::string ip = conf->getLocalServiceIP();
    if (ip.empty()) ip = "127.0.0.1";
    int port = conf->getWebPort("");
    url = "http://" + ip + (port > 0 ? ":" + std::to_string(port) : "") + "/rest";
  }
  while (!url.empty() && url.back() == '/') url.pop_back();
  return url;
}

int DirectSendTheHttpMsg(const SendHttpMsgReqStruct& req, SendHttpMsgRspStruct& rsp) {
  rsp.result = 0;
  rsp.lStatusCode = 0;
  rsp.strRspHeader.clear();
  rsp.strRspBody.clear();

  auto fail = [&rsp, &req](int result, const char* why) {
    ZetoHostLog(ZETO_HLOG_ERROR, kLog, "%s %s (%s): %s", req.strMethod.c_str(), req.strURL.c_str(),
                req.strReqName.c_str(), why);
    rsp.result = static_cast<unsigned long>(result);
    return result;
  };

  bool known = false;
  HTTPOPERATIONTYPE verb = VerbOf(req.strMethod, known);
  if (!known) return fail(HTTP_RESULT_BAD_REQUEST, "method not supported");

  std::string url = req.strURL;
  if (!url.empty() && url[0] == '/') {
    UrlParts base;
    if (!SplitUrl(GetHttpReqIPAddr(), base)) return fail(HTTP_RESULT_BAD_REQUEST, "REST access point unusable");
    url = base.scheme + "://" + base.host + (base.port != 0 ? ":" + std::to_string(base.port) : "") + url;
  }
  UrlParts parts;
  if (!SplitUrl(url, parts)) return fail(HTTP_RESULT_BAD_REQUEST, "not a URL");

  CHttpRequest request;
  request.setVerb(verb);
  request.setUrlPath(parts.path);
  // Set before the caller's headers are added, so that a Content-Type among them replaces this
  // default.
  request.setContentType("application/json");
  // CHttpClient adds the service token for services of this machine.
  for (const auto& h : req.mapHttpHeader) request.addRequestHeadEntry(h.first, h.second);
  request.setContent(req.strReqBody);

  unsigned int timeOut = static_cast<unsigned int>(req.iTimeOut > 0 ? req.iTimeOut : g_defaultTimeout.load());
  const int connect = g_connectTimeout.load();
  const std::string server = Upper(parts.scheme) + "://" + parts.host + ":" + std::to_string(parts.port);
  CHttpResponse response;
  int result;
  {
    // Taken before the client, so a waiting exchange holds no connection; the wait does not count
    // towards the time-outs. The block ends the slot before the response is copied.
    ExchangeSlot slot;
    std::unique_ptr<CHttpClient> client = ClientPool::Instance().Take(server);
    // The process's connect limit counts only when shorter: 10 with a time-out of 60 gives 10,
    // while 90 or 0 gives 60.
    client->setConnectTimeout(connect > 0 && static_cast<unsigned int>(connect) < timeOut
                                  ? static_cast<unsigned int>(connect)
                                  : timeOut);
    // A pooled client still has the settings of its last exchange, so they are set again each
    // time.
    client->setRequestTimeout(timeOut);
    client->setScheme(parts.scheme);
    client->setDomain(parts.host);
    client->setPort(parts.port);
    client->setSSLSupport();
    client->setMaxResponseBytes(req.maxRspBodyBytes != 0 ? req.maxRspBodyBytes
                                                         : SendHttpMsgReqStruct::kDefaultMaxRspBodyBytes);
    result = client->synSendRequest(request, response, true);
    if (HttpResultIsSuccess(result)) ClientPool::Instance().Give(server, std::move(client));
  }
  rsp.result = static_cast<unsigned long>(result);
  rsp.lStatusCode = response.getStatusCode();
  rsp.strRspHeader = response.getResponseHead();
  rsp.strRspBody = response.getResponseBody();
  if (!HttpResultIsSuccess(result)) {
    ZetoHostLog(ZETO_HLOG_WARN, kLog, "%s %s (%s) got no answer: result %d", req.strMethod.c_str(), url.c_str(),
                req.strReqName.c_str(), result);
  }
  return result;
}

// A default of 0 or less and a negative connect time-out leave the old values; a connect time-out
// of 0 is a valid setting. A maxConcurrent of 0 or less removes the bound.
void SetHttpSendTaskParams(int defaultTimeoutSec, int connectTimeoutSec, int maxConcurrent) {
  if (defaultTimeoutSec > 0) g_defaultTimeout = defaultTimeoutSec;
  if (connectTimeoutSec >= 0) g_connectTimeout = connectTimeoutSec;
  {
    std::lock_guard<std::mutex> lock(g_slotMutex);
    g_maxConcurrent = maxConcurrent > 0 ? maxConcurrent : 0;
  }
  // Raising the bound can free several places at once, 2 to 5 making room for three, so all
  // waiting threads are woken.
  g_slotFree.notify_all();
  ZetoHostLog(ZETO_HLOG_INFO, kLog, "REST exchanges: time-out %d s, connect %d s, at most %d at once",
              g_defaultTimeout.load(), g_connectTimeout.load(), maxConcurrent);
}

// An HTTP answer counts as 0 whatever its status, 404 included, so callers must look at
// lStatusCode as well. Results from 1000 up are passed on; those below 100, negatives included,
// give the default.
unsigned long GetRetCodeByHttpRspResult(int result, unsigned long defaultCode) {
  if (result >= 100 && result <= 999) return 0;
  if (result >= 1000) return static_cast<unsigned long>(result);
  return defaultCode != 0 ? defaultCode : kTransferFailed;
}

}  // namespace NETP
