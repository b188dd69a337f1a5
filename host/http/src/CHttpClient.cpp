/*
 * Sends HTTP and HTTPS requests through libcurl and hands back either the answer's status code or
 * a result code. Scheme, host, port, path, verb and header fields are checked first; then the
 * header list and the parsed URL are built, a service signature may be added, and the transfer
 * runs while callbacks fill the response. A client keeps its curl handle between requests to reuse
 * connections, so it must not serve two threads at once. libcurl's start-up and the choice of CA
 * file are shared by the whole process.
 */
#include "CHttpClient.h"
#include "ZetoUrl.h"

#include <curl/curl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <mutex>
#include <string>

#include "ZetoHostLog.h"
#include "ZetoProcess.h"

namespace {

const char* const kLog = "http";
constexpr unsigned int kDefaultTimeoutSec = 60;

bool EqualNoCase(const std::string& a, const char* b) {
  size_t n = 0;
  for (; b[n] != '\0'; ++n) {
    if (n >= a.size() || std::tolower(static_cast<unsigned char>(a[n])) != std::tolower(static_cast<unsigned char>(b[n])))
      return false;
  }
  return n == a.size();
}

bool IsToken(const std::string& s) {
  if (s.empty()) return false;
  for (unsigned char c : s) {
    if (std::isalnum(c)) continue;
    if (std::string("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) == std::string::npos) return false;
  }
  return true;
}

// A CR or LF would end the header line and start another one, and a NUL would cut the text where
// it is passed on as a C string. An empty value passes.
bool IsFieldValue(const std::string& s) {
  for (unsigned char c : s) {
    if (c == '\r' || c == '\n' || c == '\0') return false;
  }
  return true;
}

// A space would end the target inside the request line, so spaces and control bytes are refused;
// bytes from 0x80 up pass. The leading slash is needed because the path is put straight after host
// and port.
bool IsTargetPath(const std::string& s) {
  if (s.empty() || s[0] != '/') return false;
  for (unsigned char c : s) {
    if (c <= 0x20 || c == 0x7F) return false;
  }
  return true;
}

// The host part of the URL, IPv6 addresses in brackets; empty when unusable.
std::string UrlHost(const std::string& domain) {
  std::string host = domain;
  bool bracketed = host.size() > 2 && host.front() == '[' && host.back() == ']';
  std::string inner = bracketed ? host.substr(1, host.size() - 2) : host;
  if (inner.empty()) return "";
  for (unsigned char c : inner) {
    if (!(std::isalnum(c) || c == '.' || c == '-' || c == '_' || c == ':' || c == '%')) return "";
  }
  // A colon marks IPv6, which is returned in brackets however it came: "::1" and "[::1]" both give
  // "[::1]", while "[host]" gives an empty string.
  bool v6 = inner.find(':') != std::string::npos;
  if (bracketed && !v6) return "";
  return v6 ? "[" + inner + "]" : inner;
}

int MapCurlCode(CURLcode code) {
  switch (code) {
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT:
    case CURLE_BAD_FUNCTION_ARGUMENT:
      return HTTP_RESULT_BAD_REQUEST;
    case CURLE_FAILED_INIT:
    case CURLE_OUT_OF_MEMORY:
      return HTTP_RESULT_INTERNAL;
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_RESOLVE_HOST:
      return HTTP_RESULT_RESOLVE_FAILED;
    case CURLE_COULDNT_CONNECT:
      return HTTP_RESULT_CONNECT_FAILED;
    case CURLE_OPERATION_TIMEDOUT:
      return HTTP_RESULT_TIMEOUT;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_SHUTDOWN_FAILED:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_CLIENTCERT:
      return HTTP_RESULT_TLS_FAILED;
    case CURLE_SEND_ERROR:
      return HTTP_RESULT_SEND_FAILED;
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_BAD_CONTENT_ENCODING:
      return HTTP_RESULT_RECV_FAILED;
    default:
      return HTTP_RESULT_TRANSFER_FAILED;
  }
}

// What WriteBody needs for one transfer. tooLarge tells a body stopped at the limit apart from
// other write errors.
struct Sink {
  std::string* text;
  bool keep;
  size_t limit;  // 0: none
  bool tooLarge = false;
};

size_t WriteBody(char* data, size_t size, size_t count, void* user) {
  auto* sink = static_cast<Sink*>(user);
  const size_t n = size * count;
  if (sink->keep) {
    // The min keeps the subtraction from wrapping below zero. With a limit of 100 and 90 bytes
    // held, a block of 10 is appended and one of 11 ends the transfer. A body that is not kept is
    // read and dropped without a limit.
    if (sink->limit != 0 && n > sink->limit - std::min(sink->limit, sink->text->size())) {
      sink->tooLarge = true;
      return 0;  // ends the transfer (CURLE_WRITE_ERROR)
    }
    sink->text->append(data, n);
  }
  return n;
}

// Keeps the head of the last answer only: a status line starts a new head
// (after "100 Continue" or a 1xx answer).
size_t WriteHead(char* data, size_t size, size_t count, void* user) {
  auto* head = static_cast<std::string*>(user);
  size_t n = size * count;
  if (n >= 5 && std::string(data, 5) == "HTTP/") head->clear();
  head->append(data, n);
  return n;
}

std::once_flag g_curlInit;
bool g_curlReady = false;

std::mutex g_caMutex;
bool g_caSet = false;
std::string g_caFile;

// Order of choice: the path set by setTrustedCAFile, then the environment variable, then the
// installation's file if it can be read. A path set as empty still wins, since g_caSet and not the
// text decides. An empty result leaves libcurl's own default store in use.
std::string TrustedCAFile() {
  std::lock_guard<std::mutex> lock(g_caMutex);
  if (g_caSet) return g_caFile;
  const char* env = std::getenv("TOLVA_TRUSTED_CA");
  if (env != nullptr && *env != '\0') return env;
  const std::string install = ZetoInstallTrustFile();
  return !install.empty() && ::access(install.c_str(), R_OK) == 0 ? install : std::string();
}

}  // namespace

// Content-Type is kept apart so that it is sent once, the last one given winning. Content-Length
// and Transfer-Encoding are dropped without notice because libcurl frames the body from its real
// size. Other names are added as they come, duplicates included.
void CHttpRequest::addRequestHeadEntry(const std::string& name, const std::string& value) {
  if (EqualNoCase(name, "Content-Type")) {
    m_contentType = value;
    return;
  }
  if (EqualNoCase(name, "Content-Length") || EqualNoCase(name, "Transfer-Encoding")) return;
  m_heads.emplace_back(name, value);
}

void CHttpRequest::setContentType(const std::string& type) { m_contentType = type; }

// "a b/c" becomes "a%20b%2Fc". The loop runs over unsigned char so that c >> 4 stays within 0 to
// 15 for bytes above 0x7F.
std::string CHttpRequest::encodeParam(const std::string& value) const {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  out.reserve(value.size() * 3);
  for (unsigned char c : value) {
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 0x0F];
    }
  }
  return out;
}

