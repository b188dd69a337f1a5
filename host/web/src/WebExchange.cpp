#include "WebExchange.h"

#include <Poco/Timestamp.h>
#include <poll.h>
#include <sys/socket.h>

#include <json/json.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <locale>
#include <fstream>
#include <sstream>

#include "JsonUtils.h"
#include "ZetoProcess.h"

namespace zetoweb {

namespace {
constexpr int kStopCheckMs = 200;
}

namespace {
short PollEvents(IoWait wait) { return wait == IoWait::Write ? POLLOUT : POLLIN; }

// Each request thread keeps one stream of each kind for its requests (the
// request body handlers read, the answer body they write): making a stream
// looks up the facets of its locale, which costs as much as the rest of a
// small answer. Null when the thread's stream is in use already.
template <class Stream>
struct ThreadStream {
  Stream* stream = nullptr;
  bool taken = false;
  // The calling thread's one (out of line: the caller keeps the address
  // rather than asking for the thread's storage at each use).
  __attribute__((noinline)) static ThreadStream& Mine() {
    thread_local ThreadStream mine;
    return mine;
  }
};

template <class Stream>
Stream* TakeThreadStream(std::streambuf* buf) {
  ThreadStream<Stream>& t = ThreadStream<Stream>::Mine();
  if (t.taken) return nullptr;
  if (t.stream == nullptr) {
    // Kept for the life of the thread (destroyed with it).
    thread_local Stream made(nullptr);
    t.stream = &made;
  }
  Stream& s = *t.stream;
  // What an earlier handler set on it does not carry over.
  s.exceptions(std::ios_base::goodbit);
  s.rdbuf(buf);
  s.flags(std::ios_base::skipws | std::ios_base::dec);
  s.width(0);
  s.precision(6);
  s.fill(' ');
  if (s.getloc() != std::locale()) s.imbue(std::locale());
  t.taken = true;
  return &s;
}

template <class Stream>
void GiveThreadStream(Stream* s) {
  if (s == nullptr) return;
  ThreadStream<Stream>& t = ThreadStream<Stream>::Mine();
  if (s != t.stream) return;
  // (a stream without a buffer is bad: no exception may be asked for then)
  s->exceptions(std::ios_base::goodbit);
  s->rdbuf(nullptr);
  t.taken = false;
}
}  // namespace

const std::string* FindField(const Poco::Net::NameValueCollection& fields, std::string_view lower) {
  for (const auto& field : fields)
    if (EqualsLowerAscii(field.first, lower)) return &field.second;
  return nullptr;
}

bool KeepsAlive(const Poco::Net::HTTPMessage& message) {
  const std::string* connection = FindField(message, "connection");
  if (connection != nullptr && !connection->empty()) return !EqualsLowerAscii(*connection, "close");
  return message.getVersion() == Poco::Net::HTTPMessage::HTTP_1_1;
}

void AppendHead(const Poco::Net::HTTPResponse& resp, bool dated, std::string& out) {
  char status[16];
  const char* const statusEnd = std::to_chars(status, status + sizeof status, static_cast<int>(resp.getStatus())).ptr;
  const std::string& version = resp.getVersion();
  const std::string& reason = resp.getReason();
  const std::string* date = dated ? nullptr : &HttpDateNow();
  // The size first, then the text in place: one growth of `out`.
  size_t size = version.size() + 1 + static_cast<size_t>(statusEnd - status) + 1 + reason.size() + 2 + 2;
  if (date != nullptr) size += 6 + date->size() + 2;
  for (const auto& field : resp) size += field.first.size() + 2 + field.second.size() + 2;
  const size_t at = out.size();
  out.resize(at + size);
  char* p = &out[at];
  auto put = [&p](const char* data, size_t n) {
    std::memcpy(p, data, n);
    p += n;
  };
  put(version.data(), version.size());
  *p++ = ' ';
  put(status, static_cast<size_t>(statusEnd - status));
  *p++ = ' ';
  put(reason.data(), reason.size());
  put("\r\n", 2);
  // Every answer is dated; the date goes on the wire without a place among
  // the fields, unless the handler set one of its own.
  if (date != nullptr) {
    put("Date: ", 6);
    put(date->data(), date->size());
    put("\r\n", 2);
  }
  for (const auto& field : resp) {
    put(field.first.data(), field.first.size());
    put(": ", 2);
    put(field.second.data(), field.second.size());
    put("\r\n", 2);
  }
  put("\r\n", 2);
}

const std::string& HttpDateNow() {
  static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  thread_local std::time_t t_second = -1;
  thread_local std::string t_text;
  const std::time_t now = std::time(nullptr);
  if (now != t_second) {
    std::tm tm{};
    ::gmtime_r(&now, &tm);
    char text[40];
    std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d GMT", kDays[tm.tm_wday % 7], tm.tm_mday,
                  kMonths[tm.tm_mon % 12], tm.tm_year + 1900, tm.tm_hour, tm.tm_min, tm.tm_sec);
    t_text = text;
    t_second = now;
  }
  return t_text;
}

