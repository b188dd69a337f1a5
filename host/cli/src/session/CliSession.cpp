#include "CliSession.h"

#include <dlfcn.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <vector>

#include "CliTransport.h"
#include "ModuleMgr.h"
#include "ZetoClock.h"
#include "ZetoHostLog.h"
#include "ZetoSetting.h"
#include "securec.h"

CProtocolCallback::~CProtocolCallback() = default;
int CProtocolCallback::CheckLogin(std::string&, std::string&) { return KEEP_READING; }
int CProtocolCallback::CheckSendCmd(std::string&, std::string&) { return KEEP_READING; }
int CProtocolCallback::CheckPacketByPrompt(const std::string&, std::string&, const std::string&) { return 0; }

const char* CliResultText(int code) {
  switch (code) {
    case CLI_OK:
      return "success";
    case CLI_ERR_PARAM:
      return "bad session parameters";
    case CLI_ERR_CONNECT:
      return "the NE cannot be reached";
    case CLI_ERR_HOSTKEY:
      return "the NE's host key is refused";
    case CLI_ERR_AUTH:
      return "the login was refused";
    case CLI_ERR_TIMEOUT:
      return "time limit reached";
    case CLI_ERR_TOO_LARGE:
      return "size limit reached";
    case CLI_ERR_CLOSED:
      return "the NE closed the connection";
    case CLI_ERR_PROTOCOL:
      return "transport failure";
    case CLI_ERR_STATE:
      return "the session is not open";
    case CLI_ERR_REFUSED:
      return "the plug-in refused the command";
    case CLI_ERR_LOGIN_ROUNDS:
      return "the plug-in's login did not end within its reply limit";
    default:
      return "unknown code";
  }
}

