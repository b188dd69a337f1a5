#pragma once
// The install's secret keys. One key file per install holds one or more
// 32-byte master keys, each under an 8-hex-digit id, and names the current
// one; token signing keys and cipher keys are derived from a master key for
// each purpose, so no key is ever used for two things. Older keys stay in the
// file after a rotation so that texts made under them can still be read and
// re-enciphered.
//
// Location: the environment variable TOLVA_KEY_FILE, else the deployment
// file's "security/keyFile" (relative to APP_ROOT), else
// $APP_ROOT/etc/keys/tolva.key. The file is created on first use (or by
// "tolva-token init-keys" at install time) with mode 0600 in a folder of mode
// 0700; a key file that group or others may read is refused. Keys are never
// logged: log lines name the file and key ids only.
//
// Format (text, one entry a line, "#" starts a comment):
//   version=1
//   current=<id>
//   key.<id>=<64 hex digits>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class ZetoKeyStore {
 public:
  static ZetoKeyStore& Instance();
  // The location described above.
  static std::string DefaultPath();

  // Uses another key file from now on (tools, tests); forgets loaded keys.
  // An empty path goes back to DefaultPath().
  void SetPath(const std::string& path);
  std::string GetPath() const;
  // The path given to SetPath, empty when none (reads no setting).
  std::string ExplicitPath() const;

  // Loads the key file, creating it with one new key when it does not exist.
  // 0 on success.
  int Init();
  // Adds a new key and makes it current. 0 and its id on success.
  int Rotate(std::string& newKeyId);
  // Makes a key the file already holds current again (undoing a rotation
  // whose re-enciphering failed); every key stays in the file, so texts made
  // under any of them remain readable. 0, or ZETO_SEC_ERR_UNKNOWN_KEY.
  int MakeCurrent(const std::string& keyId);
  // Adds the keys of another install's key file that this one lacks, so that
  // texts made there can be read here. The current key stays.
  int ImportKeys(const std::string& otherKeyFile, int& added);

  int CurrentKeyId(std::string& keyId);
  std::vector<std::string> KeyIds();
  // The key for one purpose (a fixed label) derived from the current master
  // key, with that key's id.
  int DeriveCurrent(const std::string& purpose, size_t len, std::string& keyId, std::string& key);
  // The same from the master key of a given id (re-reading the file when the
  // id is unknown, so keys rotated by another process are found; within a
  // second of the last read only when the file changed).
  int DeriveFor(const std::string& keyId, const std::string& purpose, size_t len, std::string& key);

  // Drops the loaded keys (wiped); the next call reads the file again.
  void Forget();
  // Changes whenever the keys in use may have changed (SetPath, Rotate,
  // Forget): a cheap test for what was derived or signed under them.
  uint64_t Generation() const;

  ZetoKeyStore(const ZetoKeyStore&) = delete;
  ZetoKeyStore& operator=(const ZetoKeyStore&) = delete;

 private:
  ZetoKeyStore();
  ~ZetoKeyStore();
  struct Impl;
  std::unique_ptr<Impl> m_impl;
};
