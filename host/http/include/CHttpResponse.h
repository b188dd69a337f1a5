#pragma once
// The answer to one request of the platform HTTP client. Readable after every
// send, also a failed one (then status 0 and whatever had arrived).

#include <string>

class CHttpClient;

class CHttpResponse {
 public:
  CHttpResponse() = default;
  ~CHttpResponse() = default;

  int getStatusCode() const { return m_status; }
  // The head of the final answer as received: status line and header lines,
  // each ending in CR LF, then the empty line.
  const std::string& getResponseHead() const { return m_head; }
  const std::string& getResponseBody() const { return m_body; }

 private:
  friend class CHttpClient;
  int m_status = 0;
  std::string m_head;
  std::string m_body;
};
