// The module "patron" of the inventory process: its whole service is the
// interface "NMLDataBaseAccessIF" over the customer table.
#include <ios>
#include <sstream>

#include "CustomerDBI.h"
#include "DaoCatalogue.h"
#include "ModuleMgr.h"
#include "NMLDataBaseAccessIF.h"
#include "VUDOTrace.h"

namespace {

constexpr uint64_t kVersion = 0x2010101;
const char* const kName = "NMLDataBaseAccessIF";

class NMLDataBaseAccessIFImpl : public NMLDataBaseAccessIF {
 public:
  std::string GetInterfaceName() override { return kName; }
  uint64_t GetInterfaceVersion() override { return kVersion; }
  bool IsMatch(const std::string& name, uint64_t& version) override { return name == kName && version == kVersion; }

  uint32_t CreateTempTable(std::string& tableName, const char* columnName, const std::vector<int32_t>& ids) override {
    return patron::CDBI().CreateTempTable(tableName, columnName, ids);
  }
  std::string IntToString(int32_t value, uint8_t base) override {
    std::ostringstream out;
    if (base == 10) {
      out << value;
    } else if (base == 16) {
      out << std::hex << static_cast<uint32_t>(value);
    } else if (base == 8) {
      out << std::oct << static_cast<uint32_t>(value);
    } else {
      return std::string();
    }
    return out.str();
  }
  uint32_t GetId(int32_t idType, int32_t& id, int32_t count) override {
    return patron::CDBI().GetId(idType, id, count);
  }
  uint32_t GetId(int32_t idType, int32_t& id) override { return patron::CDBI().GetId(idType, id); }
  uint32_t ReservedOp1() override { return 0; }
  uint32_t ReservedOp2() override { return 0; }

  uint32_t AddCustomer(const TNCustomerInfo& c) override { return patron::CustomerDBI().AddCustomer(c); }
  uint32_t AddCustomerInTransaction(TNCustomerInfo& c,
                                    const std::function<uint32_t(TNCustomerInfo&)>& prepare) override {
    return patron::CustomerDBI().AddCustomerInTransaction(c, prepare);
  }
  uint32_t BatchAddCustomer(const std::list<TNCustomerInfo>& c) override {
    return patron::CustomerDBI().BatchAddCustomer(c);
  }
  uint32_t ImportCustomerInfo(const std::list<TNCustomerInfo>& c, std::list<TNCustomerInfo>& r) override {
    return patron::CustomerDBI().ImportCustomerInfo(c, r);
  }
  uint32_t DeleteCustomer(int32_t id) override { return patron::CustomerDBI().DeleteCustomer(id); }
  uint32_t UpdateCustomer(const TNCustomerInfo& c) override { return patron::CustomerDBI().UpdateCustomer(c); }
  uint32_t UpdateCustomerInTransaction(TNCustomerInfo& c,
                                       const std::function<uint32_t(TNCustomerInfo&)>& prepare) override {
    return patron::CustomerDBI().UpdateCustomerInTransaction(c, prepare);
  }
  uint32_t GetCustomerByID(int32_t id, TNCustomerInfo& c) override {
    return patron::CustomerDBI().GetCustomerByID(id, c);
  }
  uint32_t GetCustomerByName(const std::string& name, TNCustomerInfo& c) override {
    return patron::CustomerDBI().GetCustomerByName(name, c);
  }
  uint32_t GetAllCustomer(std::list<TNCustomerInfo>& c) override { return patron::CustomerDBI().GetAllCustomer(c); }
  uint32_t GetAllCustomerName(std::list<TNCustomerIDAndName>& p) override {
    return patron::CustomerDBI().GetAllCustomerName(p);
  }
  uint32_t GetCustomerNameByID(std::list<TNCustomerIDAndName>& p, const std::list<int32_t>& ids) override {
    return patron::CustomerDBI().GetCustomerNameByID(p, ids);
  }
  uint32_t GetCustomerIDByName(std::list<TNCustomerIDAndName>& p, const std::list<std::string>& names) override {
    return patron::CustomerDBI().GetCustomerIDByName(p, names);
  }
  uint32_t GetCustomerByID(const std::vector<int32_t>& ids, std::list<TNCustomerInfo>& c) override {
    return patron::CustomerDBI().GetCustomerByID(ids, c);
  }
};

// The interface table, ended by an empty entry.
ModuleInterface* g_interfaces[2] = {nullptr, nullptr};

class patronModule : public ModuleObject {
 public:
  patronModule() {
    ModuleMgr::Instance()->RegisterModule(this);
    g_interfaces[0] = new NMLDataBaseAccessIFImpl();
    patron::State();
  }
  ~patronModule() override = default;
  std::string GetModuleName() override { return "patron"; }
  int GetModuleID() override { return 900; }
  int Init() override {
    VUDO_util::TESimpleTimeGuard guard("Init patron");
    m_state = 1;
    return 0;
  }
  int Stop() override {
    m_state = 3;
    return 0;
  }
  ModuleInterface* QueryInterface(const std::string& name, uint64_t& version) override {
    for (ModuleInterface** p = g_interfaces; *p != nullptr; ++p)
      if ((*p)->IsMatch(name, version)) return *p;
    return nullptr;
  }
  void GetInterfaceList(std::list<ModuleInterface*>& interfaces) override {
    for (ModuleInterface** p = g_interfaces; *p != nullptr; ++p) interfaces.push_back(*p);
  }
  void ReleaseInterfaces() override {
    for (ModuleInterface** p = g_interfaces; *p != nullptr; ++p) {
      delete *p;
      *p = nullptr;
    }
  }
  int Fini() override { return 0; }

 private:
  int m_state = 0;
};

patronModule g_patron;

dao::CSpecifyPathOf_udao_xml_OnlyForPlugin_WhenLoadModule g_catalogue(dao::CataloguePathBesideModule(&g_catalogue,
                                                                                                     "sql/patron.xml"));
// The statement that makes the module's inventory tables, for the installation.
dao::CSpecifyPathOf_udao_xml_OnlyForPlugin_WhenLoadModule g_tables(dao::CataloguePathBesideModule(&g_tables,
                                                                                                  "sql/tables.xml"));

}  // namespace
