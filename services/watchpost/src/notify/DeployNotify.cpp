#include "DeployNotify.h"

#include <cstdlib>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <sstream>

#include "AsnInt.h"
#include "CAsnCmd.h"
#include "DeploymentFactory.h"
#include "LocationInfo.h"
#include "LogProcess.h"
#include "NotifyTask.h"
#include "OnAsnCmdRecvLog.h"
#include "PlinthTrace.h"
#include "SatchelCaller.h"
#include "ZetoSingleton.h"
#include "ZetoTask.h"
#include "ZetoTaskCreator.h"
#include "asnreload.h"
#include "serviceinfo.h"

namespace {

LocationInfo Loc(const char* function, int line) { return LocationInfo("deploy_subscrib", function, line); }

void Broadcast(unsigned long code, const AsnType& req, const std::list<CProcID>& targets) {
  CAsnBcastCmd* cmd = new CAsnBcastCmd(code, req, targets, 60, 0);
  cmd->Send(nullptr);
  cmd->Destroy();
}

void RaiseOwnerRefresh() {
  if (NotifyTask* task = GetNotifyTask()) task->SetNeedNotify();
}

AsnType* NewReloadCmdReq() { return new AsnInt(0); }

// Makes every deployed process reload: server processes only, as the
// publication-change resource.
void OnReloadCmdInfo(AsnType*, AsnType*, ZetoGnlTask* task) {
  OnAsnCmdRecvLog(QEVENT_RELOAD_CMDINFO);
  if (const uint32_t rc = ns_satchel::CheckRequestCaller(task, ns_satchel::CallerNeed::kServer); rc != 0) {
    LogProcess::Warn("QEVENT_RELOAD_CMDINFO refused: not from a server process", Loc("OnReloadCmdInfo", __LINE__));
    return;
  }
  asn_serviceinfo::AsnNotifyServiceInfoReq req;
  req.type.Set(1);
  std::list<CProcID> targets;
  CollectNotifyTargets({"MCService", "WardtowerService"}, targets);
  Plinth::Trace("QEVENT_RELOAD_CMDINFO: send broadcast FRAMECMDCODE_RELOAD_SVC_INFO");
  Broadcast(FRAMECMDCODE_RELOAD_SVC_INFO, req, targets);
  Plinth::Trace("QEVENT_RELOAD_CMDINFO: send broadcast FRAMECMDCODE_RELOAD_STATIC_DATA");
  NotifyStaticLoad(targets);
}

CRegisterAsnCmd_WhenLoadModule g_reloadCmd(QEVENT_RELOAD_CMDINFO, &NewReloadCmdReq, nullptr, 1, &CreateZetoGnlTask,
                                           &OnReloadCmdInfo, false);

}  // namespace

extern "C" {
__attribute__((visibility("default"))) int cmdcode___11546191 = 11546191;
}

void CollectNotifyTargets(const std::set<std::string>& filtered, std::list<CProcID>& targets) {
  DeploymentFactory* store = DeploymentFactory::Instance();
  std::string notifying, filtering;
  {
    std::unique_lock<std::shared_mutex> lock(store->AppLock());
    for (const auto& [name, app] : store->Apps()) {
      if (filtered.count(name) != 0) {
        filtering += "AppName=" + name + ";";
        continue;
      }
      for (const auto& p : app.Processes) {
        uint16_t n = static_cast<uint16_t>(p.ProcessID);
        uint16_t h = static_cast<uint16_t>(p.ProcessHandle);
        if (n == 0 || (n == 3006 && !(h >= 1 && h <= 10000))) continue;
        targets.emplace_back(n, h);
        notifying += "PType=" + std::to_string(n) + ",PHD=" + std::to_string(h) + "|";
      }
    }
  }
  if (!targets.empty())
    Plinth::Trace("%s.", ("notifing client info:" + notifying + "filtering client info:" + filtering).c_str());
}

void DumpNotifyServiceInfo(const std::string& prefix, const asn_serviceinfo::AsnNotifyServiceInfoReq& req) {
  std::ostringstream os;
  os << "change type:" << static_cast<long long>(req.type) << ";\n";
  for (auto* n = req.serviceInfoList.FirstNode(); n != nullptr; n = n->next) {
    const auto* app = static_cast<const asn_serviceinfo::AsnServiceInfo*>(n->data);
    os << "AppName=" << app->appName.str() << ";subsys=" << app->subSystem.str() << ";";
    for (auto* m = app->processInfoList.FirstNode(); m != nullptr; m = m->next) {
      const auto* p = static_cast<const asn_serviceinfo::AsnProcessInfo*>(m->data);
      os << "PType=" << p->processType.str() << "; PID=" << static_cast<long long>(p->processID)
         << ";PHD=" << static_cast<long long>(p->processHandle) << ";status=" << static_cast<long long>(p->status);
    }
    os << "\n";
  }
  Plinth::Trace("%s : %s.", prefix.c_str(), os.str().c_str());
}

void NotifyStaticLoad(const std::list<CProcID>& targets) {
  if (targets.empty()) {
    LogProcess::Warn("target ProcList is empty.", Loc("NotifyStaticLoad", __LINE__));
    return;
  }
  AsnReloadReq req;
  req.userID.Set(0);
  req.procID.Set(3006);
  req.procHandle.Set(0);
  req.loadType.Set(1);
  req.moduleList.Append()->Set("all");
  Broadcast(FRAMECMDCODE_RELOAD_STATIC_DATA, req, targets);
}

