#pragma once
// The product plug-in of the data-access layer. When its library is found on
// the module path and exports the unmangled entry point
// GetProductInterfaceForUDAO, the layer asks it, for each
// database name, the server type, address, login and the error code of a
// failed statement, and logs through it. Without it, the deployment file
// answers directly.

#include <cstdint>
#include <map>
#include <string>

namespace refl {
class CValue;
}

namespace impl_dao {

// The slot order of these operations is the contract with the plug-in.
class CProductInterface {
 public:
  virtual void LogError(const char* text) = 0;
  virtual void LogWarning(const char* text) = 0;
  virtual void LogDebug(const char* text) = 0;
  virtual int64_t GetProductErrorCode(int result) = 0;
  virtual bool GetDBUserAndPassword(std::string& user, std::string& password, const std::string& dbName) = 0;
  virtual bool GetDBServerAddress(std::string& address, const std::string& dbName) = 0;
  virtual bool GetDBExtendedSettings(std::map<std::string, refl::CValue>& settings) = 0;
  virtual bool GetDBType(std::string& type, const std::string& dbName) = 0;
  virtual void NormalizeSql(std::string& sql) = 0;

 protected:
  ~CProductInterface() = default;
};

using GetProductInterfaceFn = CProductInterface* (*)();

// The loaded plug-in, or null. The first call looks for the library named by
// the deployment file's "udao/productLibrary", default "libstorehint.so".
CProductInterface* GetProductInterface();
// Loads a plug-in library by file name from TOLVA_MODULE_PATH, then
// $APP_ROOT/lib; null when it is not there or has no entry point.
CProductInterface* LoadProductInterface(const std::string& fileName);
// Replaces the plug-in (tests); null goes back to none.
void SetProductInterface(CProductInterface* product);

class CXdaoHelper {
 public:
  // A global setting of the layer: catalogue <setting> elements, overridden by
  // the deployment file's "udao" object. False when the setting is absent.
  static bool GetGlobalSettingText(const std::string& name, std::string& value);
  // The same as a reflection value holding the setting's text.
  static bool GetGlobalSetting(const std::string& name, refl::CValue& value);
};

}  // namespace impl_dao
