#include "ZetoNatsIdentity.h"

#include <openssl/crypto.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <vector>

#include "SysConfReader.h"
#include "ZetoErrorCode.h"
#include "ZetoHostLog.h"
#include "ZetoNatsCredentials.h"
#include "ZetoProcess.h"
#include "ZetoUrlForLog.h"

namespace {

const char* const kLog = "transport";

// OpenSSL frees its global state at exit by default, while the NATS library's
// threads may still be releasing a TLS connection (its SSL context) or reading
// one: the process then crashes on its way out. Asked before anything else in
// the process starts OpenSSL, it leaves that state to the process's end.
const bool g_openSslKeptUntilExit = OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr) == 1;

std::string AppRoot() {
  std::string root;
  if (const char* r = std::getenv("APP_ROOT")) root = r;
  if (!root.empty() && root.back() != '/') root += '/';
  return root;
}

}  // namespace

std::string ZetoNatsIdentityPath(ZetoNatsRole role) {
  const bool client = role == ZetoNatsRole::Client;
  const char* env = std::getenv(client ? "TOLVA_NATS_CLIENT_IDENTITY" : "TOLVA_NATS_IDENTITY");
  if (env != nullptr && *env != '\0') return env;
  const std::string root = AppRoot();
  std::string conf = ZETOcommon::SysConfReader::Instance()->getText(client ? "nats/clientIdentity" : "nats/identity");
  if (!conf.empty()) return conf[0] == '/' ? conf : root + conf;
  if (root.empty()) return std::string();
  return root + "etc/keys/" + (client ? ZETOsm::kNatsClientIdentityFile : ZETOsm::kNatsServerIdentityFile);
}

namespace {

// The identity files connections sign with, by path: a closure of libnats
// outlives the options it was set on (reconnections sign again), so each
// path is kept for the process's life. A process names one or two.
const std::string* KeptPath(const std::string& path) {
  static std::mutex mu;
  static std::set<std::string> paths;
  std::lock_guard<std::mutex> lock(mu);
  return &*paths.insert(path).first;
}

char* Text(const std::string& s) { return strdup(s.c_str()); }

// Set on the connecting thread when a signature could not be sent: the
// library encodes a signature whose first byte is 0 as an empty text (as
// if it were a C string), which the server refuses. One in 256 nonces gives
// such a signature; another connection gets another nonce.
thread_local bool t_unsendableSignature = false;

// Signs the server's nonce with the seed of the identity file, read for each
// connection and wiped after.
natsStatus SignNonce(char** customErrTxt, unsigned char** signature, int* signatureLength, const char* nonce,
                     void* closure) {
  const std::string& path = *static_cast<const std::string*>(closure);
  std::string sig;
  const int rc = ZETOsm::SignNatsNonce(path, nonce != nullptr ? nonce : "", sig);
  if (rc != 0) {
    *customErrTxt = Text("the NATS identity " + path + " cannot sign: " + std::strerror(rc));
    return NATS_ERR;
  }
  if (sig.empty() || sig[0] == '\0') {
    t_unsendableSignature = true;
    *customErrTxt = Text("the signature of this nonce cannot be sent (try another connection)");
    return NATS_ERR;
  }
  *signature = static_cast<unsigned char*>(std::malloc(sig.size()));
  if (*signature == nullptr) return NATS_NO_MEMORY;
  std::memcpy(*signature, sig.data(), sig.size());
  *signatureLength = static_cast<int>(sig.size());
  return NATS_OK;
}

}  // namespace

