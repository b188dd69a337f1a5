// tolva-sim-cli: a test NE command line on telnet and SSH playing a dialogue
// from a script (see README.md). Every connection plays the script afresh;
// what the client sent is written to a transcript file.
#include <arpa/inet.h>
#include <json/json.h>
#include <libssh/libssh.h>
#include <libssh/server.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

Json::Value g_script;
std::string g_transcriptPath;
std::mutex g_transcriptMutex;
std::atomic<int> g_connections{0};
constexpr size_t kMaxLine = 64 * 1024;

void Record(int conn, const std::string& kind, const std::string& text) {
  if (g_transcriptPath.empty()) return;
  std::lock_guard<std::mutex> lock(g_transcriptMutex);
  std::ofstream out(g_transcriptPath, std::ios::app);
  out << conn << " " << kind << " " << text << "\n";
}

// One client connection, whatever its transport.
class Conn {
 public:
  virtual ~Conn() = default;
  // Data bytes into `out`; false when the client has gone.
  virtual bool Read(std::string& out, int waitMs) = 0;
  virtual bool Write(const std::string& text) = 0;

  // The next line the client sent (without its CR or LF); false when gone.
  bool ReadLine(std::string& line) {
    for (;;) {
      while (m_pos < m_in.size()) {
        const char c = m_in[m_pos++];
        if (c == '\n' && m_skipLf) {
          m_skipLf = false;
          continue;
        }
        m_skipLf = false;
        if (m_eolAfterKey) {
          // The line end a client sent after a key ("Q\r") ends no line.
          m_eolAfterKey = false;
          if (c == '\r' || c == '\n') {
            m_skipLf = c == '\r';
            continue;
          }
        }
        if (c == '\r' || c == '\n') {
          m_skipLf = c == '\r';
          line = m_line;
          m_line.clear();
          Compact();
          return true;
        }
        if (m_line.size() < kMaxLine) m_line.push_back(c);
      }
      Compact();
      if (!Read(m_in, 200)) return false;
    }
  }

  // The next byte the client sent (a pager key); false when gone.
  bool ReadKey(char& key) {
    for (;;) {
      while (m_pos < m_in.size()) {
        const char c = m_in[m_pos++];
        const bool skip = (c == '\n' && m_skipLf) || (m_eolAfterKey && (c == '\r' || c == '\n'));
        m_skipLf = skip && c == '\r';
        if (skip) continue;
        key = c;
        m_eolAfterKey = true;
        Compact();
        return true;
      }
      Compact();
      if (!Read(m_in, 200)) return false;
    }
  }

 private:
  void Compact() {
    m_in.erase(0, m_pos);
    m_pos = 0;
  }
  std::string m_in, m_line;
  size_t m_pos = 0;
  bool m_skipLf = false;
  bool m_eolAfterKey = false;
};

class TelnetConn : public Conn {
 public:
  explicit TelnetConn(int fd) : m_fd(fd) {
    int one = 1;
    setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
    // Offer to echo and to drop go-ahead; ask for a terminal type (refused by a plain client).
    const unsigned char offer[] = {255, 251, 1, 255, 251, 3, 255, 253, 24};
    ::send(m_fd, offer, sizeof(offer), MSG_NOSIGNAL);
  }
  ~TelnetConn() override { ::close(m_fd); }
  bool Read(std::string& out, int waitMs) override {
    pollfd p{m_fd, POLLIN, 0};
    int r = ::poll(&p, 1, waitMs);
    if (r < 0) return false;
    if (r == 0) return true;
    unsigned char buf[4096];
    ssize_t n = ::recv(m_fd, buf, sizeof(buf), 0);
    if (n <= 0) return false;
    for (ssize_t i = 0; i < n; ++i) {
      const unsigned char c = buf[i];
      switch (m_state) {
        case 0:
          if (c == 255)
            m_state = 1;
          else
            out.push_back(static_cast<char>(c));
          break;
        case 1:
          if (c == 255) {
            out.push_back(static_cast<char>(c));
            m_state = 0;
          } else if (c >= 251 && c <= 254) {
            m_verb = c;
            m_state = 2;
          } else {
            m_state = c == 250 ? 3 : 0;
          }
          break;
        case 2:
          Record(0, "telnet-option", std::to_string(m_verb) + " " + std::to_string(c));
          m_state = 0;
          break;
        case 3:
          if (c == 255) m_state = 4;
          break;
        case 4:
          m_state = c == 240 ? 0 : 3;
          break;
      }
    }
    return true;
  }
  bool Write(const std::string& text) override {
    size_t done = 0;
    while (done < text.size()) {
      ssize_t w = ::send(m_fd, text.data() + done, text.size() - done, MSG_NOSIGNAL);
      if (w <= 0) return false;
      done += static_cast<size_t>(w);
    }
    return true;
  }

