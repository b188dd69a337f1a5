#pragma once
// What the service monitor tells the other processes about the deployment:
// client notifications (4193244), service-information reloads (4193245) and
// static-data reloads (2256896), the "App_Online_Broadcast" consumer and
// command 11546191.
#include <list>
#include <set>
#include <string>

#include "CProcID.h"
#include "EventBase.h"
#include "EventConsumerProxy.h"

namespace asn_serviceinfo {
class AsnNotifyServiceInfoReq;
}

enum : unsigned long {
  FRAMECMDCODE_GET_SERVICE_INFO = 4193243,
  CMD_NOTIFY_CLIENT_SERVICE_INFO = 4193244,
  FRAMECMDCODE_RELOAD_SVC_INFO = 4193245,
  CMD_GET_RIGHT_INFO = 4193246,
  FRAMECMDCODE_RELOAD_STATIC_DATA = 2256896,
  QEVENT_RELOAD_CMDINFO = 11546191,
};

// The store's processes as targets, in name order, less the applications
// named in `filtered`, process number 0 and the service monitor's own
// process (3006 with a handle outside 1..10000).
void CollectNotifyTargets(const std::set<std::string>& filtered, std::list<CProcID>& targets);
void NotifyClient(int type, const std::list<std::string>& appNames);
void NotifyStaticLoad(const std::list<CProcID>& targets);
void NotifyReloadSvc(const std::string& sourceClass, int type);
std::string GetAppNameFromSourceClass(const std::string& text);
void DumpNotifyServiceInfo(const std::string& prefix, const asn_serviceinfo::AsnNotifyServiceInfoReq& req);

class AppOnlineBcstEventStruct : public ZETOem::EventBase {
 public:
  AppOnlineBcstEventStruct();
  explicit AppOnlineBcstEventStruct(const ZETOem::EventBase& received);
  // The "groupname" attribute; EventAttributeTypeMismatch("groupname",
  // "const char*") when it holds no text.
  std::string getGroupName() const;
  void setGroupName(const std::string& name);

 private:
  size_t m_groupPos;
};

class AppOnlineBcstEventHandler : public ZETOem::EventConsumerProxy {
 public:
  static AppOnlineBcstEventHandler* Instance();
  void subscribeEvent(const std::list<std::string>& topics);
  void OnEvent(const ZETOem::EventBase& event) override;
  ~AppOnlineBcstEventHandler() override;

 private:
  AppOnlineBcstEventHandler();
};
