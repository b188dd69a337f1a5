// Fibres configured on NEs and the default edge points of WDM fibres.
#include "FiberDebug.h"
#include "FiberErrors.h"
#include "FiberInventAccessIF.h"
#include "TNFiberAdapter.h"
#include "UtilMibIds.h"

using ns_utilmib::TELinkweave;
using ns_utilmib::TNCPPortIndex;

namespace {

// The pair handed to the host: both slots combined with their shelves.
PairPort CombinedPair(const TNCPPortIndex& src, const TNCPPortIndex& snk) {
  PairPort pair;
  pair.m_srcPort = src;
  pair.m_snkPort = snk;
  // The slot is computed from src and snk, which must hold the plain slot. Passing in an already
  // combined slot would run it through the combination a second time.
  pair.m_srcPort.m_ulSlotID = ns_utilmib::GetBigSlotByShelfSlot(src.m_iShelfID, src.m_ulSlotID);
  pair.m_snkPort.m_ulSlotID = ns_utilmib::GetBigSlotByShelfSlot(snk.m_iShelfID, snk.m_ulSlotID);
  return pair;
}

// Both bounds belong to the range: an ID equal to FIBER_SYNC_EXEMPT_FIRST or
// FIBER_SYNC_EXEMPT_LAST is exempt.
bool InExemptRange(unsigned long neID) { return neID >= FIBER_SYNC_EXEMPT_FIRST && neID <= FIBER_SYNC_EXEMPT_LAST; }

// Traces an edge-point failure with the fibre's end values; format takes the
// result, then NE id, slot and port of the source and of the sink.
void TraceEnds(const char* format, unsigned long rc, const TELinkweave& f) {
  // The format strings print with %d, which reads an int, so the IDs are narrowed here. An ID
  // beyond the int range shows up as a different number in the trace; the request to the host is
  // not affected.
  FiberTrace(1, format, static_cast<int>(rc), static_cast<int>(f.m_llSrcNeID), static_cast<int>(f.m_llSrcSlotID),
             static_cast<int>(f.m_llSrcPortID), static_cast<int>(f.m_llSnkNeID), static_cast<int>(f.m_llSnkSlotID),
             static_cast<int>(f.m_llSnkPortID));
}

}  // namespace

// Sends one pair through the host's list interface and passes the host's result on as it is.
// Unlike in DeleteFiberFromNE, no NE range turns a failure into success.
TESingleReturn TNFiberAdapter::CreateFiberFromNE(const TNCPPortIndex& src, const TNCPPortIndex& snk) {
  std::list<PairPort> pairs{CombinedPair(src, snk)};
  FiberInventAccessIF* itf = GetFiberInvtIf();
  if (itf == nullptr) {
    FiberTrace(1, "In TNFiberAdapter::CreateFiberFromNE: Failed to get the pointer of fiberInvtIf");
    return TESingleReturn(FIBER_ERR_NO_INVENT_ACCESS);
  }
  std::list<NEFiberPortPair> onNe;
  TESingleReturn ret = itf->CreateFiberFromNE(pairs, onNe);
  if (ret.m_ulResult != 0)
    FiberTrace(1,
               "In TNFiberAdapter::CreateFiberFromNE: Fail to create the fiber on ne : result: %d. srcne %d srcslot %d "
               "srcport %d ; snkne %d snkslot %d snkport %d",
               static_cast<int>(ret.m_ulResult), static_cast<int>(src.m_ulNeID), static_cast<int>(src.m_ulSlotID),
               static_cast<int>(src.m_ulPortID), static_cast<int>(snk.m_ulNeID), static_cast<int>(snk.m_ulSlotID),
               static_cast<int>(snk.m_ulPortID));
  return ret;
}

// Works like CreateFiberFromNE, except that a host failure is reported as success for NEs in the
// exempt range. A missing interface stays an error for those NEs too, because that return comes
// first.
TESingleReturn TNFiberAdapter::DeleteFiberFromNE(const TNCPPortIndex& src, const TNCPPortIndex& snk) {
  std::list<PairPort> pairs{CombinedPair(src, snk)};
  FiberInventAccessIF* itf = GetFiberInvtIf();
  if (itf == nullptr) {
    FiberTrace(3, "[TNFiberAdapter::DeleteFiberFromNE]get the pointer fail");
    return TESingleReturn(FIBER_ERR_NO_INVENT_ACCESS);
  }
  std::list<NEFiberPortPair> onNe;
  TESingleReturn ret = itf->DeleteFiberFromNE(pairs, onNe);
  if (ret.m_ulResult != 0) {
    FiberTrace(1,
               "In TNFiberAdapter::DeleteFiberFromNE: Fail to delete the fiber on ne : result: %d. srcne %d srcslot %d "
               "srcport %d ; snkne %d snkslot %d snkport %d",
               static_cast<int>(ret.m_ulResult), static_cast<int>(src.m_ulNeID), static_cast<int>(src.m_ulSlotID),
               static_cast<int>(src.m_ulPortID), static_cast<int>(snk.m_ulNeID), static_cast<int>(snk.m_ulSlotID),
               static_cast<int>(snk.m_ulPortID));
    // One end in the range is enough. With the source inside, the sink outside and a host result
    // of 5, the 5 is traced above and the caller gets 0.
    if (InExemptRange(src.m_ulNeID) || InExemptRange(snk.m_ulNeID)) return TESingleReturn(0);
  }
  return ret;
}

