// Telnet client: a TCP stream with the option negotiation of a plain NVT
// terminal. The NE may echo (ECHO) and drop go-ahead (SUPPRESS-GO-AHEAD); we
// suppress go-ahead on request and refuse every other option, answering only
// changes of state so that negotiation cannot loop.
#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

#include "CliResult.h"
#include "CliTransport.h"
#include "ZetoHostLog.h"

namespace ZetoCli {

namespace {

// Speaks telnet over a non-blocking TCP socket. Read waits with poll, receives a block and passes
// it to Decode, which separates NE text from commands and lets Option collect the answers; Read
// sends them before it returns. Write and the answers share WriteRaw, but only Write doubles bytes
// of 255. Decoder state and option tables are members, so a command split between two reads is
// finished by the next one, and Connect resets them for each connection.
constexpr unsigned char IAC = 255, DONT = 254, DO = 253, WONT = 252, WILL = 251, SB = 250, SE = 240;
constexpr unsigned char OPT_ECHO = 1, OPT_SGA = 3;
constexpr size_t kMaxSubnegotiation = 1024;
const char* const kLog = "cli";

// S_DATA is plain text, S_IAC follows a 255, S_OPTION awaits the option byte, S_SB and S_SB_IAC
// are inside a subnegotiation, and S_CR follows a carriage return.
enum { S_DATA, S_IAC, S_OPTION, S_SB, S_SB_IAC, S_CR };

std::string Cmd(unsigned char verb, unsigned char opt) {
  return std::string{static_cast<char>(IAC), static_cast<char>(verb), static_cast<char>(opt)};
}

}  // namespace

TelnetTransport::TelnetTransport() = default;
TelnetTransport::~TelnetTransport() { Close(); }

int TelnetTransport::Connect(const CliSessionParam& param) {
  Close();
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICSERV;
  addrinfo* res = nullptr;
  const std::string port = std::to_string(param.m_iPort);
  if (getaddrinfo(param.m_strHost.c_str(), port.c_str(), &hints, &res) != 0 || res == nullptr) {
    ZetoHostLog(ZETO_HLOG_ERROR, kLog, "telnet: cannot resolve %s", param.m_strHost.c_str());
    return CLI_ERR_CONNECT;
  }
  int rc = CLI_ERR_CONNECT;
  // Addresses are tried in resolver order until one connects. The connect timeout applies to each
  // address: with 3000 ms and two silent addresses the call takes about 6 seconds.
  for (addrinfo* ai = res; ai != nullptr && rc != CLI_OK; ai = ai->ai_next) {
    int fd = ::socket(ai->ai_family, ai->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, ai->ai_protocol);
    if (fd < 0) continue;
    int r = ::connect(fd, ai->ai_addr, ai->ai_addrlen);
    if (r != 0 && errno == EINPROGRESS) {
      pollfd p{fd, POLLOUT, 0};
      r = ::poll(&p, 1, param.m_iConnectTimeoutMs) == 1 ? 0 : -1;
      int err = 0;
      socklen_t len = sizeof(err);
      // A socket also becomes writable when its connection attempt fails, so SO_ERROR has to tell
      // success from refusal.
      if (r == 0 && (getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0 || err != 0)) r = -1;
    }
    if (r == 0) {
      int one = 1;
      setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
      m_fd = fd;
      rc = CLI_OK;
    } else {
      ::close(fd);
    }
  }
  freeaddrinfo(res);
  if (rc != CLI_OK)
    ZetoHostLog(ZETO_HLOG_ERROR, kLog, "telnet: cannot connect to %s:%d", param.m_strHost.c_str(), param.m_iPort);
  m_state = S_DATA;
  std::memset(m_remote, 0, sizeof(m_remote));
  std::memset(m_local, 0, sizeof(m_local));
  return rc;
}

// The tables remember what was agreed, so a repeated WILL ECHO gets one DO and then silence.
// Refused options are never marked, so a later WONT or DONT for them needs no answer.
void TelnetTransport::Option(unsigned char verb, unsigned char opt, std::string& answers) {
  switch (verb) {
    case WILL:
      if (opt == OPT_ECHO || opt == OPT_SGA) {
        if (!m_remote[opt]) {
          m_remote[opt] = true;
          answers += Cmd(DO, opt);
        }
      } else {
        answers += Cmd(DONT, opt);
      }
      break;
    case WONT:
      if (m_remote[opt]) {
        m_remote[opt] = false;
        answers += Cmd(DONT, opt);
      }
      break;
    case DO:
      if (opt == OPT_SGA) {
        if (!m_local[opt]) {
          m_local[opt] = true;
          answers += Cmd(WILL, opt);
        }
      } else {
        answers += Cmd(WONT, opt);
      }
      break;
    case DONT:
      if (m_local[opt]) {
        m_local[opt] = false;
        answers += Cmd(WONT, opt);
      }
      break;
    default:
      break;
  }
}

// Consumes one byte per step. For example 255 253 1 (DO ECHO) adds nothing to `out` and 255 252 1
// (WONT ECHO) to `answers`.
void TelnetTransport::Decode(const unsigned char* data, size_t n, std::string& out, std::string& answers) {
  for (size_t i = 0; i < n; ++i) {
    const unsigned char c = data[i];
    switch (m_state) {
      case S_CR:
        m_state = S_DATA;
        // The return itself was already passed on, so only the NUL is dropped; any other byte is
        // handled as ordinary data, including a 255 that starts a command.
        if (c == 0) break;  // CR NUL is a bare carriage return
        [[fallthrough]];
      case S_DATA:
        if (c == IAC) {
          m_state = S_IAC;
        } else {
          out.push_back(static_cast<char>(c));
          if (c == '\r') m_state = S_CR;
        }
        break;
      case S_IAC:
        if (c == IAC) {
          // A doubled 255 stands for one data byte of that value.
          out.push_back(static_cast<char>(c));
          m_state = S_DATA;
        } else if (c == WILL || c == WONT || c == DO || c == DONT) {
          m_verb = c;
          m_state = S_OPTION;
        } else if (c == SB) {
          m_subLen = 0;
          m_state = S_SB;
        } else {
          m_state = S_DATA;  // NOP, GA, AYT and the like carry nothing for us
        }
        break;
      case S_OPTION:
        Option(m_verb, c, answers);
        m_state = S_DATA;
        break;
      // The content is skipped. The limit keeps a lost end mark from swallowing the session: the
      // 1025th counted byte returns to S_DATA, and what follows is text again.
      case S_SB:
        if (c == IAC)
          m_state = S_SB_IAC;
        else if (++m_subLen > kMaxSubnegotiation)
          m_state = S_DATA;  // unterminated: give up on it
        break;
      case S_SB_IAC:
        // Only IAC SE ends the subnegotiation; a doubled 255 inside it is content.
        m_state = c == SE ? S_DATA : S_SB;
        break;
    }
  }
}

int TelnetTransport::Read(std::string& out, size_t max, int waitMs) {
  if (m_fd < 0) return CLI_ERR_CLOSED;
  pollfd p{m_fd, POLLIN, 0};
  int r = ::poll(&p, 1, waitMs < 0 ? 0 : waitMs);
  if (r < 0) return errno == EINTR ? CLI_OK : CLI_ERR_PROTOCOL;
  if (r == 0) return CLI_OK;
  unsigned char buf[4096];
  // Limiting the bytes received is enough to respect `max`, as decoding never yields more than it
  // is fed.
  size_t want = max < sizeof(buf) ? max : sizeof(buf);
  if (want == 0) return CLI_OK;
  ssize_t got = ::recv(m_fd, buf, want, 0);
  // Zero bytes after a successful poll means that the NE closed its side.
  if (got == 0) {
    Close();
    return CLI_ERR_CLOSED;
  }
  if (got < 0) {
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return CLI_OK;
    Close();
    return CLI_ERR_CLOSED;
  }
  std::string answers;
  Decode(buf, static_cast<size_t>(got), out, answers);
  // The decoded text is already in `out` here, even when sending the answers fails and its error
  // code is returned.
  if (!answers.empty()) return WriteRaw(answers);
  return CLI_OK;
}

int TelnetTransport::WriteRaw(const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    if (m_fd < 0) return CLI_ERR_CLOSED;
    ssize_t w = ::send(m_fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (w > 0) {
      done += static_cast<size_t>(w);
      continue;
    }
    if (w < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
      pollfd p{m_fd, POLLOUT, 0};
      // The five seconds apply to each wait, not to the whole text. On expiry the socket stays
      // open, with part of the bytes possibly sent.
      if (::poll(&p, 1, 5000) <= 0) return CLI_ERR_PROTOCOL;  // the NE stopped taking data
      continue;
    }
    Close();
    return CLI_ERR_CLOSED;
  }
  return CLI_OK;
}

int TelnetTransport::Write(const std::string& text) {
  std::string bytes;
  bytes.reserve(text.size());
  for (char ch : text) {
    bytes.push_back(ch);
    if (static_cast<unsigned char>(ch) == IAC) bytes.push_back(ch);  // a data byte 255 is doubled
  }
  return WriteRaw(bytes);
}

void TelnetTransport::Close() {
  if (m_fd >= 0) ::close(m_fd);
  m_fd = -1;
}

}  // namespace ZetoCli
