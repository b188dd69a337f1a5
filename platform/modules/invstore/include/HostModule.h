#pragma once
// The module object of a host module: its name and id, the interfaces it
// offers, and an initialisation that prepares the inventory tables when the
// module reads them.

#include <list>
#include <memory>
#include <string>
#include <vector>

#include "ModuleMgr.h"

namespace ns_hostinv {

class HostModuleObject : public ModuleObject {
 public:
  // Registers the object with the module manager. usesTables: Init makes the
  // inventory tables when they are missing (and fails when it cannot).
  HostModuleObject(std::string name, int moduleID, bool usesTables);
  ~HostModuleObject() override;

  std::string GetModuleName() override { return m_strName; }
  int GetModuleID() override { return m_iModuleID; }
  int Init() override;
  int Fini() override;
  ModuleInterface* QueryInterface(const std::string& name, uint64_t& version) override;
  void GetInterfaceList(std::list<ModuleInterface*>& interfaces) override;
  void ReleaseInterfaces() override;

  // 0 created, 1 initialised, 3 finalised.
  int GetState() const { return m_iState; }

 protected:
  // Takes ownership of an interface the module offers.
  void AddInterface(ModuleInterface* itf) { m_interfaces.emplace_back(itf); }

 private:
  std::string m_strName;
  int m_iModuleID;
  bool m_bUsesTables;
  int m_iState = 0;
  std::vector<std::unique_ptr<ModuleInterface>> m_interfaces;
};

}  // namespace ns_hostinv
