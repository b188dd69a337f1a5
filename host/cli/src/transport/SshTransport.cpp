// SSH client: public-key, password or keyboard-interactive login, the NE's host key checked against the
// known-hosts store by the host-key policy, then an interactive shell on a
// pseudo-terminal.
#include <libssh/libssh.h>

#include <algorithm>
#include <cctype>
#include <string>

#include "CliHostKeys.h"
#include "CliResult.h"
#include "CliTransport.h"
#include "ZetoHostLog.h"

namespace ZetoCli {

namespace {
// Opens an interactive shell on an NE through libssh and carries its text both ways. Connect works
// in a fixed order: TCP and key exchange, host key check, login, channel, pseudo-terminal, shell.
// The host key is judged before any login, so a password is not sent to a server whose key was
// refused. Session and channel live in Impl, where Read, Write and Close find them; a null channel
// means closed. A lost connection noticed in Read or Write ends in Close, after which only a new
// Connect makes the object usable again.
const char* const kLog = "cli";

// SHA-256 fingerprint of a key, as "SHA256:..." for the logs.
std::string Fingerprint(ssh_key key) {
  // The hash and the text are allocated by libssh and released here, each with its own libssh
  // function. A failure gives "?", so the fingerprint affects only the log text and not the
  // decision on the key.
  unsigned char* hash = nullptr;
  size_t len = 0;
  if (ssh_get_publickey_hash(key, SSH_PUBLICKEY_HASH_SHA256, &hash, &len) != 0) return "?";
  char* text = ssh_get_fingerprint_hash(SSH_PUBLICKEY_HASH_SHA256, hash, len);
  std::string out = text != nullptr ? text : "?";
  ssh_string_free_char(text);
  ssh_clean_pubkey_hash(&hash);
  return out;
}

// CLI_OK when the policy lets the session go on with this server key.
int CheckHostKey(ssh_session s, const CliSessionParam& param) {
  // The policy and the store path are settled before the key is looked at, so a bad setting ends
  // the login whatever the server offers.
  HostKeyPolicy policy;
  if (!ParseHostKeyPolicy(param.m_strHostKeyPolicy, policy)) {
    ZetoHostLog(ZETO_HLOG_ERROR, kLog, "ssh: unknown host-key policy \"%s\"", param.m_strHostKeyPolicy.c_str());
    return CLI_ERR_PARAM;
  }
  const std::string path = KnownHostsPath(param.m_strKnownHostsFile);
  if (path.empty()) {
    ZetoHostLog(ZETO_HLOG_ERROR, kLog, "ssh: no known-hosts store (set APP_ROOT or /zeto/cli/knownHostsFile)");
    return CLI_ERR_HOSTKEY;
  }
  ssh_key key = nullptr;
  if (ssh_get_server_publickey(s, &key) != SSH_OK || key == nullptr) return CLI_ERR_CONNECT;
  char* b64 = nullptr;
  const char* type = ssh_key_type_to_char(ssh_key_type(key));
  // Refusal is the starting value: a key that cannot be exported, or a branch below that does not
  // set CLI_OK, leaves the session refused.
  int rc = CLI_ERR_HOSTKEY;
  if (type != nullptr && ssh_pki_export_pubkey_base64(key, &b64) == SSH_OK) {
    KnownHostsStore store(path);
    const std::string host = KnownHostsStore::HostName(param.m_strHost, param.m_iPort);
    const std::string fp = Fingerprint(key);
    switch (store.Check(host, type, b64)) {
      case KnownHostsStore::Match::Known:
        rc = CLI_OK;
        break;
      case KnownHostsStore::Match::Unknown:
        // Under the other policies a first-seen key is accepted only once it is stored. If the
        // save fails the session is refused, because the next login would have nothing to compare
        // with.
        if (policy == HostKeyPolicy::RefuseNew) {
          ZetoHostLog(ZETO_HLOG_ERROR, kLog, "ssh: %s offers an unknown %s key %s; refused by policy", host.c_str(),
                      type, fp.c_str());
        } else if (store.Save(host, type, b64) != 0) {
          ZetoHostLog(ZETO_HLOG_ERROR, kLog, "ssh: cannot save the key of %s in %s", host.c_str(), path.c_str());
        } else {
          ZetoHostLog(ZETO_HLOG_INFO, kLog, "ssh: first-seen %s key %s of %s saved", type, fp.c_str(), host.c_str());
          rc = CLI_OK;
        }
        break;
      case KnownHostsStore::Match::Changed:
        // A changed key passes under AcceptAll alone, and then only after the new key has been
        // stored.
        if (policy != HostKeyPolicy::AcceptAll) {
          ZetoHostLog(ZETO_HLOG_ERROR, kLog, "ssh: the %s key of %s has CHANGED (now %s); refused", type, host.c_str(),
                      fp.c_str());
        } else if (store.Save(host, type, b64) == 0) {
          ZetoHostLog(ZETO_HLOG_WARN, kLog, "ssh: the %s key of %s changed to %s; replaced by policy", type,
                      host.c_str(), fp.c_str());
          rc = CLI_OK;
        }
        break;
    }
  }
  ssh_string_free_char(b64);
  ssh_key_free(key);
  return rc;
}
constexpr int kKbdintRounds = 8;  // info requests answered in one keyboard-interactive login

// The match ignores case and looks anywhere in the prompt: "Confirm password: " passes, "Token
// code: " does not. A null prompt counts as empty and fails.
bool AsksForPassword(const char* prompt) {
  std::string p = prompt != nullptr ? prompt : "";
  std::transform(p.begin(), p.end(), p.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return p.find("password") != std::string::npos;
}

// Keyboard-interactive login: every prompt of every round is answered with the
// password, which is given only to hidden prompts asking for a password; any
// other question ends the login. At most kKbdintRounds rounds.
int KbdintLogin(ssh_session s, const CliSessionParam& param) {
  // The first call starts the method; each later call sends the answers set since and fetches the
  // next request. SSH_AUTH_INFO means another request is waiting, any other value is the final
  // result.
  int rc = ssh_userauth_kbdint(s, nullptr, nullptr);
  for (int round = 0; rc == SSH_AUTH_INFO; ++round) {
    // Rounds 0 to 7 are answered; an eighth answer followed by yet another request arrives here
    // with round 8 and ends the login, so a server cannot keep the loop going. A request without
    // prompts counts as a round too.
    if (round >= kKbdintRounds) {
      ZetoHostLog(ZETO_HLOG_ERROR, kLog,
                  "ssh: keyboard-interactive login on %s:%d still asks after %d rounds; given up",
                  param.m_strHost.c_str(), param.m_iPort, kKbdintRounds);
      return SSH_AUTH_DENIED;
    }
    const int n = ssh_userauth_kbdint_getnprompts(s);
    for (int i = 0; i < n; ++i) {
      char echo = 0;
      const char* prompt = ssh_userauth_kbdint_getprompt(s, static_cast<unsigned int>(i), &echo);
      // The check runs before the answer is set, and returning here means that nothing of this
      // round is sent, not even answers already set for earlier prompts.
      if (echo != 0 || !AsksForPassword(prompt)) {
        ZetoHostLog(ZETO_HLOG_ERROR, kLog,
                    "ssh: keyboard-interactive login on %s:%d asks \"%s\"%s, which is no password question; given up",
                    param.m_strHost.c_str(), param.m_iPort, prompt != nullptr ? prompt : "",
                    echo != 0 ? " (shown)" : "");
        return SSH_AUTH_DENIED;
      }
      if (ssh_userauth_kbdint_setanswer(s, static_cast<unsigned int>(i), param.m_strPassword.c_str()) < 0)
        return SSH_AUTH_ERROR;
    }
    rc = ssh_userauth_kbdint(s, nullptr, nullptr);
  }
  return rc;
}

// Password login where the server offers it, else (or when it refuses the
// password) keyboard-interactive where offered.
int PasswordLogin(ssh_session s, const CliSessionParam& param) {
  // The "none" attempt comes first because the server's reply to it is what fills the list read by
  // ssh_userauth_list. It may also succeed by itself, where the server asks for no credentials.
  int auth = ssh_userauth_none(s, nullptr);
  if (auth == SSH_AUTH_SUCCESS || auth == SSH_AUTH_ERROR) return auth;
  int methods = ssh_userauth_list(s, nullptr);
  if (methods & SSH_AUTH_METHOD_PASSWORD) {
    auth = ssh_userauth_password(s, nullptr, param.m_strPassword.c_str());
    if (auth == SSH_AUTH_SUCCESS || auth == SSH_AUTH_ERROR) return auth;
    // The list is read again because the server sends a new one with each refusal, and it may
    // differ from the first.
    methods = ssh_userauth_list(s, nullptr);
  }
  if (methods & SSH_AUTH_METHOD_INTERACTIVE) return KbdintLogin(s, param);
  if (!(methods & SSH_AUTH_METHOD_PASSWORD))
    ZetoHostLog(ZETO_HLOG_ERROR, kLog, "ssh: %s:%d offers neither password nor keyboard-interactive login",
                param.m_strHost.c_str(), param.m_iPort);
  return SSH_AUTH_DENIED;
}
}  // namespace

// Both handles belong to this struct's owner, SshTransport, and are released in Close; deleting
// Impl alone would not free them.
struct SshTransport::Impl {
  ssh_session session = nullptr;
  ssh_channel channel = nullptr;
};

SshTransport::SshTransport() : m_impl(new Impl) {}
SshTransport::~SshTransport() {
  Close();
  delete m_impl;
}

bool SshTransport::IsOpen() const { return m_impl->channel != nullptr; }

int SshTransport::Connect(const CliSessionParam& param) {
  // Drops an earlier session, so the same object can be connected again without leaking its
  // handles.
  Close();
  ssh_session s = ssh_new();
  if (s == nullptr) return CLI_ERR_PROTOCOL;
  // Stored at once, so that Close can free the session on every failure path below.
  m_impl->session = s;
  unsigned int port = static_cast<unsigned int>(param.m_iPort);
  // The option takes whole seconds, so milliseconds are rounded up: 1500 gives (1500 + 999) / 1000
  // = 2, and 1 gives 1 rather than 0.
  long secs = (param.m_iConnectTimeoutMs + 999) / 1000;
  int no = 0;
  ssh_options_set(s, SSH_OPTIONS_HOST, param.m_strHost.c_str());
  ssh_options_set(s, SSH_OPTIONS_PORT, &port);
  ssh_options_set(s, SSH_OPTIONS_USER, param.m_strUser.c_str());
  ssh_options_set(s, SSH_OPTIONS_TIMEOUT, &secs);
  ssh_options_set(s, SSH_OPTIONS_PROCESS_CONFIG, &no);  // the user's ~/.ssh/config has no say here
  int yes = 1;
  ssh_options_set(s, SSH_OPTIONS_NODELAY, &yes);  // an interactive dialogue of small packets
  if (ssh_connect(s) != SSH_OK) {
    ZetoHostLog(ZETO_HLOG_ERROR, kLog, "ssh: cannot connect to %s:%d: %s", param.m_strHost.c_str(), param.m_iPort,
                ssh_get_error(s));
    Close();
    return CLI_ERR_CONNECT;
  }
  int rc = CheckHostKey(s, param);
  if (rc != CLI_OK) {
    Close();
    return rc;
  }
  int auth = SSH_AUTH_DENIED;
  // A configured key file is the only credential tried: if it cannot be read or the server refuses
  // it, there is no fallback to the password.
  if (!param.m_strPrivateKeyFile.empty()) {
    ssh_key key = nullptr;
    const char* phrase = param.m_strKeyPassphrase.empty() ? nullptr : param.m_strKeyPassphrase.c_str();
    if (ssh_pki_import_privkey_file(param.m_strPrivateKeyFile.c_str(), phrase, nullptr, nullptr, &key) != SSH_OK) {
      ZetoHostLog(ZETO_HLOG_ERROR, kLog, "ssh: cannot read the private key %s", param.m_strPrivateKeyFile.c_str());
      Close();
      return CLI_ERR_PARAM;
    }
    auth = ssh_userauth_publickey(s, nullptr, key);
    ssh_key_free(key);
  } else {
    auth = PasswordLogin(s, param);
  }
  if (auth != SSH_AUTH_SUCCESS) {
    ZetoHostLog(ZETO_HLOG_ERROR, kLog, "ssh: login of %s on %s:%d refused", param.m_strUser.c_str(),
                param.m_strHost.c_str(), param.m_iPort);
    Close();
    return CLI_ERR_AUTH;
  }
  ssh_channel ch = ssh_channel_new(s);
  if (ch == nullptr || ssh_channel_open_session(ch) != SSH_OK) {
    // The channel is not yet in m_impl, so Close would not release it as a channel; it is freed
    // here, before its session goes.
    if (ch != nullptr) ssh_channel_free(ch);
    Close();
    return CLI_ERR_PROTOCOL;
  }
  // From here on IsOpen is true and Close also handles the channel. The pseudo-terminal is
  // requested before the shell, since it has to exist when the shell starts.
  m_impl->channel = ch;
  if (ssh_channel_request_pty_size(ch, "vt100", 200, 50) != SSH_OK || ssh_channel_request_shell(ch) != SSH_OK) {
    ZetoHostLog(ZETO_HLOG_ERROR, kLog, "ssh: %s:%d gives no shell: %s", param.m_strHost.c_str(), param.m_iPort,
                ssh_get_error(s));
    Close();
    return CLI_ERR_PROTOCOL;
  }
  return CLI_OK;
}

int SshTransport::Read(std::string& out, size_t max, int waitMs) {
  ssh_channel ch = m_impl->channel;
  if (ch == nullptr) return CLI_ERR_CLOSED;
  char buf[4096];
  size_t want = max < sizeof(buf) ? max : sizeof(buf);
  if (want == 0) return CLI_OK;
  // A wait of zero or less polls without blocking. The 0 before the wait selects normal output,
  // not the error stream.
  int got = waitMs <= 0 ? ssh_channel_read_nonblocking(ch, buf, static_cast<uint32_t>(want), 0)
                        : ssh_channel_read_timeout(ch, buf, static_cast<uint32_t>(want), 0, waitMs);
  // Received text is delivered before the end of the stream is considered; a close that came with
  // it is reported by a later call.
  if (got > 0) {
    out.append(buf, static_cast<size_t>(got));
    return CLI_OK;
  }
  // Nothing was read: either the channel has ended, or the wait just ran out, which is CLI_OK with
  // `out` untouched.
  if (got == SSH_ERROR || got == SSH_EOF || ssh_channel_is_eof(ch) || !ssh_channel_is_open(ch)) {
    Close();
    return CLI_ERR_CLOSED;
  }
  return CLI_OK;
}

int SshTransport::Write(const std::string& text) {
  ssh_channel ch = m_impl->channel;
  if (ch == nullptr) return CLI_ERR_CLOSED;
  size_t done = 0;
  // One call may take only part of the text, so the loop continues from `done`. An error closes
  // the transport although some of the text may already have been sent.
  while (done < text.size()) {
    int w = ssh_channel_write(ch, text.data() + done, static_cast<uint32_t>(text.size() - done));
    if (w <= 0) {
      Close();
      return CLI_ERR_CLOSED;
    }
    done += static_cast<size_t>(w);
  }
  return CLI_OK;
}

void SshTransport::Close() {
  // The channel goes first because it belongs to the session and ssh_free would release it as
  // well. Nulling both pointers makes repeated calls harmless, which the destructor and Connect
  // rely on.
  if (m_impl->channel != nullptr) {
    ssh_channel_close(m_impl->channel);
    ssh_channel_free(m_impl->channel);
    m_impl->channel = nullptr;
  }
  if (m_impl->session != nullptr) {
    ssh_disconnect(m_impl->session);
    ssh_free(m_impl->session);
    m_impl->session = nullptr;
  }
}

}  // namespace ZetoCli
