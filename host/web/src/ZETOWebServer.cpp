#include "ZETOWebServer.h"

#include <Poco/Net/HTTPRequestHandler.h>
#include <Poco/Net/HTTPServerParams.h>
#include <Poco/Net/IPAddress.h>
#include <Poco/Net/SocketAddress.h>
#include <Poco/Timestamp.h>
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <exception>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "HandlerFactory.h"
#include "HttpFraming.h"
#include "SysConfReader.h"
#include "TlsLayer.h"
#include "WebExchange.h"
#include "ZETOHttpUtils.h"
#include "ZetoHostLog.h"
#include "ZetoProcess.h"
#include "ZetoServing.h"
#include "ZetoSecStore.h"

HandlerFactory::~HandlerFactory() = default;

namespace {

using zetoweb::Clock;
using zetoweb::HeadResult;
using zetoweb::Link;
using zetoweb::IoWait;
using zetoweb::OwnBody;
using zetoweb::SendOwnAnswer;
using zetoweb::SendProcessStatus;
using zetoweb::RequestHead;
using zetoweb::Stream;

const char* const kLog = "web";

constexpr long long kDefaultMaxBody = 8LL * 1024 * 1024;
constexpr int kDefaultTimeoutSec = 30;
constexpr int kDefaultHeaderTimeoutSec = 10;
constexpr int kDefaultMaxThreads = 32;
// Requests whose head is in, waiting for a free thread.
constexpr size_t kMaxQueued = 256;
// Connections held waiting for their head at once (each holds at most
// kMaxHead bytes); beyond it a new connection is answered 503 at once.
constexpr size_t kMaxConnections = 2048;
// Connections being closed after a refusal: what the client still sends is
// read and dropped for a while, so that it reads the answer instead of a reset.
constexpr size_t kMaxClosing = 2048;
constexpr int kClosingSec = 2;
constexpr int kKeepAliveIdleSec = 10;
constexpr size_t kMaxHead = 64 * 1024;
constexpr int kRetryAfterSec = 1;
// How long a request thread waits for the next request of its connection
// (a keep-alive client sends it right after reading the answer) before
// handing the connection back to the event thread. A connection without TLS
// waits for it in recv itself: its socket blocks, with this as its receive
// time-out (the kernel rounds it up to its clock tick), so that waiting and
// reading are one call. Every other read and write of the socket asks not to
// wait.
constexpr long kNextRequestWaitUs = 1000;

struct Limits {
  long long maxBody = kDefaultMaxBody;
  int timeoutSec = kDefaultTimeoutSec;
  int headerTimeoutSec = kDefaultHeaderTimeoutSec;
  int maxThreads = kDefaultMaxThreads;
};

long long ConfNumber(const char* path, long long fallback, long long lo, long long hi) {
  std::string text = ZETOcommon::SysConfReader::Instance()->getText(path);
  if (text.empty()) return fallback;
  char* end = nullptr;
  long long v = std::strtoll(text.c_str(), &end, 10);
  if (end == text.c_str() || *end != '\0' || v < lo || v > hi) {
    ZetoHostLog(ZETO_HLOG_WARN, kLog, "deployment member %s=\"%s\" out of range, using %lld", path, text.c_str(),
                fallback);
    return fallback;
  }
  return v;
}

// The route key of a registered path: no trailing "/" except for the root.
std::string_view RouteKey(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  return path;
}

bool ValidRoutePath(const std::string& path) {
  if (path.empty() || path[0] != '/') return false;
  for (unsigned char c : path) {
    if (c <= 0x20 || c == 0x7F || c == '?' || c == '#') return false;
  }
  return true;
}

// The path part of a request target: origin form "/p?q", or the path of an
// absolute form "http://host/p?q". Empty when there is none. A view into uri.
std::string_view TargetPath(std::string_view uri) {
  if (uri.empty() || uri[0] != '/') {
    size_t scheme = uri.find("://");
    if (scheme == std::string_view::npos) return {};
    size_t slash = uri.find('/', scheme + 3);
    if (slash == std::string_view::npos) return "/";
    uri.remove_prefix(slash);
  }
  size_t end = 0;
  while (end < uri.size() && uri[end] != '?' && uri[end] != '#') ++end;
  return uri.substr(0, end);
}

// A whole answer of the server's own, for a connection that is closed after it.
std::string ClosingAnswer(int status, const char* message) {
  std::string body = OwnBody(message);
  std::string head =
      "HTTP/1.1 " + std::to_string(status) + " " +
      Poco::Net::HTTPResponse::getReasonForStatus(static_cast<Poco::Net::HTTPResponse::HTTPStatus>(status)) +
      "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
      "\r\nConnection: close\r\nDate: " + zetoweb::HttpDateNow() + "\r\n";
  if (status == 503) head += "Retry-After: " + std::to_string(kRetryAfterSec) + "\r\n";
  return head + "\r\n" + body;
}

// Routes and limits, shared by the request threads.
struct ServerCore {
  mutable std::shared_mutex routeMutex;
  std::map<std::string, HandlerFactory*, std::less<>> routes;
  std::set<HandlerFactory*> owned;
  Limits limits;

