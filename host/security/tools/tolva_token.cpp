// tolva-token: keys, users and tokens of an install, from the command line.
//
//   tolva-token init-keys                       make the key file and the NATS
//                                               identities where the processes look
//                                               for them (install step)
//   tolva-token init-nats DIR [--replace]       make the NATS identities in DIR
//   tolva-token init-tls [SERVER...]            make what is missing of the install's
//                                               CA, the processes' client certificate
//                                               and the server certificates of the
//                                               named servers (default: mcenter and
//                                               nats, the NATS server's) under
//                                               etc/ssl (install step)
//   tolva-token rotate-key                      add a new current key
//   tolva-token import-keys FILE                read texts made by another install
//   tolva-token add-user NAME [--id N]          add a user
//   tolva-token grant USER OTID OSTID OID CMD   give a right (-1 = any value)
//   tolva-token add-device USER NE              let a user manage an NE
//   tolva-token add-admin USER                  put a user among the administrators
//   tolva-token remove-admin USER               take a user out of the administrators
//   tolva-token issue USER [--ip A] [--ttl S]   print a token for the user
//   tolva-token set-secure NAME                 store a secure setting read from stdin
//   tolva-token set-db-password DATABASE        store the password of the deployment
//                                               file's "databases" entry DATABASE ("*"
//                                               or a database name), read from stdin,
//                                               enciphered under the install key
//
// USER is a user name or a numeric user id. Global options, before the
// command: --key-file PATH, --conf FILE (the deployment file, which names the
// management-centre database; default: APP_CONF_FILE or the install's),
// --secure-settings PATH.

#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "SecureSetting.h"
#include "SysConfReader.h"
#include "ZetoDbPasswords.h"
#include "ZetoInstallTls.h"
#include "ZetoKeyStore.h"
#include "ZetoNatsCredentials.h"
#include "ZetoNatsIdentity.h"
#include "ZetoSecErrors.h"
#include "ZetoSecStore.h"
#include "ZetoSecurityToken.h"
#include "ZetoProcess.h"

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: tolva-token [--key-file PATH] [--conf FILE] [--secure-settings PATH] COMMAND ...\n"
               "  init-keys | init-nats DIR [--replace] | init-tls [SERVER...] | rotate-key | import-keys FILE\n"
               "  add-user NAME [--id N] | grant USER OTID OSTID OID CMD | add-device USER NE\n"
               "  add-admin USER | remove-admin USER\n"
               "  issue USER [--ip ADDRESS] [--ttl SECONDS] | set-secure NAME  (value on stdin)\n"
               "  set-db-password DATABASE  (value on stdin)\n");
  return 2;
}

int Fail(const char* what, int code) {
  std::fprintf(stderr, "tolva-token: %s failed (code 0x%X)\n", what, code);
  return 1;
}

bool ParseNumber(const std::string& s, long long lo, long long hi, long long& v) {
  if (s.empty()) return false;
  errno = 0;
  char* end = nullptr;
  v = std::strtoll(s.c_str(), &end, 10);
  return errno == 0 && *end == '\0' && v >= lo && v <= hi;
}

// The NATS identities (ZetoNatsCredentials.h) in a folder; existing ones
// stay unless replace.
int InitNats(const std::string& dir, bool replace) {
  bool made = false;
  int rc = ZETOsm::MakeNatsIdentities(dir, replace, made);
  if (rc != 0) {
    std::fprintf(stderr, "tolva-token: the NATS identities in %s could not be written: %s\n", dir.c_str(),
                 std::strerror(rc));
    return 1;
  }
  std::printf("NATS identities in %s (%s; %s/%s is the users part of nats-server's configuration)\n", dir.c_str(), made ? "new" : "kept",
              dir.c_str(), ZETOsm::kNatsAuthConfFile);
  return 0;
}

int ResolveUser(const std::string& who, uint32_t& userId) {
  ZetoSecUser user;
  long long id = 0;
  int rc = ParseNumber(who, 1, 0xFFFFFFFFLL, id) ? ZetoGetSecStore().GetUser(static_cast<uint32_t>(id), user)
                                                 : ZetoGetSecStore().FindUser(who, user);
  if (rc != 0) {
    std::fprintf(stderr, "tolva-token: no user %s\n", who.c_str());
    return rc;
  }
  userId = user.userId;
  return 0;
}

