#include "ServiceProcInfoCatache.h"

#include <cstdlib>
#include <new>
#include <sstream>

#include "AsnCodec.h"
#include "CAsnCmd.h"
#include "CProcID.h"
#include "LogProcess.h"
#include "PlinthTrace.h"
#include "SysConfReader.h"
#include "WardenMoni.h"
#include "ZetoAppMgr.h"
#include "ZetoTaskMgr.h"
#include "serviceinfo.h"

namespace {
constexpr unsigned long kGetServiceInfoCmd = 4193243;
constexpr uint16_t kServiceMonitorProc = 3006;
constexpr uint8_t kTimerTaskMgr = 201;
constexpr int kQueryTimeoutSec = 60;
constexpr long kRefreshSec = 300;
}  // namespace

ServiceProcInfoCatache* ServiceProcInfoCatache::Instance() {
  static ServiceProcInfoCatache* instance = new ServiceProcInfoCatache();
  return instance;
}

ServiceProcInfoCatache::Map ServiceProcInfoCatache::Snapshot() const {
  std::shared_lock<std::shared_mutex> lock(m_lock);
  return m_map;
}

void ServiceProcInfoCatache::Merge(const Map& fresh) {
  std::unique_lock<std::shared_mutex> lock(m_lock);
  for (const auto& kv : fresh) m_map[kv.first] = kv.second;
}

void ServiceProcInfoCatache::Clear() {
  std::unique_lock<std::shared_mutex> lock(m_lock);
  m_map.clear();
}

int RefreshAllProcCatche(ServiceProcInfoCatache* cache) {
  Plinth::Trace("start to RefreshAllProcCatche");
  asn_serviceinfo::AsnGetServiceInfoReq req;
  req.iUserID = 0;
  req.appName = "";
  asn_serviceinfo::AsnGetServiceInfoRsp rsp;
  int ret = CAsnPhyCmd::Exec(kGetServiceInfoCmd, req, rsp, CProcID(kServiceMonitorProc, 0), kQueryTimeoutSec, 0, 0);
  if (ret != 0 || static_cast<long long>(rsp.iResult) != 0) {
    Plinth::Trace("Get All App failed. error=%d.", ret);
    return ret != 0 ? ret : static_cast<int>(static_cast<long long>(rsp.iResult));
  }
  const std::string ip = ZETOcommon::SysConfReader::Instance()->getLocalServiceIP();
  ServiceProcInfoCatache::Map fresh;
  for (const asn_serviceinfo::AsnServiceInfo& app : rsp.serviceInfoList) {
    for (const asn_serviceinfo::AsnProcessInfo& p : app.processInfoList) {
      ServiceProcRecord r;
      r.processType = p.processType.str();
      r.processName = r.processType;
      r.serviceName = app.appName.str();
      r.serverIP = ip;
      r.processID = static_cast<int32_t>(static_cast<long long>(p.processID));
      r.processHandle = static_cast<int32_t>(static_cast<long long>(p.processHandle));
      r.status = static_cast<int32_t>(static_cast<long long>(p.status));
      fresh[ip].push_back(r);
    }
  }
  cache->Merge(fresh);
  Plinth::Trace("end of RefreshAllProcCatche");
  return 0;
}

void GetServiceProcInfoFromCatche(ServiceProcInfoCatache* cache, AsnMoniUserID*, AsnMoniGetAllProcInfoAck* rsp) {
  std::shared_lock<std::shared_mutex> lock(cache->m_lock);
  if (cache->m_map.empty()) {
    Plinth::Trace("right now the ServiceProcInfoCatache is empty, refresh it");
    lock.unlock();
    RefreshAllProcCatche(cache);
    StartServiceProcInfoCatacheTimer();
    return;
  }
  Plinth::Trace("find ServiceProcInfoCatache, back it to rsp");
  rsp->ulResult = 0;
  std::ostringstream log;
  log << "RSP:";
  for (const auto& kv : cache->m_map) {
    AsnMoniOneSvrProcInfo* svr = rsp->oMoniAllProcInfo->Append();
    svr->strServerName = "ZPV";
    svr->strIP = kv.first;
    svr->bMainMoni = 1;
    for (const ServiceProcRecord& r : kv.second) {
      AsnMoniOneProcInfo* p = svr->oMoniOneProcInfoList.Append();
      p->iProcState = r.status;
      p->iStaticProcID = r.processID;
      p->iStaticProcHandle = r.processHandle;
      p->iProcHandle = r.processHandle;
      p->strProcName = r.processName;
      p->strServiceName = r.serviceName;
      log << "iProcState=" << r.status << ",iStaticProcID=" << r.processID << ",iStaticProcHandle=" << r.processHandle
          << ",iProcHandle=" << r.processHandle << ",strProcName=" << r.processName
          << ",strServiceName=" << r.serviceName << "\n";
    }
  }
  LogProcess::Debug(log.str(), LocationInfo(__FILE__, __func__, __LINE__));
}