  // The factory of the longest registered path at or above a request path.
  HandlerFactory* Find(std::string_view path) const {
    std::shared_lock<std::shared_mutex> lock(routeMutex);
    if (routes.empty() || path.empty()) return nullptr;
    std::string_view candidate = RouteKey(path);
    for (;;) {
      auto it = routes.find(candidate);
      if (it != routes.end()) return it->second;
      if (candidate == "/") return nullptr;
      size_t slash = candidate.find_last_of('/');
      if (slash == std::string_view::npos) return nullptr;
      candidate = RouteKey(slash == 0 ? std::string_view("/") : candidate.substr(0, slash));
    }
  }
};

// A client connection. The event thread owns it while it waits for a request
// head or is being closed; a request thread owns it while serving a request.
struct Conn {
  enum class Phase { Head, Closing };
  int fd = -1;
  SSL* ssl = nullptr;        // its TLS session when the server speaks TLS
  bool handshaking = false;  // the TLS handshake is not done yet
  IoWait wait = IoWait::None;
  Phase phase = Phase::Head;
  std::string in;  // received, not yet used
  Clock::time_point deadline;
  bool idle = false;  // kept alive after an answer, nothing of the next request yet
  bool eof = false;   // the client has sent all it will send
  bool recvWaits = false;  // blocking socket with the next-request receive time-out
  Poco::Net::SocketAddress client;
  Poco::Net::SocketAddress local;
  Stream IO() const { return Stream{fd, ssl}; }
  ~Conn() {
    zetoweb::TlsFree(ssl);
    if (fd >= 0) ::close(fd);
  }
};

struct Job {
  std::unique_ptr<Conn> conn;
  RequestHead head;
};

enum class BodyOutcome { Ok, TooLarge, TimedOut, Broken, Malformed };

// The listening socket, the event thread that accepts connections and reads
// request heads (so that slow clients hold no request thread), and the
// request threads that read bodies and run handlers.
class Engine {
 public:
  Engine(ServerCore& core, int listenFd, std::unique_ptr<zetoweb::TlsContext> tls)
      : m_core(core), m_listen(listenFd), m_tls(std::move(tls)) {
    m_params = new Poco::Net::HTTPServerParams;
    m_params->setMaxThreads(core.limits.maxThreads);
    m_params->setMaxQueued(static_cast<int>(kMaxQueued));
    m_params->setTimeout(Poco::Timespan(core.limits.timeoutSec, 0));
    m_params->setKeepAlive(true);
    m_params->setKeepAliveTimeout(Poco::Timespan(kKeepAliveIdleSec, 0));
  }

  bool Start() {
    m_wake = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (m_wake < 0) return false;
    m_loop = std::thread([this] { Loop(); });
    for (int i = 0; i < m_core.limits.maxThreads; ++i) m_workers.emplace_back([this] { Work(); });
    return true;
  }

  // Stops accepting, closes waiting connections, lets the requests in
  // progress finish.
  ~Engine() {
    m_stopping = true;
    Wake();
    if (m_loop.joinable()) m_loop.join();
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_jobs.clear();
      m_queued = 0;
    }
    m_jobReady.notify_all();
    for (auto& t : m_workers) t.join();
    m_returned.clear();
    if (m_listen >= 0) ::close(m_listen);
    if (m_wake >= 0) ::close(m_wake);
  }

 private:
  void Wake() {
    if (m_wake < 0) return;
    uint64_t one = 1;
    ssize_t r = ::write(m_wake, &one, sizeof one);
    (void)r;
  }

  // ---- event thread ----

