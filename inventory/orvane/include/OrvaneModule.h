#pragma once
// The customer module object "orvane" (id 4000), loaded by name into the
// inventory process. Loading the library registers the object with the
// module manager and the 29-row command table (task manager 14) with the
// task creator; Init registers the "cfg-customer" script interface, loads
// the resource file and subscribes the receiver of the security manager's
// events (OrvaneEvents.h); Fini withdraws the first two.
#include <cstdint>
#include <list>
#include <string>

#include "ModuleMgr.h"

struct CmdTableEntry;
class ACE_RW_Thread_Mutex;
namespace VUDO_script {
class ScriptRegeisterIF;
struct TScriptRegRecord;
}  // namespace VUDO_script

constexpr int ORVANE_MODULE_ID = 4000;
constexpr unsigned char ORVANE_TASK_MGR = 14;
constexpr size_t ORVANE_CMD_COUNT = 29;

class orvane : public ModuleObject {
 public:
  std::string GetModuleName() override;  // "orvane"
  int GetModuleID() override;            // 4000
  // 0, state 1; -1 without script manager or message service (state 0).
  int Init() override;
  // Withdraws the script interface and the command table; state 3, returns 3.
  int Fini() override;
  // The module offers no named interface: always null.
  ModuleInterface* QueryInterface(const std::string& name, uint64_t& version) override;
  void GetInterfaceList(std::list<ModuleInterface*>& interfaces) override;
  void ReleaseInterfaces() override;

  uint32_t m_uiState = 0;  // 0 loaded, 1 initialised, 3 finalised
};

orvane& GetOrvaneModule();
// The module's reader/writer lock, made when the library is loaded and kept
// until the process ends; taken for writing by the free VPN id search only.
ACE_RW_Thread_Mutex& OrvaneModuleLock();
// The command table: ORVANE_CMD_COUNT rows and a row of zeros.
const CmdTableEntry* GetOrvaneCmdTable();
// The script registration record of "cfg-customer".
const VUDO_script::TScriptRegRecord& OrvaneScriptRecord();
// The script interface registered by Init (null before).
VUDO_script::ScriptRegeisterIF* OrvaneScriptIF();
