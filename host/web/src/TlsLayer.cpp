/*
 * Carries a connection's bytes over a plain socket or an OpenSSL server session behind the same
 * Read and Write. TlsContext::Load prepares the certificate and key, NewSession makes a session
 * for one descriptor, TlsHandshake is repeated while it returns 0, and TlsShutdown followed by
 * TlsFree ends the session. OpenSSL calls that do socket traffic run inside WithoutSigpipe. A hard
 * failure of a read, write or handshake empties the thread's OpenSSL error queue, since
 * SSL_get_error also looks at it.
 */
#include "TlsLayer.h"

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <time.h>

#include <cerrno>

namespace zetoweb {

namespace {

std::string OpenSslError() {
  unsigned long e = ERR_get_error();
  ERR_clear_error();
  if (e == 0) return "unknown error";
  char buf[256];
  ERR_error_string_n(e, buf, sizeof buf);
  return buf;
}

// OpenSSL writes to the socket with write(2): a peer that has gone away would
// raise SIGPIPE. The signal is blocked on this thread for the call and a
// pending one taken back, so a process that did not ignore it does not end.
template <class F>
int WithoutSigpipe(F f) {
  sigset_t pipe, old;
  sigemptyset(&pipe);
  sigaddset(&pipe, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe, &old);
  int r = f();
  // Outcome reads errno after the call, and the signal functions below could change it.
  const int saved = errno;
  // A caller that already had SIGPIPE blocked keeps its mask and any pending signal.
  if (!sigismember(&old, SIGPIPE)) {
    sigset_t pending;
    sigpending(&pending);
    if (sigismember(&pending, SIGPIPE)) {
      // The signal is taken before the mask is restored, or it would be delivered at that moment;
      // the zero timeout keeps this from waiting.
      timespec zero{0, 0};
      sigtimedwait(&pipe, nullptr, &zero);
    }
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
  }
  errno = saved;
  return r;
}

// What a failed call asks for: a wait, the end of the stream or a failure.
long Outcome(SSL* ssl, int r, IoWait& wait) {
  // The wait follows OpenSSL's answer and not the kind of call: a write may have to wait for
  // input, and a read for output.
  switch (SSL_get_error(ssl, r)) {
    case SSL_ERROR_WANT_READ:
      wait = IoWait::Read;
      return Stream::kWouldBlock;
    case SSL_ERROR_WANT_WRITE:
      wait = IoWait::Write;
      return Stream::kWouldBlock;
    case SSL_ERROR_ZERO_RETURN:
      return 0;
    case SSL_ERROR_SYSCALL:
      ERR_clear_error();
      if (errno == EINTR) {
        // Interrupted: with no wait named, the caller can simply try again.
        wait = IoWait::None;
        return Stream::kWouldBlock;
      }
      // An end of the stream without the closing notice reads as its end.
      return errno == 0 ? 0 : Stream::kFailed;
    default:
      ERR_clear_error();
      return Stream::kFailed;
  }
}

}  // namespace

std::unique_ptr<TlsContext> TlsContext::Load(const std::string& certificate, const std::string& privateKey,
                                             std::string& why) {
  // Owned from here on, so the early returns free the context through the destructor.
  std::unique_ptr<TlsContext> t(new TlsContext());
  t->m_ctx = SSL_CTX_new(TLS_server_method());
  if (t->m_ctx == nullptr) {
    why = "no TLS context: " + OpenSslError();
    return nullptr;
  }
  SSL_CTX_set_min_proto_version(t->m_ctx, TLS1_2_VERSION);
  // A write may take only part of the data, and a retry may pass the same bytes from another
  // address.
  SSL_CTX_set_mode(t->m_ctx, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
  SSL_CTX_set_options(t->m_ctx, SSL_OP_NO_RENEGOTIATION);
  if (SSL_CTX_use_certificate_chain_file(t->m_ctx, certificate.c_str()) != 1) {
    why = "certificate " + certificate + " unusable: " + OpenSslError();
    return nullptr;
  }
  if (SSL_CTX_use_PrivateKey_file(t->m_ctx, privateKey.c_str(), SSL_FILETYPE_PEM) != 1) {
    why = "private key " + privateKey + " unusable: " + OpenSslError();
    return nullptr;
  }
  if (SSL_CTX_check_private_key(t->m_ctx) != 1) {
    why = "private key " + privateKey + " does not match certificate " + certificate;
    ERR_clear_error();
    return nullptr;
  }
  return t;
}

TlsContext::~TlsContext() {
  if (m_ctx != nullptr) SSL_CTX_free(m_ctx);
}

SSL* TlsContext::NewSession(int fd) const {
  SSL* ssl = SSL_new(m_ctx);
  if (ssl == nullptr) return nullptr;
  // SSL_set_fd leaves the descriptor with the caller: freeing the session does not close it.
  if (SSL_set_fd(ssl, fd) != 1) {
    SSL_free(ssl);
    ERR_clear_error();
    return nullptr;
  }
  SSL_set_accept_state(ssl);
  return ssl;
}

long Stream::Read(char* buf, size_t size, IoWait& wait) {
  wait = IoWait::None;
  if (ssl == nullptr) {
    for (;;) {
      ssize_t n = ::recv(fd, buf, size, MSG_DONTWAIT);
      if (n >= 0) return static_cast<long>(n);
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) {
        wait = IoWait::Read;
        return kWouldBlock;
      }
      return kFailed;
    }
  }
  size_t got = 0;
  // Outcome tells an end of the stream from a failure by errno, so an old value must not survive
  // into the call.
  errno = 0;
  int r = WithoutSigpipe([&] { return SSL_read_ex(ssl, buf, size, &got); });
  if (r == 1) return static_cast<long>(got);
  return Outcome(ssl, r, wait);
}

long Stream::Write(const char* data, size_t size, IoWait& wait) {
  wait = IoWait::None;
  if (ssl == nullptr) {
    for (;;) {
      ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL | MSG_DONTWAIT);
      if (n >= 0) return static_cast<long>(n);
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) {
        wait = IoWait::Write;
        return kWouldBlock;
      }
      return kFailed;
    }
  }
  size_t put = 0;
  errno = 0;
  int r = WithoutSigpipe([&] { return SSL_write_ex(ssl, data, size, &put); });
  if (r == 1) return static_cast<long>(put);
  long o = Outcome(ssl, r, wait);
  // Write has no result for the end of the stream; a peer that closed counts as a failure.
  return o == 0 ? static_cast<long>(kFailed) : o;
}