  void Loop() {
    std::list<std::unique_ptr<Conn>> conns;
    size_t closing = 0;
    std::vector<pollfd> fds;
    std::vector<std::list<std::unique_ptr<Conn>>::iterator> order;
    while (!m_stopping) {
      fds.clear();
      order.clear();
      fds.push_back({m_listen, POLLIN, 0});
      fds.push_back({m_wake, POLLIN, 0});
      auto now = Clock::now();
      auto next = now + std::chrono::seconds(1);
      bool buffered = false;
      for (auto it = conns.begin(); it != conns.end(); ++it) {
        const Conn& c = **it;
        fds.push_back({c.fd, static_cast<short>(c.wait == IoWait::Write ? POLLOUT : POLLIN), 0});
        order.push_back(it);
        next = std::min(next, c.deadline);
        // Decrypted bytes held by a TLS session are never signalled by poll.
        buffered = buffered || c.IO().Buffered();
      }
      if (buffered) next = now;
      int waitMs = static_cast<int>(
          std::max<long long>(0, std::chrono::duration_cast<std::chrono::milliseconds>(next - now).count() + 1));
      int ready = ::poll(fds.data(), fds.size(), waitMs);
      if (ready < 0 && errno != EINTR) {
        ZetoHostLog(ZETO_HLOG_ERROR, kLog, "poll failed: %s", std::strerror(errno));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        continue;
      }
      if (m_stopping) break;
      now = Clock::now();

      // Connections read so far, before new ones join the list.
      for (size_t i = 0; i < order.size(); ++i) {
        auto it = order[i];
        Conn& c = **it;
        bool drop = false;
        if (fds[i + 2].revents != 0 || c.IO().Buffered()) drop = !ReadSome(c);
        if (!drop && c.phase == Conn::Phase::Head && !c.in.empty()) {
          if (c.idle) {
            c.idle = false;
            c.deadline = now + std::chrono::seconds(m_core.limits.headerTimeoutSec);
          }
          drop = TryHead(*it);
        }
        // At the end of the stream only a request already in is served.
        if (!drop && *it && c.eof) drop = true;
        if (!drop && *it && now >= c.deadline) {
          if (c.phase == Conn::Phase::Head && !c.idle && !c.in.empty()) {
            ZetoHostLog(ZETO_HLOG_DEBUG, kLog, "request head from %s not received within %d s",
                        c.client.toString().c_str(), m_core.limits.headerTimeoutSec);
            Refuse(c, 408, "request not received in time");
          } else {
            drop = true;
          }
        }
        if (drop || !*it) {
          if (*it && (*it)->phase == Conn::Phase::Closing) --closing;
          conns.erase(it);
        }
      }
      // Count the closing ones again (refusals above moved some there).
      closing = 0;
      for (auto& c : conns) closing += c->phase == Conn::Phase::Closing ? 1 : 0;

      if (fds[1].revents != 0) {
        uint64_t n = 0;
        ssize_t r = ::read(m_wake, &n, sizeof n);
        (void)r;
        std::vector<std::unique_ptr<Conn>> back;
        {
          std::lock_guard<std::mutex> lock(m_mutex);
          back.swap(m_returned);
        }
        for (auto& c : back) {
          if (c->phase == Conn::Phase::Closing && closing >= kMaxClosing) continue;
          conns.push_back(std::move(c));
          auto it = std::prev(conns.end());
          if ((*it)->phase == Conn::Phase::Closing) {
            ++closing;
          } else if (!(*it)->in.empty()) {
            (*it)->idle = false;
            (*it)->deadline = now + std::chrono::seconds(m_core.limits.headerTimeoutSec);
            if (TryHead(*it) || !*it) conns.erase(it);
          }
        }
      }
      if (fds[0].revents != 0) Accept(conns, closing);
    }
    // Stopping: waiting connections end here.
    conns.clear();
  }

