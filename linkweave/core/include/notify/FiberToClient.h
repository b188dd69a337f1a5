#pragma once
// Notifications of the fibre module to the clients.

#include <list>
#include <vector>

#include "UtilMibLinkweave.h"

class AsnType;
class SSAlarmInfo;
namespace asnfiber {
class AsnFiberList;
}

constexpr unsigned long FIBER_CMD_CREATE_NOTIFY = 0xb00248;        // 11534920
constexpr unsigned long FIBER_CMD_DELETE_NOTIFY = 0xb00249;        // 11534921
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
  // Fibres created (11534920): userID the user of the first fibre's builder
  // name (0 when unknown), the fibres as read again from the table. Nothing
  // for an empty list.
  static void SendCreateFiberNty(const std::list<ns_utilmib::TELinkweave>& fibers);
  // The alarm state of fibres (11534922) as read from the table: both marks 1
  // unless one of them is 7. Nothing for an empty list or a failed read.
  static void SendAlmChangeToClient(const std::vector<int>& fiberIDs);
  // Fibres deleted (11534921): userID the calling task context's user (0
  // without one), the ids in order; also an empty list is sent.
  static void SendDeleteFiberNty(const std::list<int>& fiberIDs);
};

class TNFiberUtil {
 public:
  // The fibres of the records' ids as read again from the table, converted
  // (ids without a row left out). 0 or the read's code.
  static unsigned int FiberInfoList2AsnFiberList(const std::list<ns_utilmib::TELinkweave>& fibers,
                                                 asnfiber::AsnFiberList& out);
  // Fills the id-to-name table with the ONEs, NEs, boards and ports that
  // fibres use and the table lacks, named by the NE manager: 0 or the first
  // failing step's code.
  static int SyncNameFromNemgr();
};

// Fire-and-forget of a client notification to every client process (3003).
void SendToClients(unsigned long cmdCode, const AsnType& msg);
