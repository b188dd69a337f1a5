#pragma once
// Connection parameters of one NE command-line session (telnet or secure
// telnet). Credentials are overwritten with 0xCC when the record goes.

#include <cstdint>
#include <string>

struct CParameter {
  CParameter() = default;
  CParameter(const CParameter&) = default;
  CParameter& operator=(const CParameter&) = default;
  ~CParameter() { Wipe(); }
  // Overwrites the four secret texts with 0xCC.
  void Wipe();

  uint32_t m_ulDevID = 0;
  std::string m_strHost;  // IPv4 address text
  int m_iAuthMode = 0;    // 1 none, 2 password, 3 and 5 user and password, 4 user (and key)
  std::string m_strUser;
  std::string m_strPassword;
  std::string m_strPrivilegeLevel;  // decimal text
  std::string m_strPrivilegePwd;
  std::string m_strNeVersion;  // selects the login dialogue (TermDialogue)
  int m_iPort = 0;
  int m_iEnable = 0;
  int m_iWaitSeconds = 30;      // the longest wait for each step of a dialogue
  std::string m_strPrivateKey;  // PEM text (secure telnet)
  std::string m_strPrivateKeyPwd;
  int m_iSecure = 0;  // 1 secure telnet, 0 telnet
  // Secure telnet: the server's public key line ("<type> <base64>"); when
  // given, a server with another key is refused. Without it the key is
  // checked against the NE host-key store by its policy (host/cli
  // CliHostKeys.h: a first-seen key saved, a changed one refused).
  std::string m_strExpectedHostKey;
};
