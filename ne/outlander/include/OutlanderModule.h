#pragma once
// The module "outlander" (100) of process 3022: its nine commands on task
// manager 10, its start-up (event manager, the inventory-union topic
// consumer) and its stop, which ends topic consumption.
#include <list>
#include <string>

#include "ModuleMgr.h"

class ZetoGnlTask;
class ZetoTaskMgr;

// The task manager that serves every command of the module.
constexpr unsigned char OUTLANDER_TASK_MGR = 10;
// The consumer group and the topic of the inventory union.
constexpr const char* OUTLANDER_KAFKA_GROUP = "HearthService";
constexpr const char* OUTLANDER_KAFKA_TOPIC = "InvUnionInterfaceService_mes";

class outlander : public ModuleObject {
 public:
  ~outlander() override = default;
  std::string GetModuleName() override { return "outlander"; }
  int GetModuleID() override { return 100; }
  // 0, or -1 without task manager 10 (nothing set up then).
  int Init() override;
  // Ends topic consumption for good; the state becomes 3. Called by the host
  // when the modules are finalised, so consumption lasts until shutdown.
  int Stop() override { return Start(); }
  int Start();
  int Fini() override { return 0; }
  // 0 loaded, 1 initialised, 3 stopped.
  int State() const { return m_iState; }

 private:
  int m_iState = 0;
};

// The task factory of every command: a generic task named "ZetoGnlTask" on
// the given task manager; the task framework owns it.
ZetoGnlTask* CreateGnlTask(ZetoTaskMgr* mgr);

// The connection settings of a database as the event manager takes them. The
// user and the password are wiped (0xCC bytes) before the set is released.
struct OutlanderDBParaSet {
  std::string strLib;
  std::string strServiceName;
  std::string strUser;
  std::string strPassword;
  std::string strDBName;
  ~OutlanderDBParaSet();
};

// Overwrites every byte of the text with 0xCC (kept length).
void OutlanderWipe(std::string& secret);
// The settings of database `dbName` into `set`: 0, or -1 (set untouched) when
// the configuration has none. The credentials of the settings read are wiped.
int FrmGetDBPara(const std::string& dbName, OutlanderDBParaSet& set);
