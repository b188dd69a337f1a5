/*
 * Drives the login and enable dialogues by recognising prompts in whatever text the transport
 * delivers. WaitFor collects bytes through ReadSome until Look classifies the last line as a
 * prompt and the line falls quiet; Login and EnterEnableMod then answer through WriteAll. Login
 * stores the final prompt in m_prompt, GetText hands it out, JudgeEnable turns it into a command
 * and a mode, and EnterEnableMod uses those and updates m_prompt.
 */
#include "TermClient.h"

#include <arpa/inet.h>

#include <algorithm>
#include <chrono>
#include <cstring>

#include "CSSHWrapper.h"
#include "securec.h"
#include "Telnet.h"

namespace {

constexpr size_t kMaxBuffer = 64 * 1024;
constexpr int kMaxNonText = 8;

void WipeString(std::string& s) { SecureWipe(s); }

std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

bool EndsWith(const std::string& s, const char* tail) {
  const size_t n = std::strlen(tail);
  return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

// "Welcome\r\nNE1> " gives "NE1>", and text that ends in a newline gives an empty line, which is
// no prompt.
std::string LastLine(const std::string& buffer) {
  const size_t nl = buffer.find_last_of('\n');
  std::string line = nl == std::string::npos ? buffer : buffer.substr(nl + 1);
  while (!line.empty() && (line.back() == ' ' || line.back() == '\r' || line.back() == '\t')) line.pop_back();
  while (!line.empty() && (line.front() == '\r' || line.front() == ' ')) line.erase(line.begin());
  return line;
}

}  // namespace

void CParameter::Wipe() {
  WipeString(m_strPassword);
  WipeString(m_strPrivilegePwd);
  WipeString(m_strPrivateKey);
  WipeString(m_strPrivateKeyPwd);
}

const char* TermDialogueUserPrompt(const std::string& neVersion) {
  return neVersion == "DLXV3R001M06B01D018" ? "username:" : "login:";
}

TermClient::~TermClient() = default;

// Refusal words count only together with a new user or password prompt: "Login
// incorrect\r\nlogin:" is REFUSED, but a banner with "failed" above "NE1>" is still PROMPT.
TermClient::Seen TermClient::Look(std::string& buffer) const {
  int nonText = 0;
  // Escape, bell and backspace are normal on a terminal and are not counted, nor are bytes from
  // 0x80 up. Eight other control bytes are tolerated; the ninth makes the text GARBAGE.
  for (unsigned char c : buffer)
    if ((c < 0x20 && c != '\r' && c != '\n' && c != '\t' && c != 0x1b && c != 0x07 && c != 0x08) || c == 0x7f)
      ++nonText;
  if (nonText > kMaxNonText || buffer.size() > kMaxBuffer) return GARBAGE;
  const std::string line = Lower(LastLine(buffer));
  if (line.empty()) return NOTHING;
  const std::string all = Lower(buffer);
  const bool refused = all.find("incorrect") != std::string::npos || all.find("denied") != std::string::npos ||
                       all.find("failed") != std::string::npos;
  if (EndsWith(line, TermDialogueUserPrompt(m_para.m_strNeVersion))) return refused ? REFUSED : USER;
  if (EndsWith(line, "password:")) return refused ? REFUSED : PASSWORD;
  if (line.back() == '>' || line.back() == '#') return PROMPT;
  return NOTHING;
}

// On 0, `seen` is USER, PASSWORD, PROMPT or REFUSED. The buffer starts empty on each call, so a
// refusal is judged only from text read since the last answer was sent.
int TermClient::WaitFor(Seen& seen, std::string& buffer) {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::seconds(std::max(1, m_para.m_iWaitSeconds));
  buffer.clear();
  for (;;) {
    const long left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return TERM_ERR_TIMEOUT;
    std::string chunk;
    const int rc = ReadSome(chunk, static_cast<int>(std::min(left, 200L)));
    if (rc < 0) return rc;
    buffer += chunk;
    seen = Look(buffer);
    if (seen == GARBAGE) return TERM_ERR_PROTOCOL;
    // A prompt is complete when nothing more follows at once.
    if (seen != NOTHING) {
      std::string more;
      // If a chunk ends in "a->" and "b" follows within 50 ms, the line is no longer a prompt and
      // the wait goes on.
      const int r2 = ReadSome(more, 50);
      if (r2 == 0 && more.empty()) return 0;
      if (r2 < 0) return r2;
      buffer += more;
      seen = Look(buffer);
      if (seen == GARBAGE) return TERM_ERR_PROTOCOL;
    }
  }
}

int TermClient::Login(const CParameter& p) {
  m_para = p;
  in_addr a{};
  if (m_para.m_strHost.empty() || inet_pton(AF_INET, m_para.m_strHost.c_str(), &a) != 1 || m_para.m_iPort <= 0 ||
      m_para.m_iPort > 65535)
    return TERM_ERR_PARAM;
  int rc = Connect();
  if (rc != 0) return rc;
  std::string buffer;
  bool sentUser = false, sentPassword = false;
  // User, password and command prompt take three rounds; a repeated question returns early, so the
  // bound only ends odd dialogues.
  for (int round = 0; round < 4; ++round) {
    Seen seen = NOTHING;
    rc = WaitFor(seen, buffer);
    if (rc != 0) return rc;
    switch (seen) {
      case PROMPT:
        m_prompt = LastLine(buffer);
        WipeString(buffer);
        return 0;
      case REFUSED:
        return TERM_ERR_AUTH;
      case USER:
        // A transport that has already authenticated never types credentials into the session.
        if (!TextLogin()) return TERM_ERR_PROTOCOL;
        // Being asked for the user again means refusal, even if the NE gives no recognised refusal
        // word.
        if (sentUser || sentPassword) return TERM_ERR_AUTH;
        if (m_para.m_strUser.empty()) return TERM_ERR_PARAM;
        sentUser = true;
        rc = WriteAll(m_para.m_strUser + "\r\n");
        break;
      case PASSWORD: {
        if (!TextLogin()) return TERM_ERR_PROTOCOL;
        if (sentPassword) return TERM_ERR_AUTH;
        sentPassword = true;
        // A named copy, so that the password text can be wiped once it is sent.
        std::string line = m_para.m_strPassword + "\r\n";
        rc = WriteAll(line);
        WipeString(line);
        break;
      }
      default:
        return TERM_ERR_PROTOCOL;
    }
    if (rc != 0) return rc;
  }
  return TERM_ERR_PROTOCOL;
}

int TermClient::GetText(std::string& text) const {
  text = m_prompt;
  return 0;
}

// `text` and `mode` change only on success. The level is checked even when the prompt is already
// privileged.
int TermClient::JudgeEnable(const std::string& level, std::string& text, int& mode) {
  if (text.empty()) return TERM_ERR_ENABLE;
  if (!level.empty()) {
    // The length and digit checks come first, so stoi can neither throw nor overflow: "15" passes,
    // "16", "x" and "100" do not.
    if (level.size() > 2 || level.find_first_not_of("0123456789") != std::string::npos || std::stoi(level) > 15)
      return TERM_ERR_ENABLE;
  }
  if (text.back() == '#') {
    mode = 0;
  } else if (text.back() == '>') {
    mode = 1;
  } else {
    return TERM_ERR_ENABLE;
  }
  text = level.empty() ? "enable" : "enable " + level;
  return 0;
}

int TermClient::EnterEnableMod(const std::string& command, const std::string& password, int mode) {
  if (mode == 0) return 0;
  int rc = WriteAll(command + "\r\n");
  if (rc != 0) return rc;
  std::string buffer;
  Seen seen = NOTHING;
  for (int round = 0; round < 2; ++round) {
    rc = WaitFor(seen, buffer);
    if (rc != 0) return rc;
    if (seen == PROMPT) {
      m_prompt = LastLine(buffer);
      // An NE that answers with '>' has kept the session in user mode, which counts as a refusal.
      return m_prompt.back() == '#' ? 0 : TERM_ERR_ENABLE;
    }
    // A second password question means the first password was not taken; it is not sent again.
    if (seen != PASSWORD || round == 1) return TERM_ERR_ENABLE;
    std::string line = password + "\r\n";
    rc = WriteAll(line);
    WipeString(line);
    if (rc != 0) return rc;
  }
  return TERM_ERR_ENABLE;
}

std::unique_ptr<TermClient> NewTermClient(const CParameter& p) {
  // Any value other than 0 selects secure telnet.
  if (p.m_iSecure != 0) return std::make_unique<CSSHWrapper>(p);
  return std::make_unique<Telnet>(p);
}