namespace ZetoCli {

namespace {

const char* const kLog = "cli";
constexpr int kSliceMs = 100;  // longest single wait, so that the clock is read often

long long NowNs() { return zeto::GetClock().Now().time_since_epoch().count(); }
long long DeadlineNs(int ms) { return NowNs() + static_cast<long long>(ms) * 1000000LL; }

bool IsBlankOrCtrl(char c) {
  const unsigned char u = static_cast<unsigned char>(c);
  return u == ' ' || (u >= 1 && u <= 31) || u == 127;
}

bool EndsWithNoCase(const std::string& text, const char* suffix) {
  const std::string s = suffix;
  if (text.size() < s.size()) return false;
  return std::equal(s.begin(), s.end(), text.end() - static_cast<long>(s.size()), [](char a, char b) {
    return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
  });
}

void Wipe(std::string& s) {
  SecureWipe(s, 0);
  s.clear();
}

std::vector<std::string> PluginNames(const CliSessionParam& p) {
  if (!p.m_plugins.empty()) return p.m_plugins;
  std::string list;
  if (ZETOSetting::Setting::instance()->getParamValue("/zeto/cli/plugins", list) != ZETOSetting::SETTING_OK)
    list = "prompter,pager";
  std::vector<std::string> out;
  std::string cur;
  for (char c : list + ",") {
    if (c == ',') {
      if (!cur.empty()) out.push_back(cur);
      cur.clear();
    } else if (c != ' ') {
      cur.push_back(c);
    }
  }
  return out;
}

constexpr int kDefaultLoginReplies = 32;
const char* const kContinueKey = " ";  // what turns a pager page

int MaxLoginReplies(const CliSessionParam& p) {
  if (p.m_iMaxLoginReplies > 0) return p.m_iMaxLoginReplies;
  std::string text;
  if (ZETOSetting::Setting::instance()->getParamValue("/zeto/cli/maxLoginReplies", text) != ZETOSetting::SETTING_OK)
    return kDefaultLoginReplies;
  char* end = nullptr;
  const long v = std::strtol(text.c_str(), &end, 10);
  if (end == text.c_str() || *end != 0 || v <= 0 || v > 100000) {
    ZetoHostLog(ZETO_HLOG_WARN, kLog, "setting /zeto/cli/maxLoginReplies \"%s\" is no count of 1..100000; %d used",
                text.c_str(), kDefaultLoginReplies);
    return kDefaultLoginReplies;
  }
  return static_cast<int>(v);
}

// The pager prompts of a session, trimmed, empty ones dropped.
std::vector<std::string> PagerPromptsOf(const CliSessionParam& p) {
  std::vector<std::string> raw = p.m_pagerPrompts;
  if (raw.empty()) {
    std::string list;
    if (ZETOSetting::Setting::instance()->getParamValue("/zeto/cli/pagerPrompts", list) == ZETOSetting::SETTING_OK) {
      std::string cur;
      for (char c : list + "|") {
        if (c == '|') {
          raw.push_back(cur);
          cur.clear();
        } else {
          cur.push_back(c);
        }
      }
    } else {
      raw = {"--More--", "---- More ----", "More ( Press 'Q' to break )"};
    }
  }
  std::vector<std::string> out;
  for (const std::string& r : raw) {
    const std::string t = TrimLine(r);
    if (!t.empty()) out.push_back(t);
  }
  return out;
}

// The end of the terminal erase run that starts at `from`: backspaces, CSI
// sequences, lone carriage returns and blanks that overwrite the pager prompt
// (blanks only when an erase follows them, so that indented text stays).
// `decided` is false when the run reaches the end of `s` where more of it may
// still arrive.
size_t EraseRunEnd(const std::string& s, size_t from, bool& decided) {
  size_t i = from;
  decided = false;
  while (i < s.size()) {
    const char c = s[i];
    if (c == '\b') {
      ++i;
    } else if (c == '\x1b') {
      if (i + 1 >= s.size()) return i;
      if (s[i + 1] != '[') break;
      size_t j = i + 2;
      while (j < s.size() && !(s[j] >= '@' && s[j] <= '~')) ++j;
      if (j >= s.size()) return i;
      i = j + 1;
    } else if (c == '\r') {
      if (i + 1 >= s.size()) return i;
      if (s[i + 1] == '\n') break;
      ++i;
    } else if (c == ' ') {
      size_t j = i;
      while (j < s.size() && s[j] == ' ') ++j;
      if (j >= s.size()) return i;
      if (s[j] != '\b' && s[j] != '\x1b' && s[j] != '\r') break;
      i = j;
    } else {
      break;
    }
  }
  decided = true;
  return i;
}

}  // namespace

// Pager handling of one exchange: finds a pager prompt at the end of the text,
// cuts it out, and after the continue key has gone, cuts out the erase run
// the NE sends over the prompt.
class CliSession::Pager {
 public:
  explicit Pager(const CliSessionParam& p) : m_prompts(PagerPromptsOf(p)) {}
  // Removes what arrived of the erase run after the last page turn.
  void StripErase(std::string& text) {
    if (!m_pending) return;
    if (m_from > text.size()) m_from = text.size();
    bool decided = false;
    const size_t end = EraseRunEnd(text, m_from, decided);
    text.erase(m_from, end - m_from);
    if (decided) m_pending = false;
  }
  // True when the text, after a line feed, ends at a pager prompt: the prompt
  // (with its line when it stands alone there) is cut from `text`.
  bool CutPrompt(std::string& text) {
    // A page follows lines of text: before the first line feed the text is an
    // echo or a question, whatever it ends with.
    if (m_prompts.empty() || text.find('\n') == std::string::npos) return false;
    const std::string screen = ScreenLine(text);
    for (const std::string& p : m_prompts) {
      if (screen.size() < p.size() || screen.compare(screen.size() - p.size(), p.size(), p) != 0) continue;
      const size_t lf = text.rfind('\n');
      const size_t lineStart = lf == std::string::npos ? 0 : lf + 1;
      size_t cut = lineStart;
      if (screen.size() != p.size()) {
        const size_t at = text.rfind(p);
        if (at != std::string::npos && at >= lineStart) cut = at;
      }
      text.erase(cut);
      m_from = text.size();
      m_pending = true;
      ++m_pages;
      return true;
    }
    return false;
  }
  int Pages() const { return m_pages; }

