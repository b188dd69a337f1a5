#pragma once
// One command-line session to an NE over telnet or SSH, driven without a
// user: log in (answering login questions, with the help of the plug-in
// callback for the NE), run commands, close.
//
// Open:
//   1. connect (telnet: TCP and option negotiation; SSH: handshake, host-key
//      check against the known-hosts store, key, password or
//      keyboard-interactive login, a shell on a pty);
//   2. ask the plug-ins for a callback (CProtocolCallback.h); none is fine;
//   3. log in: after every read the callback's CheckLogin is asked with the
//      text received since the last reply:
//        SEND_REPLY      -> the reply is sent (with the line end unless it ends
//                           with CR or LF), the text dropped, reading goes on;
//                           past the reply limit (m_iMaxLoginReplies) the
//                           login fails with CLI_ERR_LOGIN_ROUNDS;
//        RECEIVE_OVER,
//        PROMPT_REACHED  -> logged in;
//        KEEP_READING    -> the stack answers a last line ending with a user
//                           name question ("login:", "Username:", "User name:")
//                           with the user and one ending with "Password:" with
//                           the password (each at most twice, then CLI_ERR_AUTH)
//                           and reads on.
//      A text ending at a pager prompt the callback left alone is answered
//      with the continue key (below).
//      Without a callback the stack answers those questions and is logged in
//      once the last line ends with a prompt character (">", "#", "$", "%",
//      "]"), blanks and control characters after it allowed.
//      The last line as the screen shows it (ScreenLine) becomes the session
//      prompt when it ends with a prompt character.
// Line ends sent: CR LF on telnet, CR (the Enter key) on SSH.
// Run: text left over from earlier exchanges is dropped, the command is sent
// (after the callback's CheckSendCmd) with a line end, then text is read until
// the callback's CheckPacketByPrompt answers RECEIVE_OVER or, after a line
// feed, a last line is the session prompt (or the prompt with another mode
// before its last character, "Router(config)#" for "Router#"; without a learnt
// prompt, any line ending with a prompt character).
// Paging: when the text ends at a pager prompt (m_pagerPrompts: the last line
// as the screen shows it ends with one) and the callback did not end the
// command, the prompt is cut from the output, a space is sent without line
// end and the erase sequences the NE sends over the prompt (backspaces, CSI
// sequences, blanks between them) are cut too; reading goes on. Pager prompts
// and erase sequences count against the size limit, so an NE that pages
// forever ends in CLI_ERR_TOO_LARGE or CLI_ERR_TIMEOUT.
//
// Every exchange is bounded by its time limit (CLI_ERR_TIMEOUT) and by the
// size limit of the text it gathers (CLI_ERR_TOO_LARGE); the NE closing gives
// CLI_ERR_CLOSED. After any of these the session is closed: the stream can no
// longer be trusted to be in step.

#include <memory>
#include <string>

#include "CProtocolCallback.h"
#include "CliResult.h"
#include "CliSessionParam.h"

namespace ZetoCli {

class CliTransport;

class CliSession {
 public:
  explicit CliSession(const CliSessionParam& param);
  ~CliSession();  // closes; deletes the callback
  CliSession(const CliSession&) = delete;
  CliSession& operator=(const CliSession&) = delete;

  // Connects and logs in. CLI_OK or a CLI_ERR_* code.
  int Open();
  // Runs one command; `output` gets every byte received for it (echo and
  // prompt included). CLI_OK or a CLI_ERR_* code.
  int RunCommand(const std::string& command, std::string& output);
  void Close();

  bool IsOpen() const;
  // The callback the plug-ins gave for this session, or null.
  CProtocolCallback* Callback() const { return m_callback.get(); }
  // The plug-in that gave it ("" when none).
  const std::string& CallbackPlugin() const { return m_plugin; }
  // The prompt learnt at login.
  const std::string& Prompt() const { return m_prompt; }

 private:
  class Pager;
  int Login();
  int Send(const std::string& text);
  // Sends the continue key for a pager prompt.
  int TurnPage(Pager& pager);
  // Reads what arrives into `buf` until something arrived or the deadline.
  int ReadMore(std::string& buf, long long deadlineNs);
  int Fail(int code, const char* what);
  void FindCallback();

  CliSessionParam m_param;
  std::unique_ptr<CliTransport> m_transport;
  std::unique_ptr<CProtocolCallback> m_callback;
  std::string m_plugin;
  std::string m_prompt;
  size_t m_left = 0;  // bytes the current exchange may still receive
};

// The text after the last line feed (the line feed included), or the whole
// text when it holds none.
std::string LastLine(const std::string& text);
// The last line as a terminal shows it: escape sequences removed, only what
// follows the last carriage return that has text after it, trimmed.
std::string ScreenLine(const std::string& text);
// True when the line, with trailing blanks and control characters removed,
// ends with one of ">", "#", "$", "%", "]".
bool EndsWithPromptChar(const std::string& line);
// The line with blanks and control characters removed from both ends.
std::string TrimLine(const std::string& line);

}  // namespace ZetoCli
