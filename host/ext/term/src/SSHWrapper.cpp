/*
 * Opens a libssh session, verifies the server's host key, authenticates and starts a shell on a
 * channel, which then carries the bytes for TermClient's prompt handling. Connect builds the
 * session first and the channel last, and sends no credential before CheckHostKey has accepted the
 * server. ReadSome and WriteAll work on the channel and report a closed connection while there is
 * none. A failed Connect may leave a session behind, which the next Connect, Close or the
 * destructor releases.
 */
#include <libssh/libssh.h>

#include <sstream>

#include "CSSHWrapper.h"
#include "CliHostKeys.h"

CSSHWrapper::~CSSHWrapper() { Close(); }

// The channel goes before the session it belongs to. Nulling both pointers makes a repeated call
// harmless, such as the destructor's after an explicit Close.
void CSSHWrapper::Close() {
  if (m_channel != nullptr) {
    ssh_channel_close(m_channel);
    ssh_channel_free(m_channel);
    m_channel = nullptr;
  }
  if (m_session != nullptr) {
    ssh_disconnect(m_session);
    ssh_free(m_session);
    m_session = nullptr;
  }
}

// Needs a connected session. An expected key in the parameters decides alone, and the store is
// then neither read nor written.
int CSSHWrapper::CheckHostKey() {
  ssh_key key = nullptr;
  if (ssh_get_server_publickey(m_session, &key) != SSH_OK) return TERM_ERR_PROTOCOL;
  char* b64 = nullptr;
  const int rc = ssh_pki_export_pubkey_base64(key, &b64);
  const std::string type =
      ssh_key_type_to_char(ssh_key_type(key)) != nullptr ? ssh_key_type_to_char(ssh_key_type(key)) : "";
  ssh_key_free(key);
  if (rc != SSH_OK || b64 == nullptr) return TERM_ERR_PROTOCOL;
  const std::string body = b64;
  ssh_string_free_char(b64);
  if (!m_para.m_strExpectedHostKey.empty()) {
    std::istringstream in(m_para.m_strExpectedHostKey);
    std::string expectedType, expectedBody;
    in >> expectedType >> expectedBody;
    // The base64 body encodes the key type itself, so the type word and a trailing comment on the
    // line play no part in the match.
    return expectedBody == body ? 0 : TERM_ERR_AUTH;
  }
  // No key given: the NE host-key store and policy of the command-line stack.
  const std::string path = ZetoCli::KnownHostsPath("");
  if (path.empty()) return TERM_ERR_AUTH;
  ZetoCli::KnownHostsStore store(path);
  const std::string host = ZetoCli::KnownHostsStore::HostName(m_para.m_strHost, m_para.m_iPort);
  const ZetoCli::HostKeyPolicy policy = ZetoCli::ConfiguredHostKeyPolicy();
  switch (store.Check(host, type, body)) {
    case ZetoCli::KnownHostsStore::Match::Known:
      return 0;
    // Accepting a key includes saving it: when the save fails the login is refused, here and for a
    // changed key below.
    case ZetoCli::KnownHostsStore::Match::Unknown:
      if (policy == ZetoCli::HostKeyPolicy::RefuseNew) return TERM_ERR_AUTH;
      return store.Save(host, type, body) == 0 ? 0 : TERM_ERR_AUTH;
    case ZetoCli::KnownHostsStore::Match::Changed:
      if (policy != ZetoCli::HostKeyPolicy::AcceptAll) return TERM_ERR_AUTH;
      return store.Save(host, type, body) == 0 ? 0 : TERM_ERR_AUTH;
  }
  return TERM_ERR_AUTH;
}

int CSSHWrapper::Connect() {
  Close();
  if (m_para.m_strUser.empty()) return TERM_ERR_PARAM;
  m_session = ssh_new();
  if (m_session == nullptr) return TERM_ERR_CONNECT;
  const unsigned int port = static_cast<unsigned int>(m_para.m_iPort);
  const long timeout = m_para.m_iWaitSeconds;
  // Keeps libssh from reading the user and system ssh configuration files, so only the options set
  // here apply.
  const int noConfig = 0;
  ssh_options_set(m_session, SSH_OPTIONS_HOST, m_para.m_strHost.c_str());
  ssh_options_set(m_session, SSH_OPTIONS_PORT, &port);
  ssh_options_set(m_session, SSH_OPTIONS_USER, m_para.m_strUser.c_str());
  ssh_options_set(m_session, SSH_OPTIONS_TIMEOUT, &timeout);
  ssh_options_set(m_session, SSH_OPTIONS_PROCESS_CONFIG, &noConfig);
  if (ssh_connect(m_session) != SSH_OK) return TERM_ERR_CONNECT;
  int rc = CheckHostKey();
  if (rc != 0) return rc;
  // Starting as denied lets the password branch run when no private key is given.
  int auth = SSH_AUTH_DENIED;
  if (!m_para.m_strPrivateKey.empty()) {
    ssh_key key = nullptr;
    const char* pass = m_para.m_strPrivateKeyPwd.empty() ? nullptr : m_para.m_strPrivateKeyPwd.c_str();
    if (ssh_pki_import_privkey_base64(m_para.m_strPrivateKey.c_str(), pass, nullptr, nullptr, &key) != SSH_OK)
      return TERM_ERR_AUTH;
    auth = ssh_userauth_publickey(m_session, nullptr, key);
    ssh_key_free(key);
  }
  // The password is tried after a missing, refused or only partly sufficient key, but not after
  // SSH_AUTH_ERROR, which is a failure of the session and not a refusal.
  if (auth != SSH_AUTH_SUCCESS && auth != SSH_AUTH_ERROR && !m_para.m_strPassword.empty())
    auth = ssh_userauth_password(m_session, nullptr, m_para.m_strPassword.c_str());
  if (auth == SSH_AUTH_ERROR) return TERM_ERR_CLOSED;
  if (auth != SSH_AUTH_SUCCESS) return TERM_ERR_AUTH;
  m_channel = ssh_channel_new(m_session);
  if (m_channel == nullptr || ssh_channel_open_session(m_channel) != SSH_OK ||
      ssh_channel_request_pty(m_channel) != SSH_OK || ssh_channel_request_shell(m_channel) != SSH_OK)
    return TERM_ERR_PROTOCOL;
  return 0;
}

int CSSHWrapper::ReadSome(std::string& out, int ms) {
  if (m_channel == nullptr) return TERM_ERR_CLOSED;
  char buf[4096];
  const int n = ssh_channel_read_timeout(m_channel, buf, sizeof buf, 0, ms);
  if (n > 0) {
    out.append(buf, static_cast<size_t>(n));
    return 0;
  }
  // A read of 0 bytes may be a time-out or the end of the stream, so the channel state has to tell
  // them apart.
  if (n == SSH_ERROR || ssh_channel_is_eof(m_channel) || !ssh_channel_is_open(m_channel)) return TERM_ERR_CLOSED;
  return 0;
}

int CSSHWrapper::WriteAll(const std::string& data) {
  if (m_channel == nullptr) return TERM_ERR_CLOSED;
  size_t done = 0;
  while (done < data.size()) {
    const int n = ssh_channel_write(m_channel, data.data() + done, static_cast<uint32_t>(data.size() - done));
    if (n <= 0) return TERM_ERR_CLOSED;
    done += static_cast<size_t>(n);
  }
  return 0;
}
