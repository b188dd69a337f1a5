#pragma once
// The platform HTTP client, on libcurl. A client sends its requests one at a
// time to one server (scheme, domain, port) and reuses its connection between
// them; use one client per thread.
//
// synSendRequest results: above 99 is success, and the result is then the
// HTTP status of the answer (any status: a 404 answer gives 404). 99 or below
// is failure, one of HTTPCLIENTRESULT.

#include <string>

#include "CHttpRequest.h"
#include "CHttpResponse.h"

enum HTTPCLIENTRESULT {
  HTTP_RESULT_BAD_REQUEST = 1,      // client or request unusable; nothing was sent
  HTTP_RESULT_INTERNAL = 2,         // the transfer could not be set up
  HTTP_RESULT_RESOLVE_FAILED = 6,   // the domain does not resolve
  // connection refused or unreachable; or, nothing sent, a signed request's peer process not online
  HTTP_RESULT_CONNECT_FAILED = 7,
  HTTP_RESULT_TIMEOUT = 28,         // connect or request time-out
  HTTP_RESULT_TLS_FAILED = 35,      // TLS handshake or certificate check failed
  HTTP_RESULT_SEND_FAILED = 55,     // the request could not be sent in full
  HTTP_RESULT_RECV_FAILED = 56,     // no answer, or a broken one
  HTTP_RESULT_TOO_LARGE = 63,       // the answer's body passed the client's limit; not read further
  HTTP_RESULT_TRANSFER_FAILED = 99, // any other transfer failure
};

inline bool HttpResultIsSuccess(int result) { return result > 99; }

class CHttpClient {
 public:
  CHttpClient();
  ~CHttpClient();
  CHttpClient(const CHttpClient&) = delete;
  CHttpClient& operator=(const CHttpClient&) = delete;

  // Seconds; 0 means the default of 60. The request time-out bounds the
  // whole exchange, connection included.
  void setConnectTimeout(unsigned int seconds);
  void setRequestTimeout(unsigned int seconds);
  // A host name or IP address (IPv6 with or without brackets).
  void setDomain(const std::string& domain);
  // 1..65535; 0 means the scheme's default (80, 443).
  void setPort(int port);
  // "http" (the default) or "https".
  void setScheme(const std::string& scheme);
  // The largest answer body kept; a longer one ends the exchange as it
  // arrives (HTTP_RESULT_TOO_LARGE, no body). 0: no limit (the default).
  void setMaxResponseBytes(size_t bytes);
  // Allows "https"; servers are verified against the trusted certificates
  // (below). Without it an https request fails with BAD_REQUEST.
  void setSSLSupport();
  // Process-wide: verify https servers against the certificates of this PEM
  // file (private deployment CAs, test servers); an empty path: the system's
  // trusted certificates. Until it is called, the file named by the
  // environment variable TOLVA_TRUSTED_CA (when set and not empty), else the
  // installation's trust root (ZetoInstallTrustFile()) when it exists, else
  // the system's.
  static void setTrustedCAFile(const std::string& path);

  // Sends the request and waits for the answer. withBody false drops the
  // body of the answer (status and head are still read).
  int synSendRequest(const CHttpRequest& request, CHttpResponse& response, bool withBody);

 private:
  struct Impl;
  Impl* m_impl;
};
