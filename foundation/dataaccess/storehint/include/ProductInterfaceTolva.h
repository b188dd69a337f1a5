#pragma once
// The product plug-in of the data-access layer. The layer reaches it only
// through the unmangled export GetProductInterfaceForUDAO of libstorehint;
// every answer is read afresh from the deployment file, the process identity
// or the application configuration file.

#include <map>
#include <string>

#include "DaoProduct.h"

class CProductInterface_Tolva : public impl_dao::CProductInterface {
 public:
  constexpr CProductInterface_Tolva() = default;

  void LogError(const char* text) override;
  void LogWarning(const char* text) override;
  void LogDebug(const char* text) override;
  // 0x0B000013 for any non-zero result, 0 for 0.
  int64_t GetProductErrorCode(int result) override;
  bool GetDBUserAndPassword(std::string& user, std::string& password, const std::string& dbName) override;
  bool GetDBServerAddress(std::string& address, const std::string& dbName) override;
  // Sets "defaultDBName" and "SSLMODE"; other entries stay.
  bool GetDBExtendedSettings(std::map<std::string, refl::CValue>& settings) override;
  bool GetDBType(std::string& type, const std::string& dbName) override;
  // The text in canonical form; a text the normaliser cannot handle is left
  // as it was (with a warning).
  void NormalizeSql(std::string& sql) override;
};

// "0" (disabled / false), "2" (required / true) or "1" (not found), read
// from the file named by APP_CONF_FILE.
std::string getSSLMode();

extern "C" impl_dao::CProductInterface* GetProductInterfaceForUDAO();