int ZetoNatsApplyIdentity(natsOptions* opts, ZetoNatsRole role) {
  const std::string path = ZetoNatsIdentityPath(role);
  const char* what = role == ZetoNatsRole::Client ? "client" : "server";
  std::string publicKey;
  const int rc = path.empty() ? ENOENT : ZETOsm::ReadNatsIdentity(path, publicKey);
  if (rc == ENOENT) {
    static std::atomic<bool> told{false};
    if (!told.exchange(true))
      ZetoHostLog(ZETO_HLOG_WARN, kLog,
                  "no NATS %s identity (%s): connecting without credentials, which a NATS server with "
                  "authorisation refuses (tolva-token init-keys makes the identities)",
                  what, path.empty() ? "set APP_ROOT or TOLVA_NATS_IDENTITY" : path.c_str());
    return ZETO_SUCCESS;
  }
  if (rc != 0) {
    ZetoHostLog(ZETO_HLOG_ERROR, kLog, "the NATS %s identity %s cannot be used: %s", what, path.c_str(),
                rc == EPERM    ? "group or others may read it (it must be mode 0600)"
                : rc == EPROTO ? "it is a user and password identity of an earlier install (tolva-token "
                                 "init-nats on its folder replaces it with a key pair)"
                : rc == EINVAL ? "it holds no valid nkey= and seed= lines"
                               : std::strerror(rc));
    return ZETO_ERR_SEND;
  }
  const natsStatus s =
      natsOptions_SetNKey(opts, publicKey.c_str(), &SignNonce, const_cast<std::string*>(KeptPath(path)));
  if (s != NATS_OK) {
    ZetoHostLog(ZETO_HLOG_ERROR, kLog, "the NATS %s identity cannot be set: %s", what, natsStatus_GetText(s));
    return ZETO_ERR_SEND;
  }
  return ZETO_SUCCESS;
}

namespace {

// The node each watched connection is on, to tell a return to another node.
// An entry lives from the connection's start to its close.
std::mutex g_nodesMutex;
std::map<natsConnection*, std::string> g_nodes;
// Set by ZetoNatsWatch for the next connection made on this thread: only a
// watched connection, whose close removes it, gets its node noted.
thread_local bool t_watchNext = false;

std::string ConnectedUrl(natsConnection* nc) {
  char url[512] = "";
  natsConnection_GetConnectedUrl(nc, url, sizeof url);
  return ZetoNatsUrlForLog(url);
}

void OnLost(natsConnection* nc, void* closure) {
  // Closing sets the state first: a close by the process is no loss.
  if (natsConnection_Status(nc) == NATS_CONN_STATUS_CLOSED) return;
  const auto* t = static_cast<const ZetoNatsWatchText*>(closure);
  std::string node;
  {
    std::lock_guard<std::mutex> lock(g_nodesMutex);
    auto it = g_nodes.find(nc);
    if (it != g_nodes.end()) node = it->second;
  }
  ZetoHostLog(ZETO_HLOG_WARN, t->component, "%s%sconnection to the NATS server lost, reconnecting (it was on %s)%s",
              t->what, *t->what != '\0' ? ": " : "", node.empty() ? "an unknown node" : node.c_str(), t->lossNote);
}

void OnBack(natsConnection* nc, void* closure) {
  const auto* t = static_cast<const ZetoNatsWatchText*>(closure);
  const std::string url = ConnectedUrl(nc);
  std::string before;
  {
    std::lock_guard<std::mutex> lock(g_nodesMutex);
    std::string& node = g_nodes[nc];
    before.swap(node);
    node = url;
  }
  if (!before.empty() && before != url)
    ZetoHostLog(ZETO_HLOG_INFO, t->component, "%s%sconnection to the NATS server %s back, on another node than %s",
                t->what, *t->what != '\0' ? ": " : "", url.c_str(), before.c_str());
  else
    ZetoHostLog(ZETO_HLOG_INFO, t->component, "%s%sconnection to the NATS server %s back", t->what,
                *t->what != '\0' ? ": " : "", url.c_str());
}

void OnClosed(natsConnection* nc, void*) {
  std::lock_guard<std::mutex> lock(g_nodesMutex);
  g_nodes.erase(nc);
}

void RememberNode(natsConnection* nc) {
  const std::string url = ConnectedUrl(nc);
  std::lock_guard<std::mutex> lock(g_nodesMutex);
  g_nodes[nc] = url;
}

}  // namespace

natsStatus ZetoNatsConnect(natsConnection** nc, natsOptions* opts) {
  natsStatus s = NATS_ERR;
  for (int attempt = 0; attempt < 8; ++attempt) {
    t_unsendableSignature = false;
    s = natsConnection_Connect(nc, opts);
    if (s == NATS_OK || !t_unsendableSignature) break;
  }
  t_unsendableSignature = false;
  if (s == NATS_OK && t_watchNext) RememberNode(*nc);
  t_watchNext = false;
  return s;
}

