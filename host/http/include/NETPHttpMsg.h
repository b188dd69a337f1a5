#pragma once
// HTTP messaging of the NE proxy: one synchronous REST exchange per call,
// over the platform HTTP client.

#include <cstddef>
#include <map>
#include <string>

namespace NETP {

struct SendHttpMsgReqStruct {
  SendHttpMsgReqStruct() = default;
  // Method "GET", "POST", "PUT", "DEL" (or "DELETE"); the name labels the
  // request in diagnostics (a URL id or a description); time-out in seconds.
  SendHttpMsgReqStruct(const std::string& method, const std::string& name, int timeOut)
      : strMethod(method), strReqName(name), iTimeOut(timeOut) {}

  std::string strMethod = "GET";
  std::string strReqName;
  // "http[s]://host[:port]/path?query", or a path beginning with "/", which
  // goes to the scheme, host and port of GetHttpReqIPAddr().
  std::string strURL;
  std::string strReqBody;
  // One value per name; a "Content-Type" here replaces the default
  // "application/json".
  std::map<std::string, std::string> mapHttpHeader;
  int iTimeOut = 60;  // seconds, for connecting and for the whole exchange; 0 or less: the process default
  // The largest answer body read; a longer one ends the exchange while it
  // arrives with HTTP_RESULT_TOO_LARGE and no body. 0: kDefaultMaxRspBodyBytes.
  size_t maxRspBodyBytes = 0;
  static constexpr size_t kDefaultMaxRspBodyBytes = 64u << 20;
};

struct SendHttpMsgRspStruct {
  // The transfer result, as the platform HTTP client gives it: above 99 an
  // answer came (the value is its status); 99 or below the exchange failed
  // (HTTPCLIENTRESULT). 0 until a send.
  unsigned long result = 0;
  long lStatusCode = 0;  // HTTP status; 0 when no answer came
  std::string strRspHeader;
  std::string strRspBody;

  // True for the 2xx statuses.
  bool IsSucceedStatusCode() const { return lStatusCode >= 200 && lStatusCode <= 299; }
};

// The process's limits of the exchanges below: the time-out of a request
// that gives none (default 60 s), the connect time-out (0, the default: the
// exchange's own time-out), and how many exchanges may be in flight at once
// (0, the default: no bound; further ones wait for a free place). A value
// below 0 (time-outs) or at most 0 (time-out) keeps the current one.
void SetHttpSendTaskParams(int defaultTimeoutSec, int connectTimeoutSec, int maxConcurrent);

// Sends the request and fills the response (reset first). Returns the
// transfer result, also stored in rsp.result.
int DirectSendTheHttpMsg(const SendHttpMsgReqStruct& req, SendHttpMsgRspStruct& rsp);

// 0 when the transfer result says an answer came (100..999). A result of
// 1000 or more is a result code of its own and is returned as it is. Any
// other result is a failure without a code of its own: defaultCode is
// returned (0x41032196 when defaultCode is 0, so a failure never reads as 0).
unsigned long GetRetCodeByHttpRspResult(int result, unsigned long defaultCode);

// The base address of the platform's REST access point, without a trailing
// "/": the deployment file's member rest.url, else
// "http://<system.serviceIP>:<web.port>/rest".
std::string GetHttpReqIPAddr();

}  // namespace NETP
