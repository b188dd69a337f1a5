/*
 * Judges an NE's login text and says whether to reply, read on or finish. CreateProtocolCallback
 * looks up the owner, returns null for types not served and fixes the host-key policy for the
 * callback's life. CheckLogin then tries its rules from the top, and the first match wins:
 * questions, then prompts, then what is left of '>'. No call changes the object, so the result
 * depends only on the text and the policy.
 */
#include "RouterProtocolCallback.h"

#include "NEP.h"

namespace ROUTER {

namespace {

// The text after the last line feed, the line feed included; all of it when
// there is none.
std::string LastLine(const std::string& text) {
  const size_t lf = text.rfind('\n');
  return lf == std::string::npos ? text : text.substr(lf);
}

bool Contains(const std::string& text, const char* what) { return text.find(what) != std::string::npos; }

// firstSeen matters only under SaveNew, which leaves the switch: a new key is taken with "Y", a
// change to a stored one is declined with "N".
const char* KeyAnswer(ZetoCli::HostKeyPolicy policy, bool firstSeen) {
  switch (policy) {
    case ZetoCli::HostKeyPolicy::AcceptAll:
      return "Y";
    case ZetoCli::HostKeyPolicy::RefuseNew:
      return "N";
    case ZetoCli::HostKeyPolicy::SaveNew:
      break;
  }
  return firstSeen ? "Y" : "N";
}

}  // namespace

bool IsRouterOwnerType(unsigned int type) {
  return type == 126 || type == 2074 || type == 622 || type == 2604 || type == 2605;
}

CProtocolCallbackImpl::CProtocolCallbackImpl(ZetoCli::HostKeyPolicy policy) : m_policy(policy) {}
CProtocolCallbackImpl::~CProtocolCallbackImpl() = default;

bool CProtocolCallbackImpl::IsCtrlKey(char c) {
  const unsigned char u = static_cast<unsigned char>(c);
  return u >= 1 && u <= 31;
}

bool CProtocolCallbackImpl::isSpace(char c) { return c == ' ' || c == '\r' || c == '\t' || c == '\n'; }

void CProtocolCallbackImpl::trimRight(std::string& text) {
  size_t e = text.size();
  while (e > 0 && isSpace(text[e - 1])) --e;
  text.erase(e);
}

// Searches from the end, so an earlier '#' in a banner does not count. "R1# \r\n" gives 0 and
// "R1#show" gives -1.
int CProtocolCallbackImpl::CheckPacket(const std::string& packet, const std::string& prompt) {
  const size_t pos = packet.rfind(prompt);
  if (pos == std::string::npos) return -1;
  for (size_t i = pos + prompt.size(); i < packet.size(); ++i)
    if (!isSpace(packet[i]) && !IsCtrlKey(packet[i])) return -1;
  return 0;
}

int CProtocolCallbackImpl::isLastMatch(const std::string& text, const std::string& suffix) {
  std::string copy = text;
  trimRight(copy);
  // The match must end exactly where the trimmed text ends: "h:~# " matches ":~#", "h:~#x" does
  // not.
  const size_t pos = copy.rfind(suffix);
  return pos != std::string::npos && pos + suffix.size() == copy.size() ? 0 : -1;
}

bool CProtocolCallbackImpl::isFirstCharMatch(std::string& text, char c) {
  size_t b = 0;
  while (b < text.size() && IsCtrlKey(text[b])) ++b;
  text.erase(0, b);
  return !text.empty() && text[0] == c;
}

int CProtocolCallbackImpl::CheckLogin(std::string& received, std::string& reply) {
  // Questions are looked for only after the last line feed, so one on an earlier line is not
  // answered again.
  const std::string last = LastLine(received);

  struct Question {
    const char* text;
    const char* answer;
  };
  // The bare "[Y/N]" has to follow the specific questions. Placed first, it would answer "N" to
  // all of them, whatever the policy.
  const Question questions[] = {
      {"Continue to access it? [Y/N]", m_policy == ZetoCli::HostKeyPolicy::RefuseNew ? "N" : "Y"},
      {"Save the server's public key? [Y/N]", KeyAnswer(m_policy, true)},
      {"already exists. Update it? [Y/N]", KeyAnswer(m_policy, false)},
      {"Update the server's public key now? [Y/N]", KeyAnswer(m_policy, false)},
      {"Save with another name? [Y/N]", KeyAnswer(m_policy, false)},
      {"Enter the new name", "Y"},
      {"[Y/N]", "N"},
      {"Please change the original password.", ""},
  };
  // Must run before the prompt rules: "[Y/N]" ends in ']', which the loop below takes for a
  // prompt.
  for (const Question& q : questions) {
    if (Contains(last, q.text)) {
      reply = q.answer;
      return SEND_REPLY;
    }
  }
  // Has to precede the loop, where the same '#' would give PROMPT_REACHED instead.
  if (CheckPacket(received, "#") == 0 && Contains(received, "annerexec")) return RECEIVE_OVER;
  // Any '>' ending with a line feed somewhere before or after it finishes here, so the '>' rules
  // further down only see text without one.
  if (CheckPacket(received, ">") == 0 && Contains(received, "\n")) return RECEIVE_OVER;
  // A tail of ":~#" is not taken as the prompt: "R1#" gives PROMPT_REACHED, "h:~#" reads on.
  for (const char* p : {"$", "#", "%", "]"})
    if (CheckPacket(received, p) == 0) return isLastMatch(last, ":~#") == 0 ? KEEP_READING : PROMPT_REACHED;
  for (const char* banner : {"The max number of VTY users is", "NOTICE:This is a private communication system"})
    if (Contains(received, banner) && CheckPacket(last, ">") == 0) return RECEIVE_OVER;
  if (CheckPacket(received, ">") == -1 && CheckPacket(last, ">") == -1) return KEEP_READING;
  // isFirstCharMatch erases leading control characters from its argument, so it gets a copy and
  // last stays whole for the final test.
  std::string first = last;
  // "<R1>" alone reads on, while "\r\n<R1>" has already returned RECEIVE_OVER above.
  if (isFirstCharMatch(first, '<')) return KEEP_READING;
  return isLastMatch(last, ":~>") == 0 ? KEEP_READING : PROMPT_REACHED;
}

int CProtocolCallbackImpl::CheckSendCmd(std::string&, std::string&) { return 0; }

}  // namespace ROUTER

extern "C" __attribute__((visibility("default"))) CProtocolCallback* CreateProtocolCallback(
    const CliSessionParam& param) {
  CProcID owner;
  owner.SetProcType(0);
  owner.SetHandle(0);
  if (NEP::GetDevOwner(owner, param.m_ullNeId) != 0 || !ROUTER::IsRouterOwnerType(owner.GetProcType())) return nullptr;
  ZetoCli::HostKeyPolicy policy;
  // The session's own policy wins; the configured one is used only when that text does not parse.
  if (!ZetoCli::ParseHostKeyPolicy(param.m_strHostKeyPolicy, policy)) policy = ZetoCli::ConfiguredHostKeyPolicy();
  return new ROUTER::CProtocolCallbackImpl(policy);
}
