#pragma once
// A program on a NATS port that is not nats-server, as another local account
// could run one: it greets each connection as nats-server does (an INFO line
// with a nonce of its own, optionally "tls_required" and "connect_urls"
// naming other ports) and, given a certificate, takes the TLS handshake the
// client starts. It keeps what every client sent (after a completed
// handshake, what came inside it), so a test can tell whether a CONNECT, a
// command or a token reached it.
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tolva_test {

class FakeNats {
 public:
  struct Options {
    int port = 0;                   // 0: a free loopback port
    bool tlsRequired = false;       // what the INFO line says
    std::string certFile, keyFile;  // a TLS server identity; empty: no handshake is taken
    std::vector<int> connectPorts;  // "connect_urls" of the INFO line, on 127.0.0.1
  };
  explicit FakeNats(const Options& options);
  ~FakeNats();
  FakeNats(const FakeNats&) = delete;
  FakeNats& operator=(const FakeNats&) = delete;

  bool Listening() const { return m_fd >= 0; }
  int Port() const { return m_port; }
  std::string Url() const { return "tls://127.0.0.1:" + std::to_string(m_port); }
  // Stops listening and waits until every connection was read to its end,
  // so that Received holds all of them.
  void Stop();
  // Waits up to `ms` until `n` connections came; false when fewer did.
  bool WaitConnections(size_t n, int ms);
  size_t Connections();
  // TLS handshakes completed with a client.
  size_t Handshakes();
  // What the clients sent, one text per connection that sent anything.
  std::vector<std::string> Received();
  // True when a client sent a CONNECT line (or anything a connected client
  // sends: SUB, PUB, HPUB).
  bool HeardProtocol();

 private:
  void Serve();
  void Handle(int fd);
  Options m_options;
  int m_fd = -1;
  int m_port = 0;
  std::atomic<bool> m_stop{false};
  void* m_ctx = nullptr;  // SSL_CTX
  std::thread m_thread;
  std::vector<std::thread> m_handlers;
  std::mutex m_mu;
  std::condition_variable m_cv;
  size_t m_connections = 0, m_handshakes = 0;
  std::vector<std::string> m_received;
};

}  // namespace tolva_test