  void Accept(std::list<std::unique_ptr<Conn>>& conns, size_t& closing) {
    for (int i = 0; i < 64; ++i) {
      sockaddr_storage peer{};
      socklen_t len = sizeof peer;
      // A TLS session reads and writes the socket itself: it never blocks.
      int fd = ::accept4(m_listen, reinterpret_cast<sockaddr*>(&peer), &len,
                         m_tls ? SOCK_NONBLOCK | SOCK_CLOEXEC : SOCK_CLOEXEC);
      if (fd < 0) {
        if (errno == EINTR || errno == ECONNABORTED) continue;
        if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
          ZetoHostLog(ZETO_HLOG_WARN, kLog, "cannot accept a connection: %s", std::strerror(errno));
          std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return;
      }
      int on = 1;
      ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
      auto c = std::make_unique<Conn>();
      c->fd = fd;
      if (!m_tls) {
        const timeval wait{0, kNextRequestWaitUs};
        c->recvWaits = ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait) == 0;
        if (!c->recvWaits) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
      }
      if (m_tls) {
        c->ssl = m_tls->NewSession(fd);
        if (c->ssl == nullptr) {
          ZetoHostLog(ZETO_HLOG_WARN, kLog, "no TLS session for a new connection; closed");
          continue;  // closed with c
        }
        c->handshaking = true;
      }
      c->deadline = Clock::now() + std::chrono::seconds(m_core.limits.headerTimeoutSec);
      try {
        c->client = Poco::Net::SocketAddress(reinterpret_cast<sockaddr*>(&peer), len);
        sockaddr_storage own{};
        socklen_t ownLen = sizeof own;
        if (::getsockname(fd, reinterpret_cast<sockaddr*>(&own), &ownLen) == 0) {
          c->local = Poco::Net::SocketAddress(reinterpret_cast<sockaddr*>(&own), ownLen);
        }
      } catch (const std::exception&) {
      }
      if (conns.size() - closing >= kMaxConnections) {
        if (closing >= kMaxClosing) continue;  // closed at once
        LogRefusal();
        Refuse(*c, 503, "server busy");
        ++closing;
      }
      conns.push_back(std::move(c));
    }
  }

  // Reads what arrived; false when the connection is to be dropped.
  bool ReadSome(Conn& c) {
    char buf[16384];
    if (c.phase == Conn::Phase::Closing) {
      // What a refused client still sends is dropped unread (TLS or not).
      for (int round = 0; round < 4; ++round) {
        ssize_t n = ::recv(c.fd, buf, sizeof buf, MSG_DONTWAIT);
        if (n > 0) continue;
        if (n == 0) {
          c.eof = true;
          return true;
        }
        if (errno == EINTR) continue;
        return errno == EAGAIN || errno == EWOULDBLOCK;
      }
      return true;
    }
    if (c.handshaking) {
      std::string why;
      int r = zetoweb::TlsHandshake(c.ssl, c.wait, why);
      if (r < 0) {
        ZetoHostLog(ZETO_HLOG_DEBUG, kLog, "connection from %s closed: %s", c.client.toString().c_str(), why.c_str());
        return false;
      }
      if (r == 0) return true;
      c.handshaking = false;
    }
    // A few reads per round, so that one fast sender cannot hold the thread.
    Stream io = c.IO();
    for (int round = 0; round < 4; ++round) {
      long n = io.Read(buf, sizeof buf, c.wait);
      if (n > 0) {
        c.in.append(buf, static_cast<size_t>(n));
        if (c.in.size() > kMaxHead) return true;  // the parser refuses it
        continue;
      }
      if (n == 0) {
        c.eof = true;
        return true;
      }
      if (n == Stream::kFailed) return false;
      if (c.wait != IoWait::None) return true;
    }
    c.wait = IoWait::None;
    return true;
  }

  // Looks for a whole head; a request with one goes to the request threads.
  // True when the connection is to be dropped; the pointer is emptied when it
  // was handed over.
  bool TryHead(std::unique_ptr<Conn>& c) {
    RequestHead head;
    size_t used = 0;
    std::string why;
    switch (zetoweb::ParseRequestHead(c->in, kMaxHead, head, used, why)) {
      case HeadResult::Incomplete:
        return false;
      case HeadResult::Bad:
        ZetoHostLog(ZETO_HLOG_DEBUG, kLog, "request from %s refused: %s", c->client.toString().c_str(), why.c_str());
        Refuse(*c, 400, "malformed request");
        return false;
      case HeadResult::TooLarge:
        Refuse(*c, 431, "request head too large");
        return false;
      case HeadResult::Ok:
        break;
    }
    c->in.erase(0, used);
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      if (m_jobs.size() < m_idle + kMaxQueued) {
        m_jobs.push_back(Job{std::move(c), std::move(head)});
        m_queued = m_jobs.size();
        m_jobReady.notify_one();
        return false;
      }
    }
    LogRefusal();
    Refuse(*c, 503, "server busy");
    return false;
  }

  // Answers and starts closing: nothing more is read as a request.
  void Refuse(Conn& c, int status, const char* message) {
    // Before its handshake a TLS client could not read an answer.
    if (!c.handshaking) {
      std::string answer = ClosingAnswer(status, message);
      IoWait wait = IoWait::None;
      long r = c.IO().Write(answer.data(), answer.size(), wait);
      (void)r;
    }
    StartClosing(c);
  }

  static void StartClosing(Conn& c) {
    zetoweb::TlsShutdown(c.ssl);
    c.wait = IoWait::None;
    ::shutdown(c.fd, SHUT_WR);
    c.phase = Conn::Phase::Closing;
    c.in.clear();
    c.deadline = Clock::now() + std::chrono::seconds(kClosingSec);
  }

  void LogRefusal() {
    long long n = ++m_refused;
    // One line for the first refusal of a burst and then one per thousand.
    if (n == 1 || n % 1000 == 0) {
      ZetoHostLog(ZETO_HLOG_WARN, kLog, "server busy: %lld connection(s) answered 503 so far", n);
    }
  }

  // ---- request threads ----

  void Work() {
    for (;;) {
      Job job;
      {
        std::unique_lock<std::mutex> lock(m_mutex);
        ++m_idle;
        m_jobReady.wait(lock, [this] { return m_stopping || !m_jobs.empty(); });
        --m_idle;
        if (m_jobs.empty()) return;
        job = std::move(m_jobs.front());
        m_jobs.pop_front();
        m_queued = m_jobs.size();
      }
      bool keep = false;
      for (;;) {
        try {
          keep = Serve(job.conn, job.head);
        } catch (const std::exception& e) {
          ZetoHostLog(ZETO_HLOG_ERROR, kLog, "request %s %s failed: %s", job.head.method.c_str(),
                      job.head.target.c_str(), e.what());
          keep = false;
        }
        // A handler that ended its answer early handed the connection on.
        if (!job.conn || !keep || m_stopping || !NextRequest(job)) break;
      }
      if (job.conn) HandBack(std::move(job.conn), keep);
    }
  }

  // A connection after an answer: parked in the event thread for its next
  // request, or closing; closed here when the server stops or, kept alive,
  // when nothing more will come.
  void HandBack(std::unique_ptr<Conn> conn, bool keep) {
    if (m_stopping) return;
    if (keep && conn->eof) return;
    if (keep) {
      conn->phase = Conn::Phase::Head;
      conn->idle = true;
      conn->deadline = Clock::now() + std::chrono::seconds(kKeepAliveIdleSec);
    } else {
      StartClosing(*conn);
    }
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_returned.push_back(std::move(conn));
    }
    Wake();
  }

  // After an answer on a kept-alive connection: true with the request to serve
  // next in `job`, false to park the connection in the event thread. A next
  // head that is in already is served on this thread at once, or behind the
  // requests waiting for a thread when there are any. A head still to come is
  // waited for a moment, while nobody waits for a thread; anything slower
  // (and any malformed head, which the event thread refuses) is parked.
  bool NextRequest(Job& job) {
    Conn& c = *job.conn;
    const auto until = Clock::now() + std::chrono::microseconds(kNextRequestWaitUs);
    char buf[16384];
    for (;;) {
      size_t used = 0;
      std::string why;
      HeadResult r = zetoweb::ParseRequestHead(c.in, kMaxHead, job.head, used, why);
      if (r == HeadResult::Ok) {
        c.in.erase(0, used);
        if (m_queued.load(std::memory_order_relaxed) == 0) return true;
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_jobs.empty()) {
          m_jobs.push_back(std::move(job));
          job = std::move(m_jobs.front());
          m_jobs.pop_front();
        }
        return true;
      }
      if (r != HeadResult::Incomplete || c.eof) return false;
      if (m_queued.load(std::memory_order_relaxed) != 0) return false;
      Stream io = c.IO();
      long n = 0;
      if (c.recvWaits) {
        // Waits (within the socket's receive time-out) and reads in one call.
        if (Clock::now() >= until) return false;
        const ssize_t got = ::recv(c.fd, buf, sizeof buf, 0);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return false;  // nothing within the wait, or a failure the event thread sees
        n = static_cast<long>(got);
      } else {
        if (!io.Buffered()) {
          auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(until - Clock::now()).count();
          if (left <= 0) return false;
          timespec wait{0, static_cast<long>(left)};
          pollfd p{c.fd, static_cast<short>(c.wait == IoWait::Write ? POLLOUT : POLLIN), 0};
          if (::ppoll(&p, 1, &wait, nullptr) <= 0) return false;
        }
        n = io.Read(buf, sizeof buf, c.wait);
      }
      if (n > 0) {
        c.in.append(buf, static_cast<size_t>(n));
      } else if (n == 0) {
        c.eof = true;
      } else if (n == Stream::kFailed) {
        return false;
      }
    }
  }

  // Receives the body in full, within the size limit and the deadline.
  BodyOutcome ReadBody(Conn& c, Link& link, const RequestHead& head, zetoweb::Response& resp, std::string& body) {
    const Limits& limits = m_core.limits;
    if (!head.chunked && head.contentLength <= 0) return BodyOutcome::Ok;
    if (head.contentLength > limits.maxBody) return BodyOutcome::TooLarge;
    if (head.expectContinue && head.version == "HTTP/1.1" && c.in.empty()) resp.sendContinue();

    const auto deadline = Clock::now() + std::chrono::seconds(limits.timeoutSec);
    zetoweb::ChunkedDecoder decoder;
    std::string data;
    data.swap(c.in);
    char buf[16384];
    for (;;) {
      if (head.chunked) {
        size_t used = 0;
        auto r = decoder.Feed(data.data(), data.size(), used, body);
        if (r == zetoweb::ChunkedDecoder::Result::Bad) {
          ZetoHostLog(ZETO_HLOG_DEBUG, kLog, "chunked body of %s refused: %s", head.target.c_str(),
                      decoder.Why().c_str());
          return BodyOutcome::Malformed;
        }
        if (static_cast<long long>(body.size()) > limits.maxBody) return BodyOutcome::TooLarge;
        if (r == zetoweb::ChunkedDecoder::Result::Done) {
          c.in.assign(data, used, std::string::npos);
          return BodyOutcome::Ok;
        }
      } else {
        size_t want = static_cast<size_t>(head.contentLength) - body.size();
        size_t take = std::min(want, data.size());
        body.append(data, 0, take);
        if (take == want) {
          c.in.assign(data, take, std::string::npos);
          return BodyOutcome::Ok;
        }
      }
      data.clear();
      long n = link.Receive(buf, sizeof buf, deadline);
      if (n == Link::kTimedOut) return BodyOutcome::TimedOut;
      if (n <= 0) return BodyOutcome::Broken;
      data.assign(buf, static_cast<size_t>(n));
    }
  }

  // Serves one request; true when the connection may carry the next one.
  // A handler that ends its answer early (ZETOWebEndAnswer) hands the
  // connection on then: `conn` is empty afterwards.
  bool Serve(std::unique_ptr<Conn>& conn, const RequestHead& head) {
    Conn& c = *conn;
    Link link;
    link.fd = c.fd;
    link.ssl = c.ssl;
    link.sendTimeoutSec = m_core.limits.timeoutSec;
    link.stopping = &m_stopping;
    zetoweb::Response resp(link, std::string_view(head.method) == "HEAD");
    resp.setVersion(head.version);
    // What the handler's answer falls back to if it fails.
    const bool keepAlive = m_params->getKeepAlive() && head.keepAlive;
    resp.setKeepAlive(keepAlive);

    std::string body;
    switch (ReadBody(c, link, head, resp, body)) {
      case BodyOutcome::Ok:
        break;
      case BodyOutcome::TooLarge:
        ZetoHostLog(ZETO_HLOG_WARN, kLog, "%s %s refused: body above %lld bytes", head.method.c_str(),
                    head.target.c_str(), m_core.limits.maxBody);
        SendOwnAnswer(resp, 413, "request body too large", false);
        resp.Finish();
        return false;
      case BodyOutcome::TimedOut:
        ZetoHostLog(ZETO_HLOG_WARN, kLog, "%s %s refused: body not received within %d s", head.method.c_str(),
                    head.target.c_str(), m_core.limits.timeoutSec);
        SendOwnAnswer(resp, 408, "request not received in time", false);
        resp.Finish();
        return false;
      case BodyOutcome::Broken:
        SendOwnAnswer(resp, 400, "request body incomplete", false);
        resp.Finish();
        return false;
      case BodyOutcome::Malformed:
        SendOwnAnswer(resp, 400, "malformed request body", false);
        resp.Finish();
        return false;
    }

    const std::string& uri = head.target;
    const std::string_view path = TargetPath(uri);
    HandlerFactory* factory = m_core.Find(path);
    if (factory == nullptr && path == "/" && (head.method == "GET" || head.method == "HEAD")) {
      SendProcessStatus(resp, true);
      return resp.Finish() && zetoweb::KeepsAlive(resp);
    }
    if (factory == nullptr) {
      SendOwnAnswer(resp, 404, "no resource at this path", true);
      return resp.Finish() && zetoweb::KeepsAlive(resp);
    }

    std::unique_ptr<Poco::Net::HTTPRequestHandler> handler;
    try {
      handler.reset(factory->CreateHandler());
    } catch (const std::exception& e) {
      ZetoHostLog(ZETO_HLOG_ERROR, kLog, "handler factory of %s threw: %s", uri.c_str(), e.what());
    } catch (...) {
      ZetoHostLog(ZETO_HLOG_ERROR, kLog, "handler factory of %s threw", uri.c_str());
    }
    if (!handler) {
      SendOwnAnswer(resp, 500, "no handler for this request", true);
      return resp.Finish() && zetoweb::KeepsAlive(resp);
    }

    zetoweb::Request request(head, std::move(body), c.client, c.local, *m_params, resp);
    request.SetSecure(c.ssl != nullptr);
    // Ending the answer early hands the connection on: `conn` is empty after.
    auto endEarly = [&] {
      const bool keep = EndAnswer(resp);
      // From here the connection is not this request's: nothing more of the
      // handler reaches the socket, and the request keeps its own addresses.
      link.fd = -1;
      link.ssl = nullptr;
      link.broken = true;
      request.KeepAddresses();
      HandBack(std::move(conn), keep);
    };
    // (one reference: the hook is kept without a heap block)
    resp.OnEnd([&endEarly] { endEarly(); });
    const char* failure = nullptr;
    std::string what;
    try {
      // The caller's user record, read by the token check and again by the
      // handler's own checks and look-ups, is read once for the request.
      ZetoSecUserReads users;
      zetoweb::ServingScope serving(request);
      handler->handleRequest(request, resp);
    } catch (const Poco::Exception& e) {
      failure = "threw";
      what = e.displayText();
    } catch (const std::exception& e) {
      failure = "threw";
      what = e.what();
    } catch (...) {
      failure = "threw";
      what = "an unknown exception";
    }
    resp.OnEnd(nullptr);
    if (failure != nullptr) {
      ZetoHostLog(ZETO_HLOG_ERROR, kLog, "handler of %s %s %s: %s", head.method.c_str(), uri.c_str(), failure,
                  what.c_str());
      if (!conn) return false;
      if (!resp.sent()) {
        // Whatever the handler had set up is dropped; only the failure goes out.
        resp.clear();
        resp.setKeepAlive(keepAlive);
        SendOwnAnswer(resp, 500, "internal error in request handler", true);
        return resp.Finish() && zetoweb::KeepsAlive(resp);
      }
      // Part of an answer is out: end the connection so it is not reused.
      link.SendHeld();
      return false;
    }
    if (!conn) return false;
    return EndAnswer(resp);
  }

  // Ends a handler's answer; true when the connection may carry the next one.
  static bool EndAnswer(zetoweb::Response& resp) {
    if (!resp.sent()) {
      // The handler set a status but sent nothing: send the head alone.
      resp.setChunkedTransferEncoding(false);
      resp.setContentLength(0);
      resp.send();
    }
    return resp.Finish() && zetoweb::KeepsAlive(resp);
  }

  ServerCore& m_core;
  int m_listen;
  std::unique_ptr<zetoweb::TlsContext> m_tls;
  int m_wake = -1;
  Poco::Net::HTTPServerParams::Ptr m_params;
  std::atomic<bool> m_stopping{false};
  std::atomic<long long> m_refused{0};
  std::thread m_loop;
  std::vector<std::thread> m_workers;
  std::mutex m_mutex;
  std::condition_variable m_jobReady;
  std::deque<Job> m_jobs;
  // m_jobs.size(), written under m_mutex: whether requests wait for a
  // thread, asked without the lock.
  std::atomic<size_t> m_queued{0};
  size_t m_idle = 0;
  std::vector<std::unique_ptr<Conn>> m_returned;
};

}  // namespace