// One line of standard input (its end of line taken off); not echoed when
// standard input is a terminal.
std::string ReadSecretLine(const char* prompt) {
  termios saved{};
  const bool tty = isatty(STDIN_FILENO) == 1 && tcgetattr(STDIN_FILENO, &saved) == 0;
  if (tty) {
    termios quiet = saved;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    std::fprintf(stderr, "%s", prompt);
  }
  std::string value;
  std::getline(std::cin, value);
  if (tty) {
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
    std::fprintf(stderr, "\n");
  }
  if (!value.empty() && value.back() == '\r') value.pop_back();
  return value;
}

}  // namespace

int main(int argc, char** argv) {
  ZetoDefaultAppRootFromExe();
  std::vector<std::string> args(argv + 1, argv + argc);
  size_t i = 0;
  for (; i < args.size() && args[i].compare(0, 2, "--") == 0; i += 2) {
    if (i + 1 >= args.size()) return Usage();
    if (args[i] == "--key-file") {
      ZetoKeyStore::Instance().SetPath(args[i + 1]);
    } else if (args[i] == "--conf") {
      if (ZETOcommon::SysConfReader::Instance()->LoadFromFile(args[i + 1]) != 0) {
        std::fprintf(stderr, "tolva-token: cannot read deployment file %s\n", args[i + 1].c_str());
        return 1;
      }
    } else if (args[i] == "--secure-settings") {
      ZETOSetting::SecureSetting::Instance()->SetPath(args[i + 1]);
    } else {
      return Usage();
    }
  }
  if (i >= args.size()) return Usage();
  const std::string cmd = args[i];
  std::vector<std::string> rest(args.begin() + static_cast<long>(i) + 1, args.end());
  int rc = 0;

  if (cmd == "init-keys" && rest.empty()) {
    if ((rc = ZetoKeyStore::Instance().Init()) != 0) return Fail("init-keys", rc);
    std::string id;
    ZetoKeyStore::Instance().CurrentKeyId(id);
    const std::string path = ZetoKeyStore::Instance().GetPath();
    std::printf("key file %s, current key %s\n", path.c_str(), id.c_str());
    // The identities go where the processes look for them, else beside the
    // key file.
    std::string idPath = ZetoNatsIdentityPath(ZetoNatsRole::Server);
    if (idPath.empty()) idPath = path;
    const size_t slash = idPath.rfind('/');
    return InitNats(slash == std::string::npos ? "." : idPath.substr(0, slash), false);
  }
  if (cmd == "init-tls") {
    const std::string root = ZetoSslRoot();
    if (root.empty()) {
      std::fprintf(stderr, "tolva-token: neither SSL_ROOT nor APP_ROOT is set: no SSL root\n");
      return 1;
    }
    std::vector<std::string> made;
    std::string error;
    if ((rc = ZETOsm::MakeInstallTls(root, rest.empty() ? std::vector<std::string>{"mcenter", "nats"} : rest,
                                     ZETOsm::InstallTlsAddresses(), made, error)) != 0) {
      std::fprintf(stderr, "tolva-token: init-tls in %s failed: %s (%s)\n", root.c_str(), error.c_str(),
                   std::strerror(rc));
      return 1;
    }
    for (const std::string& f : made) std::printf("made %s\n", f.c_str());
    std::printf("certificates in %s (%s)\n", root.c_str(), made.empty() ? "kept" : "completed");
    return 0;
  }
  if (cmd == "init-nats" && (rest.size() == 1 || (rest.size() == 2 && rest[1] == "--replace"))) {
    return InitNats(rest[0], rest.size() == 2);
  }
  if (cmd == "rotate-key" && rest.empty()) {
    std::string id;
    if ((rc = ZetoKeyStore::Instance().Rotate(id)) != 0) return Fail("rotate-key", rc);
    std::printf("current key %s\n", id.c_str());
    return 0;
  }
  if (cmd == "import-keys" && rest.size() == 1) {
    int added = 0;
    if ((rc = ZetoKeyStore::Instance().ImportKeys(rest[0], added)) != 0) return Fail("import-keys", rc);
    std::printf("%d key(s) imported\n", added);
    return 0;
  }
  if (cmd == "add-user" && (rest.size() == 1 || (rest.size() == 3 && rest[1] == "--id"))) {
    long long id = 0;
    if (rest.size() == 3 && !ParseNumber(rest[2], 1, 0xFFFFFFFFLL, id)) return Usage();
    uint32_t uid = static_cast<uint32_t>(id);
    if ((rc = ZetoGetSecStore().AddUser(rest[0], uid)) != 0) return Fail("add-user", rc);
    std::printf("user %s has id %u\n", rest[0].c_str(), uid);
    return 0;
  }
  if (cmd == "grant" && rest.size() == 5) {
    uint32_t uid = 0;
    if (ResolveUser(rest[0], uid) != 0) return 1;
    long long f[4];
    for (int k = 0; k < 4; ++k)
      if (!ParseNumber(rest[1 + k], -1, 0x7FFFFFFF, f[k])) return Usage();
    ZetoRight r{static_cast<int32_t>(f[0]), static_cast<int32_t>(f[1]), static_cast<int32_t>(f[2]),
                static_cast<int32_t>(f[3])};
    if ((rc = ZetoGetSecStore().AddRight(uid, r)) != 0) return Fail("grant", rc);
    return 0;
  }
  if (cmd == "add-device" && rest.size() == 2) {
    uint32_t uid = 0;
    long long ne = 0;
    if (ResolveUser(rest[0], uid) != 0) return 1;
    if (!ParseNumber(rest[1], 0, 0xFFFFFFFFLL, ne)) return Usage();
    if ((rc = ZetoGetSecStore().AddDevice(uid, static_cast<uint32_t>(ne))) != 0) return Fail("add-device", rc);
    return 0;
  }
  if ((cmd == "add-admin" || cmd == "remove-admin") && rest.size() == 1) {
    uint32_t uid = 0;
    if (ResolveUser(rest[0], uid) != 0) return 1;
    rc = cmd == "add-admin" ? ZetoGetSecStore().AddAdministrator(uid) : ZetoGetSecStore().RemoveAdministrator(uid);
    if (rc != 0) return Fail(cmd.c_str(), rc);
    return 0;
  }
  if (cmd == "issue" && !rest.empty()) {
    std::string ip = "127.0.0.1";
    long long ttl = 8 * 3600;
    for (size_t k = 1; k < rest.size(); k += 2) {
      if (k + 1 >= rest.size()) return Usage();
      if (rest[k] == "--ip")
        ip = rest[k + 1];
      else if (rest[k] == "--ttl") {
        if (!ParseNumber(rest[k + 1], 1, 366LL * 24 * 3600, ttl)) return Usage();
      } else
        return Usage();
    }
    uint32_t uid = 0;
    if (ResolveUser(rest[0], uid) != 0) return 1;
    ZetoSecUser user;
    if (ZetoGetSecStore().GetUser(uid, user) != 0 || !user.enabled) {
      std::fprintf(stderr, "tolva-token: user %s is disabled\n", rest[0].c_str());
      return 1;
    }
    std::string token;
    if ((rc = ZETOsm::IssueToken(uid, ip, ttl, token)) != 0) return Fail("issue", rc);
    std::printf("%s\n", token.c_str());
    return 0;
  }
  if (cmd == "set-secure" && rest.size() == 1) {
    // The value comes on standard input so that it shows in no process list
    // or shell history.
    std::string value;
    std::getline(std::cin, value);
    rc = ZETOSetting::SecureSetting::Instance()->SetParam(rest[0], value);
    std::fill(value.begin(), value.end(), '\0');
    if (rc != 0) return Fail("set-secure", rc);
    return 0;
  }
  if (cmd == "set-db-password" && rest.size() == 1) {
    // On standard input, as set-secure's value, so that it shows in no
    // process list or shell history.
    std::string value = ReadSecretLine("password: ");
    if (value.empty()) {
      std::fprintf(stderr, "tolva-token: no password on standard input; nothing changed\n");
      return 1;
    }
    std::string conf = ZETOcommon::SysConfReader::Instance()->getConfFilePath(), error;
    if (conf.empty()) {
      std::fprintf(stderr, "tolva-token: no deployment file (--conf, APP_CONF_FILE or the install's)\n");
      std::fill(value.begin(), value.end(), '\0');
      return 1;
    }
    rc = ZETOsm::SetDbPassword(conf, rest[0], value, error);
    std::fill(value.begin(), value.end(), '\0');
    if (rc != 0) {
      std::fprintf(stderr, "tolva-token: set-db-password: %s; nothing changed\n", error.c_str());
      return 1;
    }
    std::printf("password of database entry \"%s\" stored enciphered in %s\n", rest[0].c_str(), conf.c_str());
    return 0;
  }
  return Usage();
}
