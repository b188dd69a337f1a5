#include "ZetoNatsIdentity.h"

#include "SysConfReader.h"
#include "ZetoErrorCode.h"
#include "ZetoHostLog.h"
#include "ZetoNatsCredentials.h"
#include "securec.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

const char* const kLog = "transport";

std::string AppRoot() {
  std::string root;
  if (const char* r = std::getenv("APP_ROOT")) root = r;
  if (!root.empty() && root.back() != '/') root += '/';
  return root;
}

void Wipe(std::string& s) {
  SecureWipe(s, 0);
  s.clear();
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

int ZetoNatsApplyIdentity(natsOptions* opts, ZetoNatsRole role) {
  const std::string path = ZetoNatsIdentityPath(role);
  const char* what = role == ZetoNatsRole::Client ? "client" : "server";
  std::string user, password;
  const int rc = path.empty() ? ENOENT : ZETOsm::ReadNatsIdentity(path, user, password);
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
                : rc == EINVAL ? "it holds no user= and password= lines"
                               : std::strerror(rc));
    return ZETO_ERR_SEND;
  }
  const natsStatus s = natsOptions_SetUserInfo(opts, user.c_str(), password.c_str());
  Wipe(password);
  if (s != NATS_OK) {
    ZetoHostLog(ZETO_HLOG_ERROR, kLog, "the NATS %s identity cannot be set: %s", what, natsStatus_GetText(s));
    return ZETO_ERR_SEND;
  }
  return ZETO_SUCCESS;
}