int StartServiceProcInfoCatacheTimer() {
  Plinth::Trace("[StartServiceProcInfoCatacheTimer] start");
  ServiceProcInfoCatache* cache = ServiceProcInfoCatache::Instance();
  // One timer per process, however many requests find the cache empty at once.
  std::lock_guard<std::mutex> guard(cache->m_timerMutex);
  if (cache->m_bTimerStarted) {
    Plinth::Trace("[StartServiceProcInfoCatacheTimer] the timer runs already");
    return 0;
  }
  ZetoAppMgr* app = ZetoAppMgr::Instance();
  if (app->FindTaskMgrByID(kTimerTaskMgr) == nullptr) {
    auto* mgr = new (std::nothrow) ZetoGnlTaskMgr(app, ZetoGetThrMgr(), kTimerTaskMgr, 1);
    if (mgr == nullptr) {
      LogProcess::Info("pTaskMgr new failed .", LocationInfo(__FILE__, __func__, __LINE__));
      return -1;
    }
    // A task manager that cannot start leaves the process without its
    // threads: the process ends.
    if (mgr->InitEnv() == 0) {
      Plinth::Trace("Initialize gatehouse task manager 201 fail!\n");
      ZetoAppMgr::Destroy();
      delete mgr;
      std::exit(1);
    }
    if (app->TMInsertTaskMgr(mgr, true) != 0) delete mgr;
  } else {
    Plinth::Trace("the task manager 201 has been Initialized!");
  }
  ZetoTaskMgr* mgr = app->FindTaskMgrByID(kTimerTaskMgr);
  if (mgr == nullptr) {
    Plinth::Trace("[StartServiceProcInfoCatacheTimer] can not find taskmgr=%d.", kTimerTaskMgr);
    return -1;
  }
  int rc = -2;
  auto* task = new (std::nothrow) ServiceProcInfoTimer(mgr);
  if (task == nullptr) {
    Plinth::Trace("[StartServiceProcInfoCatacheTimer] no memory to new task");
  } else {
    Plinth::Trace("the serverinfocatche timer is start successed!");
    task->SetTaskID(static_cast<uint16_t>(mgr->AllocReqID()));
    if (!mgr->TMInitInsertTask(task)) {
      delete task;
      Plinth::Trace("[StartServiceProcInfoCatacheTimer] cannot insert the timer task");
    } else if (task->InitTimer()) {
      cache->m_bTimerStarted = true;
      rc = 0;
    }
  }
  Plinth::Trace("[StartServiceProcInfoCatacheTimer] end");
  return rc;
}

ServiceProcInfoTimer::ServiceProcInfoTimer(ZetoTaskMgr* mgr) : ZetoGnlTask(mgr, "ServiceProcInfoTimer") {}

bool ServiceProcInfoTimer::InitTimer() {
  m_lTimerId = SetTaskTimeInterval(1);
  if (m_lTimerId == -1) {
    Plinth::Trace("[ServiceProcInfoTimer]InitTimer failed .");
    return false;
  }
  return true;
}

int ServiceProcInfoTimer::ZetoTaskTimeInterval(long timerId) {
  Plinth::Trace("[ServiceProcInfoTimer]enter ref func");
  if (timerId != m_lTimerId) return 0;
  try {
    DelTaskTimeInterval(timerId);
    RefreshAllProcCatche(ServiceProcInfoCatache::Instance());
    m_lTimerId = SetTaskTimeInterval(kRefreshSec);
    if (ZetoSetTaskState(5) == 0) Plinth::Trace("[ServiceProcInfoTimer]timer set state error");
  } catch (...) {
    Plinth::Trace("[ServiceProcInfoTimer]found an error in ref func");
    m_lTimerId = SetTaskTimeInterval(kRefreshSec);
    if (ZetoSetTaskState(5) == 0) Plinth::Trace("[ServiceProcInfoTimer]timer set state error in catch");
  }
  return 0;
}
