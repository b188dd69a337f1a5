#pragma once
// The known-hosts store of NE SSH host keys: an OpenSSH known_hosts file of
// plain (unhashed) lines "host key-type base64-key", where host is the address
// for port 22 and "[address]:port" otherwise. Lines the store did not write
// (comments, hashed or marker lines) are kept as they are.
//
// Host-key policy (a session parameter or the setting "/zeto/cli/hostKeyPolicy"):
//   "save-new"   (default) a first-seen key is saved, a changed key refused;
//   "refuse-new" only keys already in the store are accepted;
//   "accept-all" first-seen keys are saved and changed keys replace the old.
// The router plug-in answers the NE's own key questions by the same policy.

#include <mutex>
#include <string>

namespace ZetoCli {

enum class HostKeyPolicy { SaveNew, RefuseNew, AcceptAll };

// The policy named by `text`; empty: the setting, else SaveNew. False for an
// unknown name (policy then SaveNew).
bool ParseHostKeyPolicy(const std::string& text, HostKeyPolicy& policy);
// The policy of the setting "/zeto/cli/hostKeyPolicy" (SaveNew when unset or unknown).
HostKeyPolicy ConfiguredHostKeyPolicy();

class KnownHostsStore {
 public:
  enum class Match { Known, Unknown, Changed };

  explicit KnownHostsStore(const std::string& path) : m_path(path) {}
  const std::string& Path() const { return m_path; }

  // "[host]:port", or host alone for port 22.
  static std::string HostName(const std::string& host, int port);
  // Known: a line of the host holds this key; Changed: the host has lines of
  // the same key type, none with this key; else Unknown. A missing file is empty.
  Match Check(const std::string& hostName, const std::string& keyType, const std::string& keyBase64) const;
  // Writes the key for the host, replacing the host's lines of the same key
  // type (atomically: a temporary file renamed over the store). 0, or errno.
  int Save(const std::string& hostName, const std::string& keyType, const std::string& keyBase64);

 private:
  std::string m_path;
};

// The store path of a session: the parameter, the setting
// "/zeto/cli/knownHostsFile", else $APP_ROOT/var/cli/known_hosts; empty when
// none can be formed.
std::string KnownHostsPath(const std::string& param);

}  // namespace ZetoCli