void NotifyClient(int type, const std::list<std::string>& appNames) {
  Plinth::Trace("notify client for deploying information.");
  asn_serviceinfo::AsnNotifyServiceInfoReq req;
  req.type.Set(type);
  DeploymentFactory* store = DeploymentFactory::Instance();
  {
    std::shared_lock<std::shared_mutex> lock(store->AppLock());
    for (const auto& name : appNames) store->FillServiceInfo(name, *req.serviceInfoList.Append());
  }
  DumpNotifyServiceInfo("Notify Type=" + std::to_string(type) + ": ", req);
  std::list<CProcID> targets;
  CollectNotifyTargets({}, targets);
  if (type != 1 && type != 2) return;
  NotifyStaticLoad(targets);
  targets.emplace_back(3003, 0);
  Broadcast(CMD_NOTIFY_CLIENT_SERVICE_INFO, req, targets);
}

std::string GetAppNameFromSourceClass(const std::string& text) {
  size_t colon = text.rfind(':');
  if (colon == std::string::npos) return "";
  std::string rest = text.substr(colon + 1);
  size_t dash = rest.rfind('-');
  if (dash == std::string::npos) return "";
  rest = rest.substr(0, dash);
  dash = rest.rfind('-');
  if (dash == std::string::npos) return "";
  return rest.substr(0, dash);
}

void NotifyReloadSvc(const std::string& sourceClass, int type) {
  Plinth::Trace("notify reload svc for deploying information.");
  asn_serviceinfo::AsnNotifyServiceInfoReq req;
  req.type.Set(type);
  std::string name = GetAppNameFromSourceClass(sourceClass);
  Plinth::Trace("Get app name from SourceClass,the app name is: %s", name.c_str());
  if (name.empty()) return;
  DeploymentFactory* store = DeploymentFactory::Instance();
  {
    std::shared_lock<std::shared_mutex> lock(store->AppLock());
    store->FillServiceInfo(name, *req.serviceInfoList.Append());
  }
  std::list<CProcID> targets;
  CollectNotifyTargets({name}, targets);
  DumpNotifyServiceInfo("Notify Type=" + std::to_string(type) + ": ", req);
  Broadcast(FRAMECMDCODE_RELOAD_SVC_INFO, req, targets);
  RaiseOwnerRefresh();
}

AppOnlineBcstEventStruct::AppOnlineBcstEventStruct() : m_groupPos(getAttributeCount()) {
  setAttributeCount(m_groupPos + 1);
}

AppOnlineBcstEventStruct::AppOnlineBcstEventStruct(const ZETOem::EventBase& received)
    : ZETOem::EventBase(received), m_groupPos(ATTR_BASE_COUNT) {}

std::string AppOnlineBcstEventStruct::getGroupName() const {
  // An attribute that holds no text, or an event without it, is a mismatch
  // named after the attribute.
  if (m_groupPos < getAttributeCount()) {
    const ZETOem::EventValue& v = getAttributeValue(m_groupPos);
    if (v.type == ZETOem::EVENT_VALUE_STRING) return v.s;
  }
  throw ZETOem::EventAttributeTypeMismatch("groupname", "const char*");
}

void AppOnlineBcstEventStruct::setGroupName(const std::string& name) {
  if (m_groupPos >= getAttributeCount()) setAttributeCount(m_groupPos + 1);
  setAttributeName(m_groupPos, "groupname");
  setAttribute(m_groupPos, name);
}

namespace {
ZetoSingleton<AppOnlineBcstEventHandler> g_consumer;
}  // namespace

// Made on first use and destroyed at process exit (its subscription and
// connection end there); the exit handler is registered once the consumer
// exists, so it runs before the statics the consumer was made with go.
AppOnlineBcstEventHandler* AppOnlineBcstEventHandler::Instance() {
  return g_consumer.Get([] {
    AppOnlineBcstEventHandler* consumer = new AppOnlineBcstEventHandler();
    std::atexit([] { g_consumer.Destroy(); });
    return consumer;
  });
}

AppOnlineBcstEventHandler::AppOnlineBcstEventHandler() : ZETOem::EventConsumerProxy(0, true, 1) {
  Plinth::Trace("AppOnlineBcstEventHandler::AppOnlineBcstEventHandler");
  subscribeEvent({"App_Online_Broadcast"});
}

AppOnlineBcstEventHandler::~AppOnlineBcstEventHandler() = default;

void AppOnlineBcstEventHandler::subscribeEvent(const std::list<std::string>& topics) {
  Plinth::Trace("AppOnlineBcstEventHandler::subscribeEvent");
  if (topics.empty()) {
    Plinth::Trace("eventConsumer::asynSubscribe: no topics.");
    return;
  }
  ZETOcommon::StringSeq seq;
  for (const auto& t : topics) seq.push_back(t);
  int rc = asynSubscribe("*", seq, "1==1");
  if (rc != 0) Plinth::Trace("eventConsumer::asynSubscribe: failed, ret=%d.", rc);
}

void AppOnlineBcstEventHandler::OnEvent(const ZETOem::EventBase& event) {
  AppOnlineBcstEventStruct e(event);
  Plinth::Trace("recvEvent %s %s.", e.getEventType().c_str(), e.getSourceClass().c_str());
  NotifyReloadSvc(e.getSourceClass(), 3);
}
