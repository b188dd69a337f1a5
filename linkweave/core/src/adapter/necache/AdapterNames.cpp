// NE and ONE names: the NE-name cache, batch lookups, ONE names and shelves,
// and the NE-modified event.
#include <vector>

#include "FiberDebug.h"
#include "FiberErrors.h"
#include "FiberInventAccessIF.h"
#include "FiberNeModify.h"
#include "ReliableEventParam.h"
#include "TNFiberAdapter.h"
#include "VUDOTrace.h"
#include "ZetoErrorCode.h"
#include "qinventoryne.h"

// Looks in the name cache first and falls back to the NE record through GetNE. A name found that
// way is not added to m_neNameMap; later calls are served by the record GetNE keeps in m_neMap. On
// an error name is left as it was.
unsigned int TNFiberAdapter::GetNeName(unsigned long neID, std::string& name) {
  {
    // The inner block ends the lock before GetNE, which takes the same mutex. ACE_Thread_Mutex is
    // not portably recursive, so holding it across that call could block the thread on itself.
    ACE_Guard<ACE_Thread_Mutex> lock(m_mutexresource);
    auto it = m_neNameMap.find(neID);
    if (it != m_neNameMap.end()) {
      FiberTrace(1, "[TNFiberAdapter::GetNeName]find ne name %d", static_cast<int>(neID));
      name = it->second;
      return 0;
    }
  }
  TNNEInfo ne;
  const unsigned int rc = GetNE(neID, ne);
  if (rc != 0) {
    FiberTrace(1, "[TNFiberAdapter::GetNeName]get ne err=%d", static_cast<int>(rc));
    return rc;
  }
  name = ne.m_strName;
  return 0;
}

// Replaces the whole name cache with the names of the given NEs. A nonzero result does not mean
// the cache is unchanged: if the host reports an error but still delivers records, those are
// stored.
unsigned int TNFiberAdapter::BuildNeName(const std::list<unsigned long>& neIDs) {
  FiberInventAccessIF* itf = GetFiberInvtIf();
  if (itf == nullptr) {
    FiberTrace(1, "In TNFiberAdapter::BuildNeName: Failed to get the pointer of fiberInvtIf");
    return FIBER_ERR_NO_INVENT_ACCESS;
  }
  std::list<TNNEInfo> found;
  unsigned long rc = 0;
  {
    VUDO_util::TESimpleTimeGuard timer("efficiency analysis: total fiberInvtIf->GetNeInfo");
    rc = itf->GetNeInfo(neIDs, found);
  }
  if (rc != 0)
    FiberTrace(1, "[TNFiberAdapter::BuildNeName]fiberInvtIf->GetNeInfo is failed. result %d", static_cast<int>(rc));
  // With no records at all the old names stay in place instead of being wiped.
  if (found.empty()) return static_cast<unsigned int>(rc);
  // Taken after the host call, so readers are not held up by it. Clearing and refilling under one
  // lock keeps them from seeing a half-filled map.
  ACE_Guard<ACE_Thread_Mutex> lock(m_mutexresource);
  m_neNameMap.clear();
  for (const TNNEInfo& ne : found) m_neNameMap[ne.m_ulNeID] = ne.m_strName;
  return static_cast<unsigned int>(rc);
}