long Link::Receive(char* buf, size_t size, Clock::time_point deadline) {
  Stream stream{fd, ssl};
  for (;;) {
    IoWait wait = IoWait::None;
    long n = stream.Read(buf, size, wait);
    if (n > 0) return n;
    if (n == 0) return kClosed;
    if (n == Stream::kFailed) return kFailed;
    if (wait == IoWait::None) continue;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return kTimedOut;
    if (stopping != nullptr && stopping->load()) return kFailed;
    pollfd p{fd, PollEvents(wait), 0};
    ::poll(&p, 1, static_cast<int>(std::min<long long>(left, kStopCheckMs)));
  }
}

bool Link::SendAll(const char* data, size_t size) {
  if (held.empty()) return SendRaw(data, size);
  if (size > 0) held.append(data, size);
  bool ok = SendRaw(held.data(), held.size());
  held.clear();
  return ok;
}

bool Link::SendRaw(const char* data, size_t size) {
  if (broken) return false;
  Stream stream{fd, ssl};
  // The wait for the peer starts again after each write that goes out; the
  // clock is read only when a write has to wait.
  bool waiting = false;
  Clock::time_point deadline;
  while (size > 0) {
    IoWait wait = IoWait::None;
    long n = stream.Write(data, size, wait);
    if (n > 0) {
      data += n;
      size -= static_cast<size_t>(n);
      waiting = false;
      continue;
    }
    if (n == Stream::kFailed) break;
    if (wait == IoWait::None) continue;
    if (!waiting) {
      waiting = true;
      deadline = Clock::now() + std::chrono::seconds(sendTimeoutSec);
    }
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0 || (stopping != nullptr && stopping->load())) break;
    pollfd p{fd, PollEvents(wait), 0};
    ::poll(&p, 1, static_cast<int>(std::min<long long>(left, kStopCheckMs)));
  }
  if (size > 0) broken = true;
  return size == 0;
}

// The body of an answer on its way to the socket.
class BodyBuf : public std::streambuf {
 public:
  enum class Mode { Chunked, Fixed, ToClose, Discard };
  BodyBuf(Link& link, Mode mode, long long length) { Reset(link, mode, length); }
  // Starts the body of another answer.
  void Reset(Link& link, Mode mode, long long length) {
    m_link = &link;
    m_mode = mode;
    m_left = length;
    m_finished = false;
    m_complete = false;
    setp(m_space, m_space + sizeof m_space);
  }
  // Flushes and ends the body; false when it is incomplete or a send failed.
  // The rest of the body goes out with its end and the held bytes in one send.
  bool Finish() {
    if (m_finished) return m_complete;
    bool ok = Flush(true);
    m_finished = true;
    if (ok) ok = m_mode == Mode::Chunked ? m_link->SendAll("0\r\n\r\n", 5) : m_link->SendHeld();
    if (ok && m_mode == Mode::Fixed && m_left != 0) ok = false;
    if (m_mode == Mode::ToClose) ok = false;
    m_complete = ok && !m_link->broken;
    return m_complete;
  }