// A percent sign without two hex digits after it is copied as it stands, so "5%" and "%zz" come
// back unchanged. The text is decoded once, "%2541" giving "%41", and a plus sign is not turned
// into a space.
std::string CHttpRequest::decodeParam(const std::string& value) const {
  auto hexValue = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::string out;
  out.reserve(value.size());
  for (size_t i = 0; i < value.size(); ++i) {
    if (value[i] == '%' && i + 2 < value.size() && hexValue(value[i + 1]) >= 0 && hexValue(value[i + 2]) >= 0) {
      out += static_cast<char>(hexValue(value[i + 1]) * 16 + hexValue(value[i + 2]));
      i += 2;
    } else {
      out += value[i];
    }
  }
  return out;
}

// The curl handle is made by the first request that gets past the checks and is owned until the
// destructor. Port 0 leaves the port out of the URL.
struct CHttpClient::Impl {
  CURL* curl = nullptr;
  unsigned int connectTimeout = kDefaultTimeoutSec;
  unsigned int requestTimeout = kDefaultTimeoutSec;
  std::string domain;
  int port = 0;
  std::string scheme = "http";
  bool ssl = false;
  size_t maxResponseBytes = 0;
};

CHttpClient::CHttpClient() : m_impl(new Impl) {}

CHttpClient::~CHttpClient() {
  if (m_impl->curl != nullptr) curl_easy_cleanup(m_impl->curl);
  delete m_impl;
}

