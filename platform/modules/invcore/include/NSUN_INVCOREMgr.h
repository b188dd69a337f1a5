#pragma once
// The inventory core's records about fibres: the topology names and the
// resource UUIDs that other services know the fibres by.

#include <map>
#include <set>
#include <string>

#include "TEEventParam.h"

namespace NSUN_INVCOREMgr {

// One fibre of a fibre change event.
class TNFiberChangeRecord {
 public:
  int m_iFiberID = 0;
  int m_iLinkState = -1;  // -1: not known
  int m_iLevel = 0;
  std::string m_strName;
};

// The parameter of the fibre change event: what changed and for which
// fibres. Made on the heap by the sender; the event manager releases it.
class TNFiberChangeEventParam : public TEEventParam {
 public:
  enum ChangeKind : unsigned int { FIBER_CREATED = 1, FIBER_DELETED = 2, FIBER_CHANGED = 3 };
  explicit TNFiberChangeEventParam(unsigned int kind = FIBER_CHANGED) : m_uiChangeKind(kind) {}

  // A fibre known by its full record.
  void AddFiber(const TNFiberChangeRecord& record) {
    m_setFiberID.insert(record.m_iFiberID);
    m_mapRecords[record.m_iFiberID] = record;
  }
  // A fibre known by its id only; a record already there stays.
  void AddFiberID(int fiberID) {
    m_setFiberID.insert(fiberID);
    TNFiberChangeRecord r;
    r.m_iFiberID = fiberID;
    m_mapRecords.emplace(fiberID, r);
  }

  unsigned int m_uiChangeKind;
  std::set<int> m_setFiberID;
  std::map<int, TNFiberChangeRecord> m_mapRecords;  // ascending fibre id
};

// Records the name under which a fibre is known to the topology. A fibre id
// of 0 names no fibre and is refused (logged, nothing written).
void UpdateFiberNameById(int fiberID, const std::string& name);
// The recorded topology name; 0 when found, non-zero otherwise.
int GetFiberNameById(int fiberID, std::string& name);
// Records the resource UUID of a fibre: 0, or a non-zero code.
int AddFiberUUIDByFiberId(int fiberID, const std::string& uuid);
// The recorded UUID; 0 when found, non-zero otherwise.
int GetFiberUUIDByFiberId(int fiberID, std::string& uuid);

}  // namespace NSUN_INVCOREMgr