 protected:
  int_type overflow(int_type c) override {
    if (!Flush()) return traits_type::eof();
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
      *pptr() = traits_type::to_char_type(c);
      pbump(1);
    }
    return traits_type::not_eof(c);
  }
  int sync() override { return Flush() ? 0 : -1; }

 private:
  // Sends what the body buffer holds, after the held bytes; with `hold` it is
  // held too, for the send that ends the answer.
  bool Flush(bool hold = false) {
    size_t n = static_cast<size_t>(pptr() - pbase());
    setp(m_space, m_space + sizeof m_space);
    if (n == 0 || m_mode == Mode::Discard) return (hold || m_link->held.empty()) ? !m_link->broken : m_link->SendHeld();
    if (m_finished && m_mode == Mode::Chunked) return false;
    if (m_mode == Mode::Chunked) {
      // The chunk size in hex and its line end.
      char size[24];
      char* p = size + sizeof size;
      *--p = '\n';
      *--p = '\r';
      for (size_t v = n;; v >>= 4) {
        *--p = "0123456789abcdef"[v & 0xF];
        if (v < 16) break;
      }
      m_link->Hold(p, static_cast<size_t>(size + sizeof size - p));
      m_link->Hold(m_space, n);
      return hold ? Held("\r\n", 2) : m_link->SendAll("\r\n", 2);
    }
    if (m_mode == Mode::Fixed) {
      // More than the declared length would be taken for the next answer.
      if (static_cast<long long>(n) > m_left) {
        m_link->SendHeld();
        m_link->broken = true;
        return false;
      }
      m_left -= static_cast<long long>(n);
    }
    return hold ? Held(m_space, n) : m_link->SendAll(m_space, n);
  }

  bool Held(const char* data, size_t size) {
    m_link->Hold(data, size);
    return !m_link->broken;
  }

  Link* m_link = nullptr;
  Mode m_mode = Mode::Discard;
  long long m_left = 0;
  bool m_finished = false;
  bool m_complete = false;
  char m_space[8192];
};

namespace {
// What each request thread keeps from one exchange to the next, so that a
// small one takes its buffers from the heap once per thread: the answer's
// body buffer (8 KiB), the storage of the held bytes, and the field lists of
// the request and of the answer (emptied, they keep their room).
struct Spares {
  std::unique_ptr<BodyBuf> body;
  std::string held;
  Poco::Net::NameValueCollection requestFields;
  Poco::Net::NameValueCollection responseFields;
};
// Out of line: the caller keeps the address rather than asking for the
// thread's storage at each use.
__attribute__((noinline)) Spares& ThreadSpares() {
  thread_local Spares spares;
  return spares;
}
// Beyond these a buffer goes back to the heap.
constexpr size_t kMaxSpareHeld = 64 * 1024;
constexpr size_t kMaxSpareFields = 32;

void TakeFields(Poco::Net::NameValueCollection& fields, Poco::Net::NameValueCollection& spare) {
  if (fields.empty()) fields.swap(spare);
}

void GiveFields(Poco::Net::NameValueCollection& fields, Poco::Net::NameValueCollection& spare) {
  if (fields.size() > kMaxSpareFields) return;
  fields.clear();
  fields.swap(spare);
}
}  // namespace

Link::Link() { held.swap(ThreadSpares().held); }

Link::~Link() {
  if (held.capacity() > kMaxSpareHeld) return;
  held.clear();
  held.swap(ThreadSpares().held);
}

Response::Response(Link& link, bool headRequest) : m_link(link), m_headRequest(headRequest) {
  TakeFields(*this, ThreadSpares().responseFields);
}

Response::~Response() {
  GiveThreadStream(m_stream);
  Spares& spares = ThreadSpares();
  if (m_buf && !spares.body) spares.body = std::move(m_buf);
  GiveFields(*this, spares.responseFields);
}

void Response::sendContinue() {
  static const char kContinue[] = "HTTP/1.1 100 Continue\r\n\r\n";
  m_link.SendAll(kContinue, sizeof kContinue - 1);
}

std::ostream& Response::send() {
  if (m_sent) throw Poco::IllegalStateException("the answer was sent already");
  // The fields that decide the framing, found in one pass (the first of each
  // name counts, as for the collection's own look-ups).
  const std::string* coding = nullptr;
  bool hasLength = false;
  bool dated = false;
  for (const auto& field : *this) {
    const std::string& name = field.first;
    if (coding == nullptr && EqualsLowerAscii(name, "transfer-encoding")) coding = &field.second;
    else if (EqualsLowerAscii(name, "content-length")) hasLength = true;
    else if (EqualsLowerAscii(name, "date")) dated = true;
  }
  const bool chunked = coding != nullptr && EqualsLowerAscii(*coding, "chunked");
  BodyBuf::Mode mode = BodyBuf::Mode::ToClose;
  if (m_headRequest) {
    mode = BodyBuf::Mode::Discard;
  } else if (chunked && getVersion() == HTTP_1_0) {
    // An HTTP/1.0 client knows no chunks: the body ends with the connection.
    setChunkedTransferEncoding(false);
    setKeepAlive(false);
  } else if (chunked) {
    mode = BodyBuf::Mode::Chunked;
  } else if (hasLength) {
    mode = BodyBuf::Mode::Fixed;
  } else {
    setKeepAlive(false);
  }
  long long length = hasLength ? static_cast<long long>(getContentLength64()) : -1;
  if (m_headRequest) length = 0;
  m_sent = true;
  // The head is held for the first send of the body (a flush, a full buffer
  // or the end).
  AppendHead(*this, dated, m_link.held);
  Spares& spares = ThreadSpares();
  if (spares.body) {
    m_buf = std::move(spares.body);
    m_buf->Reset(m_link, mode, length);
  } else {
    m_buf.reset(new BodyBuf(m_link, mode, length));
  }
  m_stream = TakeThreadStream<std::ostream>(m_buf.get());
  if (m_stream == nullptr) {
    m_own.reset(new std::ostream(m_buf.get()));
    m_stream = m_own.get();
  }
  return *m_stream;
}

