/*
 * Runs SFTP transfers over libssh. Server, login and key settings are stored first and read by
 * connect(), which opens the connection, gets a verdict on the server key, logs in and starts the
 * SFTP channel. mkdir() and put() work only while that channel exists, and disconnect() takes the
 * session back to the unconnected state. Failures leave their code in a per-thread variable, while
 * library start and stop are counted across the whole process.
 */
#include "SFTPClient.h"

#include <fcntl.h>
#include <libssh/libssh.h>
#include <libssh/sftp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <mutex>

#include "securec.h"

namespace {

// Must be read on the thread that made the failing call. Only a successful connect() resets it, so
// after a successful mkdir() or put() it can still hold an older code.
thread_local int t_lastError = 0;
std::mutex g_libMutex;
int g_libRefs = 0;
SFTP_CTX g_ctx;

int Fail(int err) {
  t_lastError = err;
  return err;
}

// The overwrite has to come before clear(), which only drops the length and can leave the old
// characters in the buffer.
void Wipe(std::string& s) {
  SecureWipe(s, 0);
  s.clear();
}

}  // namespace

void SFTP_String::wipe() { Wipe(m_text); }

void SFTP_CTX::setOption(int, int value) { m_option = value; }
void SFTP_CTX::setLogLevel(int level) { m_logLevel = level; }
void SFTP_CTX::setLogCallback(SFTP_LogCB cb) { m_cb = cb; }

struct SFTP_Session::Impl {
  std::string host, user, password, passphrase;
  int port = 22;
  // connect() looks at the first entry only; an empty list or any first entry other than
  // SFTP_AUTH_PUBLICKEY means password login.
  SFTP_Vector<int> methods{SFTP_AUTH_PASSWORD};
  ssh_key key = nullptr;
  SFTP_SessionCB* cb = nullptr;
  ssh_session ssh = nullptr;
  sftp_session sftp = nullptr;

  // Does not release ssh or sftp; the session's destructor calls disconnect() for those before it
  // deletes this object.
  ~Impl() {
    Wipe(password);
    Wipe(passphrase);
    if (key) ssh_key_free(key);
  }
};

SFTP_Session::SFTP_Session() : m_impl(new Impl) {}
SFTP_Session::~SFTP_Session() {
  disconnect();
  delete m_impl;
}

void SFTP_Session::setServer(const std::string& host, int port, const std::string& user) {
  m_impl->host = host;
  m_impl->port = port;
  m_impl->user = user;
}

void SFTP_Session::setAlgorithms(int, const SFTP_Vector<int>&) {}
void SFTP_Session::setOption(int, int) {}
void SFTP_Session::setLoginMethods(const SFTP_Vector<int>& methods) { m_impl->methods = methods; }
void SFTP_Session::setPassword(const std::string& password) { m_impl->password = password; }
void SFTP_Session::setCallback(SFTP_SessionCB* cb) { m_impl->cb = cb; }

int SFTP_Session::loadPrivateKey(const std::string& key, int, const std::string& passphrase) {
  // The old key goes first, so a failed load leaves the session with no key rather than the
  // previous one.
  if (m_impl->key) {
    ssh_key_free(m_impl->key);
    m_impl->key = nullptr;
  }
  m_impl->passphrase = passphrase;
  const char* pass = passphrase.empty() ? nullptr : passphrase.c_str();
  // The argument is tried as the key text itself, then as the path of a key file.
  int rc = ssh_pki_import_privkey_base64(key.c_str(), pass, nullptr, nullptr, &m_impl->key);
  if (rc != SSH_OK) rc = ssh_pki_import_privkey_file(key.c_str(), pass, nullptr, nullptr, &m_impl->key);
  if (rc != SSH_OK) {
    m_impl->key = nullptr;
    return Fail(SFTP_ERR_KEY);
  }
  return 0;
}

int SFTP_Session::connect() {
  disconnect();
  ssh_session s = ssh_new();
  if (!s) return Fail(SFTP_ERR_CONNECT);
  m_impl->ssh = s;
  // libssh reads the port through an unsigned int pointer and the timeout, in seconds, through a
  // long pointer, so these variable types must stay.
  unsigned int port = static_cast<unsigned int>(m_impl->port);
  long timeout = 30;
  int no = 0;
  ssh_options_set(s, SSH_OPTIONS_HOST, m_impl->host.c_str());
  ssh_options_set(s, SSH_OPTIONS_PORT, &port);
  ssh_options_set(s, SSH_OPTIONS_USER, m_impl->user.c_str());
  ssh_options_set(s, SSH_OPTIONS_TIMEOUT, &timeout);
  ssh_options_set(s, SSH_OPTIONS_STRICTHOSTKEYCHECK, &no);
  ssh_options_set(s, SSH_OPTIONS_KNOWNHOSTS, "/dev/null");
  ssh_options_set(s, SSH_OPTIONS_GLOBAL_KNOWNHOSTS, "/dev/null");
  // Keeps libssh from applying OpenSSH configuration files on top of the options set here.
  ssh_options_set(s, SSH_OPTIONS_PROCESS_CONFIG, &no);
  if (ssh_connect(s) != SSH_OK) {
    disconnect();
    return Fail(SFTP_ERR_CONNECT);
  }
  // The owner decides on the server's key.
  ssh_key srvKey = nullptr;
  if (ssh_get_server_publickey(s, &srvKey) != SSH_OK) {
    disconnect();
    return Fail(SFTP_ERR_CONNECT);
  }
  char* b64 = nullptr;
  ssh_pki_export_pubkey_base64(srvKey, &b64);
  ssh_key_free(srvKey);
  // Asked before any login, so a server refused with a nonzero verdict is never sent the password.
  int verdict = m_impl->cb ? m_impl->cb->serverKeyVerificationCB(b64 ? b64 : "") : 0;
  ssh_string_free_char(b64);
  if (verdict != 0) {
    disconnect();
    return Fail(SFTP_ERR_HOSTKEY);
  }
  bool publicKey = !m_impl->methods.empty() && m_impl->methods[0] == SFTP_AUTH_PUBLICKEY;
  int auth = SSH_AUTH_DENIED;
  if (publicKey) {
    // With no key loaded, auth stays SSH_AUTH_DENIED and connect() ends in SFTP_ERR_AUTH; it does
    // not fall back to a password.
    if (m_impl->key) auth = ssh_userauth_publickey(s, nullptr, m_impl->key);
  } else {
    std::string password = m_impl->password;
    // A stored password wins; the callback is asked only when there is none.
    if (password.empty() && m_impl->cb) {
      SFTP_String asked;
      m_impl->cb->passwordCB(asked);
      password = asked.str();
    }
    auth = ssh_userauth_password(s, nullptr, password.c_str());
    Wipe(password);
  }
  // A partial success, where the server wants a further method, counts as a refusal too.
  if (auth != SSH_AUTH_SUCCESS) {
    disconnect();
    return Fail(SFTP_ERR_AUTH);
  }
  m_impl->sftp = sftp_new(s);
  if (!m_impl->sftp || sftp_init(m_impl->sftp) != SSH_OK) {
    disconnect();
    return Fail(SFTP_ERR_SFTP);
  }
  t_lastError = 0;
  return 0;
}

