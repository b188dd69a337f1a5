// Which server and login a database name uses: the product plug-in when one
// is installed, else the deployment file.

#include <dlfcn.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "DaoInternal.h"
#include "DaoPassword.h"
#include "DaoProduct.h"
#include "ReflValue.h"
#include "SysConfReader.h"
#include "ZetoHostLog.h"

namespace impl_dao {
namespace {

// Atomic because it is set and read without a lock. While it is null, FetchPassword fails for a
// password that comes from the configuration.
std::atomic<dao::PasswordDecipherFn> g_decipher{nullptr};

// Guards the two variables below. The flag tells "not looked for yet" from "looked for and not
// there", so a missing plug-in is searched for once and not on every call.
std::mutex g_productMutex;
bool g_productLooked = false;
CProductInterface* g_product = nullptr;

}  // namespace

// Tries the directories of TOLVA_MODULE_PATH in their order, then lib under APP_ROOT. A name with
// a slash is refused, so the file can only come from directly inside one of these directories. The
// handle of the library found is kept open, since the returned object's code lives in it.
CProductInterface* LoadProductInterface(const std::string& fileName) {
  if (fileName.empty() || fileName.find('/') != std::string::npos) return nullptr;
  std::vector<std::string> dirs;
  if (const char* mp = getenv("TOLVA_MODULE_PATH")) {
    std::string s = mp;
    size_t start = 0;
    // The bound includes the end so that the part after the last colon is handled too. Empty parts
    // are dropped: "/a::/b:" gives "/a" and "/b".
    while (start <= s.size()) {
      size_t colon = s.find(':', start);
      std::string d = s.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
      if (!d.empty()) dirs.push_back(d);
      if (colon == std::string::npos) break;
      start = colon + 1;
    }
  }
  if (const char* root = getenv("APP_ROOT")) dirs.push_back(std::string(root) + "/lib");
  for (const auto& d : dirs) {
    std::string path = d + "/" + fileName;
    // With RTLD_NOLOAD this yields a handle only if the library is in the process already, so a
    // loaded one is used without looking at its file. Otherwise an unreadable path is passed over
    // silently, while a file that fails to load is logged.
    void* h = dlopen(path.c_str(), RTLD_NOW | RTLD_GLOBAL | RTLD_NOLOAD);
    if (h == nullptr) {
      if (access(path.c_str(), R_OK) != 0) continue;
      h = dlopen(path.c_str(), RTLD_NOW | RTLD_GLOBAL);
    }
    if (h == nullptr) {
      ZetoHostLog(ZETO_HLOG_WARN, "dao", "cannot load the product plug-in %s: %s", path.c_str(), dlerror());
      continue;
    }
    auto fn = reinterpret_cast<GetProductInterfaceFn>(dlsym(h, "GetProductInterfaceForUDAO"));
    if (fn == nullptr) {
      ZetoHostLog(ZETO_HLOG_WARN, "dao", "%s has no GetProductInterfaceForUDAO", path.c_str());
      continue;
    }
    ZetoHostLog(ZETO_HLOG_INFO, "dao", "product plug-in %s loaded", path.c_str());
    // The first library with the entry point ends the search, even if it returns null.
    return fn();
  }
  return nullptr;
}

namespace {

std::string ConfigType(const std::string& dbName) {
  std::string type;
  CProductInterface* p = GetProductInterface();
  if (p == nullptr || !p->GetDBType(type, dbName)) type = ZETOcommon::SysConfReader::Instance()->getDBType(dbName, 0);
  return Lower(type);
}

}  // namespace

// The mutex stays locked while the library loads and its entry point runs, so other threads wait
// for the one lookup. Neither may call back into this function, as the mutex is not recursive. The
// pointer is used after the lock is released, so the product must outlive its callers' use of it.
CProductInterface* GetProductInterface() {
  std::lock_guard<std::mutex> lock(g_productMutex);
  if (!g_productLooked) {
    g_productLooked = true;
    std::string name = ZETOcommon::SysConfReader::Instance()->getText("udao/productLibrary");
    g_product = LoadProductInterface(name.empty() ? std::string("libstorehint.so") : name);
  }
  return g_product;
}

// Marks the lookup as done, so passing null means running without a plug-in instead of searching
// for one. The former product is not deleted.
void SetProductInterface(CProductInterface* product) {
  std::lock_guard<std::mutex> lock(g_productMutex);
  g_productLooked = true;
  g_product = product;
}

// The writes go through a volatile pointer because the compiler could drop plain ones to a string
// about to be cleared. They must come before clear(), which sets the length to zero and would
// leave nothing for the loop to cover.
void WipeString(std::string& s) {
  volatile char* p = s.empty() ? nullptr : &s[0];
  for (size_t i = 0; i < s.size(); ++i) p[i] = 0;
  s.clear();
}

// Settings the plug-in adds to a connection: default database name, SSL mode.
static bool ProductSetting(const char* key, std::string& value) {
  CProductInterface* p = GetProductInterface();
  if (p == nullptr) return false;
  std::map<std::string, refl::CValue> settings;
  if (!p->GetDBExtendedSettings(settings)) return false;
  auto it = settings.find(key);
  if (it == settings.end() || it->second.IsNull()) return false;
  // Assigned before the test, so an empty setting also empties the caller's value, though the
  // result is false.
  value = it->second.As_std_string();
  return !value.empty();
}

std::string DefaultDbName() {
  std::string name = ZETOcommon::SysConfReader::Instance()->getText("defaultDatabase");
  if (name.empty() && !ProductSetting("defaultDBName", name)) name.clear();
  return name.empty() ? std::string("tolva") : name;
}

// Starts from a blank ds, so nothing of an earlier use remains. The key uses the name in lower
// case, so "Main" and "main" give the same one, while dbName keeps its spelling.
bool ResolveDataSource(const std::string& dbName, CDataSource& ds, std::string& error) {
  auto* conf = ZETOcommon::SysConfReader::Instance();
  ds = CDataSource();
  ds.dbName = dbName;
  if (!IsBareName(dbName)) {
    error = "invalid database name: " + dbName;
    return false;
  }
  std::string type = ConfigType(dbName);
  // A database without a configured type is taken as SQLite.
  if (type.empty() || type == "sqlite" || type == "sqlite3") {
    ds.dialect = Dialect::Sqlite;
    ds.dataDir = conf->getDataDir();
    if (ds.dataDir.empty()) ds.dataDir = ".";
    ds.key = "sqlite|" + ds.dataDir + "|" + Lower(dbName);
    return true;
  }
  if (type == "postgresql" || type == "postgres" || type == "pgsql") {
    ds.dialect = Dialect::Postgres;
    ds.host = conf->getDBAccessHost(dbName, 0);
    int port = conf->getDBAccessPort(dbName, 0);
    // An empty port is left out by CPgConnection::Open, and libpq then uses its default.
    ds.port = port > 0 ? std::to_string(port) : std::string();
    ds.user = conf->getDBUserName(dbName, 0);
    // The plug-in's answer goes into the database name; host and port still come from the
    // configuration.
    CProductInterface* p = GetProductInterface();
    if (p == nullptr || !p->GetDBServerAddress(ds.pgDatabase, dbName))
      ds.pgDatabase = conf->getDBServiceName(dbName, 0);
    // Anything but the two accepted words disables SSL. A plug-in value then overrides this in
    // both directions: "required" here with "0" from the plug-in ends as "disable".
    std::string ssl = Lower(conf->getText("sslmode")), productSsl;
    ds.sslmode = (ssl == "required" || ssl == "require") ? "require" : "disable";
    // The plug-in's SSL mode: "0" disabled, "2" required, "1" whatever the server offers.
    if (ProductSetting("SSLMODE", productSsl))
      ds.sslmode = productSsl == "2" ? "require" : productSsl == "1" ? "prefer" : "disable";
    // The name belongs in the key although several names can share one server database: each
    // connection sets its search path to the schema of its own name.
    ds.key =
        "pg|" + ds.host + "|" + ds.port + "|" + ds.pgDatabase + "|" + ds.user + "|" + ds.sslmode + "|" + Lower(dbName);
    return true;
  }
  error = "database " + dbName + " has an unsupported type \"" + type + "\" (sqlite or postgresql)";
  return false;
}

// The plug-in's password is used as it comes; only the configured one is deciphered. The caller
// passes in its configured user, which is replaced only by a non-empty one from the plug-in.
// Having no configured password is no error.
bool FetchPassword(const std::string& dbName, std::string& password, std::string& user, std::string& error) {
  password.clear();
  CProductInterface* p = GetProductInterface();
  if (p != nullptr) {
    std::string u;
    if (p->GetDBUserAndPassword(u, password, dbName)) {
      if (!u.empty()) user = u;
      return true;
    }
  }
  std::string enciphered = ZETOcommon::SysConfReader::Instance()->getDBPassword(dbName, 0);
  if (enciphered.empty()) return true;
  dao::PasswordDecipherFn fn = g_decipher.load();
  if (fn == nullptr) {
    WipeString(enciphered);
    error = "the password of database " + dbName + " is enciphered and no decipher function is installed";
    return false;
  }
  int rc = fn(enciphered, password);
  WipeString(enciphered);
  if (rc != 0) {
    // The decipher function may have written part of the password before it failed.
    WipeString(password);
    error = "the password of database " + dbName + " cannot be deciphered (code " + std::to_string(rc) + ")";
    return false;
  }
  return true;
}

// A plug-in code of 0 counts as having none, and the general statement error is used.
int64_t FailureCode() {
  CProductInterface* p = GetProductInterface();
  if (p != nullptr) {
    int64_t c = p->GetProductErrorCode(1);
    if (c != 0) return c;
  }
  return dao::DAO_ERR_STATEMENT;
}

void LogWarn(const std::string& text) {
  CProductInterface* p = GetProductInterface();
  if (p != nullptr) p->LogWarning(text.c_str());
  // The text is an argument and not the format, so a percent sign in a message is harmless.
  ZetoHostLog(ZETO_HLOG_WARN, "dao", "%s", text.c_str());
}

void LogDebug(const std::string& text) {
  if (ZetoHostLogGetLevel() > ZETO_HLOG_DEBUG) return;
  ZetoHostLog(ZETO_HLOG_DEBUG, "dao", "%s", text.c_str());
}

// The configuration comes before the catalogue: "x" is read as "udao/x" first. An empty entry
// there counts as not set.
bool CXdaoHelper::GetGlobalSettingText(const std::string& name, std::string& value) {
  std::string v = ZETOcommon::SysConfReader::Instance()->getText("udao/" + name);
  if (!v.empty()) {
    value = v;
    return true;
  }
  return FindCatalogueSetting(name, value);
}

bool CXdaoHelper::GetGlobalSetting(const std::string& name, refl::CValue& value) {
  std::string text;
  if (!GetGlobalSettingText(name, text)) return false;
  value.ReadFrom(text);
  return true;
}

}  // namespace impl_dao

namespace dao {
// Takes effect from the next password fetched; connections already open are untouched. Null
// removes the function.
void SetPasswordDecipher(PasswordDecipherFn fn) { impl_dao::g_decipher.store(fn); }
PasswordDecipherFn GetPasswordDecipher() { return impl_dao::g_decipher.load(); }
}  // namespace dao