struct ZETOWebServer::Impl {
  ServerCore core;
  std::mutex startMutex;
  std::unique_ptr<Engine> engine;
  std::atomic<int> port{0};

  ~Impl() {
    engine.reset();
    for (HandlerFactory* f : core.owned) delete f;
  }
};

namespace {

std::mutex g_instanceMutex;
ZETOWebServer* g_instance = nullptr;
bool g_finished = false;

}  // namespace

ZETOWebServer::ZETOWebServer() : m_impl(new Impl) {}

ZETOWebServer::~ZETOWebServer() { delete m_impl; }

ZETOWebServer* ZETOWebServer::Instance() {
  std::lock_guard<std::mutex> lock(g_instanceMutex);
  if (g_instance == nullptr && !g_finished) g_instance = new (std::nothrow) ZETOWebServer();
  return g_instance;
}

void ZETOWebServer::Destroy() {
  ZETOWebServer* server = nullptr;
  {
    std::lock_guard<std::mutex> lock(g_instanceMutex);
    server = g_instance;
    g_instance = nullptr;
  }
  delete server;
}

int ZETOWebServer::regURI(const std::string& path, HandlerFactory* factory) {
  if (factory == nullptr) {
    ZetoHostLog(ZETO_HLOG_ERROR, kLog, "regURI %s: null factory", path.c_str());
    return ZETOWEB_ERR_PARAM;
  }
  std::unique_lock<std::shared_mutex> lock(m_impl->core.routeMutex);
  m_impl->core.owned.insert(factory);
  if (!ValidRoutePath(path)) {
    ZetoHostLog(ZETO_HLOG_ERROR, kLog, "regURI \"%s\": not a path", path.c_str());
    return ZETOWEB_ERR_PARAM;
  }
  const std::string key(RouteKey(path));
  if (!m_impl->core.routes.emplace(key, factory).second) {
    ZetoHostLog(ZETO_HLOG_ERROR, kLog, "regURI %s: path registered already, first registration kept", key.c_str());
    return ZETOWEB_ERR_DUPLICATE;
  }
  ZetoHostLog(ZETO_HLOG_DEBUG, kLog, "route %s registered", key.c_str());
  return ZETOWEB_OK;
}

