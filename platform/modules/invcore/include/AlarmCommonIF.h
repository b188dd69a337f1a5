#pragma once
// The alarm interface of the host module "invcore": alarm levels, states and
// times of inventory objects, fibre colours and link states derived from port
// states. Fetched through ModuleMgr::GetModuleInterface("invcore",
// "AlarmCommonIF", 0x02010108).
//
// Alarm levels: 0 none, 1 critical, 2 major, 3 minor, 4 warning. Port state
// words: the first is the operational state (1 up, 2 down, 0 unknown), the
// second the poll state in its low byte.

#include <list>
#include <map>
#include <utility>

#include "ModuleMgr.h"

constexpr uint64_t ALARMCOMMON_IF_VERSION = 0x02010108;
// Object kinds of the alarm table.
constexpr int ALARM_OBJ_NE = 1;
constexpr int ALARM_OBJ_BOARD = 2;
constexpr int ALARM_OBJ_PORT = 3;
constexpr int ALARM_OBJ_FIBER = 310;

class AlarmCommonIF : public ModuleInterface {
 public:
  AlarmCommonIF() : ModuleInterface("AlarmCommonIF", ALARMCOMMON_IF_VERSION) {}

  // The alarm level of an object; 0 when it has no alarm.
  virtual int GetAlarmLevel(unsigned long objID, int objKind) = 0;
  // The alarm state and the time it was raised (seconds, UTC) of a fibre;
  // both 0 when it has no alarm. 0, or the database's code.
  virtual unsigned long GetFiberAlarm(int fiberID, int& almState, int& almTime) = 0;
  // The same for many fibres in one read: state and time by fibre id, a
  // fibre without an alarm absent. 0, or the database's code.
  virtual unsigned long GetFiberAlarms(const std::list<int>& fiberIDs, std::map<int, std::pair<int, int>>& alarms) {
    for (int id : fiberIDs) {
      int state = 0, time = 0;
      const unsigned long rc = GetFiberAlarm(id, state, time);
      if (rc != 0) return rc;
      if (state != 0 || time != 0) alarms[id] = {state, time};
    }
    return 0;
  }
  // Level and raise time of a fibre's alarm; both 0 when it has none.
  virtual unsigned long GetFiberAlarmLevel(int fiberID, int& level, long& raiseTime) = 0;
  // The display colour of a fibre from the alarm values of its two end ports
  // (source pair, then sink pair): the most severe level among them, 0 when
  // none is raised; -1 when all four are -1 (no values).
  virtual int GetFiberColor(unsigned long srcNeID, unsigned long snkNeID, int srcAlarm1, int srcAlarm2, int snkAlarm1,
                            int snkAlarm2) = 0;
  // Reads the alarms of the fibres again so that their colours follow them.
  virtual unsigned long RefreshColorByFiberID(const std::list<int>& fiberIDs) = 0;
  // Link state from the port state of one end on the NE: 0 up, 1 down, -1 unknown.
  virtual int GetSingleEndLinkState(unsigned long neID, unsigned int state1, unsigned int state2) = 0;
  // Link state from both ends (source NE and port state, then sink): 0 when
  // both are up, 1 when either is down, -1 otherwise.
  virtual int GetTwoEndLinkState(unsigned long srcNeID, unsigned long snkNeID, unsigned int srcState1,
                                 unsigned int srcState2, unsigned int snkState1, unsigned int snkState2) = 0;
  // The poll state carried by a port's state words; -1 when there is none.
  virtual int GetPollState(unsigned int state1, unsigned int state2) = 0;
};
