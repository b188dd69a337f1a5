#pragma once
// libprompter: the CLI plug-in for NEs whose owner is of a router type. Its
// callback answers the NE's yes/no questions at login and tells the access
// stack when the login text ends at a prompt.

#include <string>

#include "CProtocolCallback.h"
#include "CliHostKeys.h"

namespace ROUTER {

// Owner process types served: 126, 2074, 622, 2604, 2605.
bool IsRouterOwnerType(unsigned int type);

class CProtocolCallbackImpl : public CProtocolCallback {
 public:
  // The questions about the NE's own store of server keys are answered by
  // `policy` (the access stack's host-key policy, see CliHostKeys.h):
  //                                          save-new  refuse-new  accept-all
  //   "Continue to access it? [Y/N]"            Y          N           Y
  //   "Save the server's public key? [Y/N]"     Y          N           Y
  //   "already exists. Update it? [Y/N]"        N          N           Y
  //   "Update the server's public key now?"     N          N           Y
  //   "Save with another name? [Y/N]"           N          N           Y
  explicit CProtocolCallbackImpl(ZetoCli::HostKeyPolicy policy = ZetoCli::ConfiguredHostKeyPolicy());
  ~CProtocolCallbackImpl() override;

  int CheckLogin(std::string& received, std::string& reply) override;
  // Answers 0 and changes nothing.
  int CheckSendCmd(std::string& command, std::string& reply) override;

  // 0 when the last occurrence of `prompt` in `packet` is followed only by
  // blanks and control characters (or nothing), else -1.
  static int CheckPacket(const std::string& packet, const std::string& prompt);
  // 0 when `text` without trailing blanks ends with `suffix`, else -1.
  static int isLastMatch(const std::string& text, const std::string& suffix);
  // Removes the control characters at the start of `text`, then: is its first
  // character `c`? False for an empty remainder.
  static bool isFirstCharMatch(std::string& text, char c);
  // Codes 1 to 31.
  static bool IsCtrlKey(char c);
  // Space, carriage return, tab, line feed.
  static bool isSpace(char c);
  // Removes trailing blanks in place.
  static void trimRight(std::string& text);

  ZetoCli::HostKeyPolicy Policy() const { return m_policy; }

 private:
  ZetoCli::HostKeyPolicy m_policy;
};

}  // namespace ROUTER
