#pragma once
// libpager: the CLI plug-in for NEs whose owner is of the KLD type (30). Its
// callback answers one confirmation or paging question, acknowledges the
// last-login banner once, and ends a command as soon as its echo arrives.

#include <string>

#include "CProtocolCallback.h"

namespace KLD {

constexpr unsigned int KLD_OWNER_TYPE = 30;

class CProtocolCallbackImpl : public CProtocolCallback {
 public:
  CProtocolCallbackImpl();
  ~CProtocolCallbackImpl() override;

  // RECEIVE_OVER once a question was answered; else "(YES/NO):" -> "YES",
  // "More ( Press 'Q' to break )" -> "Q", the first "User last login
  // information" -> "\r\n" (each SEND_REPLY); else KEEP_READING.
  int CheckLogin(std::string& received, std::string& reply) override;
  // Answers 0 and changes nothing.
  int CheckSendCmd(std::string& command, std::string& reply) override;
  // RECEIVE_OVER when the packet holds the command line (the command up to
  // its first CR, else its first LF). An empty command line is never found:
  // the stack then waits for the prompt.
  int CheckPacketByPrompt(const std::string& command, std::string& packet, const std::string& prompt) override;

  bool Answered() const { return m_bAnswered; }
  bool BannerAcknowledged() const { return m_bBannerAcked; }

 private:
  bool m_bAnswered = false;
  bool m_bBannerAcked = false;
};

}  // namespace KLD