 private:
  int m_fd;
  int m_state = 0;
  int m_verb = 0;
};

class SshConn : public Conn {
 public:
  SshConn(ssh_session s, ssh_channel ch) : m_session(s), m_channel(ch) {}
  ~SshConn() override {
    ssh_channel_send_eof(m_channel);
    ssh_channel_close(m_channel);
    ssh_channel_free(m_channel);
  }
  bool Read(std::string& out, int waitMs) override {
    char buf[4096];
    int n = ssh_channel_read_timeout(m_channel, buf, sizeof(buf), 0, waitMs);
    if (n > 0) {
      out.append(buf, static_cast<size_t>(n));
      return true;
    }
    return n == 0 && !ssh_channel_is_eof(m_channel) && ssh_channel_is_open(m_channel);
  }
  bool Write(const std::string& text) override {
    size_t done = 0;
    while (done < text.size()) {
      int w = ssh_channel_write(m_channel, text.data() + done, static_cast<uint32_t>(text.size() - done));
      if (w <= 0) return false;
      done += static_cast<size_t>(w);
    }
    return true;
  }

 private:
  ssh_session m_session;
  ssh_channel m_channel;
};

// How a list of steps ended: the connection is to end (client gone,
// mismatch, hang ended), all steps ran, or a pager key other than space broke
// the list off (the dialogue goes on after it).
enum class Outcome { kGone, kDone, kBroken };

// The sequence that overwrites a pager prompt: back over its last line, blank
// it, back again.
std::string DefaultErase(const std::string& pager) {
  const size_t lf = pager.find_last_of("\r\n");
  const size_t n = pager.size() - (lf == std::string::npos ? 0 : lf + 1);
  return std::string(n, '\b') + std::string(n, ' ') + std::string(n, '\b');
}

Outcome RunSteps(Conn& c, int conn, const Json::Value& steps) {
  if (steps.isString()) return c.Write(steps.asString()) ? Outcome::kDone : Outcome::kGone;
  for (const Json::Value& st : steps) {
    if (st.isMember("include")) {
      const Outcome o = RunSteps(c, conn, g_script[st["include"].asString()]);
      if (o != Outcome::kDone) return o;
    } else if (st.isMember("pager")) {
      // A pager prompt: a space turns the page (erase sent; with "repeat" the
      // prompt comes again, for ever), any other key breaks the output off.
      const std::string text = st["pager"].asString();
      const std::string erase = st.isMember("erase") ? st["erase"].asString() : DefaultErase(text);
      for (;;) {
        if (!c.Write(text)) return Outcome::kGone;
        char key = 0;
        if (!c.ReadKey(key)) return Outcome::kGone;
        Record(conn, "key", key == ' ' ? std::string("space") : std::string(1, key));
        if (key != ' ') return Outcome::kBroken;
        if (!c.Write(erase)) return Outcome::kGone;
        if (!st.get("repeat", false).asBool()) break;
      }
    } else if (st.isMember("send")) {
      if (!c.Write(st["send"].asString())) return Outcome::kGone;
    } else if (st.isMember("expect")) {
      std::string line;
      if (!c.ReadLine(line)) return Outcome::kGone;
      Record(conn, "recv", line);
      if (line != st["expect"].asString()) {
        Record(conn, "mismatch", "wanted \"" + st["expect"].asString() + "\"");
        return Outcome::kGone;
      }
    } else if (st.isMember("read")) {
      std::string line;
      if (!c.ReadLine(line)) return Outcome::kGone;
      Record(conn, "recv", line);
    } else if (st.isMember("flood")) {
      // Lines of text with no prompt in them.
      const size_t total = st["flood"].asUInt64();
      const std::string chunk = std::string(78, 'x') + "\r\n";
      for (size_t sent = 0; sent < total; sent += chunk.size())
        if (!c.Write(chunk)) return Outcome::kGone;
    } else if (st.isMember("sleepMs")) {
      std::this_thread::sleep_for(std::chrono::milliseconds(st["sleepMs"].asInt()));
    } else if (st.isMember("hang")) {
      // Say nothing more; read and drop until the client goes.
      std::string sink;
      while (c.Read(sink, 200)) sink.clear();
      return Outcome::kGone;
    }
  }
  return Outcome::kDone;
}

