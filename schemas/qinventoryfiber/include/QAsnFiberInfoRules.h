#pragma once
// How the fibre module describes one of its fibres in a
// qinventoryfiber::QAsnFiberInfo, and how it reads one back.

#include <ctime>
#include <string>

#include "QAsnPortKey.h"

namespace qinventoryfiber {

class QAsnFiberInfo;
class QAsnFiberInfoTemplate;

// A stored level at or above this marks a hybrid microwave link.
constexpr long long kHybridLevelFloor = 61440;

// A fibre as the fibre module holds it.
struct FiberRecordFields {
  std::string uniqueId;
  long long phyId = 0;
  std::string name;
  long long type = 0;       // 310 fibre, 311 virtual, 312 cable, 313 microwave, 314 static
  long long direction = 0;  // 1 bidirectional, 2 unidirectional
  qcommon::PortKey src, snk;
  long long level = -1;
  long long state = 0;
  double length = 1.0;
  double wane = -1.0;  // -1.0: no designed loss set
  std::string builder, maintainer, userLabel, owner, userMarker, speed;
  long long mediumType = 0;
  // The end ports as resources: FDN and the object class taken from it.
  std::string srcPortFdn, srcPortMoc, snkPortFdn, snkPortMoc;
  long long weight = 0;
  // Name/value items.
  std::string memo;
  time_t buildTime = 0;
  long long reserve = 0;
  std::string ratio;
  long long maintenanceState = 0;
  unsigned long long delayTime = 0;
  std::string dn;
  double failureRate = 0;
  long long mttr = 0;
  long long supportIpAlloc = 0;  // read only, from "bSupportIPAlloc"
  // For a hybrid microwave link: the capacity level sent as `level`, and the
  // further capacity value.
  long long hybridLinkLevel = 0;
  long long hybridCapacity = 0;
};

// The full description: every member present; shelf and sub-slot of -1 and
// empty CLI names left absent in the ports; length and loss as "%10.4f";
// `uniqueid` equal to `fiberUniqueID`; the name/value items appended (the
// list created when absent) in the order "hybrid_maxcapcicty" and
// "hybrid_capacitylevel" (hybrid links only), "Memo", "Length", "Wane",
// "BuildTime", "BuildTime_t", "Reserve", "Ratio", "MaintenanceState",
// "DelayTime", "dn", "failureRate", "mttr".
void WriteFiberInfo(const FiberRecordFields& f, QAsnFiberInfo& out);

// The reduced records of three exchanges. The filter-query answer: unique
// id, numeric id, name, type, direction, both ports, level, both port
// resources and weight.
void WriteFiberInfoForFilter(const FiberRecordFields& f, QAsnFiberInfo& out);
// The answer to the query by port pairs: numeric id, name, direction, both
// ports and port resources, and the single item "alarmlevel".
void WriteFiberInfoForPortPairs(const FiberRecordFields& f, int alarmLevel, QAsnFiberInfo& out);
// The fibre-parameter messages to and from the devices: the key members
// (unique id, numeric id, name, type, direction, both ports and port
// resources) and, of loss, length and medium, those selected. Asking for the
// values leaves each selected one present and empty (empty text or 0);
// setting them carries the fibre's values, the loss only when it is set
// (not -1.0).
struct FiberParaSelect {
  bool wane = false, length = false, mediumType = false;
};
void WriteFiberInfoForDevices(const FiberRecordFields& f, FiberParaSelect which, bool setValues, QAsnFiberInfo& out);

// Reads a received record: absent level -1, state 0, medium 0; length and
// loss from their members, else from the items "Length" and "Wane", else
// 1.0 and -1.0; the creation time from "BuildTime" (local date and time),
// else "BuildTime_t" (seconds), else now; absent shelf or sub-slot -1; an
// end's resource FDN only when present and not empty.
FiberRecordFields ReadFiberInfo(const QAsnFiberInfo& in, time_t now);

// What changed in a fibre, for the template of its fibre-info-changed event.
struct FiberChanges {
  bool level = false, userLabel = false, owner = false, length = false, wane = false, name = false,
       maintain = false, memo = false, mediumType = false;
  // Name/value items.
  bool reserve = false, failureRate = false, mttr = false, maintenanceState = false, delayTime = false;
  bool userMarker = false;
};

// One column per changed attribute, holding the attribute's name ("level",
// "userLabel", "owner", "length", "wane", "name", "maintain", "memo",
// "mediumType"); changed items mark the `exAttribList` column with the
// last of "Reserve", "failureRate", "mttr", "MaintenanceState",
// "DelayTime"; a changed user marker marks the `userLabel` column with
// "userMarker". Members of unchanged attributes are left absent.
void BuildFiberChangeTemplate(const FiberChanges& c, QAsnFiberInfoTemplate& t);

// A change template selects something only when one of its members from
// `level` to `exAttribList` is present (`weight` alone selects nothing).
bool FiberTemplateSelectsAny(const QAsnFiberInfoTemplate& t);

// Local date and time text "YYYY-MM-DD hh:mm:ss", and its parse (false when
// the text is not of that form).
std::string LocalTimeText(time_t t);
bool ParseLocalTimeText(const std::string& text, time_t& out);

}  // namespace qinventoryfiber
