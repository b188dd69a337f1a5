/*
 * Carries a session over an IPv4 TCP socket, answering telnet option requests and passing on only
 * the text between the commands. ReadSome does the filtering and sends its answers through
 * Negotiate and WriteAll on the same socket, so a read can also fail on a write. A command cut off
 * at the end of one read waits in m_pending and is put before the next one.
 */
#include "Telnet.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace {

constexpr unsigned char IAC = 255, DONT = 254, DO = 253, WONT = 252, WILL = 251, SB = 250, SE = 240;
constexpr unsigned char OPT_ECHO = 1, OPT_SGA = 3;

}  // namespace

Telnet::~Telnet() { Close(); }

void Telnet::Close() {
  if (m_fd >= 0) ::close(m_fd);
  m_fd = -1;
}

int Telnet::Connect() {
  Close();
  m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (m_fd < 0) return TERM_ERR_CONNECT;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(m_para.m_iPort));
  inet_pton(AF_INET, m_para.m_strHost.c_str(), &a.sin_addr);
  const int flags = fcntl(m_fd, F_GETFL, 0);
  // Non-blocking mode lasts only for the connect, so that poll can limit it to m_iWaitSeconds.
  // WriteAll needs the old flags back: on a full send buffer a non-blocking send would fail and be
  // reported as a closed connection.
  fcntl(m_fd, F_SETFL, flags | O_NONBLOCK);
  if (::connect(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    if (errno != EINPROGRESS) {
      Close();
      return TERM_ERR_CONNECT;
    }
    pollfd p{m_fd, POLLOUT, 0};
    int err = 0;
    socklen_t len = sizeof err;
    // A failed connect also makes the socket writable, so SO_ERROR must be read to learn the
    // result.
    if (::poll(&p, 1, m_para.m_iWaitSeconds * 1000) != 1 || getsockopt(m_fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0 ||
        err != 0) {
      Close();
      return TERM_ERR_CONNECT;
    }
  }
  fcntl(m_fd, F_SETFL, flags);
  return 0;
}

// Offers of ECHO get 255 253 1 (DO), while a request that this side echo gets 255 252 1 (WONT).
int Telnet::Negotiate(unsigned char verb, unsigned char option) {
  unsigned char answer = 0;
  if (verb == WILL) answer = (option == OPT_ECHO || option == OPT_SGA) ? DO : DONT;
  if (verb == DO) answer = option == OPT_SGA ? WILL : WONT;
  if (answer == 0) return 0;  // WONT and DONT need no answer
  const unsigned char cmd[3] = {IAC, answer, option};
  return WriteAll(std::string(reinterpret_cast<const char*>(cmd), 3));
}

int Telnet::ReadSome(std::string& out, int ms) {
  if (m_fd < 0) return TERM_ERR_CLOSED;
  pollfd p{m_fd, POLLIN, 0};
  const int r = ::poll(&p, 1, ms);
  if (r == 0) return 0;
  // An interrupted wait counts as an empty read; WaitFor simply reads again until its deadline.
  if (r < 0) return errno == EINTR ? 0 : TERM_ERR_CLOSED;
  char buf[4096];
  const ssize_t n = ::recv(m_fd, buf, sizeof buf, 0);
  if (n <= 0) return TERM_ERR_CLOSED;
  std::string data = m_pending + std::string(buf, static_cast<size_t>(n));
  m_pending.clear();
  // If a read ends in 255 253, the text before it is delivered and the two bytes are kept until
  // the option byte arrives.
  for (size_t i = 0; i < data.size();) {
    const unsigned char c = static_cast<unsigned char>(data[i]);
    if (c != IAC) {
      out += data[i++];
      continue;
    }
    if (i + 1 >= data.size()) {
      m_pending = data.substr(i);
      break;
    }
    const unsigned char verb = static_cast<unsigned char>(data[i + 1]);
    // A doubled 255 stands for one data byte of that value.
    if (verb == IAC) {
      out += static_cast<char>(IAC);
      i += 2;
    } else if (verb >= WILL && verb <= DONT) {
      if (i + 2 >= data.size()) {
        m_pending = data.substr(i);
        break;
      }
      const int rc = Negotiate(verb, static_cast<unsigned char>(data[i + 2]));
      if (rc != 0) return rc;
      i += 3;
    } else if (verb == SB) {
      // A subnegotiation is dropped whole, up to and including its closing IAC SE.
      size_t end = i + 2;
      while (end + 1 < data.size() &&
             !(static_cast<unsigned char>(data[end]) == IAC && static_cast<unsigned char>(data[end + 1]) == SE))
        ++end;
      if (end + 1 >= data.size()) {
        m_pending = data.substr(i);
        break;
      }
      i = end + 2;
    } else {
      i += 2;
    }
  }
  return 0;
}

int Telnet::WriteAll(const std::string& data) {
  size_t done = 0;
  while (done < data.size()) {
    // MSG_NOSIGNAL turns a write to a closed connection into an error return instead of a SIGPIPE
    // that would end the process.
    const ssize_t n = ::send(m_fd, data.data() + done, data.size() - done, MSG_NOSIGNAL);
    if (n <= 0) {
      if (n < 0 && errno == EINTR) continue;
      return TERM_ERR_CLOSED;
    }
    done += static_cast<size_t>(n);
  }
  return 0;
}
