#include "WatchpostModule.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <shared_mutex>

#include "DeployNotify.h"
#include "DeploymentFactory.h"
#include "LocationInfo.h"
#include "LogProcess.h"
#include "MonitorErrorManage.h"
#include "MonitorRest.h"
#include "NotifyTask.h"
#include "PlinthTrace.h"
#include "RestGroup.h"
#include "SysConfReader.h"
#include "TAO_POA_Initializer.h"
#include "ZETOWebServer.h"
#include "ZetoRes.h"

namespace {
const int g_poa = TAO_POA_Initializer::init();
WatchpostModule g_module;
// The module's table of named interfaces: it offers none.
std::list<ModuleInterface*> g_interfaces;
}  // namespace

WatchpostModule& GetWatchpostModule() { return g_module; }

WatchpostModule::WatchpostModule() {
  m_state = 0;
  ModuleMgr::Instance()->RegisterModule(this);
}

WatchpostModule::~WatchpostModule() = default;

uint32_t DeploymentFactory::init() {
  Plinth::Trace("DeploymentFactory::init");
  RegisterMonitorResources();
  if (ZETOWebServer* web = ZETOWebServer::Instance()) {
    int rc = web->start();
    if (rc != 0) Plinth::Trace("ZETOWebServer::Instance()->start, error=%d.", rc);
  }
  std::unique_lock<std::shared_mutex> lock(m_initLock);
  if (m_initialised != 0) return 0;
  std::list<std::string> names;
  uint32_t rc = InitDeployProcessInfo(names);
  if (rc == 0) {
    NotifyClient(1, names);
    m_initialised = 1;
  }
  return rc;
}

int WatchpostModule::Init() {
  std::printf("entry watchpost.\n");
  std::fflush(stdout);
  uint32_t rc = DeploymentFactory::Instance()->init();
  if (rc != 0) return static_cast<int>(rc);
  ZetoInitResMgr();
  const char* appRoot = std::getenv("APP_ROOT");
  if (appRoot == nullptr) {
    LogProcess::Warn("[GetResDesc]get env APP_ROOT faild.", LocationInfo("modulemgr", "Init", __LINE__));
  } else {
    std::string path = std::string(appRoot) + "/res/" + ZETOcommon::ZETOMsg::instance()->getLanguage() +
                       "/monitor_errorcode.properties";
    LogProcess::Info("init res path =" + path + ".", LocationInfo("modulemgr", "Init", __LINE__));
    ErrorManage::Instance()->InitResFile(path);
  }
  AppOnlineBcstEventHandler::Instance();
  if (InitNotifyTask(1, 1) != 0) return -1;
  if (NotifyTask* task = GetNotifyTask()) task->InitTaskCmdReqProcess(nullptr);
  NotifyReloadSvc("3006:0:Wardtower-0-0", 3);
  m_state = 1;
  return 0;
}

int WatchpostModule::Stop() {
  AppOnlineBcstEventHandler::Instance()->unsubscribe();
  ResetNotifyTask();
  m_state = 3;
  return m_state;
}

ModuleInterface* WatchpostModule::QueryInterface(const std::string& name, uint64_t& version) {
  for (ModuleInterface* i : g_interfaces)
    if (i->IsMatch(name, version)) return i;
  return nullptr;
}

void WatchpostModule::GetInterfaceList(std::list<ModuleInterface*>& interfaces) {
  interfaces.insert(interfaces.end(), g_interfaces.begin(), g_interfaces.end());
}

void WatchpostModule::ReleaseInterfaces() {
  for (ModuleInterface* i : g_interfaces) delete i;
  g_interfaces.clear();
}

int WatchpostModule::Fini() {
  Plinth::LoadMRBRestGroup();
  if (NotifyTask* task = GetNotifyTask()) task->SetNeedNotify();
  return 0;
}
