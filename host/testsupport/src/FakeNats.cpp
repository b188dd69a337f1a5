#include "FakeNats.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

#include "TestSupport.h"

namespace tolva_test {

namespace {

constexpr size_t kMaxConnections = 256;  // more are closed at once
constexpr size_t kMaxKept = 64 * 1024;   // bytes kept of one connection
constexpr int kReadMs = 3000;            // how long a connection is listened to

// Reads what comes within kReadMs (or until the peer closes) with `read`,
// which answers the bytes read, 0 at the end, -1 for "nothing yet".
template <typename Read>
std::string ReadAll(int fd, Read read) {
  std::string got;
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kReadMs);
  char buf[4096];
  while (got.size() < kMaxKept && std::chrono::steady_clock::now() < end) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 50) <= 0) continue;
    const int n = read(buf, static_cast<int>(sizeof buf));
    if (n == 0) break;
    if (n > 0) got.append(buf, static_cast<size_t>(n));
  }
  return got;
}

}  // namespace

FakeNats::FakeNats(const Options& options) : m_options(options) {
  m_port = options.port != 0 ? options.port : FreePort();
  if (!options.certFile.empty()) {
    SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
    if (ctx == nullptr || SSL_CTX_use_certificate_chain_file(ctx, options.certFile.c_str()) != 1 ||
        SSL_CTX_use_PrivateKey_file(ctx, options.keyFile.c_str(), SSL_FILETYPE_PEM) != 1) {
      SSL_CTX_free(ctx);
      return;
    }
    m_ctx = ctx;
  }
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int one = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<uint16_t>(m_port));
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 64) != 0) {
    ::close(fd);
    return;
  }
  m_fd = fd;
  m_thread = std::thread([this] { Serve(); });
}

FakeNats::~FakeNats() {
  Stop();
  SSL_CTX_free(static_cast<SSL_CTX*>(m_ctx));
}

void FakeNats::Stop() {
  m_stop = true;
  if (m_thread.joinable()) m_thread.join();
  for (std::thread& t : m_handlers) t.join();
  m_handlers.clear();
  if (m_fd >= 0) ::close(m_fd);
  m_fd = -1;
}

void FakeNats::Serve() {
  while (!m_stop) {
    pollfd p{m_fd, POLLIN, 0};
    if (::poll(&p, 1, 50) <= 0) continue;
    const int c = ::accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC);
    if (c < 0) continue;
    {
      std::lock_guard<std::mutex> lock(m_mu);
      ++m_connections;
    }
    m_cv.notify_all();
    if (m_handlers.size() >= kMaxConnections) {
      ::close(c);
      continue;
    }
    m_handlers.emplace_back([this, c] { Handle(c); });
  }
}

void FakeNats::Handle(int fd) {
  std::string urls;
  for (int port : m_options.connectPorts)
    urls += (urls.empty() ? "\"" : ",\"") + std::string("127.0.0.1:") + std::to_string(port) + "\"";
  const std::string info =
      "INFO {\"server_id\":\"NFAKE\",\"server_name\":\"NFAKE\",\"version\":\"2.9.10\","
      "\"proto\":1,\"go\":\"go1.19\",\"host\":\"127.0.0.1\",\"port\":" +
      std::to_string(m_port) + ",\"headers\":true,\"auth_required\":true," +
      (m_options.tlsRequired ? "\"tls_required\":true," : "") +
      "\"max_payload\":1048576,\"client_id\":1,\"client_ip\":\"127.0.0.1\"," +
      (urls.empty() ? "" : "\"connect_urls\":[" + urls + "],") + "\"nonce\":\"fakeNonce-42abc\"}\r\n";
  std::string got;
  if (::send(fd, info.data(), info.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(info.size())) {
    if (m_ctx == nullptr) {
      got = ReadAll(fd, [fd](char* b, int n) { return static_cast<int>(::recv(fd, b, static_cast<size_t>(n), 0)); });
    } else {
      SSL* ssl = SSL_new(static_cast<SSL_CTX*>(m_ctx));
      timeval tv{kReadMs / 1000, 0};
      ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
      if (ssl != nullptr && SSL_set_fd(ssl, fd) == 1 && SSL_accept(ssl) == 1) {
        {
          std::lock_guard<std::mutex> lock(m_mu);
          ++m_handshakes;
        }
        got = ReadAll(fd, [ssl](char* b, int n) {
          const int r = SSL_read(ssl, b, n);
          if (r > 0) return r;
          const int e = SSL_get_error(ssl, r);
          return e == SSL_ERROR_WANT_READ ? -1 : 0;
        });
        SSL_shutdown(ssl);
      }
      SSL_free(ssl);
      ERR_clear_error();
    }
  }
  ::close(fd);
  if (got.empty()) return;
  std::lock_guard<std::mutex> lock(m_mu);
  m_received.push_back(got);
}

bool FakeNats::WaitConnections(size_t n, int ms) {
  std::unique_lock<std::mutex> lock(m_mu);
  return m_cv.wait_for(lock, std::chrono::milliseconds(ms), [&] { return m_connections >= n; });
}

size_t FakeNats::Connections() {
  std::lock_guard<std::mutex> lock(m_mu);
  return m_connections;
}

size_t FakeNats::Handshakes() {
  std::lock_guard<std::mutex> lock(m_mu);
  return m_handshakes;
}

std::vector<std::string> FakeNats::Received() {
  std::lock_guard<std::mutex> lock(m_mu);
  return m_received;
}

bool FakeNats::HeardProtocol() {
  for (const std::string& r : Received())
    for (const char* op : {"CONNECT ", "SUB ", "PUB ", "HPUB "})
      if (r.find(op) != std::string::npos) return true;
  return false;
}

}  // namespace tolva_test
