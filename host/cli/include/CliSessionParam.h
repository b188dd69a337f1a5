#pragma once
// What one command-line session to an NE is opened with. Plug-ins read the NE
// id from it; the stack reads everything else.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

enum class CliProtocol { Telnet, Ssh };

struct CliSessionParam {
  uint64_t m_ullNeId = 0;
  CliProtocol m_protocol = CliProtocol::Telnet;
  std::string m_strHost = "127.0.0.1";
  int m_iPort = 23;
  std::string m_strUser;
  std::string m_strPassword;  // never logged; wiped by the session on close
  // SSH only: log in with this private key file (PEM or OpenSSH) instead of
  // the password; its pass phrase, wiped like the password.
  std::string m_strPrivateKeyFile;
  std::string m_strKeyPassphrase;

  // Time limits of one whole exchange: connection set-up, login, one command.
  int m_iConnectTimeoutMs = 10000;
  int m_iLoginTimeoutMs = 30000;
  int m_iCommandTimeoutMs = 30000;
  // The most text one exchange (login or command) may receive, pager prompts
  // and the terminal's erase sequences included.
  size_t m_uMaxReceiveBytes = 256 * 1024;
  // The most replies a plug-in callback may have sent in one login before the
  // login fails with CLI_ERR_LOGIN_ROUNDS; 0: the setting
  // "/zeto/cli/maxLoginReplies", else 32.
  int m_iMaxLoginReplies = 0;
  // The pager prompts the stack answers with the continue key (a space) when
  // no plug-in answered them; empty: the setting "/zeto/cli/pagerPrompts"
  // ("|"-separated; an empty value turns paging off), else "--More--",
  // "---- More ----" and "More ( Press 'Q' to break )".
  std::vector<std::string> m_pagerPrompts;

  // Plug-ins asked for a callback, in order; empty: the setting
  // "/zeto/cli/plugins" (comma-separated), else "prompter,pager".
  std::vector<std::string> m_plugins;
  // SSH only. The known-hosts store; empty: the setting
  // "/zeto/cli/knownHostsFile", else $APP_ROOT/var/cli/known_hosts.
  std::string m_strKnownHostsFile;
  // SSH only. "save-new", "refuse-new" or "accept-all"; empty: the setting
  // "/zeto/cli/hostKeyPolicy", else "save-new" (see CliHostKeys.h).
  std::string m_strHostKeyPolicy;
};
