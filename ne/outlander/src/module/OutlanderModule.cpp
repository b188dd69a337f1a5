// The module object, its start-up and stop, and the database settings it
// hands to the event manager.
#include "OutlanderModule.h"

#include <map>
#include <memory>

#include "OutlanderTopicHandler.h"
#include "SatchelUtil.h"
#include "securec.h"
#include "SysConfigureWrap.h"
#include "TEEventMgrEx.h"
#include "TNKafkaConsumerMgr.h"
#include "ThirdNETimer.h"
#include "VUDOTrace.h"
#include "ZetoAppMgr.h"
#include "ZetoTask.h"
#include "ZetoTaskMgr.h"

namespace {

void Assert(int line) {
  VUDO_util::GetDefaultDebugInterface()->Trace(1, "ASSERT: file %s, line %d assertion failed for '%s'.\n",
                                               "outlander_module", line, "false");
}

}  // namespace

ZetoGnlTask* CreateGnlTask(ZetoTaskMgr* mgr) { return new ZetoGnlTask(mgr, "ZetoGnlTask"); }

void OutlanderWipe(std::string& secret) { SecureWipe(secret); }

OutlanderDBParaSet::~OutlanderDBParaSet() {
  OutlanderWipe(strUser);
  OutlanderWipe(strPassword);
}

int FrmGetDBPara(const std::string& dbName, OutlanderDBParaSet& set) {
  ZETOcommonWrap::SysConfigure conf;
  std::map<std::string, std::string> info;
  // Wipes the credentials of the map on every way out, exceptions included.
  struct MapWiper {
    std::map<std::string, std::string>& m;
    ~MapWiper() {
      for (const char* key : {"adminPassword", "adminUser", "password", "user"}) {
        auto it = m.find(key);
        if (it != m.end()) OutlanderWipe(it->second);
      }
    }
  } wiper{info};
  // A configuration without the database answers an empty map.
  if (conf.getDBServerInfoByDBName(dbName, info) != 0 || info.empty()) {
    VUDO_util::TETrace("[FrmGetDBPara]getDBServerInfoByDBName fail");
    Assert(251);
    return -1;
  }
  auto value = [&info](const char* key) {
    auto it = info.find(key);
    return it == info.end() ? std::string() : it->second;
  };
  set.strLib = value("lib");
  set.strServiceName = value("serviceName");
  set.strUser = value("user");
  set.strPassword = value("password");
  set.strDBName = dbName;
  return 0;
}

int outlander::Init() {
  ns_satchel::HighLevelTimeLog timeLog("Init outlander");
  ZetoTaskMgr* tm = ZetoAppMgr::Instance()->FindTaskMgrByID(OUTLANDER_TASK_MGR);
  if (tm == nullptr) {
    VUDO_util::TETrace("[outlander::Init]FindTaskMgrByID NULL");
    Assert(114);
    return -1;
  }
  // The start-up run (its 2-second timer); the task manager keeps the task.
  auto* timer = new ThirdNETimer(tm, "TNInitFiberAlarmInfoTask");
  tm->TMInsertStaticTask(timer, 2);
  timer->InitTaskCmdReqProcess(nullptr);
  // The set's destructor wipes its user and password on every way out.
  OutlanderDBParaSet para;
  if (FrmGetDBPara("MCDB", para) != 0) VUDO_util::TETrace("[outlander::Init]FrmGetDBPara fail");
  // The event manager loads its subscriptions itself and takes no settings;
  // its result is not looked at.
  if (TEEventMgrEx* events = TEEventMgrEx::Instance(); events != nullptr) events->Init();
  RivudUduraKafkaAdapter::TNKafkaConsumerMgr::RegisterGroupName(OUTLANDER_KAFKA_GROUP);
  RivudUduraKafkaAdapter::TNKafkaConsumerMgr::Register(OUTLANDER_KAFKA_TOPIC,
                                                       std::make_shared<OutlanderTopicHandler>());
  RivudUduraKafkaAdapter::TNKafkaConsumerMgr::Start();
  m_iState = 1;
  return 0;
}

int outlander::Start() {
  RivudUduraKafkaAdapter::TNKafkaConsumerMgr::LogoutKafkaConsumer();
  m_iState = 3;
  return 3;
}