 private:
  std::vector<std::string> m_prompts;
  bool m_pending = false;
  size_t m_from = 0;
  int m_pages = 0;
};

std::string LastLine(const std::string& text) {
  size_t lf = text.rfind('\n');
  return lf == std::string::npos ? text : text.substr(lf);
}

std::string TrimLine(const std::string& line) {
  size_t b = 0, e = line.size();
  while (b < e && IsBlankOrCtrl(line[b])) ++b;
  while (e > b && IsBlankOrCtrl(line[e - 1])) --e;
  return line.substr(b, e - b);
}

std::string ScreenLine(const std::string& text) {
  const std::string line = LastLine(text);
  // Terminal escape sequences (CSI "ESC [ ... final", OSC "ESC ] ... BEL")
  // and the text a carriage return sends back over.
  std::string plain;
  for (size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (c == '\x1b' && i + 1 < line.size() && line[i + 1] == '[') {
      i += 2;
      while (i < line.size() && !(line[i] >= '@' && line[i] <= '~')) ++i;
      continue;
    }
    if (c == '\x1b' && i + 1 < line.size() && line[i + 1] == ']') {
      i += 2;
      while (i < line.size() && line[i] != '\a' && line[i] != '\x1b') ++i;
      continue;
    }
    if (c == '\r') {
      if (!TrimLine(line.substr(i + 1)).empty()) plain.clear();
      continue;
    }
    plain.push_back(c);
  }
  return TrimLine(plain);
}

bool EndsWithPromptChar(const std::string& line) {
  const std::string t = TrimLine(line);
  return !t.empty() && std::string(">#$%]").find(t.back()) != std::string::npos;
}

CliSession::CliSession(const CliSessionParam& param) : m_param(param) {}

CliSession::~CliSession() {
  Close();
  Wipe(m_param.m_strPassword);
  Wipe(m_param.m_strKeyPassphrase);
}

bool CliSession::IsOpen() const { return m_transport && m_transport->IsOpen(); }

void CliSession::Close() {
  if (m_transport) m_transport->Close();
  m_transport.reset();
  m_callback.reset();
  m_plugin.clear();
}

int CliSession::Fail(int code, const char* what) {
  ZetoHostLog(ZETO_HLOG_ERROR, kLog, "NE %llu (%s:%d): %s: %s", static_cast<unsigned long long>(m_param.m_ullNeId),
              m_param.m_strHost.c_str(), m_param.m_iPort, what, CliResultText(code));
  Close();
  return code;
}

void CliSession::FindCallback() {
  for (const std::string& name : PluginNames(m_param)) {
    void* lib = ModuleMgr::Instance()->LoadModuleByName(name, 0);
    if (lib == nullptr) continue;  // the module manager logged why
    auto create = reinterpret_cast<CreateProtocolCallbackFn>(dlsym(lib, "CreateProtocolCallback"));
    if (create == nullptr) {
      ZetoHostLog(ZETO_HLOG_WARN, kLog, "plug-in %s has no CreateProtocolCallback", name.c_str());
      continue;
    }
    CProtocolCallback* cb = create(m_param);
    if (cb != nullptr) {
      m_callback.reset(cb);
      m_plugin = name;
      ZetoHostLog(ZETO_HLOG_DEBUG, kLog, "NE %llu: callback of plug-in %s",
                  static_cast<unsigned long long>(m_param.m_ullNeId), name.c_str());
      return;
    }
  }
}

int CliSession::Open() {
  Close();
  if (m_param.m_strHost.empty() || m_param.m_iPort <= 0 || m_param.m_iPort > 65535 || m_param.m_uMaxReceiveBytes == 0 ||
      m_param.m_iLoginTimeoutMs <= 0 || m_param.m_iCommandTimeoutMs <= 0 || m_param.m_iConnectTimeoutMs <= 0)
    return CLI_ERR_PARAM;
  if (m_param.m_protocol == CliProtocol::Ssh)
    m_transport.reset(new SshTransport());
  else
    m_transport.reset(new TelnetTransport());
  int rc = m_transport->Connect(m_param);
  if (rc != CLI_OK) return Fail(rc, "connect");
  FindCallback();
  rc = Login();
  if (rc != CLI_OK) return Fail(rc, "login");
  return CLI_OK;
}

int CliSession::Send(const std::string& text) { return m_transport->Write(text); }

int CliSession::ReadMore(std::string& buf, long long deadlineNs) {
  for (;;) {
    if (m_left == 0) return CLI_ERR_TOO_LARGE;
    const long long left = deadlineNs - NowNs();
    if (left <= 0) return CLI_ERR_TIMEOUT;
    const int wait = static_cast<int>(std::min<long long>(kSliceMs, (left + 999999) / 1000000));
    const size_t before = buf.size();
    int rc = m_transport->Read(buf, m_left, wait);
    if (rc != CLI_OK) return rc;
    const size_t got = buf.size() - before;
    m_left -= std::min(got, m_left);
    if (got > 0) return CLI_OK;
  }
}

int CliSession::TurnPage(Pager& pager) {
  ZetoHostLog(ZETO_HLOG_DEBUG, kLog, "NE %llu: pager prompt %d answered",
              static_cast<unsigned long long>(m_param.m_ullNeId), pager.Pages());
  return Send(kContinueKey);
}

int CliSession::Login() {
  const long long deadline = DeadlineNs(m_param.m_iLoginTimeoutMs);
  m_left = m_param.m_uMaxReceiveBytes;
  const int maxReplies = MaxLoginReplies(m_param);
  Pager pager(m_param);
  std::string buf;
  int users = 0, passwords = 0, replies = 0;
  for (;;) {
    int rc = ReadMore(buf, deadline);
    if (rc != CLI_OK) return rc;
    pager.StripErase(buf);
    if (m_callback) {
      std::string reply;
      const int r = m_callback->CheckLogin(buf, reply);
      if (r == CProtocolCallback::SEND_REPLY) {
        // A plug-in that answers question after question without ever ending
        // the login is stopped here, not by the login's time limit.
        if (++replies > maxReplies) {
          ZetoHostLog(ZETO_HLOG_ERROR, kLog, "NE %llu: plug-in %s answered %d login texts without ending the login",
                      static_cast<unsigned long long>(m_param.m_ullNeId), m_plugin.c_str(), maxReplies);
          return CLI_ERR_LOGIN_ROUNDS;
        }
        if (reply.empty() || (reply.back() != '\n' && reply.back() != '\r')) reply += m_transport->LineEnd();
        buf.clear();
        if ((rc = Send(reply)) != CLI_OK) return rc;
        continue;
      }
      if (r == CProtocolCallback::RECEIVE_OVER || r == CProtocolCallback::PROMPT_REACHED) {
        // A callback may end the login on a text that is no prompt (a question
        // it leaves alone): then no prompt is learnt.
        const std::string last = ScreenLine(buf);
        m_prompt = EndsWithPromptChar(last) ? last : "";
        return CLI_OK;
      }
    }
    if (pager.CutPrompt(buf)) {
      buf.clear();
      if ((rc = TurnPage(pager)) != CLI_OK) return rc;
      continue;
    }
    const std::string last = ScreenLine(buf);
    if (EndsWithNoCase(last, "login:") || EndsWithNoCase(last, "username:") || EndsWithNoCase(last, "user name:")) {
      if (++users > 2) return CLI_ERR_AUTH;
      buf.clear();
      if ((rc = Send(m_param.m_strUser + m_transport->LineEnd())) != CLI_OK) return rc;
      continue;
    }
    if (EndsWithNoCase(last, "password:")) {
      if (++passwords > 2) return CLI_ERR_AUTH;
      buf.clear();
      if ((rc = Send(m_param.m_strPassword + m_transport->LineEnd())) != CLI_OK) return rc;
      continue;
    }
    if (!m_callback && EndsWithPromptChar(last)) {
      m_prompt = last;
      return CLI_OK;
    }
  }
}

int CliSession::RunCommand(const std::string& command, std::string& output) {
  output.clear();
  if (!IsOpen()) return CLI_ERR_STATE;
  // Text that came after the last exchange ended belongs to none: drop it.
  std::string stale;
  while (stale.size() < m_param.m_uMaxReceiveBytes) {
    const size_t before = stale.size();
    int rc = m_transport->Read(stale, m_param.m_uMaxReceiveBytes - stale.size(), 0);
    if (rc != CLI_OK) return Fail(rc, "command");
    if (stale.size() == before) break;
  }
  std::string text = command;
  if (m_callback) {
    std::string reply;
    const int r = m_callback->CheckSendCmd(text, reply);
    if (r == CProtocolCallback::SEND_REPLY)
      text = reply;
    else if (r != CProtocolCallback::KEEP_READING)
      return CLI_ERR_REFUSED;
  }
  int rc = Send(text + m_transport->LineEnd());
  if (rc != CLI_OK) return Fail(rc, "command");
  const long long deadline = DeadlineNs(m_param.m_iCommandTimeoutMs);
  m_left = m_param.m_uMaxReceiveBytes;
  Pager pager(m_param);
  const std::string stem = m_prompt.empty() ? "" : m_prompt.substr(0, m_prompt.size() - 1);
  for (;;) {
    rc = ReadMore(output, deadline);
    if (rc != CLI_OK) {
      if (pager.Pages() > 0)
        ZetoHostLog(ZETO_HLOG_ERROR, kLog, "NE %llu: command stopped after %d pager pages",
                    static_cast<unsigned long long>(m_param.m_ullNeId), pager.Pages());
      return Fail(rc, "command");
    }
    pager.StripErase(output);
    if (m_callback && m_callback->CheckPacketByPrompt(text, output, m_prompt) == CProtocolCallback::RECEIVE_OVER)
      return CLI_OK;
    if (pager.CutPrompt(output)) {
      if ((rc = TurnPage(pager)) != CLI_OK) return Fail(rc, "command");
      continue;
    }
    if (output.find('\n') == std::string::npos) continue;
    const std::string last = ScreenLine(output);
    if (m_prompt.empty() ? EndsWithPromptChar(last)
                         : (last == m_prompt ||
                            (!stem.empty() && EndsWithPromptChar(last) && last.compare(0, stem.size(), stem) == 0)))
      return CLI_OK;
  }
}

}  // namespace ZetoCli