namespace {

// The comma-separated items of a list, blanks around each taken off, empty
// ones left out.
std::vector<std::string> ListItems(const std::string& list) {
  std::vector<std::string> items;
  size_t start = 0;
  while (start <= list.size()) {
    const size_t comma = list.find(',', start);
    const std::string one = list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    const size_t first = one.find_first_not_of(" \t");
    const size_t last = one.find_last_not_of(" \t");
    if (first != std::string::npos) items.push_back(one.substr(first, last - first + 1));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return items;
}

// The host of "scheme://[user[:password]@]host[:port][/...]", brackets of an
// IPv6 literal taken off.
std::string HostOf(const std::string& url) {
  const size_t scheme = url.find("://");
  size_t from = scheme == std::string::npos ? 0 : scheme + 3;
  const size_t end = url.find('/', from);
  std::string authority = url.substr(from, end == std::string::npos ? std::string::npos : end - from);
  const size_t at = authority.rfind('@');
  if (at != std::string::npos) authority = authority.substr(at + 1);
  if (!authority.empty() && authority[0] == '[') {
    const size_t close = authority.find(']');
    return close == std::string::npos ? authority.substr(1) : authority.substr(1, close - 1);
  }
  return authority.substr(0, authority.find(':'));
}

}  // namespace

std::string ZetoNatsTrustFile() {
  const char* env = std::getenv("TOLVA_NATS_CA");
  if (env != nullptr && *env != '\0') return env;
  return ZetoInstallTrustFile();
}

natsStatus ZetoNatsSetServers(natsOptions* opts, const std::string& urls) {
  const std::vector<std::string> list = ListItems(urls);
  if (list.empty()) return NATS_INVALID_ARG;
  std::vector<const char*> servers;
  std::set<std::string> hosts;
  for (const std::string& u : list) {
    servers.push_back(u.c_str());
    hosts.insert(HostOf(u));
  }
  natsStatus s = natsOptions_SetServers(opts, servers.data(), static_cast<int>(servers.size()));
  // A server's INFO may name other servers ("connect_urls"): they are not
  // dialled, so what answers on a port never widens where the process goes.
  if (s == NATS_OK) s = natsOptions_SetIgnoreDiscoveredServers(opts, true);
  // TLS, never plain: the handshake comes before the identity is shown.
  if (s == NATS_OK) s = natsOptions_SetSecure(opts, true);
  if (s != NATS_OK) return s;
  const std::string ca = ZetoNatsTrustFile();
  s = ca.empty() ? NATS_SSL_ERROR : natsOptions_LoadCATrustedCertificates(opts, ca.c_str());
  if (s != NATS_OK) {
    ZetoHostLog(ZETO_HLOG_ERROR, kLog,
                "the certificate authority of the NATS servers (%s) cannot be loaded: %s; no connection is made "
                "(tolva-token init-tls makes it)",
                ca.empty() ? "set APP_ROOT, SSL_ROOT or TOLVA_NATS_CA" : ca.c_str(),
                ca.empty() ? "no file" : ZetoNatsErrorText(s).c_str());
    return NATS_SSL_ERROR;
  }
  // The library checks each server's certificate for the host it dialled;
  // naming the one host of a single server or a one-host cluster makes that
  // check explicit.
  if (hosts.size() == 1 && !hosts.begin()->empty()) s = natsOptions_SetExpectedHostname(opts, hosts.begin()->c_str());
  return s;
}

std::string ZetoNatsErrorText(natsStatus s) {
  std::string text = natsStatus_GetText(s);
  const char* detail = s != NATS_OK ? nats_GetLastError(nullptr) : nullptr;
  if (detail != nullptr && *detail != '\0') text += std::string(": ") + detail;
  return text;
}

std::string ZetoNatsUrlForLog(const std::string& url) { return ZetoUrlForLog(url); }

natsStatus ZetoNatsWatch(natsOptions* opts, const ZetoNatsWatchText* text) {
  void* closure = const_cast<ZetoNatsWatchText*>(text);
  natsStatus s = natsOptions_SetDisconnectedCB(opts, &OnLost, closure);
  if (s == NATS_OK) s = natsOptions_SetReconnectedCB(opts, &OnBack, closure);
  if (s == NATS_OK) s = natsOptions_SetClosedCB(opts, &OnClosed, nullptr);
  t_watchNext = s == NATS_OK;
  return s;
}
