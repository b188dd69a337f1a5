#pragma once
// One request of the platform HTTP client: verb, target path (with query),
// headers and content.

#include <string>
#include <utility>
#include <vector>

enum HTTPOPERATIONTYPE {
  HTTP_OPERATION_GET = 1,
  HTTP_OPERATION_PUT = 2,
  HTTP_OPERATION_POST = 3,
  HTTP_OPERATION_DEL = 4,
  HTTP_OPERATION_OTHER = 6,  // not sendable: synSendRequest refuses it
};

class CHttpRequest {
 public:
  CHttpRequest() = default;
  ~CHttpRequest() = default;

  // Headers go out in call order; the same name may come several times.
  // "Content-Type" is kept as the content type (sent once, the last value
  // given here or by setContentType wins); "Content-Length" and
  // "Transfer-Encoding" are ignored, the client frames the content itself.
  void addRequestHeadEntry(const std::string& name, const std::string& value);
  void setContentType(const std::string& type);
  void setVerb(HTTPOPERATIONTYPE verb) { m_verb = verb; }
  // Sent as the body with every verb, GET and DELETE included, when not empty.
  void setContent(const std::string& content) { m_content = content; }
  // "/path?query"; an empty path means "/".
  void setUrlPath(const std::string& path) { m_path = path; }

  // Percent-encoding of a text for a URL parameter or path segment: every
  // byte but A-Z a-z 0-9 - . _ ~ becomes %XX. decodeParam undoes it; "%"
  // not followed by two hex digits is kept as it is, "+" stays "+".
  std::string encodeParam(const std::string& value) const;
  std::string decodeParam(const std::string& value) const;

  HTTPOPERATIONTYPE getVerb() const { return m_verb; }
  const std::string& getContent() const { return m_content; }
  const std::string& getUrlPath() const { return m_path; }
  const std::string& getContentType() const { return m_contentType; }
  const std::vector<std::pair<std::string, std::string>>& getRequestHeads() const { return m_heads; }

 private:
  HTTPOPERATIONTYPE m_verb = HTTP_OPERATION_GET;
  std::string m_path = "/";
  std::string m_content;
  std::string m_contentType;
  std::vector<std::pair<std::string, std::string>> m_heads;
};
