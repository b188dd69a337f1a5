// The data-access product interface of the plug-in's process: libstorehint's,
// opened by name, with its log output routed to the host trace client.

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "DaoProduct.h"
#include "trace/RekeyerTrace.h"

namespace {

const char* const kLibrary = "libstorehint.so";
const char* const kEntry = "GetProductInterfaceForUDAO";

using rekeyer_detail::Trace;

class CProductInterfaceTolva : public impl_dao::CProductInterface {
 public:
  explicit CProductInterfaceTolva(impl_dao::CProductInterface* wrapped) : m_wrapped(wrapped) {}
  virtual ~CProductInterfaceTolva() = default;

  void LogError(const char* text) override { Trace(5, "%s", text); }
  void LogWarning(const char* text) override { Trace(5, "%s", text); }
  void LogDebug(const char* text) override { Trace(3, "%s", text); }
  int64_t GetProductErrorCode(int result) override { return m_wrapped->GetProductErrorCode(result); }
  bool GetDBUserAndPassword(std::string& user, std::string& password, const std::string& dbName) override {
    return m_wrapped->GetDBUserAndPassword(user, password, dbName);
  }
  bool GetDBServerAddress(std::string& address, const std::string& dbName) override {
    return m_wrapped->GetDBServerAddress(address, dbName);
  }
  bool GetDBExtendedSettings(std::map<std::string, refl::CValue>& settings) override {
    return m_wrapped->GetDBExtendedSettings(settings);
  }
  bool GetDBType(std::string& type, const std::string& dbName) override { return m_wrapped->GetDBType(type, dbName); }
  void NormalizeSql(std::string& sql) override { m_wrapped->NormalizeSql(sql); }

 private:
  impl_dao::CProductInterface* m_wrapped;
};

// By name (the library's own search path: beside it when installed), then
// in the folders of TOLVA_MODULE_PATH.
void* OpenLibrary() {
  if (void* h = dlopen(kLibrary, RTLD_LAZY | RTLD_GLOBAL)) return h;
  const char* path = std::getenv("TOLVA_MODULE_PATH");
  std::string dirs = path != nullptr ? path : "";
  size_t start = 0;
  while (start <= dirs.size() && !dirs.empty()) {
    size_t end = dirs.find(':', start);
    std::string dir = dirs.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (!dir.empty()) {
      if (void* h = dlopen((dir + "/" + kLibrary).c_str(), RTLD_LAZY | RTLD_GLOBAL)) return h;
    }
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return nullptr;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) impl_dao::CProductInterface* GetProductInterfaceForUDAO() {
  void* h = OpenLibrary();
  if (h == nullptr) {
    Trace(5, "open %s failed", kLibrary);
    return nullptr;
  }
  auto entry = reinterpret_cast<impl_dao::GetProductInterfaceFn>(dlsym(h, kEntry));
  if (entry == nullptr) {
    Trace(5, "%s failed", kEntry);
    dlclose(h);
    return nullptr;
  }
  impl_dao::CProductInterface* wrapped = entry();
  if (wrapped == nullptr) return nullptr;
  static CProductInterfaceTolva s_wrapper(wrapped);
  return &s_wrapper;
}
