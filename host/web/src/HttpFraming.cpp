/*
 * Reads a request in two stages. ParseRequestHead searches the buffer from its first byte at each
 * call until a complete head is there, then splits it and decides how the body is framed.
 * ChunkedDecoder takes a chunked body afterwards and keeps its state between calls, so a piece may
 * end at any byte. Header and trailer lines go through the same SplitField check. The line list
 * belongs to the thread and its views point into the caller's buffer.
 */
#include "HttpFraming.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string_view>

namespace zetoweb {

namespace {

constexpr size_t kMaxChunkLine = 4096;
// Bounds the trailer as a whole, since many short lines would each pass the limit on one line.
constexpr size_t kMaxTrailer = 16384;

// The characters of an HTTP token (RFC 9110): letters, digits and
// !#$%&'*+-.^_`|~ (ASCII only: no locale is asked).
struct TokenTable {
  bool ok[256] = {};
  constexpr TokenTable() {
    for (int c = '0'; c <= '9'; ++c) ok[c] = true;
    for (int c = 'a'; c <= 'z'; ++c) ok[c] = true;
    for (int c = 'A'; c <= 'Z'; ++c) ok[c] = true;
    for (char c : {'!', '#', '$', '%', '&', '\'', '*', '+', '-', '.', '^', '_', '`', '|', '~'})
      ok[static_cast<unsigned char>(c)] = true;
  }
};
constexpr TokenTable kToken;

bool IsToken(const std::string& s) {
  if (s.empty()) return false;
  for (unsigned char c : s)
    if (!kToken.ok[c]) return false;
  return true;
}

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string Lower(std::string s) {
  for (char& c : s) c = LowerAscii(c);
  return s;
}

std::string TrimWs(const std::string& s) {
  size_t b = s.find_first_not_of(" \t");
  if (b == std::string::npos) return "";
  size_t e = s.find_last_not_of(" \t");
  return s.substr(b, e - b + 1);
}

// The bytes a header value may not hold: control characters other than the
// tab (NUL, CR, ...) and DEL; visible characters, blanks and bytes above 0x7F
// are allowed.
struct ControlTable {
  bool bad[256] = {};
  constexpr ControlTable() {
    for (int c = 0; c < 0x20; ++c) bad[c] = c != '\t';
    bad[0x7F] = true;
  }
};
constexpr ControlTable kControl;

bool ValidValue(std::string_view v) {
  bool bad = false;
  for (unsigned char c : v) bad |= kControl.bad[c];
  return !bad;
}

// One header line "name: value" as the head and the chunked trailer carry it.
bool SplitField(std::string_view line, std::string& name, std::string& value, std::string& why) {
  const char* p = line.data();
  const char* const end = p + line.size();
  if (p != end && (*p == ' ' || *p == '\t')) {
    why = "folded header line";
    return false;
  }
  const char* colon = static_cast<const char*>(std::memchr(p, ':', line.size()));
  if (colon == nullptr) {
    why = "header line without a colon";
    return false;
  }
  // An empty name counts as malformed, and so does a blank before the colon, as in "Host : x",
  // because a blank is not a token character.
  bool token = colon != p;
  for (const char* q = p; q != colon; ++q) token &= kToken.ok[static_cast<unsigned char>(*q)];
  name.assign(p, static_cast<size_t>(colon - p));
  if (!token) {
    why = "malformed header name";
    return false;
  }
  const char* b = colon + 1;
  const char* last = end;  // just after the value's last character other than a blank
  while (b != last && (*b == ' ' || *b == '\t')) ++b;
  while (last != b && (last[-1] == ' ' || last[-1] == '\t')) --last;
  value.assign(b, static_cast<size_t>(last - b));
  if (!ValidValue(value)) {
    why = "control character in header " + name;
    return false;
  }
  return true;
}

// Notes the options of a Connection value ("a, b") that decide keep-alive.
void ConnectionOptions(std::string_view value, bool& close, bool& keepAlive) {
  size_t pos = 0;
  // The bound is inclusive: after a trailing comma one last empty option is looked at, which
  // matches nothing. Flags are never cleared, so several Connection lines add up.
  while (pos <= value.size()) {
    size_t comma = value.find(',', pos);
    if (comma == std::string_view::npos) comma = value.size();
    std::string_view option = value.substr(pos, comma - pos);
    while (!option.empty() && (option.front() == ' ' || option.front() == '\t')) option.remove_prefix(1);
    while (!option.empty() && (option.back() == ' ' || option.back() == '\t')) option.remove_suffix(1);
    if (EqualsLowerAscii(option, "close")) close = true;
    if (EqualsLowerAscii(option, "keep-alive")) keepAlive = true;
    pos = comma + 1;
  }
}

// The lines of a head, CRLF (or a bare LF) ended, up to its empty line.
// Returns the offset just after the empty line, or npos when there is none.
size_t SplitLines(const std::string& buf, size_t start, std::vector<std::string_view>& lines) {
  size_t pos = start;
  for (;;) {
    size_t nl = buf.find('\n', pos);
    if (nl == std::string::npos) return std::string::npos;
    size_t end = nl;
    // Just one CR is taken off; another stays in the line and is refused by the later checks on
    // the request line and the fields.
    if (end > pos && buf[end - 1] == '\r') --end;
    if (end == pos) return nl + 1;
    lines.emplace_back(buf.data() + pos, end - pos);
    pos = nl + 1;
  }
}

// The thread's line list (out of line: the caller keeps the address rather
// than asking for the thread's storage at each use).
__attribute__((noinline)) std::vector<std::string_view>& ThreadLines() {
  thread_local std::vector<std::string_view> lines;
  return lines;
}

bool ParseDecimal(const std::string& text, long long& value) {
  // Eighteen digits at most: 999999999999999999 fits a long long, so the loop cannot overflow.
  // Signs, blanks and lists such as "5, 5" fail the digit test.
  if (text.empty() || text.size() > 18) return false;
  long long v = 0;
  for (unsigned char c : text) {
    if (!std::isdigit(c)) return false;
    v = v * 10 + (c - '0');
  }
  value = v;
  return true;
}

}  // namespace

// Stops at the first fault it meets. Incomplete and TooLarge leave head untouched; after Bad it
// may be half filled, with later fields still from an earlier request, so it is to be read only on
// Ok.
HeadResult ParseRequestHead(const std::string& buf, size_t maxHead, RequestHead& head, size_t& consumed,
                            std::string& why) {
  size_t start = 0;
  while (start < buf.size() && (buf[start] == '\r' || buf[start] == '\n')) ++start;
  // Counts bytes: four CRLF pairs pass, a ninth CR or LF does not.
  if (start > 8) {
    why = "empty lines before the request";
    return HeadResult::Bad;
  }
  // Most calls come before the head is all in: look for its empty line
  // before splitting anything.
  size_t blank = buf.find('\n', start);
  // An LF followed by an LF or a CRLF closes the head, the same rule that SplitLines applies to
  // its lines.
  while (blank != std::string::npos) {
    size_t next = blank + 1;
    if (next < buf.size() && buf[next] == '\r') ++next;
    if (next < buf.size() && buf[next] == '\n') break;
    blank = buf.find('\n', blank + 1);
  }
  if (blank == std::string::npos) return buf.size() > maxHead ? HeadResult::TooLarge : HeadResult::Incomplete;
  // The thread's line list, kept from one head to the next (given back after
  // a head of many lines).
  std::vector<std::string_view>& lines = ThreadLines();
  if (lines.capacity() > 64) std::vector<std::string_view>().swap(lines);
  // Views left from the last call point into a buffer that may be gone.
  lines.clear();
  size_t end = SplitLines(buf, start, lines);
  if (end == std::string::npos) return buf.size() > maxHead ? HeadResult::TooLarge : HeadResult::Incomplete;
  if (end > maxHead) return HeadResult::TooLarge;
  consumed = end;
  // The head of the connection's previous request is refilled: its strings
  // and fields keep their storage.
  head.method.clear();
  head.target.clear();
  head.version.clear();
  head.chunked = false;
  head.contentLength = -1;
  head.expectContinue = false;
  head.keepAlive = false;

  // There is a first line: start stands on a byte that is neither CR nor LF.
  const std::string_view requestLine = lines.front();
  size_t sp1 = requestLine.find(' ');
  size_t sp2 = sp1 == std::string_view::npos ? sp1 : requestLine.find(' ', sp1 + 1);
  // Exactly two spaces are accepted. "GET /a HTTP/1.1" gives sp1 = 3 and sp2 = 6, hence the target
  // is the 2 bytes from offset 4.
  if (sp2 == std::string_view::npos || requestLine.find(' ', sp2 + 1) != std::string_view::npos) {
    why = "malformed request line";
    return HeadResult::Bad;
  }
  head.method.assign(requestLine.substr(0, sp1));
  head.target.assign(requestLine.substr(sp1 + 1, sp2 - sp1 - 1));
  head.version.assign(requestLine.substr(sp2 + 1));
  if (!IsToken(head.method)) {
    why = "malformed method";
    return HeadResult::Bad;
  }
  if (head.target.empty() ||
      std::any_of(head.target.begin(), head.target.end(), [](unsigned char c) { return c <= 0x20 || c == 0x7F; })) {
    why = "malformed request target";
    return HeadResult::Bad;
  }
  const std::string_view version = head.version;
  if (version != "HTTP/1.1" && version != "HTTP/1.0") {
    why = "unsupported HTTP version";
    return HeadResult::Bad;
  }

  // Resizing rather than clearing keeps the strings of existing entries; SplitField then
  // overwrites each one.
  head.fields.resize(lines.size() - 1);
  bool haveLength = false;
  bool haveCoding = false;
  std::vector<std::string> codings;
  bool close = false;
  bool keepAlive = false;
  for (size_t i = 1; i < lines.size(); ++i) {
    std::string& name = head.fields[i - 1].first;
    std::string& value = head.fields[i - 1].second;
    if (!SplitField(lines[i], name, value, why)) return HeadResult::Bad;
    if (EqualsLowerAscii(name, "content-length")) {
      long long n = 0;
      if (haveLength) {
        why = "repeated Content-Length";
        return HeadResult::Bad;
      }
      if (!ParseDecimal(value, n)) {
        why = "Content-Length is not a length";
        return HeadResult::Bad;
      }
      haveLength = true;
      head.contentLength = n;
    } else if (EqualsLowerAscii(name, "transfer-encoding")) {
      haveCoding = true;
      size_t pos = 0;
      for (;;) {
        size_t comma = value.find(',', pos);
        std::string coding = Lower(TrimWs(value.substr(pos, comma == std::string::npos ? comma : comma - pos)));
        // Empty items are dropped, and codings from several header lines gather in one list:
        // "gzip, chunked" makes two entries and is refused below.
        if (!coding.empty()) codings.push_back(coding);
        if (comma == std::string::npos) break;
        pos = comma + 1;
      }
    } else if (EqualsLowerAscii(name, "connection")) {
      ConnectionOptions(value, close, keepAlive);
    } else if (EqualsLowerAscii(name, "expect")) {
      if (EqualsLowerAscii(value, "100-continue")) head.expectContinue = true;
    }
  }

  // Decided after the loop, so the order in which the two headers arrive makes no difference.
  if (haveCoding) {
    // Only chunked is understood, and only alone: any other coding would
    // leave the end of the body unknown.
    if (codings.size() != 1 || codings[0] != "chunked") {
      why = "unsupported Transfer-Encoding";
      return HeadResult::Bad;
    }
    if (haveLength) {
      why = "both Transfer-Encoding and Content-Length";
      return HeadResult::Bad;
    }
    if (head.version == "HTTP/1.0") {
      why = "Transfer-Encoding in an HTTP/1.0 request";
      return HeadResult::Bad;
    }
    head.chunked = true;
  }
  // HTTP/1.1 stays open unless close was named; HTTP/1.0 closes unless keep-alive was.
  head.keepAlive = version == "HTTP/1.1" ? !close : keepAlive;
  return HeadResult::Ok;
}

// The state is not changed here, so a decoder that returned Bad must not be fed again.
ChunkedDecoder::Result ChunkedDecoder::Fail(const char* why) {
  m_why = why;
  return Result::Bad;
}

ChunkedDecoder::Result ChunkedDecoder::SizeLine() {
  // chunk-size [; extensions]
  size_t i = 0;
  unsigned long long v = 0;
  while (i < m_line.size() && std::isxdigit(static_cast<unsigned char>(m_line[i]))) {
    // Tested before the multiplication: past this line v is at most 2^56 - 1, so the result stays
    // below 2^60. Fifteen f digits pass and a sixteenth is refused; leading zeros do not count.
    if (v > (~0ULL >> 8)) return Fail("chunk size overflows");
    char c = m_line[i];
    v = v * 16 +
        static_cast<unsigned>(std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : std::tolower(c) - 'a' + 10);
    ++i;
  }
  if (i == 0) return Fail("chunk size is not hexadecimal");
  std::string rest = TrimWs(m_line.substr(i));
  // Blanks after the size are tolerated, and an extension is checked for control characters, then
  // ignored. "1a;x=y" gives v = 26 and rest ";x=y", while "5 6" is refused.
  if (!rest.empty() && (rest[0] != ';' || !ValidValue(rest))) return Fail("malformed chunk size line");
  m_line.clear();
  m_left = v;
  // A chunk of size zero is the last one, so Data is never entered with m_left at 0. NeedMore
  // tells Feed that the line was accepted.
  m_state = v == 0 ? State::Trailer : State::Data;
  return Result::NeedMore;
}

ChunkedDecoder::Result ChunkedDecoder::TrailerLine() {
  if (m_line.empty()) {
    m_state = State::Done;
    return Result::Done;
  }
  std::string name;
  std::string value;
  std::string why;
  // Trailer fields are checked like header fields and then dropped; none reaches the caller.
  if (!SplitField(m_line, name, value, why)) return Fail("malformed trailer line");
  m_line.clear();
  return Result::NeedMore;
}

// Copies chunk data in bulk and gathers framing lines byte by byte in m_line.
// "3\r\nabc\r\n0\r\n\r\n" goes through Size, Data, DataEnd, Size, Trailer and Done, appends "abc"
// and sets used to 13; what follows is left to the caller.
ChunkedDecoder::Result ChunkedDecoder::Feed(const char* data, size_t size, size_t& used, std::string& body) {
  used = 0;
  while (used < size) {
    switch (m_state) {
      case State::Done:
        return Result::Done;
      case State::Data: {
        size_t take = static_cast<size_t>(std::min<unsigned long long>(m_left, size - used));
        body.append(data + used, take);
        used += take;
        m_left -= take;
        if (m_left == 0) m_state = State::DataEnd;
        break;
      }
      case State::DataEnd:
      case State::Size:
      case State::Trailer: {
        char c = data[used++];
        if (c != '\n') {
          m_line.push_back(c);
          if (m_line.size() > kMaxChunkLine) return Fail("chunk line too long");
          // m_trailerBytes is never reset, so it adds up over the trailer's lines.
          if (m_state == State::Trailer && ++m_trailerBytes > kMaxTrailer) return Fail("trailer too long");
          break;
        }
        if (!m_line.empty() && m_line.back() == '\r') m_line.pop_back();
        // A reader that ends lines at a lone CR would frame these bytes differently.
        if (m_line.find('\r') != std::string::npos) return Fail("stray CR in chunk framing");
        Result r = Result::NeedMore;
        if (m_state == State::DataEnd) {
          // Bytes beyond the announced size were gathered in m_line, so only an empty line may
          // follow the data.
          if (!m_line.empty()) return Fail("chunk longer than its size");
          m_state = State::Size;
        } else if (m_state == State::Size) {
          r = SizeLine();
        } else {
          r = TrailerLine();
        }
        if (r != Result::NeedMore) return r;
        break;
      }
    }
  }
  return m_state == State::Done ? Result::Done : Result::NeedMore;
}

}  // namespace zetoweb
