#pragma once
// Strict reading of HTTP/1.x request framing: the request head and chunked
// bodies. Anything that two readers could frame differently (a doubtful
// length, an unknown transfer coding, a malformed line) is refused, so that
// bytes of a body are never taken for a request of their own.

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zetoweb {

// Whether `s` is `lower` (given in lower case) in any case of ASCII.
inline bool EqualsLowerAscii(std::string_view s, std::string_view lower) {
  if (s.size() != lower.size()) return false;
  for (size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    if ((c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c) != lower[i]) return false;
  }
  return true;
}

struct RequestHead {
  std::string method;
  std::string target;
  std::string version;  // "HTTP/1.0" or "HTTP/1.1"
  std::vector<std::pair<std::string, std::string>> fields;
  bool chunked = false;
  long long contentLength = -1;  // -1: none declared
  bool expectContinue = false;
  bool keepAlive = false;  // what the client asks for, by version and Connection
};

enum class HeadResult {
  Incomplete,  // no end of head yet
  Ok,
  Bad,      // malformed: 400
  TooLarge  // no end of head within the limit: 431
};

// Reads the head at the start of buf (empty lines before it are skipped).
// On Ok, consumed is the number of bytes up to and including its empty line
// and head holds that request alone (what it held before is replaced, its
// storage reused).
// On Bad, why says what was wrong.
HeadResult ParseRequestHead(const std::string& buf, size_t maxHead, RequestHead& head, size_t& consumed,
                            std::string& why);

// Decodes a chunked body fed in pieces, trailer included.
class ChunkedDecoder {
 public:
  enum class Result { NeedMore, Done, Bad };
  // Takes bytes from data; used tells how many were consumed (all of them
  // unless Done or Bad). Decoded body bytes are appended to body.
  Result Feed(const char* data, size_t size, size_t& used, std::string& body);
  const std::string& Why() const { return m_why; }

 private:
  enum class State { Size, Data, DataEnd, Trailer, Done };
  Result Fail(const char* why);
  Result SizeLine();
  Result TrailerLine();
  State m_state = State::Size;
  std::string m_line;
  unsigned long long m_left = 0;
  size_t m_trailerBytes = 0;
  std::string m_why;
};

}  // namespace zetoweb