void CHttpClient::setConnectTimeout(unsigned int seconds) {
  // libcurl reads 0 as no limit for the whole request and as its own default for connecting, so 0
  // is replaced here and in setRequestTimeout.
  m_impl->connectTimeout = seconds == 0 ? kDefaultTimeoutSec : seconds;
}
void CHttpClient::setRequestTimeout(unsigned int seconds) {
  m_impl->requestTimeout = seconds == 0 ? kDefaultTimeoutSec : seconds;
}
void CHttpClient::setMaxResponseBytes(size_t bytes) { m_impl->maxResponseBytes = bytes; }
void CHttpClient::setDomain(const std::string& domain) { m_impl->domain = domain; }
void CHttpClient::setPort(int port) { m_impl->port = port; }
void CHttpClient::setScheme(const std::string& scheme) { m_impl->scheme = scheme; }
void CHttpClient::setSSLSupport() { m_impl->ssl = true; }

// Returns the HTTP status of the answer, so a 404 comes back as 404, or a result code when no
// usable answer came. Once heads is filled, each early return has to free it. After a failed
// transfer the response may still hold a head and part of a body.
int CHttpClient::synSendRequest(const CHttpRequest& request, CHttpResponse& response, bool withBody) {
  response.m_status = 0;
  response.m_head.clear();
  response.m_body.clear();

  // Everything that goes on the wire is checked first: nothing outside the
  // request's own fields can be smuggled into the request line or the head.
  std::string scheme = m_impl->scheme.empty() ? "http" : m_impl->scheme;
  bool https = EqualNoCase(scheme, "https");
  if (!https && !EqualNoCase(scheme, "http")) {
    ZetoHostLog(ZETO_HLOG_ERROR, kLog, "scheme \"%s\" not supported", scheme.c_str());
    return HTTP_RESULT_BAD_REQUEST;
  }
  if (https && !m_impl->ssl) {
    ZetoHostLog(ZETO_HLOG_ERROR, kLog, "https request without TLS support switched on");
    return HTTP_RESULT_BAD_REQUEST;
  }
  std::string host = UrlHost(m_impl->domain);
  if (host.empty()) {
    ZetoHostLog(ZETO_HLOG_ERROR, kLog, "domain \"%s\" is not a host", m_impl->domain.c_str());
    return HTTP_RESULT_BAD_REQUEST;
  }
  if (m_impl->port < 0 || m_impl->port > 65535) {
    ZetoHostLog(ZETO_HLOG_ERROR, kLog, "port %d is not a port", m_impl->port);
    return HTTP_RESULT_BAD_REQUEST;
  }
  std::string path = request.getUrlPath().empty() ? "/" : request.getUrlPath();
  if (!IsTargetPath(path)) {
    ZetoHostLog(ZETO_HLOG_ERROR, kLog, "URL path \"%s\" refused", path.c_str());
    return HTTP_RESULT_BAD_REQUEST;
  }
  const char* method = nullptr;
  switch (request.getVerb()) {
    case HTTP_OPERATION_GET: method = "GET"; break;
    case HTTP_OPERATION_PUT: method = "PUT"; break;
    case HTTP_OPERATION_POST: method = "POST"; break;
    case HTTP_OPERATION_DEL: method = "DELETE"; break;
    default:
      ZetoHostLog(ZETO_HLOG_ERROR, kLog, "verb %d cannot be sent", static_cast<int>(request.getVerb()));
      return HTTP_RESULT_BAD_REQUEST;
  }

  curl_slist* heads = nullptr;
  // curl_slist_append copies the line and returns null on failure with the old list untouched, so
  // heads is replaced only on success and can still be freed.
  auto addHead = [&heads](const std::string& line) {
    curl_slist* next = curl_slist_append(heads, line.c_str());
    if (next == nullptr) return false;
    heads = next;
    return true;
  };
  bool headsOk = true;
  bool namesService = false;
  for (const auto& h : request.getRequestHeads()) {
    if (!IsToken(h.first) || !IsFieldValue(h.second)) {
      ZetoHostLog(ZETO_HLOG_ERROR, kLog, "header \"%s\" refused", h.first.c_str());
      curl_slist_free_all(heads);
      return HTTP_RESULT_BAD_REQUEST;
    }
    if (EqualNoCase(h.first, "x-service-token")) namesService = true;
    // "Name;" is how an empty value is sent; "Name:" would drop the header.
    headsOk = headsOk && addHead(h.second.empty() ? h.first + ";" : h.first + ": " + h.second);
  }
  std::string url = (https ? "https://" : "http://") + host;
  if (m_impl->port != 0) url += ":" + std::to_string(m_impl->port);
  url += path;
  // Parsed once: the host and port signed for are the ones contacted.
  ZetoUrl target;
  if (!target.Parse(url)) {
    ZetoHostLog(ZETO_HLOG_ERROR, kLog, "URL \"%s\" refused", url.c_str());
    curl_slist_free_all(heads);
    return HTTP_RESULT_BAD_REQUEST;
  }
  // A server process's requests to the peers the deployment file names
  // carry its signature of the request (unless the request relays one), so
  // that they are told apart from anybody's.
  bool signedRequest = namesService;
  if (!namesService) {
    // The signature is made from the parsed target, the method, the body and the headers, so these
    // must be settled first. An empty string means the request goes out without one.
    const std::string service =
        ZetoServiceSignatureFor(target, method, request.getContent(), request.getRequestHeads());
    if (!service.empty()) headsOk = headsOk && addHead("x-service-token: " + service);
    signedRequest = !service.empty();
  }
  // What is signed goes only to a peer process that is online (whatever
  // holds the port of one that is down is not it); a peer coming back
  // within the wait gets the request.
  if (signedRequest && !ZetoAwaitWebPeerOnline(target, static_cast<int>(m_impl->connectTimeout) * 1000)) {
    // The wait above is given the connect time-out in milliseconds, 60 becoming 60000. It is spent
    // before the transfer, so libcurl's request time-out does not include it.
    curl_slist_free_all(heads);
    return HTTP_RESULT_CONNECT_FAILED;
  }
  // The content type is held apart from the request heads, so the loop above has not checked it
  // for line breaks.
  if (!IsFieldValue(request.getContentType())) {
    curl_slist_free_all(heads);
    return HTTP_RESULT_BAD_REQUEST;
  }
  // No content type given: none is sent (libcurl would add a form type).
  headsOk = headsOk && addHead(request.getContentType().empty() ? "Content-Type:"
                                                                 : "Content-Type: " + request.getContentType());
  // An empty Expect removes the "100-continue" header libcurl may add for larger bodies, along
  // with the pause for the server's go-ahead.
  headsOk = headsOk && addHead("Expect:");
  if (!headsOk) {
    curl_slist_free_all(heads);
    return HTTP_RESULT_INTERNAL;
  }

  std::call_once(g_curlInit, [] { g_curlReady = curl_global_init(CURL_GLOBAL_ALL) == CURLE_OK; });
  if (!g_curlReady) {
    curl_slist_free_all(heads);
    return HTTP_RESULT_INTERNAL;
  }
  if (m_impl->curl == nullptr) m_impl->curl = curl_easy_init();
  CURL* curl = m_impl->curl;
  if (curl == nullptr) {
    curl_slist_free_all(heads);
    return HTTP_RESULT_INTERNAL;
  }
  // Options of the last request go; its connection stays for reuse.
  curl_easy_reset(curl);

  // The handle only points to body, heads and target, so they must live until curl_easy_perform
  // has returned.
  Sink body{&response.m_body, withBody, m_impl->maxResponseBytes};
  const std::string& content = request.getContent();
  CURLcode rc = CURLE_OK;
  // Keeps the first error and lets the later calls run, so one test after the last option covers
  // them all.
  auto set = [&rc](CURLcode r) {
    if (rc == CURLE_OK) rc = r;
  };
  set(curl_easy_setopt(curl, CURLOPT_CURLU, target.Handle()));
  set(curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, https ? "https" : "http"));
  set(curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L));
  set(curl_easy_setopt(curl, CURLOPT_PROXY, ""));  // no proxy from the environment
  set(curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, static_cast<long>(m_impl->connectTimeout)));
  set(curl_easy_setopt(curl, CURLOPT_TIMEOUT, static_cast<long>(m_impl->requestTimeout)));
  set(curl_easy_setopt(curl, CURLOPT_HTTPHEADER, heads));
  set(curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, WriteBody));
  set(curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body));
  set(curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, WriteHead));
  set(curl_easy_setopt(curl, CURLOPT_HEADERDATA, &response.m_head));
  // POST and PUT send a body even when it is empty, which gives them a Content-Length of 0. The
  // size is set explicitly, so bytes of value 0 in the content do not cut it short.
  bool sendsBody = !content.empty() || request.getVerb() == HTTP_OPERATION_POST ||
                   request.getVerb() == HTTP_OPERATION_PUT;
  if (sendsBody) {
    set(curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(content.size())));
    set(curl_easy_setopt(curl, CURLOPT_POSTFIELDS, content.data()));
  }
  // CURLOPT_POSTFIELDS already makes the request a POST. Other verbs need their name set, or a PUT
  // or a GET with a body would go out as POST.
  if (request.getVerb() != HTTP_OPERATION_POST) set(curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method));
  if (https) {
    set(curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L));
    set(curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L));
    std::string caFile = TrustedCAFile();
    if (!caFile.empty()) set(curl_easy_setopt(curl, CURLOPT_CAINFO, caFile.c_str()));
  }
  if (rc != CURLE_OK) {
    curl_slist_free_all(heads);
    ZetoHostLog(ZETO_HLOG_ERROR, kLog, "request to %s not set up: %s", url.c_str(), curl_easy_strerror(rc));
    return HTTP_RESULT_INTERNAL;
  }

  rc = curl_easy_perform(curl);
  long status = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  // The kept handle must not go on pointing to the header list, freed below, or to target, which
  // ends with this call.
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, nullptr);
  curl_easy_setopt(curl, CURLOPT_CURLU, nullptr);
  curl_slist_free_all(heads);
  // Tested before the general failure, where the same code would become
  // HTTP_RESULT_TRANSFER_FAILED. The partial body is dropped, not handed out.
  if (rc == CURLE_WRITE_ERROR && body.tooLarge) {
    ZetoHostLog(ZETO_HLOG_WARN, kLog, "%s %s: answer body longer than %zu bytes; not read further", method,
                url.c_str(), m_impl->maxResponseBytes);
    response.m_status = 0;
    response.m_body.clear();
    return HTTP_RESULT_TOO_LARGE;
  }
  if (rc != CURLE_OK) {
    int result = MapCurlCode(rc);
    ZetoHostLog(ZETO_HLOG_WARN, kLog, "%s %s failed: %s (result %d)", method, url.c_str(), curl_easy_strerror(rc),
                result);
    response.m_status = 0;
    return result;
  }
  if (status < 100 || status > 999) {
    ZetoHostLog(ZETO_HLOG_WARN, kLog, "%s %s: answer without a usable status (%ld)", method, url.c_str(), status);
    return HTTP_RESULT_RECV_FAILED;
  }
  response.m_status = static_cast<int>(status);
  return response.m_status;
}

// Takes effect with the next https request of any client, since the path is read anew for each
// one.
void CHttpClient::setTrustedCAFile(const std::string& path) {
  std::lock_guard<std::mutex> lock(g_caMutex);
  g_caSet = true;
  g_caFile = path;
}