// Fetches the names that are not cached, then answers the whole request from the cache. names
// follows the order of neIDs, but an NE without a known name is left out: for 3, 5, 8 with 5
// unknown, two names are added and the second belongs to 8.
unsigned int TNFiberAdapter::BatchGetNeName(const std::list<unsigned long>& neIDs, std::list<std::string>& names) {
  std::list<unsigned long> missing;
  for (unsigned long id : neIDs) {
    ACE_Guard<ACE_Thread_Mutex> lock(m_mutexresource);
    if (m_neNameMap.count(id) == 0) missing.push_back(id);
  }
  if (!missing.empty()) {
    std::list<TNNEInfo> nes;
    const unsigned int rc = BatchGetNE(missing, nes);
    // Returning here adds nothing to names, not even the ones that were cached.
    if (rc != 0) return rc;
    if (nes.size() != missing.size())
      FiberTrace(1, "[TNFiberAdapter::BatchGetNeName]Failed to Batch Get the Ne name !");
    // Locked after BatchGetNE, which takes this mutex itself, and released at the end of the
    // block, before the lock below is taken.
    ACE_Guard<ACE_Thread_Mutex> lock(m_mutexresource);
    for (const TNNEInfo& ne : nes) m_neNameMap[ne.m_ulNeID] = ne.m_strName;
  }
  ACE_Guard<ACE_Thread_Mutex> lock(m_mutexresource);
  for (unsigned long id : neIDs) {
    auto it = m_neNameMap.find(id);
    if (it != m_neNameMap.end()) names.push_back(it->second);
  }
  return 0;
}

// Best effort: a host error is traced and 0 is returned with whatever was delivered, so callers
// must check which IDs are present in names. Entries already in the map stay unless a delivered NE
// overwrites them. The caches are neither read nor filled.
unsigned int TNFiberAdapter::GetNeNameMap(const std::list<unsigned long>& neIDs,
                                          std::map<unsigned long, std::string>& names) {
  VUDO_util::TESimpleTimeGuard timer("efficiency analysis: total TNFiberAdapter::GetNeNameMap");
  if (neIDs.empty()) return 0;
  FiberInventAccessIF* itf = GetFiberInvtIf();
  if (itf == nullptr) {
    FiberTrace(1, "Failed to get the pointer of fiberInvtIf!");
    return FIBER_ERR_NO_INVENT_ACCESS;
  }
  std::list<TNNEInfo> found;
  const unsigned long rc = itf->GetNeInfo(neIDs, found);
  if (rc != 0)
    FiberTrace(1, "in TNFiberAdapter::GetNeNameMap call fiberInvtIf->GetNeInfo failed! error:%d", static_cast<int>(rc));
  if (found.size() != neIDs.size())
    FiberTrace(1, "Failed to Batch Get the Ne information lstNeID.size=%d, neInfoList.size=%d",
               static_cast<int>(neIDs.size()), static_cast<int>(found.size()));
  for (const TNNEInfo& ne : found) names[ne.m_ulNeID] = ne.m_strName;
  return 0;
}

// Returns the host's error but still adds the names that came with it, so a nonzero result can go
// with a partly filled map.
unsigned int TNFiberAdapter::GetONENameList(const std::list<unsigned long>& oneIDs,
                                            std::map<unsigned long, std::string>& names) {
  FiberInventAccessIF* itf = GetFiberInvtIf();
  if (itf == nullptr) {
    FiberTrace(1, "In TNFiberAdapter::GetONENameList: Failed to get the pointer of fiberInvtIf! return false");
    return FIBER_ERR_NO_INVENT_ACCESS;
  }
  std::list<TNONEInfo> ones;
  const unsigned long rc = itf->GetONEAttribList(oneIDs, ones);
  if (rc != 0)
    FiberTrace(1, "In TNFiberAdapter::GetONENameList: Called GetONEAttribList. result: %d.", static_cast<int>(rc));
  for (const TNONEInfo& one : ones) names[one.m_ulOneID] = one.m_strName;
  FiberTrace(1, "GetONENameList: oneIDList: %d, oneInfoList: %d, oneNameMap: %d", static_cast<int>(oneIDs.size()),
             static_cast<int>(ones.size()), static_cast<int>(names.size()));
  return static_cast<unsigned int>(rc);
}

