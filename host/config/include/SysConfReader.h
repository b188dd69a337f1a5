#pragma once
// The deployment file: the node's addresses, database settings, message
// transport and web server settings. Its path comes from the environment
// variable APP_CONF_FILE, else $APP_ROOT/etc/conf/tolva-deploy.json; when
// neither can be read, built-in defaults apply (SQLite, NATS on loopback).
// The file format is documented in package/etc/conf/README.md.

#include <mutex>
#include <shared_mutex>
#include <string>
#include <vector>

namespace Json {
class Value;
}

namespace ZETOcommon {

class SysConfReader {
 public:
  // The process-wide reader, loaded on first use. Never null.
  static SysConfReader* Instance();

  // Replaces the settings with those of a file: 0 on success; a non-zero code
  // (and the previous settings kept) when it cannot be read or parsed.
  int LoadFromFile(const std::string& path);
  // Back to the built-in defaults.
  void LoadDefaults();
  // Path of the file the settings came from; empty for the defaults.
  std::string getConfFilePath() const;

  std::string getLocalSouthIP() const;
  std::string getLocalServiceIP() const;
  std::string getMaintenanceIPAddress() const;
  std::string getLocalMaintenanceIP() const;

  // The entries of a database as a JSON array: 0 when the database is
  // configured (directly or by the "*" template), -1 otherwise.
  int getDBInfo(const std::string& dbName, Json::Value& out) const;
  std::string getDBType(const std::string& dbName, int index) const;
  std::string getDBUserName(const std::string& dbName, int index) const;
  // The password as stored: enciphered.
  std::string getDBPassword(const std::string& dbName, int index) const;
  std::string getDBServerName(const std::string& dbName, int index) const;
  std::string getDBLib(const std::string& dbName, int index) const;
  std::string getDBServiceName(const std::string& dbName, int index) const;
  std::string getDBAccessHost(const std::string& dbName, int index) const;
  int getDBAccessPort(const std::string& dbName, int index) const;

  // Folder of the embedded databases (absolute; relative paths in the file are
  // taken under APP_ROOT).
  std::string getDataDir() const;
  // The NATS server, or the nodes of a cluster separated by commas
  // ("nats.servers", else "nats.url").
  std::string getNatsUrl() const;
  std::string getWebBindAddress() const;
  // The web port of a process: processes.<name>.web.port, else web.port.
  int getWebPort(const std::string& processName) const;
  std::string getLanguage() const;

  // Any text member by a path of names ("nats/url"); empty when missing.
  std::string getText(const std::string& path) const;
  // A copy of any member by a path of names; false when missing.
  bool getValue(const std::string& path, Json::Value& out) const;

  SysConfReader(const SysConfReader&) = delete;
  SysConfReader& operator=(const SysConfReader&) = delete;

 private:
  SysConfReader();
  ~SysConfReader();
  std::string DbField(const std::string& dbName, int index, const char* field) const;

  struct Impl;
  Impl* m_impl;
  mutable std::shared_mutex m_mutex;
};

// A plain owned platform object some callers hold; it carries no settings of
// its own (they are all in SysConfReader).
class SysConfigure {
 public:
  SysConfigure() = default;
  virtual ~SysConfigure() = default;
};

// The language of resource texts: "language" of the deployment file, default
// "en_US".
class ZETOMsg {
 public:
  static ZETOMsg* instance();
  std::string getLanguage() const;
};

}  // namespace ZETOcommon
