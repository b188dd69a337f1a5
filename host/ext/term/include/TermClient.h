#pragma once
// One command-line session with an NE: the login dialogue chosen by the NE
// version text, the prompt text, and the enable (privileged) mode. Telnet and
// CSSHWrapper give the byte transport.
//
// Results: 0, or one of the codes below.
//
// Login dialogues (prompts end a line without newline, case ignored):
//   "DLXV3R001M06B01D018": "Username:" then "Password:"
//   any other version text: "login:" then "Password:"
// A command prompt is the last line ending in '>' (user mode) or '#'
// (privileged mode).

#include <memory>
#include <string>

#include "CParameter.h"

enum : int {
  TERM_OK = 0,
  TERM_ERR_CONNECT = -10,   // no connection to the address and port
  TERM_ERR_TIMEOUT = -20,   // the NE said nothing recognisable within the wait
  TERM_ERR_AUTH = -30,      // the NE refused the user, password or key
  TERM_ERR_PROTOCOL = -40,  // the NE answered with something that is not a dialogue
  TERM_ERR_CLOSED = -50,    // the NE closed the connection
  TERM_ERR_ENABLE = -60,    // the enable mode was refused
  TERM_ERR_PARAM = -70,     // the parameters cannot make a session (address, port, missing credential)
};

const char* TermDialogueUserPrompt(const std::string& neVersion);

class TermClient {
 public:
  explicit TermClient(const CParameter& p) : m_para(p) {}
  virtual ~TermClient();
  TermClient(const TermClient&) = delete;
  TermClient& operator=(const TermClient&) = delete;

  // Connects and logs in; 0 once a command prompt is seen.
  int Login(const CParameter& p);
  // The current command prompt (the last line received).
  int GetText(std::string& text) const;
  // Looks at the prompt in `text`: mode 0 when already privileged ('#'),
  // 1 when the enable command is needed ('>'); `text` becomes that command
  // ("enable <level>", "enable" for an empty level). TERM_ERR_ENABLE for an
  // unknown prompt or a level that is not 0..15.
  int JudgeEnable(const std::string& level, std::string& text, int& mode);
  // Mode 1: sends the command and the password and waits for '#'.
  int EnterEnableMod(const std::string& command, const std::string& password, int mode);
  virtual void Close() = 0;

 protected:
  // Transport: connect (with the parameters), read what is there within
  // `ms` (0 bytes and 0 on time-out, a TERM_ERR_* on failure), write all.
  virtual int Connect() = 0;
  virtual int ReadSome(std::string& out, int ms) = 0;
  virtual int WriteAll(const std::string& data) = 0;
  // Whether the login dialogue runs over the session (false: the transport
  // did the authentication and only the prompt is awaited).
  virtual bool TextLogin() const { return true; }

  CParameter m_para;

 private:
  enum Seen { NOTHING, USER, PASSWORD, PROMPT, REFUSED, GARBAGE };
  Seen Look(std::string& buffer) const;
  int WaitFor(Seen& seen, std::string& buffer);
  std::string m_prompt;
};

// The client for the parameters: CSSHWrapper for m_iSecure 1, else Telnet.
std::unique_ptr<TermClient> NewTermClient(const CParameter& p);
