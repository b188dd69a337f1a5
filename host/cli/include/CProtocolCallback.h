#pragma once
// The callback a command-line plug-in gives the access stack for one session.
//
// When the stack opens a session it asks each plug-in's exported
//     extern "C" CProtocolCallback* CreateProtocolCallback(const CliSessionParam& param);
// for a callback; the first non-null answer is kept for the session (at most
// one per session) and deleted by the stack through the virtual destructor.
// A plug-in that has nothing for the NE answers null.
//
// Slots, in this order: destructor (complete and deleting), CheckLogin,
// CheckSendCmd, CheckPacketByPrompt.

#include <string>

#include "CliSessionParam.h"

class CProtocolCallback {
 public:
  // Answers of CheckLogin (and RECEIVE_OVER of CheckPacketByPrompt).
  //   KEEP_READING    the callback decides nothing: the stack answers its own
  //                   login questions (user name, password) and reads on;
  //   PROMPT_REACHED  the text ends at the NE's prompt: the login is done;
  //   RECEIVE_OVER    the exchange is over: the login is done, or (from
  //                   CheckPacketByPrompt) the command's answer is complete;
  //   SEND_REPLY      the reply text is filled: the stack sends it (with a
  //                   line end unless it ends with one) and reads on.
  static constexpr int KEEP_READING = 0;
  static constexpr int PROMPT_REACHED = 5;
  static constexpr int RECEIVE_OVER = 10;
  static constexpr int SEND_REPLY = 20;

  CProtocolCallback() = default;
  virtual ~CProtocolCallback();

  // Called with all text received since the last reply was sent.
  virtual int CheckLogin(std::string& received, std::string& reply);
  // Called before a command is sent. KEEP_READING sends the command as it
  // stands; SEND_REPLY sends `reply` in its place; any other answer refuses it.
  virtual int CheckSendCmd(std::string& command, std::string& reply);
  // Called after every read of a command's answer with the command text sent, the
  // text received so far and the session's prompt. RECEIVE_OVER ends the
  // command; anything else leaves the decision to the stack's prompt rule.
  virtual int CheckPacketByPrompt(const std::string& command, std::string& packet, const std::string& prompt);

  CProtocolCallback(const CProtocolCallback&) = delete;
  CProtocolCallback& operator=(const CProtocolCallback&) = delete;
};

// The plug-in entry point, looked up undecorated.
extern "C" {
typedef CProtocolCallback* (*CreateProtocolCallbackFn)(const CliSessionParam& param);
}