unsigned int TNFiberAdapter::GetONENameList(const std::list<unsigned long>& oneIDs, std::list<ID2NameIndex>& rows) {
  // Tested up front because the result of the map overload below is merely traced. This check is
  // what lets a missing interface reach the caller as an error.
  if (GetFiberInvtIf() == nullptr) {
    FiberTrace(1, "Failed to get the pointer of fiberInvtIf!");
    return FIBER_ERR_NO_INVENT_ACCESS;
  }
  std::map<unsigned long, std::string> names;
  const unsigned int rc = GetONENameList(oneIDs, names);
  if (rc != 0)
    FiberTrace(1, "in TNFiberAdapter::GetONENameList call GetONENameList failed! error:%d", static_cast<int>(rc));
  FiberTrace(1, "Batch Get the ONe information lstNeID.size=%d, oneNameMap.size=%d", static_cast<int>(oneIDs.size()),
             static_cast<int>(names.size()));
  // Going through the map gives one row per ONE in ascending ID order, whatever the order or
  // repetition in oneIDs. Rows are appended to those already in the list.
  for (const auto& n : names) {
    ID2NameIndex row;
    row.m_oneID = static_cast<int64_t>(n.first);
    row.m_name = n.second;
    rows.push_back(row);
  }
  return 0;
}

unsigned int TNFiberAdapter::GetNEListbyONE(const std::list<unsigned long>& oneIDs,
                                            std::map<unsigned long, std::list<unsigned long>>& neIDs) {
  FiberInventAccessIF* itf = GetFiberInvtIf();
  if (itf == nullptr) {
    FiberTrace(1, "In TNFiberAdapter::GetNEListbyONE: Failed to get the pointer of fiberInvtIf");
    return FIBER_ERR_NO_INVENT_ACCESS;
  }
  std::list<TNONEInfo> ones;
  const unsigned long rc = itf->GetONEAttribList(oneIDs, ones);
  // Here a host error discards the delivered records and leaves neIDs untouched, unlike
  // GetONENameList, which keeps them.
  if (rc == 0) {
    for (const TNONEInfo& one : ones) neIDs[one.m_ulOneID] = one.m_lstNeID;
  } else {
    FiberTrace(1,
               "In TNFiberAdapter::GetNEListbyONE: Called GetShelfIDListByDWDMNEID. result: %d. "
               "Failed to get the information of one: %d !",
               static_cast<int>(rc), static_cast<int>(oneIDs.size()));
  }
  return static_cast<unsigned int>(rc);
}

// Decodes the event, hands each new name to writeName and then refreshes the cached record of that
// NE. Failures are traced and not reported, as there is no return value.
void OnNeModifyEvent(const VUDO_util::ReliableEventParam* param, const FiberNeNameWriter& writeName) {
  if (param == nullptr) return;
  qinventoryne::QAsnSetNEInfoReq req;
  if (param->GetAsnEvent(req) != 0) {
    FiberTrace(1, "OnNeModify: GetAsnEvent fail");
    return;
  }
  VUDO_util::AsnTrace(&req);
  // A template marks the changed attributes; if there is one and it lacks the name, nothing here
  // is a rename. An event without a template is processed.
  if (req.attrTemplate && !req.attrTemplate.get()->name) return;
  for (const qinventoryne::QAsnNEInfo& info : req.neInfoList) {
    const unsigned long neID = static_cast<unsigned long>(static_cast<long long>(info.neID));
    const std::string name(info.name.c_str(), info.name.Len());
    FiberTrace(1, "The notification of modify NE. neID=%d, newname:%s", static_cast<int>(neID), name.c_str());
    // An entry without a name changes nothing; the later entries of the
    // event still carry renames.
    if (name.empty()) continue;
    // An unset writer is not called but treated as ZETO_ERR_NOT_SUPPORTED. The record is refreshed
    // below even when the write failed.
    const unsigned int rc = writeName ? writeName(neID, name) : static_cast<unsigned int>(ZETO_ERR_NOT_SUPPORTED);
    if (rc != 0) FiberTraceStep("TNFiberEventHandler::OnNeModify call TNFiberDBAccess::ModifyIDName failed", rc);
    TNFiberAdapter::UpdateNeMap(neID);
  }
}
