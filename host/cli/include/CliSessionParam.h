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
  // The most text one exchange (login or command) may gather.
  size_t m_uMaxReceiveBytes = 256 * 1024;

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