void Response::sendBuffer(const void* buffer, std::size_t length) {
  setChunkedTransferEncoding(false);
  setContentLength64(static_cast<Poco::UInt64>(length));
  std::ostream& out = send();
  out.write(static_cast<const char*>(buffer), static_cast<std::streamsize>(length));
}

void Response::sendFile(const std::string& path, const std::string& mediaType) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw Poco::FileNotFoundException(path);
  std::ostringstream all;
  all << in.rdbuf();
  setContentType(mediaType);
  std::string data = all.str();
  sendBuffer(data.data(), data.size());
}

void Response::redirect(const std::string& uri, HTTPStatus status) {
  setStatusAndReason(status);
  set("Location", uri);
  sendBuffer("", 0);
}

void Response::requireAuthentication(const std::string& realm) {
  setStatusAndReason(HTTP_UNAUTHORIZED);
  set("WWW-Authenticate", "Basic realm=\"" + realm + "\"");
  sendBuffer("", 0);
}

bool Response::Finish() {
  if (!m_sent) return false;
  return m_buf ? m_buf->Finish() : m_link.SendHeld();
}

bool Response::EndNow() {
  if (!m_end) return false;
  std::function<void()> end = std::move(m_end);
  m_end = nullptr;
  end();
  return true;
}

Request::Request(const RequestHead& head, std::string body, const Poco::Net::SocketAddress& client,
                 const Poco::Net::SocketAddress& server, const Poco::Net::HTTPServerParams& params, Response& response)
    : m_body(std::move(body)),
      m_buf(m_body),
      m_stream(TakeThreadStream<std::istream>(&m_buf)),
      m_client(&client),
      m_server(&server),
      m_params(params),
      m_response(response) {
  setVersion(head.version);
  setMethod(head.method);
  setURI(head.target);
  TakeFields(*this, ThreadSpares().requestFields);
  for (const auto& field : head.fields) add(field.first, field.second);
  if (m_stream == nullptr) {
    m_own.reset(new std::istream(&m_buf));
    m_stream = m_own.get();
  }
}

Request::~Request() {
  GiveThreadStream(m_stream);
  GiveFields(*this, ThreadSpares().requestFields);
}

void Request::KeepAddresses() {
  if (!m_clientCopy) m_client = &m_clientCopy.emplace(*m_client);
  if (!m_serverCopy) m_server = &m_serverCopy.emplace(*m_server);
}

const ZetoRestCaller& Request::Caller() const {
  std::call_once(m_callerOnce, [this] { m_caller = ReadCaller(*this, &m_body); });
  return m_caller;
}

std::string OwnBody(const char* message) { return std::string("{\"message\":\"") + message + "\"}"; }

void SendOwnAnswer(Poco::Net::HTTPServerResponse& resp, int status, const char* message, bool keepAlive) {
  std::string body = OwnBody(message);
  resp.setStatusAndReason(static_cast<Poco::Net::HTTPResponse::HTTPStatus>(status));
  resp.setChunkedTransferEncoding(false);
  resp.setContentType("application/json");
  resp.setKeepAlive(keepAlive && KeepsAlive(resp));
  resp.sendBuffer(body.data(), body.size());
}

void SendProcessStatus(Poco::Net::HTTPServerResponse& resp, bool keepAlive) {
  const char* name = std::getenv("PROCESS_NAME");
  Json::Value v(Json::objectValue);
  v["process"] = name != nullptr && *name != '\0' ? name : program_invocation_short_name;
  v["number"] = ZetoGetProcId();
  v["state"] = ZetoIsExit() ? "stopping" : "running";
  std::string body;
  JsonUtils::ToString(body, v);
  resp.setStatusAndReason(Poco::Net::HTTPResponse::HTTP_OK);
  resp.setChunkedTransferEncoding(false);
  resp.setContentType("application/json");
  resp.setKeepAlive(keepAlive && KeepsAlive(resp));
  resp.sendBuffer(body.data(), body.size());
}

}  // namespace zetoweb
