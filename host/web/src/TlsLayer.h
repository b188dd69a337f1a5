#pragma once
// Server-side TLS for the web server's non-blocking connections (OpenSSL).
// A connection's byte stream is either the socket itself or a TLS session on
// it; `Stream` reads and writes either way and says what to wait for when
// nothing can be done now.

#include <memory>
#include <string>

typedef struct ssl_st SSL;
typedef struct ssl_ctx_st SSL_CTX;

namespace zetoweb {

enum class IoWait { None, Read, Write };

// Certificate chain and private key of the server, loaded once.
class TlsContext {
 public:
  // Null with `why` set when the files cannot be used.
  static std::unique_ptr<TlsContext> Load(const std::string& certificate, const std::string& privateKey,
                                          std::string& why);
  ~TlsContext();
  // A session in the accepting role on fd; null when none can be made.
  SSL* NewSession(int fd) const;

  TlsContext(const TlsContext&) = delete;
  TlsContext& operator=(const TlsContext&) = delete;

 private:
  TlsContext() = default;
  SSL_CTX* m_ctx = nullptr;
};

struct Stream {
  int fd = -1;
  SSL* ssl = nullptr;

  enum { kWouldBlock = -1, kFailed = -2 };
  // Bytes read (> 0), 0 at the end of the stream, kWouldBlock with `wait`
  // set, or kFailed. Never waits, whether the socket blocks or not.
  long Read(char* buf, size_t size, IoWait& wait);
  // Bytes written (> 0), kWouldBlock with `wait` set, or kFailed. Never
  // waits either.
  long Write(const char* data, size_t size, IoWait& wait);
  // Bytes the TLS session holds already decrypted (never seen by poll).
  bool Buffered() const;
};

// Advances the handshake: 1 done, 0 in progress (`wait` set), -1 failed
// (`why` set).
int TlsHandshake(SSL* ssl, IoWait& wait, std::string& why);
// Sends the closing notice once, best effort, without waiting.
void TlsShutdown(SSL* ssl);
void TlsFree(SSL* ssl);

}  // namespace zetoweb