// Frees the SFTP channel before the SSH session it runs on. Nulling both pointers makes repeated
// calls harmless and lets mkdir() and put() detect the closed state.
void SFTP_Session::disconnect() {
  if (m_impl->sftp) {
    sftp_free(m_impl->sftp);
    m_impl->sftp = nullptr;
  }
  if (m_impl->ssh) {
    if (ssh_is_connected(m_impl->ssh)) ssh_disconnect(m_impl->ssh);
    ssh_free(m_impl->ssh);
    m_impl->ssh = nullptr;
  }
}

int SFTP_Session::mkdir(const std::string& remotePath) {
  if (!m_impl->sftp) return Fail(SFTP_ERR_STATE);
  if (sftp_mkdir(m_impl->sftp, remotePath.c_str(), 0755) != SSH_OK) return Fail(SFTP_ERR_REMOTE);
  return 0;
}

int SFTP_Session::put(const std::string& localPath, const std::string& remotePath) {
  if (!m_impl->sftp) return Fail(SFTP_ERR_STATE);
  int fd = ::open(localPath.c_str(), O_RDONLY);
  if (fd < 0) return Fail(SFTP_ERR_LOCAL);
  // Opened after the local file, because O_TRUNC empties an existing remote file; an unreadable
  // local file thus leaves the remote one untouched.
  sftp_file f = sftp_open(m_impl->sftp, remotePath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (!f) {
    ::close(fd);
    return Fail(SFTP_ERR_REMOTE);
  }
  char buf[32768];
  int rc = 0;
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      rc = SFTP_ERR_LOCAL;
      break;
    }
    if (n == 0) break;
    ssize_t off = 0;
    // A write may take only part of the buffer. With n = 32768 and a first write of 32000, off
    // becomes 32000 and the next pass sends the remaining 768.
    while (off < n) {
      ssize_t w = sftp_write(f, buf + off, static_cast<size_t>(n - off));
      if (w <= 0) {
        rc = SFTP_ERR_REMOTE;
        break;
      }
      off += w;
    }
    // The break in the write loop leaves only that loop; this one ends the transfer.
    if (rc) break;
  }
  // Closing can fail as well, but an earlier error keeps its code.
  if (sftp_close(f) != SSH_OK && rc == 0) rc = SFTP_ERR_REMOTE;
  ::close(fd);
  return rc ? Fail(rc) : 0;
}

int SFTP_initLibrary() {
  std::lock_guard<std::mutex> l(g_libMutex);
  // Only the first caller starts libssh. After two calls here, the second SFTP_finiLibrary()
  // finalizes it, and a surplus one changes nothing because the count stops at 0.
  if (g_libRefs++ == 0) ssh_init();
  return 0;
}

SFTP_CTX* SFTP_getGlobalCTX() { return &g_ctx; }

SFTP_Session* SFTP_getNewSession() { return new SFTP_Session(); }

void SFTP_freeSession(SFTP_Session* session) { delete session; }

int SFTP_getLastError() { return t_lastError; }

const char* SFTP_getErrorDesc(int error) {
  switch (error) {
    case SFTP_OK: return "no error";
    case SFTP_ERR_CONNECT: return "connection failed";
    case SFTP_ERR_AUTH: return "login refused";
    case SFTP_ERR_HOSTKEY: return "server key refused";
    case SFTP_ERR_SFTP: return "sftp subsystem unavailable";
    case SFTP_ERR_LOCAL: return "local file unreadable";
    case SFTP_ERR_REMOTE: return "remote operation failed";
    case SFTP_ERR_KEY: return "private key unusable";
    case SFTP_ERR_STATE: return "not connected";
    default: return "unknown error";
  }
}

void SFTP_finiLibrary() {
  std::lock_guard<std::mutex> l(g_libMutex);
  if (g_libRefs > 0 && --g_libRefs == 0) ssh_finalize();
}