// Output of one command line (no prompt).
const Json::Value* CommandSteps(const std::string& line) {
  const Json::Value& cmds = g_script["commands"];
  if (cmds.isObject() && cmds.isMember(line)) return &cmds[line];
  return nullptr;
}

void Dialogue(Conn& c, int conn, bool ssh) {
  const Json::Value& login = ssh && g_script.isMember("sshLogin") ? g_script["sshLogin"] : g_script["login"];
  if (RunSteps(c, conn, login) == Outcome::kGone) return;
  const std::string prompt = g_script.get("prompt", "\r\n>").asString();
  const bool echo = g_script.get("echo", true).asBool();
  for (;;) {
    std::string line;
    if (!c.ReadLine(line)) return;
    Record(conn, "cmd", line);
    if (echo && !c.Write(line + "\r\n")) return;
    if (const Json::Value* steps = CommandSteps(line)) {
      if (RunSteps(c, conn, *steps) == Outcome::kGone) return;
    } else if (!line.empty()) {
      if (!c.Write(g_script.get("unknown", "% Unknown command").asString())) return;
    }
    if (!c.Write(prompt)) return;
  }
}

int Listen(int port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int one = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0 || ::listen(fd, 64) != 0) {
    std::perror("telnet listen");
    return -1;
  }
  return fd;
}

