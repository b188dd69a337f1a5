#pragma once
// The module "addrbroker" (id 180) and what its start-up makes: the two
// static tasks of task manager 16 (the daily expiry of pre-allocations and
// the answer to the daily timer), the daily timer, the event handler of the
// four NE and port events, and the pre-allocation REST resource.

#include <cstdint>
#include <map>
#include <string>

#include "TEEventHandler.h"
#include "ZetoTask.h"

class TEEventParam;

constexpr uint8_t ADDRBROKER_TASKMGRID = 16;
constexpr uint8_t ADDRBROKER_TASKMGRID2 = 17;
constexpr uint16_t ADDRBROKER_EXPIRY_TASK = 1;
constexpr uint16_t ADDRBROKER_FIX_TASK = 2;
constexpr uint32_t ADDRBROKER_DAY_TIMER_CODE = 1001;
constexpr int ADDRBROKER_MODULE_ID = 180;

// Configuration file of the module below the server root.
extern const char* const kIpAllocCfgFile;

// A key of the configuration file, or the default (logged).
std::string GetZetoTimerParam(const std::string& key, const std::string& defaultValue);

// Id of the daily timer set by Init (0 before).
extern long g_TimerID;

// Deletes expired pre-allocations once a day (task timer of 86400 s).
class CIpAllocTimeMgr : public ZetoGnlTask {
 public:
  CIpAllocTimeMgr(ZetoTaskMgr* mgr, const char* name);
  int ZetoTaskTimeInterval(long timerId) override;
  long GetTimerID() const { return m_lTimerID; }

  static constexpr long kPeriodSeconds = 86400;

 private:
  long m_lTimerID;
};

// Answers the daily timer message (code 1001) under the pool lock.
class IpAllocFixTimerTask : public ZetoTask {
 public:
  IpAllocFixTimerTask(ZetoTaskMgr* mgr, const char* name);
  int ZetoTaskCmdResp(ZetoErrorCode err, CmdMSG* msg) override;
  // Times the daily work ran (tests).
  int GetRuns() const { return m_nRuns; }

 private:
  int m_nRuns = 0;
};

// The handler of the NE created, NE changed, port changed and MPLS changed
// events: each adds or replaces used-address rows (conflict word 3).
class CAddrbrokerEventHandle : public TEEventHandler {
 public:
  using Handler = int (CAddrbrokerEventHandle::*)(unsigned long, TEEventParam*);

  CAddrbrokerEventHandle();
  ~CAddrbrokerEventHandle() override;
  int ReceiveEvent(unsigned long eventId, unsigned long subId, TEEventParam* param) override;
  void Add(unsigned long eventId, Handler handler) { m_mapHandlers[eventId] = handler; }

  int OnCreateNE(unsigned long subId, TEEventParam* param);
  int OnNEInfoChg(unsigned long subId, TEEventParam* param);
  int OnPortInfoChg(unsigned long subId, TEEventParam* param);
  int OnMplsInfoChg(unsigned long subId, TEEventParam* param);

  static constexpr unsigned long kCreateNE = 0x217009;
  static constexpr unsigned long kNEInfoChg = 0x217011;
  static constexpr unsigned long kPortInfoChg = 0x10086;
  static constexpr unsigned long kMplsInfoChg = 0x1108b;

 private:
  std::map<unsigned long, Handler> m_mapHandlers;
};

extern CAddrbrokerEventHandle* g_pIpAllocEventHandler;

// Registers POST "/rest/stockhost/v2/ippool/actions/preallocate" and starts
// the web server (a failure is logged).
void RegIpPreAllocRest();
extern const char* const kIpPreAllocPath;

namespace IPALLOC {
// The resource id of a subnet: "3" for "/", else through the resource
// service (a topology id is first turned into its native id).
unsigned long GetSubnetResID(const std::string& subnetFdn, std::string& resId);
}  // namespace IPALLOC
