// A product plug-in for the tests: answers from fixed values and counts
// calls. It also brings a statement catalogue of its own.

#include <atomic>
#include <string>

#include "DaoCatalogue.h"
#include "DaoProduct.h"

namespace {

class CTestProduct : public impl_dao::CProductInterface {
 public:
  void LogError(const char*) override { ++errors; }
  void LogWarning(const char* text) override {
    ++warnings;
    last = text != nullptr ? text : "";
  }
  void LogDebug(const char*) override {}
  int64_t GetProductErrorCode(int result) override { return result != 0 ? 0x0B000099 : 0; }
  bool GetDBUserAndPassword(std::string&, std::string&, const std::string&) override { return false; }
  bool GetDBServerAddress(std::string&, const std::string&) override { return false; }
  bool GetDBExtendedSettings(std::map<std::string, refl::CValue>&) override { return false; }
  bool GetDBType(std::string& type, const std::string& dbName) override {
    ++typeQueries;
    if (dbName == "PluginMadeDB") {
      type = "nosuchserver";
      return true;
    }
    return false;
  }
  void NormalizeSql(std::string&) override {}

  std::atomic<int> errors{0}, warnings{0}, typeQueries{0};
  std::string last;
};

CTestProduct g_product;

// The library's statements, installed beside it and registered at load.
dao::CSpecifyPathOf_udao_xml_OnlyForPlugin_WhenLoadModule g_catalogue(
    dao::CataloguePathBesideModule(&g_product, "sql/test_udao_module.xml"));

}  // namespace

extern "C" __attribute__((visibility("default"))) impl_dao::CProductInterface* GetProductInterfaceForUDAO() {
  return &g_product;
}
extern "C" __attribute__((visibility("default"))) int TestProductTypeQueries() { return g_product.typeQueries; }
extern "C" __attribute__((visibility("default"))) int TestProductWarnings() { return g_product.warnings; }
