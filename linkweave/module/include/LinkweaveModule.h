#pragma once
// The module object of the fibre module: "linkweave", id 4600, with the one
// named interface TEFiberIF.

#include <cstdint>
#include <list>
#include <string>

#include "ModuleMgr.h"

namespace VUDO_util {
class ReliableEventHandler;
}

constexpr int LINKWEAVE_MODULE_ID = 4600;
// Task manager of the fibre commands and of the start-up timer tasks.
constexpr unsigned char FIBER_TASK_MGR = 8;
constexpr uint16_t FIBER_INIT_TASK_NO = 12;
constexpr uint16_t FIBER_INIT_TASK2_NO = 14;

class linkweave : public ModuleObject {
 public:
  linkweave() = default;
  ~linkweave() override = default;

  std::string GetModuleName() override;  // "linkweave"
  int GetModuleID() override;            // 4600
  // Registers the script interfaces, starts the timer tasks; state 1. -1 when
  // the script manager, the application manager or task manager 8 is missing.
  int Init() override;
  // Removes the command table, unregisters the script interfaces, state 3,
  // destroys the event handler.
  int Fini() override;
  // The interface-list entry matching name and version, or null.
  ModuleInterface* QueryInterface(const std::string& name, uint64_t& version) override;
  void GetInterfaceList(std::list<ModuleInterface*>& interfaces) override;
  // Destroys every interface of the list; the list is empty afterwards.
  void ReleaseInterfaces() override;
  int Exit() { return 0; }

  // Takes the event handler the module destroys at Fini.
  void SetEventHandler(VUDO_util::ReliableEventHandler* handler) { m_pEventHandler = handler; }
  VUDO_util::ReliableEventHandler* GetEventHandler() const { return m_pEventHandler; }

  int m_iState = 0;  // 0 loaded, 1 initialised, 3 finalised

 private:
  VUDO_util::ReliableEventHandler* m_pEventHandler = nullptr;
};

// The module object (static storage).
linkweave& GetLinkweaveModule();
// Load step: state 0, registration with ModuleMgr, the TEFiberIFImpl object
// as the first entry of the interface list.
void RegisterLinkweaveModule();
