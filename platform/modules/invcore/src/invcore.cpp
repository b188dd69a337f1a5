// The host module "invcore": AlarmCommonIF answered from the host inventory's
// alarm table, and the inventory core's fibre records.
#include <algorithm>

#include "AlarmCommonIF.h"
#include "HostInvStore.h"
#include "HostModule.h"
#include "NSUN_INVCOREMgr.h"
#include "ZetoHostLog.h"

namespace {

constexpr int NOT_FOUND = 0x4F000030;

unsigned long Fail(int rc, const char* what) {
  ZetoHostLog(ZETO_HLOG_ERROR, "invcore", "%s failed, ErrorCode: 0x%08X", what, static_cast<unsigned int>(rc));
  return static_cast<unsigned long>(static_cast<unsigned int>(rc));
}

class AlarmCommonImpl : public AlarmCommonIF {
 public:
  int GetAlarmLevel(unsigned long objID, int objKind) override {
    ns_hostinv::HostAlarm a;
    bool found = false;
    if (ns_hostinv::GetAlarm(objKind, objID, a, found) != 0 || !found) return 0;
    return a.level;
  }

  unsigned long GetFiberAlarm(int fiberID, int& almState, int& almTime) override {
    ns_hostinv::HostAlarm a;
    bool found = false;
    int rc = ns_hostinv::GetAlarm(ALARM_OBJ_FIBER, static_cast<unsigned long>(fiberID), a, found);
    if (rc != 0) return Fail(rc, "GetFiberAlarm");
    almState = found ? a.state : 0;
    almTime = found ? static_cast<int>(a.raiseTime) : 0;
    return 0;
  }

  unsigned long GetFiberAlarms(const std::list<int>& fiberIDs, std::map<int, std::pair<int, int>>& alarms) override {
    std::list<unsigned long> ids;
    for (int id : fiberIDs) ids.push_back(static_cast<unsigned long>(id));
    std::map<unsigned long, ns_hostinv::HostAlarm> found;
    int rc = ns_hostinv::GetAlarms(ALARM_OBJ_FIBER, ids, found);
    if (rc != 0) return Fail(rc, "GetFiberAlarms");
    for (const auto& [id, a] : found) alarms[static_cast<int>(id)] = {a.state, static_cast<int>(a.raiseTime)};
    return 0;
  }

  unsigned long GetFiberAlarmLevel(int fiberID, int& level, long& raiseTime) override {
    ns_hostinv::HostAlarm a;
    bool found = false;
    int rc = ns_hostinv::GetAlarm(ALARM_OBJ_FIBER, static_cast<unsigned long>(fiberID), a, found);
    if (rc != 0) return Fail(rc, "GetFiberAlarmLevel");
    level = found ? a.level : 0;
    raiseTime = found ? a.raiseTime : 0;
    return 0;
  }

  int GetFiberColor(unsigned long, unsigned long, int srcAlarm1, int srcAlarm2, int snkAlarm1, int snkAlarm2) override {
    int values[] = {srcAlarm1, srcAlarm2, snkAlarm1, snkAlarm2};
    if (std::all_of(std::begin(values), std::end(values), [](int v) { return v == -1; })) return -1;
    int colour = 0;
    for (int v : values)
      if (v >= 1 && v <= 4 && (colour == 0 || v < colour)) colour = v;
    return colour;
  }

  unsigned long RefreshColorByFiberID(const std::list<int>& fiberIDs) override {
    int raised = 0;
    for (int id : fiberIDs) {
      ns_hostinv::HostAlarm a;
      bool found = false;
      int rc = ns_hostinv::GetAlarm(ALARM_OBJ_FIBER, static_cast<unsigned long>(id), a, found);
      if (rc != 0) return Fail(rc, "RefreshColorByFiberID");
      if (found && a.level != 0) ++raised;
    }
    ZetoHostLog(ZETO_HLOG_DEBUG, "invcore", "colours of %zu fibres refreshed, %d with alarms", fiberIDs.size(), raised);
    return 0;
  }

  int GetSingleEndLinkState(unsigned long, unsigned int state1, unsigned int) override {
    return state1 == 1 ? 0 : state1 == 2 ? 1 : -1;
  }

  int GetTwoEndLinkState(unsigned long srcNeID, unsigned long snkNeID, unsigned int srcState1, unsigned int srcState2,
                         unsigned int snkState1, unsigned int snkState2) override {
    int a = GetSingleEndLinkState(srcNeID, srcState1, srcState2);
    int b = GetSingleEndLinkState(snkNeID, snkState1, snkState2);
    if (a == 1 || b == 1) return 1;
    if (a == 0 && b == 0) return 0;
    return -1;
  }

  int GetPollState(unsigned int state1, unsigned int state2) override {
    if (state1 == 0) return -1;
    return static_cast<int>(state2 & 0xFFu);
  }
};

class InvCoreModule : public ns_hostinv::HostModuleObject {
 public:
  InvCoreModule() : HostModuleObject("invcore", 4103, true) { AddInterface(new AlarmCommonImpl()); }
};

InvCoreModule g_module;

}  // namespace

namespace NSUN_INVCOREMgr {

void UpdateFiberNameById(int fiberID, const std::string& name) {
  if (fiberID <= 0) {
    ZetoHostLog(ZETO_HLOG_WARN, "invcore", "topology name \"%s\" for fibre id %d not recorded: no such fibre",
                name.c_str(), fiberID);
    return;
  }
  int rc = ns_hostinv::PutFiberName(fiberID, name);
  if (rc != 0) Fail(rc, "UpdateFiberNameById");
}

int GetFiberNameById(int fiberID, std::string& name) {
  bool found = false;
  int rc = ns_hostinv::GetFiberName(fiberID, name, found);
  return rc != 0 ? rc : found ? 0 : NOT_FOUND;
}

int AddFiberUUIDByFiberId(int fiberID, const std::string& uuid) {
  if (fiberID <= 0 || uuid.empty()) return NOT_FOUND;
  int rc = ns_hostinv::PutFiberUUID(fiberID, uuid);
  return rc == 0 ? 0 : static_cast<int>(Fail(rc, "AddFiberUUIDByFiberId"));
}

int GetFiberUUIDByFiberId(int fiberID, std::string& uuid) {
  bool found = false;
  int rc = ns_hostinv::GetFiberUUID(fiberID, uuid, found);
  return rc != 0 ? rc : found ? 0 : NOT_FOUND;
}

}  // namespace NSUN_INVCOREMgr
