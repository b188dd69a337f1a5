#include "NeSim.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <thread>

namespace tolva_test {

int JsonNumber(const std::string& text, const std::string& name, int absent) {
  const std::string key = "\"" + name + "\": ";
  const size_t at = text.find(key);
  return at == std::string::npos ? absent : std::atoi(text.c_str() + at + key.size());
}

NeSim::~NeSim() { Stop(); }

bool NeSim::Start(const std::string& script, const std::string& scenario, const std::string& log, int readyMs) {
  Stop();
  m_dir = std::make_unique<TempDir>();
  m_log = log.empty() ? m_dir->File("log.jsonl") : log;
  const std::string ready = m_dir->File("ready.json");
  WriteFile(m_dir->File("scenario.json"), scenario);
  if (!m_proc.Start({"python3", script, "--scenario", m_dir->File("scenario.json"), "--ready", ready, "--log", m_log}))
    return false;
  // The simulator writes the file whole (renamed into place) once every
  // port listens.
  for (int waited = 0; waited < readyMs && m_ready.empty() && m_proc.Running(); waited += 20) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (FileExists(ready)) m_ready = ReadFile(ready);
  }
  return !m_ready.empty();
}

void NeSim::Stop() {
  if (m_proc.Running()) {
    m_proc.Signal(SIGTERM);
    if (m_proc.Wait(5000) < 0) m_proc.Kill();
  }
  m_ready.clear();
  m_dir.reset();
}

const std::string& NeSim::Dir() const {
  static const std::string none;
  return m_dir ? m_dir->Path() : none;
}

std::string ControlLine(int port, const std::string& line) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  sa.sin_port = htons(uint16_t(port));
  std::string out;
  if (connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof(sa)) == 0) {
    const std::string l = line + "\n";
    (void)send(fd, l.data(), l.size(), MSG_NOSIGNAL);
    char buf[512];
    while (out.find('\n') == std::string::npos) {
      const ssize_t n = recv(fd, buf, sizeof(buf), 0);
      if (n <= 0) break;
      out.append(buf, size_t(n));
    }
  }
  close(fd);
  return out;
}

std::string NeSim::Control(const std::string& line) const { return ControlLine(Port("control"), line); }

std::string NeSim::Log() const { return FileExists(m_log) ? ReadFile(m_log) : ""; }

size_t NeSim::LogCount(const std::string& what) const {
  const std::string text = Log();
  size_t n = 0;
  for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
  return n;
}

bool NeSim::WaitLog(const std::string& what, size_t n, int timeoutMs) const {
  for (int waited = 0; waited < timeoutMs; waited += 10) {
    if (LogCount(what) >= n) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return LogCount(what) >= n;
}

}  // namespace tolva_test
