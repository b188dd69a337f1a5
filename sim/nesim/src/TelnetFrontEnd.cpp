// The telnet front end of the NE stand-in and its CLI mode for sshd.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <thread>
#include <vector>

#include "CliDialogue.h"

namespace {

constexpr unsigned char IAC = 255, WILL = 251, DONT = 254, SB = 250, SE = 240;

// Reads lines from a telnet peer, dropping its commands.
class TelnetLines {
 public:
  explicit TelnetLines(int fd) : m_fd(fd) {}
  bool Read(std::string& line) {
    line.clear();
    for (;;) {
      while (m_pos < m_buf.size()) {
        const unsigned char c = static_cast<unsigned char>(m_buf[m_pos]);
        if (c == IAC) {
          if (m_pos + 1 >= m_buf.size()) break;
          const unsigned char v = static_cast<unsigned char>(m_buf[m_pos + 1]);
          if (v >= WILL && v <= DONT) {
            if (m_pos + 2 >= m_buf.size()) break;
            m_pos += 3;
          } else if (v == SB) {
            size_t e = m_buf.find(std::string{static_cast<char>(IAC), static_cast<char>(SE)}, m_pos);
            if (e == std::string::npos) break;
            m_pos = e + 2;
          } else {
            m_pos += 2;
          }
          continue;
        }
        ++m_pos;
        if (c == '\r' || c == '\n') {
          if (c == '\r' && m_pos < m_buf.size() && (m_buf[m_pos] == '\n' || m_buf[m_pos] == '\0')) ++m_pos;
          if (c == '\n' && m_lastCr) {
            m_lastCr = false;
            continue;
          }
          m_lastCr = c == '\r';
          m_buf.erase(0, m_pos);
          m_pos = 0;
          return true;
        }
        m_lastCr = false;
        if (c != 0) line += static_cast<char>(c);
      }
      m_buf.erase(0, m_pos);
      m_pos = 0;
      char tmp[1024];
      const ssize_t n = ::recv(m_fd, tmp, sizeof tmp, 0);
      if (n <= 0) return false;
      m_buf.append(tmp, static_cast<size_t>(n));
    }
  }

 private:
  int m_fd;
  std::string m_buf;
  size_t m_pos = 0;
  bool m_lastCr = false;
};

void Send(int fd, const std::string& s) { ::send(fd, s.data(), s.size(), MSG_NOSIGNAL); }

void Serve(int fd, std::string configFile, std::string name) {
  NeConfig ne;
  std::vector<NeConfig> all;
  if (LoadNes(configFile, all))
    for (const NeConfig& n : all)
      if (n.name == name) ne = n;
  const unsigned char nego[] = {IAC, WILL, 1, IAC, WILL, 3};
  Send(fd, std::string(reinterpret_cast<const char*>(nego), sizeof nego));
  if (ne.fault == "close") {
    ::close(fd);
    return;
  }
  if (ne.fault == "garbage") {
    std::string junk;
    for (int i = 0; i < 96; ++i) junk += static_cast<char>((i * 37 + 1) % 32 == 13 ? 2 : (i * 37 + 1) % 32);
    Send(fd, junk);
  }
  if (ne.fault == "silence" || ne.fault == "garbage") {
    char tmp[256];
    while (::recv(fd, tmp, sizeof tmp, 0) > 0) {
    }
    ::close(fd);
    return;
  }
  TelnetLines lines(fd);
  CliIo io{[&](std::string& l) { return lines.Read(l); }, [&](const std::string& s) { Send(fd, s); }};
  if (RunLogin(ne, io)) RunCli(ne, io);
  ::close(fd);
}

int Listen(const NeConfig& ne) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int one = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(ne.port));
  if (inet_pton(AF_INET, ne.address.c_str(), &a.sin_addr) != 1 ||
      ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, 16) != 0) {
    std::cerr << "cannot listen on " << ne.address << ":" << ne.port << ": " << std::strerror(errno) << "\n";
    ::close(fd);
    return -1;
  }
  return fd;
}

int RunCliMode(const std::string& configFile, const std::string& name) {
  std::vector<NeConfig> all;
  if (!LoadNes(configFile, all)) return 2;
  for (const NeConfig& ne : all) {
    if (ne.name != name) continue;
    // A terminal of sshd's making: no echo, so passwords do not come back.
    termios t{};
    if (isatty(0) && tcgetattr(0, &t) == 0) {
      t.c_lflag &= ~static_cast<tcflag_t>(ECHO);
      t.c_iflag &= ~static_cast<tcflag_t>(ICRNL);
      tcsetattr(0, TCSANOW, &t);
    }
    // A line ends at CR, LF or CR LF.
    bool lastCr = false;
    CliIo io{[&lastCr](std::string& l) {
               l.clear();
               int c;
               while ((c = std::getchar()) != EOF) {
                 if (c == '\n' && lastCr && l.empty()) {
                   lastCr = false;
                   continue;
                 }
                 lastCr = c == '\r';
                 if (c == '\r' || c == '\n') return true;
                 l += static_cast<char>(c);
               }
               return !l.empty();
             },
             [](const std::string& s) {
               std::fputs(s.c_str(), stdout);
               std::fflush(stdout);
             }};
    RunCli(ne, io);
    return 0;
  }
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string config, ready, cli;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string k = argv[i];
    if (k == "--config") config = argv[i + 1];
    if (k == "--ready") ready = argv[i + 1];
    if (k == "--cli") cli = argv[i + 1];
  }
  if (config.empty()) {
    std::cerr << "usage: tolva-sim-ne-telnet --config FILE [--ready FILE | --cli NAME]\n";
    return 2;
  }
  if (!cli.empty()) return RunCliMode(config, cli);
  std::signal(SIGPIPE, SIG_IGN);
  std::vector<NeConfig> nes;
  if (!LoadNes(config, nes)) {
    std::cerr << "cannot read " << config << "\n";
    return 2;
  }
  std::vector<pollfd> fds;
  std::vector<std::string> names;
  for (const NeConfig& ne : nes) {
    const int fd = Listen(ne);
    if (fd < 0) return 1;
    fds.push_back({fd, POLLIN, 0});
    names.push_back(ne.name);
  }
  if (!ready.empty()) std::ofstream(ready) << "ready\n";
  for (;;) {
    if (::poll(fds.data(), fds.size(), -1) < 0) {
      if (errno == EINTR) continue;
      return 1;
    }
    for (size_t i = 0; i < fds.size(); ++i) {
      if ((fds[i].revents & POLLIN) == 0) continue;
      const int c = ::accept4(fds[i].fd, nullptr, nullptr, SOCK_CLOEXEC);
      if (c >= 0) std::thread(Serve, c, config, names[i]).detach();
    }
  }
}