unsigned int TNFiberAdapter::QueryFiberOnNe(unsigned long neID, std::list<PairPort>& pairs) {
  // Emptied before anything can fail, so a caller that reuses its list does not take the pairs of
  // an earlier NE for those of this one when the interface is missing.
  pairs.clear();
  FiberInventAccessIF* itf = GetFiberInvtIf();
  if (itf == nullptr) {
    FiberTrace(1, "In TNFiberAdapter::QueryFiberOnNe: Failed to get the pointer of fiberInvtIf");
    return FIBER_ERR_NO_INVENT_ACCESS;
  }
  const unsigned long rc = itf->QueryFiberOnNe(neID, pairs);
  if (rc != 0)
    FiberTrace(1, "In TNFiberAdapter::QueryFiberOnNe: Called QueryFiberOnNe. result: %d", static_cast<int>(rc));
  return static_cast<unsigned int>(rc);
}

// GetEdgePoint combines slot and shelf as CombinedPair does. Whether the slots are WDM and the
// ends lie on different NEs is not checked here, so the caller has to choose the fibres.
unsigned int TNFiberAdapter::DefaultCreateEdgePoint(const TELinkweave& fiber) {
  PairPort pair;
  GetEdgePoint(pair, fiber);
  FiberInventAccessIF* itf = GetFiberInvtIf();
  if (itf == nullptr) {
    FiberTrace(1, "In TNFiberAdapter::DefaultCreateEdgePoint: Failed to get the pointer of fiberInvtIf");
    return FIBER_ERR_NO_INVENT_ACCESS;
  }
  const unsigned long rc = itf->CreateEdgePoint(std::list<PairPort>{pair});
  if (rc != 0)
    TraceEnds(
        "In TNFiberAdapter::DefaultCreateEdgePoint: Fail to create edgepoint: result %d. srcne %d srcslot %d srcport "
        "%d ; "
        "snkne %d snkslot %d snkport %d",
        rc, fiber);
  return static_cast<unsigned int>(rc);
}

// Collects the edge points of all fibres and creates them in one host call. There is one result
// for the whole list, so the failure trace cannot say which fibre caused it.
unsigned int TNFiberAdapter::BacthDefaultCreateEdgePoint(const std::list<TELinkweave>& fibers) {
  // No fibres means success before the interface is fetched, so an empty list gives 0 even where
  // the interface is unavailable.
  if (fibers.empty()) return 0;
  std::list<PairPort> pairs;
  for (const TELinkweave& f : fibers) {
    PairPort pair;
    GetEdgePoint(pair, f);
    pairs.push_back(pair);
  }
  FiberInventAccessIF* itf = GetFiberInvtIf();
  if (itf == nullptr) {
    FiberTrace(1, "In TNFiberAdapter::BacthDefaultCreateEdgePoint: Failed to get the pointer of fiberInvtIf");
    return FIBER_ERR_NO_INVENT_ACCESS;
  }
  const unsigned long rc = itf->CreateEdgePoint(pairs);
  if (rc != 0)
    FiberTrace(1, "In TNFiberAdapter::BacthDefaultCreateEdgePoint: Fail to create edgepoint,err=%d",
               static_cast<int>(rc));
  return static_cast<unsigned int>(rc);
}

unsigned int TNFiberAdapter::DefaultDelEdgePoint(const TELinkweave& fiber) {
  PairPort pair;
  GetEdgePoint(pair, fiber);
  FiberInventAccessIF* itf = GetFiberInvtIf();
  if (itf == nullptr) {
    FiberTrace(1, "In TNFiberAdapter::DefaultDelEdgePoint: Failed to get the pointer of fiberInvtIf");
    return FIBER_ERR_NO_INVENT_ACCESS;
  }
  const unsigned long rc = itf->DelEdgePoint(std::list<PairPort>{pair});
  if (rc != 0)
    TraceEnds(
        "In TNFiberAdapter::DefaultDelEdgePoint: Fail to delete edgepoint: result %d. srcne %d srcslot %d srcport %d ; "
        "snkne %d snkslot %d snkport %d",
        rc, fiber);
  return static_cast<unsigned int>(rc);
}

// Filters the fibres and deletes their edge points one by one; a failed fibre does not stop the
// rest. The return value is the status of the last call made, and 0 for an empty list.
unsigned int TNFiberAdapter::DefaultDelEdgePointBatch(const std::list<TELinkweave>& fibers) {
  unsigned int last = 0;
  for (const TELinkweave& f : fibers) {
    bool srcWDM = false, snkWDM = false;
    // The return value says whether the slot kind could be determined; the answer itself lands in
    // srcWDM. A fibre whose kind is unknown is skipped, not treated as WDM.
    last = IsWDMSlot(static_cast<unsigned long>(f.m_llSrcNeID), f.m_iSrcShelfID,
                     static_cast<unsigned long>(f.m_llSrcSlotID), srcWDM);
    if (last != 0) {
      FiberTrace(1, "In TNFiberAdapter::DefaultDelEdgePoint src call TNFiberAdapter::IsWDMSlot Failed!");
      continue;
    }
    last = IsWDMSlot(static_cast<unsigned long>(f.m_llSnkNeID), f.m_iSnkShelfID,
                     static_cast<unsigned long>(f.m_llSnkSlotID), snkWDM);
    if (last != 0) {
      FiberTrace(1, "In TNFiberAdapter::DefaultDelEdgePoint snk call TNFiberAdapter::IsWDMSlot Failed!");
      continue;
    }
    // Edge points are deleted for fibres that join two NEs with a WDM slot at both ends. A fibre
    // from NE 7 to NE 7 is passed over even if both slots are WDM.
    if (!srcWDM || !snkWDM || f.m_llSrcNeID == f.m_llSnkNeID) continue;
    last = DefaultDelEdgePoint(f);
    if (last != 0)
      TraceEnds(
          "In TNFiberAdapter::DefaultDelEdgePoint: Fail to delete edgepoint: result %d. srcne %d srcslot %d srcport %d "
          "; "
          "snkne %d snkslot %d snkport %d",
          last, f);
  }
  return last;
}