void TelnetLoop(int lfd) {
  for (;;) {
    int fd = ::accept4(lfd, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    std::thread([fd] {
      const int conn = ++g_connections;
      Record(conn, "open", "telnet");
      TelnetConn c(fd);
      Dialogue(c, conn, false);
      Record(conn, "close", "telnet");
    }).detach();
  }
}

// The SSH login methods the script offers ("sshAuth"; password by default).
int AuthMethods() {
  if (!g_script.isMember("sshAuth")) return SSH_AUTH_METHOD_PASSWORD;
  int methods = 0;
  for (const Json::Value& m : g_script["sshAuth"]) {
    if (m.asString() == "password") methods |= SSH_AUTH_METHOD_PASSWORD;
    if (m.asString() == "keyboard-interactive") methods |= SSH_AUTH_METHOD_INTERACTIVE;
    if (m.asString() == "publickey") methods |= SSH_AUTH_METHOD_PUBLICKEY;  // offered, every key refused
  }
  return methods;
}

// One keyboard-interactive round: the prompts of "kbdintPrompts" (a hidden
// "Password: " by default).
void AskKbdint(ssh_message m) {
  Json::Value prompts = g_script.get("kbdintPrompts", Json::Value());
  if (!prompts.isArray() || prompts.empty()) {
    prompts = Json::Value(Json::arrayValue);
    Json::Value p;
    p["prompt"] = "Password: ";
    prompts.append(p);
  }
  std::vector<std::string> texts;
  std::vector<const char*> ptrs;
  std::vector<char> echo;
  for (const Json::Value& p : prompts) {
    texts.push_back(p.get("prompt", "").asString());
    echo.push_back(p.get("echo", false).asBool() ? 1 : 0);
  }
  for (const std::string& t : texts) ptrs.push_back(t.c_str());
  ssh_message_auth_interactive_request(m, "", "", static_cast<unsigned int>(ptrs.size()), ptrs.data(), echo.data());
}

// True when the answers of a round are right: each prompt's "answer", else
// the script's password.
bool KbdintAnswersRight(ssh_session s) {
  const Json::Value prompts = g_script.get("kbdintPrompts", Json::Value());
  const int want = prompts.isArray() && !prompts.empty() ? static_cast<int>(prompts.size()) : 1;
  if (ssh_userauth_kbdint_getnanswers(s) != want) return false;
  for (int i = 0; i < want; ++i) {
    const char* a = ssh_userauth_kbdint_getanswer(s, static_cast<unsigned int>(i));
    const std::string right = prompts.isArray() && i < static_cast<int>(prompts.size()) && prompts[i].isMember("answer")
                                  ? prompts[i]["answer"].asString()
                                  : g_script.get("password", "").asString();
    if (a == nullptr || right != a) return false;
  }
  return true;
}

void SshSession(ssh_session s) {
  const int conn = ++g_connections;
  Record(conn, "open", "ssh");
  bool authed = false;
  const int methods = AuthMethods();
  int kbdintRound = 0;
  std::string kbdintUser;  // an info response names no user: the one of the request
  if (ssh_handle_key_exchange(s) == SSH_OK) {
    int one = 1;
    setsockopt(ssh_get_fd(s), IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
    ssh_set_auth_methods(s, methods);
    // Channels one after the other: a shell ends the session, an exec does not.
    for (bool gone = false; !gone;) {
      ssh_channel channel = nullptr;
      bool shell = false;
      std::string exec;
      while (!(authed && channel != nullptr && (shell || !exec.empty()))) {
        ssh_message m = ssh_message_get(s);
        if (m == nullptr) {
          gone = true;
          break;
        }
        const int type = ssh_message_type(m), sub = ssh_message_subtype(m);
        bool handled = false;
        if (type == SSH_REQUEST_AUTH && sub == SSH_AUTH_METHOD_INTERACTIVE && (methods & SSH_AUTH_METHOD_INTERACTIVE)) {
          if (!ssh_message_auth_kbdint_is_response(m)) {
            const char* user = ssh_message_auth_user(m);
            kbdintUser = user != nullptr ? user : "";
            kbdintRound = 1;
            Record(conn, "kbdint-round", "1");
            AskKbdint(m);
            handled = true;
          } else {
            const std::string& who = kbdintUser;
            Record(conn, "kbdint-answers", std::to_string(ssh_userauth_kbdint_getnanswers(s)));
            const bool right = kbdintRound > 0 && KbdintAnswersRight(s);
            if (right && kbdintRound < g_script.get("kbdintRounds", 1).asInt()) {
              Record(conn, "kbdint-round", std::to_string(++kbdintRound));
              AskKbdint(m);
              handled = true;
            } else if (right && g_script.get("user", "").asString() == who) {
              authed = true;
              ssh_message_auth_reply_success(m, 0);
              Record(conn, "auth", who);
              handled = true;
            } else {
              kbdintRound = 0;
              Record(conn, "auth-refused", who);
            }
          }
        } else if (type == SSH_REQUEST_AUTH && sub == SSH_AUTH_METHOD_PASSWORD &&
                   (methods & SSH_AUTH_METHOD_PASSWORD)) {
          const char* user = ssh_message_auth_user(m);
          // The message interface is the simple one for a single-threaded test server.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
          const char* pass = ssh_message_auth_password(m);
#pragma GCC diagnostic pop
          if (user && pass && !g_script.get("refusePassword", false).asBool() &&
              g_script.get("user", "").asString() == user && g_script.get("password", "").asString() == pass) {
            authed = true;
            ssh_message_auth_reply_success(m, 0);
            Record(conn, "auth", user);
            handled = true;
          } else {
            Record(conn, "auth-refused", user ? user : "");
          }
        } else if (authed && type == SSH_REQUEST_CHANNEL_OPEN && sub == SSH_CHANNEL_SESSION && channel == nullptr) {
          channel = ssh_message_channel_request_open_reply_accept(m);
          handled = channel != nullptr;
        } else if (channel != nullptr && type == SSH_REQUEST_CHANNEL &&
                   (sub == SSH_CHANNEL_REQUEST_PTY || sub == SSH_CHANNEL_REQUEST_ENV)) {
          ssh_message_channel_request_reply_success(m);
          handled = true;
        } else if (channel != nullptr && type == SSH_REQUEST_CHANNEL && sub == SSH_CHANNEL_REQUEST_SHELL) {
          ssh_message_channel_request_reply_success(m);
          shell = handled = true;
        } else if (channel != nullptr && type == SSH_REQUEST_CHANNEL && sub == SSH_CHANNEL_REQUEST_EXEC) {
          const char* cmd = ssh_message_channel_request_command(m);
          exec = cmd ? cmd : "";
          if (exec.empty()) exec = " ";
          ssh_message_channel_request_reply_success(m);
          handled = true;
        }
        if (!handled) {
          if (type == SSH_REQUEST_AUTH) ssh_message_auth_set_methods(m, methods);
          ssh_message_reply_default(m);
        }
        ssh_message_free(m);
      }
      if (gone || channel == nullptr) {
        if (channel != nullptr) ssh_channel_free(channel);
        break;
      }
      SshConn c(s, channel);
      if (shell) {
        Dialogue(c, conn, true);
        break;
      }
      Record(conn, "exec", exec);
      if (const Json::Value* steps = CommandSteps(exec)) RunSteps(c, conn, *steps);
      ssh_channel_request_send_exit_status(channel, 0);
    }
  }
  Record(conn, "close", "ssh");
  ssh_disconnect(s);
  ssh_free(s);
}

void SshLoop(ssh_bind b) {
  for (;;) {
    ssh_session s = ssh_new();
    if (ssh_bind_accept(b, s) != SSH_OK) {
      ssh_free(s);
      continue;
    }
    std::thread(SshSession, s).detach();
  }
}

std::string Arg(int argc, char** argv, const char* name) {
  for (int i = 1; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], name) == 0) return argv[i + 1];
  return "";
}

}  // namespace

