#include "CliSession.h"

#include <dlfcn.h>

#include <algorithm>
#include <cctype>
#include <chrono>

#include "CliTransport.h"
#include "ModuleMgr.h"
#include "ZetoClock.h"
#include "ZetoHostLog.h"
#include "ZetoSetting.h"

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
  volatile char* p = s.empty() ? nullptr : &s[0];
  for (size_t i = 0; i < s.size(); ++i) p[i] = 0;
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

}  // namespace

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
  const size_t before = buf.size();
  for (;;) {
    if (buf.size() >= m_param.m_uMaxReceiveBytes) return CLI_ERR_TOO_LARGE;
    const long long left = deadlineNs - NowNs();
    if (left <= 0) return CLI_ERR_TIMEOUT;
    const int wait = static_cast<int>(std::min<long long>(kSliceMs, (left + 999999) / 1000000));
    int rc = m_transport->Read(buf, m_param.m_uMaxReceiveBytes - buf.size(), wait);
    if (rc != CLI_OK) return rc;
    if (buf.size() > before) return CLI_OK;
  }
}

int CliSession::Login() {
  const long long deadline = DeadlineNs(m_param.m_iLoginTimeoutMs);
  std::string buf;
  int users = 0, passwords = 0;
  for (;;) {
    int rc = ReadMore(buf, deadline);
    if (rc != CLI_OK) return rc;
    if (m_callback) {
      std::string reply;
      const int r = m_callback->CheckLogin(buf, reply);
      if (r == CProtocolCallback::SEND_REPLY) {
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
  const std::string stem = m_prompt.empty() ? "" : m_prompt.substr(0, m_prompt.size() - 1);
  for (;;) {
    rc = ReadMore(output, deadline);
    if (rc != CLI_OK) return Fail(rc, "command");
    if (m_callback && m_callback->CheckPacketByPrompt(text, output, m_prompt) == CProtocolCallback::RECEIVE_OVER)
      return CLI_OK;
    if (output.find('\n') == std::string::npos) continue;
    const std::string last = ScreenLine(output);
    if (m_prompt.empty() ? EndsWithPromptChar(last)
                         : (last == m_prompt ||
                            (!stem.empty() && EndsWithPromptChar(last) && last.compare(0, stem.size(), stem) == 0)))
      return CLI_OK;
  }
}

}  // namespace ZetoCli