int ZETOWebServer::start() {
  std::lock_guard<std::mutex> lock(m_impl->startMutex);
  if (m_impl->engine) return ZETOWEB_OK;

  auto* conf = ZETOcommon::SysConfReader::Instance();
  const char* processName = std::getenv("PROCESS_NAME");
  std::string address = conf->getWebBindAddress();
  int port = conf->getWebPort(processName != nullptr ? processName : "");
  if (port < 0 || port > 65535) {
    ZetoHostLog(ZETO_HLOG_ERROR, kLog, "web port %d of the deployment file is not a port", port);
    return ZETOWEB_ERR_CONFIG;
  }
  Limits& limits = m_impl->core.limits;
  limits.maxBody = ConfNumber("web/maxRequestBytes", kDefaultMaxBody, 0, 1LL << 40);
  limits.timeoutSec = static_cast<int>(ConfNumber("web/requestTimeout", kDefaultTimeoutSec, 1, 3600));
  limits.headerTimeoutSec = static_cast<int>(ConfNumber("web/headerTimeout", kDefaultHeaderTimeoutSec, 1, 3600));
  limits.maxThreads = static_cast<int>(ConfNumber("web/maxThreads", kDefaultMaxThreads, 1, 1024));

  // TLS when the deployment file names a certificate and key (per process
  // first); a named pair that cannot be used keeps the server down.
  const std::string proc = processName != nullptr ? processName : "";
  auto tlsText = [&](const char* member) {
    std::string v;
    if (!proc.empty()) v = conf->getText("processes/" + proc + "/web/tls/" + member);
    if (v.empty()) v = conf->getText(std::string("web/tls/") + member);
    // A relative file name is taken within the installation.
    const char* root = std::getenv("APP_ROOT");
    if (!v.empty() && v[0] != '/' && root != nullptr && *root != '\0')
      v = std::string(root) + (std::string(root).back() == '/' ? "" : "/") + v;
    return v;
  };
  const std::string certificate = tlsText("certificate"), privateKey = tlsText("privateKey");
  std::unique_ptr<zetoweb::TlsContext> tls;
  if (!certificate.empty() || !privateKey.empty()) {
    std::string why = certificate.empty() || privateKey.empty()
                          ? "web.tls needs both \"certificate\" and \"privateKey\""
                          : std::string();
    if (why.empty()) tls = zetoweb::TlsContext::Load(certificate, privateKey, why);
    if (!tls) {
      ZetoHostLog(ZETO_HLOG_ERROR, kLog, "web server not started: %s", why.c_str());
      return ZETOWEB_ERR_CONFIG;
    }
  }

  // An address literal only: binding never waits for a name lookup.
  Poco::Net::IPAddress ip;
  if (!Poco::Net::IPAddress::tryParse(address, ip)) {
    ZetoHostLog(ZETO_HLOG_ERROR, kLog, "web bind address \"%s\" is not an IP address", address.c_str());
    return ZETOWEB_ERR_CONFIG;
  }
  Poco::Net::SocketAddress where(ip, static_cast<Poco::UInt16>(port));

  int fd = ::socket(where.family() == Poco::Net::SocketAddress::IPv6 ? AF_INET6 : AF_INET,
                    SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  int on = 1;
  if (fd < 0 || ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0 ||
      ::bind(fd, where.addr(), where.length()) != 0 || ::listen(fd, SOMAXCONN) != 0) {
    const std::string what = "cannot listen on " + where.toString() + ": " + std::strerror(errno);
    ZetoHostLog(ZETO_HLOG_ERROR, kLog, "%s", what.c_str());
    if (fd >= 0) ::close(fd);
    ZetoListenFailed(("web server: " + what).c_str());
    return ZETOWEB_ERR_BIND;
  }
  sockaddr_storage bound{};
  socklen_t len = sizeof bound;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &len);
  int boundPort = Poco::Net::SocketAddress(reinterpret_cast<sockaddr*>(&bound), len).port();

  const bool secure = tls != nullptr;
  std::unique_ptr<Engine> engine(new Engine(m_impl->core, fd, std::move(tls)));
  if (!engine->Start()) {
    ZetoHostLog(ZETO_HLOG_ERROR, kLog, "web server did not start: %s", std::strerror(errno));
    return ZETOWEB_ERR_INTERNAL;
  }
  m_impl->engine = std::move(engine);
  m_impl->port = boundPort;
  ZetoSetServing();
  ZetoHostLog(ZETO_HLOG_INFO, kLog, "web server listening on %s:%d (%s)", address.c_str(), boundPort,
              secure ? "https" : "http");
  return ZETOWEB_OK;
}

bool ZETOWebServer::hasURI(const std::string& path) const {
  std::shared_lock<std::shared_mutex> lock(m_impl->core.routeMutex);
  return m_impl->core.routes.count(RouteKey(path)) != 0;
}

int ZETOWebServer::GetPort() const { return m_impl->port; }

void ZETOHttpUtils::GlobalWebServiceFini() {
  {
    std::lock_guard<std::mutex> lock(g_instanceMutex);
    g_finished = true;
  }
  ZETOWebServer::Destroy();
}

bool ZETOWebEndAnswer(Poco::Net::HTTPServerResponse& response) {
  auto* ours = dynamic_cast<zetoweb::Response*>(&response);
  return ours != nullptr && ours->EndNow();
}
