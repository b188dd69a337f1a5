#include "ZetoNatsCredentials.h"

#include "SecCrypto.h"
#include "SecFiles.h"

#include <crypt.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <sstream>

namespace ZETOsm {

const char* const kNatsServerIdentityFile = "nats-server.id";
const char* const kNatsClientIdentityFile = "nats-client.id";
const char* const kNatsAuthConfFile = "nats-auth.conf";

namespace {

const char* const kServerUser = "tolva-server";
const char* const kClientUser = "tolva-client";

// A password of 32 random bytes in hex: no character needs quoting anywhere.
bool NewPassword(zeto_sec::SecretString& out) {
  zeto_sec::SecretString raw;
  if (!zeto_sec::RandomBytes(raw.str(), 32)) return false;
  out.str() = zeto_sec::ToHex(raw.str());
  return true;
}

// The bcrypt hash nats-server checks a password against.
bool Bcrypt(const std::string& password, std::string& hash) {
  zeto_sec::SecretString rnd;
  if (!zeto_sec::RandomBytes(rnd.str(), 16)) return false;
  char setting[CRYPT_GENSALT_OUTPUT_SIZE];
  if (crypt_gensalt_rn("$2b$", 11, rnd.str().data(), static_cast<int>(rnd.str().size()), setting,
                       sizeof setting) == nullptr)
    return false;
  struct crypt_data data;
  std::memset(&data, 0, sizeof data);
  const char* h = crypt_r(password.c_str(), setting, &data);
  bool ok = h != nullptr && h[0] == '$';
  if (ok) hash = h;
  std::memset(&data, 0, sizeof data);
  return ok;
}

bool Exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

}  // namespace

int MakeNatsIdentities(const std::string& dir, bool replace, bool& made) {
  made = false;
  const std::string base = dir.empty() || dir.back() == '/' ? dir : dir + "/";
  const std::string serverId = base + kNatsServerIdentityFile;
  const std::string clientId = base + kNatsClientIdentityFile;
  const std::string authConf = base + kNatsAuthConfFile;
  if (!replace && Exists(serverId) && Exists(clientId) && Exists(authConf)) return 0;
  if (!zeto_sec::MakeDirs(base.empty() ? "." : base, 0700)) return errno != 0 ? errno : EIO;

  zeto_sec::SecretString serverPw, clientPw;
  std::string serverHash, clientHash;
  if (!NewPassword(serverPw) || !NewPassword(clientPw) || !Bcrypt(serverPw.str(), serverHash) ||
      !Bcrypt(clientPw.str(), clientHash))
    return EIO;

  std::ostringstream conf;
  conf << "# Users of nats-server, written by tolva-token init-keys. Include this\n"
          "# file in nats-server's configuration; a connection without one of these\n"
          "# identities is refused.\n"
          "authorization {\n"
          "  users = [\n"
          "    { user: \""
       << kServerUser << "\", password: \"" << serverHash
       << "\" }\n"
          "    { user: \""
       << kClientUser << "\", password: \"" << clientHash
       << "\",\n"
          "      permissions: {\n"
          "        publish: { allow: [\"tolva.p.*.*\", \"tolva.q.*\"] }\n"
          "        subscribe: { allow: [\"tolva.u.*.*\"] }\n"
          "      }\n"
          "    }\n"
          "  ]\n"
          "}\n";
  zeto_sec::SecretString serverText("user=" + std::string(kServerUser) + "\npassword=" + serverPw.str() + "\n");
  zeto_sec::SecretString clientText("user=" + std::string(kClientUser) + "\npassword=" + clientPw.str() + "\n");
  // The configuration goes last: an identity never exists without the
  // server knowing it, and a rerun after a failure makes all three anew.
  int rc = zeto_sec::WriteSecretFile(serverId, serverText.str(), false);
  if (rc == 0) rc = zeto_sec::WriteSecretFile(clientId, clientText.str(), false);
  if (rc == 0) rc = zeto_sec::WriteSecretFile(authConf, conf.str(), false);
  made = rc == 0;
  return rc;
}

int ReadNatsIdentity(const std::string& path, std::string& user, std::string& password) {
  zeto_sec::SecretString text;
  int rc = zeto_sec::ReadSecretFile(path, text.str(), true);
  if (rc != 0) return rc;
  std::istringstream in(text.str());
  std::string line, u;
  zeto_sec::SecretString pw;
  while (std::getline(in, line)) {
    line = zeto_sec::Trim(line);
    if (line.empty() || line[0] == '#') continue;
    if (line.compare(0, 5, "user=") == 0) {
      u = line.substr(5);
    } else if (line.compare(0, 9, "password=") == 0) {
      pw.str() = line.substr(9);
    }
    zeto_sec::Wipe(line);
  }
  if (u.empty() || pw.str().empty()) return EINVAL;
  user = u;
  password = pw.str();
  return 0;
}

}  // namespace ZETOsm
