// The module "pimble" of the profile process: ten seconds after Init a
// one-shot timer registers the profile REST resources, starts the web server
// and installs the changed publication files.
#include "DaoCatalogue.h"
#include "ModuleMgr.h"
#include "PimbleProfile.h"
#include "PlinthTrace.h"
#include "ZetoAppMgr.h"
#include "ZetoProcess.h"
#include "ZetoTask.h"
#include "ZetoTaskMgr.h"

namespace {

constexpr uint8_t kTaskMgr = 1;
constexpr int kThreads = 8;
constexpr uint16_t kTimerTaskNo = 6;
constexpr long kDelaySec = 10;

class ProfileTimer : public ZetoGnlTask {
 public:
  explicit ProfileTimer(ZetoTaskMgr* mgr) : ZetoGnlTask(mgr, "ProfileTimer") {
    m_timerId = SetTaskTimeInterval(kDelaySec);
    ZetoSetTaskState(5);
  }
  ~ProfileTimer() override = default;

  int ZetoTaskTimeInterval(long timerId) override {
    if (ZetoIsExit() || timerId != m_timerId) return 0;
    DelTaskTimeInterval(m_timerId);
    Plinth::Trace("step into init profile timer!");
    if (PROFILE_INIT::DeployInit() != 0) Plinth::Trace("init Profile resource failed !");
    return 0;
  }

 private:
  long m_timerId = -1;
};

class pimble : public ModuleObject {
 public:
  pimble() { ModuleMgr::Instance()->RegisterModule(this); }
  ~pimble() override = default;
  std::string GetModuleName() override { return "pimble"; }
  int GetModuleID() override { return 1; }
  int Init() override {
    Plinth::Trace("step into init profile!");
    ZetoAppMgr* app = ZetoAppMgr::Instance();
    auto* mgr = new ZetoGnlTaskMgr(app, ZetoGetThrMgr(), kTaskMgr, kThreads);
    if (mgr->InitEnv() == 0) {
      delete mgr;
      Plinth::Trace("[pimble] pTaskMgr.InitEnv failed!");
      return 0x4200001E;
    }
    app->TMInsertTaskMgr(mgr, true);
    ZetoTaskMgr* tm = app->FindTaskMgrByID(kTaskMgr);
    if (tm == nullptr) tm = mgr;
    auto* timer = new ProfileTimer(tm);
    tm->TMInsertStaticTask(timer, kTimerTaskNo);
    timer->InitTaskCmdReqProcess(nullptr);
    Plinth::Trace("step out init profile!");
    return 0;
  }
  int Stop() override { return 0; }
  int Fini() override { return 0; }
};

pimble g_pimble;

dao::CSpecifyPathOf_udao_xml_OnlyForPlugin_WhenLoadModule g_catalogue(dao::CataloguePathBesideModule(&g_catalogue,
                                                                                                     "sql/pimble.xml"));

}  // namespace