int main(int argc, char** argv) {
  const std::string scriptPath = Arg(argc, argv, "--script");
  const std::string telnetPort = Arg(argc, argv, "--telnet-port");
  const std::string sshPort = Arg(argc, argv, "--ssh-port");
  const std::string hostKey = Arg(argc, argv, "--host-key");
  const std::string ready = Arg(argc, argv, "--ready");
  g_transcriptPath = Arg(argc, argv, "--transcript");
  if (scriptPath.empty() || (telnetPort.empty() && sshPort.empty()) || (!sshPort.empty() && hostKey.empty())) {
    std::cerr << "usage: tolva-sim-cli --script FILE [--telnet-port N] [--ssh-port N --host-key FILE]"
                 " [--transcript FILE] [--ready FILE]\n";
    return 2;
  }
  signal(SIGPIPE, SIG_IGN);
  std::ifstream in(scriptPath);
  Json::CharReaderBuilder rb;
  std::string errs;
  if (!Json::parseFromStream(rb, in, &g_script, &errs) || !g_script.isObject()) {
    std::cerr << "tolva-sim-cli: cannot read the script " << scriptPath << ": " << errs << "\n";
    return 2;
  }
  if (!telnetPort.empty()) {
    int lfd = Listen(std::stoi(telnetPort));
    if (lfd < 0) return 1;
    std::thread(TelnetLoop, lfd).detach();
  }
  if (!sshPort.empty()) {
    ssh_bind b = ssh_bind_new();
    unsigned int port = static_cast<unsigned int>(std::stoi(sshPort));
    ssh_bind_options_set(b, SSH_BIND_OPTIONS_BINDADDR, "127.0.0.1");
    ssh_bind_options_set(b, SSH_BIND_OPTIONS_BINDPORT, &port);
    if (ssh_bind_options_set(b, SSH_BIND_OPTIONS_HOSTKEY, hostKey.c_str()) != SSH_OK || ssh_bind_listen(b) != SSH_OK) {
      std::cerr << "tolva-sim-cli: ssh listen: " << ssh_get_error(b) << "\n";
      return 1;
    }
    std::thread(SshLoop, b).detach();
  }
  if (!ready.empty()) std::ofstream(ready) << "ready\n";
  for (;;) pause();
}