bool Stream::Buffered() const { return ssl != nullptr && SSL_pending(ssl) > 0; }

int TlsHandshake(SSL* ssl, IoWait& wait, std::string& why) {
  wait = IoWait::None;
  errno = 0;
  int r = WithoutSigpipe([&] { return SSL_do_handshake(ssl); });
  if (r == 1) return 1;
  int e = SSL_get_error(ssl, r);
  if (e == SSL_ERROR_WANT_READ || e == SSL_ERROR_WANT_WRITE) {
    wait = e == SSL_ERROR_WANT_READ ? IoWait::Read : IoWait::Write;
    return 0;
  }
  why = e == SSL_ERROR_SYSCALL ? "connection ended in the TLS handshake" : "TLS handshake failed: " + OpenSslError();
  ERR_clear_error();
  return -1;
}

void TlsShutdown(SSL* ssl) {
  // Before the handshake is finished, SSL_shutdown would be an error.
  if (ssl == nullptr || !SSL_is_init_finished(ssl)) return;
  if ((SSL_get_shutdown(ssl) & SSL_SENT_SHUTDOWN) != 0) return;
  // The peer's own notice is not awaited, so the result is ignored.
  WithoutSigpipe([&] { return SSL_shutdown(ssl); });
  ERR_clear_error();
}

void TlsFree(SSL* ssl) {
  if (ssl != nullptr) SSL_free(ssl);
}

}  // namespace zetoweb
