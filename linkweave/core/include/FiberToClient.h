#pragma once
// Notifications of the fibre module to the clients.

#include <vector>

#include "UtilMibLinkweave.h"

class SSAlarmInfo;
namespace asnfiber {
class AsnFiberList;
}

constexpr unsigned long FIBER_CMD_ALARM_CHANGE_NOTIFY = 0xb0024a;  // 11534922
constexpr unsigned short FIBER_CLIENT_PROC_TYPE = 3003;

class TNFiberToClient {
 public:
  // The fibres as read from the database, each with its alarm marks:
  // "almNotEnd" 1 when some alarm of the fibre has not ended, "almNotAck" 1
  // when some has not been acknowledged, 7 otherwise. A fibre that cannot be
  // read is left out.
  static void BuildFiberAlmList(const std::vector<ns_utilmib::TELinkweave>& fibers,
                                const std::vector<SSAlarmInfo>& alarms, asnfiber::AsnFiberList& list);
  // Sends that list to every client process (type 3003) as 11534922; also an
  // empty one.
  static void SendFiberAlmChgNty(const std::vector<ns_utilmib::TELinkweave>& fibers,
                                 const std::vector<SSAlarmInfo>& alarms);
};
