// The end-port states of fibres and the display colours computed from them.
#include "AlarmCommonIF.h"
#include "FiberDebug.h"
#include "FiberErrors.h"
#include "FiberInventAccessIF.h"
#include "FiberLookups.h"
#include "FiberTopoSync.h"
#include "ModuleMgr.h"
#include "TEFiberIF.h"
#include "TNFiberAdapter.h"
#include "UtilMibIds.h"

using ns_utilmib::TELinkweave;
using ns_utilmib::TNCPPortIndex;

namespace {

// The size is checked only after both ends of a fibre were added, so one request carries at most
// 102 ports: 100 waiting plus two.
constexpr size_t kBatch = 100;

// Empties `ports` on success and on failure, so the next batch starts from nothing. States that
// came back along with an error code are still copied into `out`, replacing an earlier value of
// the same port.
uint32_t AskStates(FiberInventAccessIF* itf, std::list<TNCPPortIndex>& ports, std::map<TNCPPortIndex, int64_t>& out) {
  std::map<TNCPPortIndex, TNPortStatus> got;
  const unsigned long rc = itf->GetPortStatusFromNEMgr(ports, got);
  if (rc != 0) FiberTrace(1, "In FiberPortStatus call GetPortStatusFromNEMgr error %d", static_cast<int>(rc));
  for (const auto& g : got) out[g.first] = static_cast<int64_t>(g.second.AsStatus64());
  ports.clear();
  return static_cast<uint32_t>(rc);
}

}  // namespace

// Adds to `states` without clearing it. A fibre with IsTransNe true for both ends is passed over,
// and its ports get no entry from it.
uint32_t GetPortStatusMap(std::map<TNCPPortIndex, int64_t>& states, const std::list<TELinkweave>& fibers) {
  if (fibers.empty()) return 0;
  FiberInventAccessIF* itf = TNFiberAdapter::GetFiberInvtIf();
  if (itf == nullptr) {
    FiberTrace(1, "In FiberPortStatus Failed to get the pointer of fiberInvtIf! error %d",
               static_cast<int>(FIBER_ERR_NO_INVENT_ACCESS));
    return FIBER_ERR_NO_INVENT_ACCESS;
  }
  uint32_t result = 0;
  std::list<TNCPPortIndex> query;
  for (const TELinkweave& f : fibers) {
    const unsigned long src = static_cast<unsigned long>(f.m_llSrcNeID);
    const unsigned long snk = static_cast<unsigned long>(f.m_llSnkNeID);
    if (IsTransNe(src) && IsTransNe(snk)) continue;
    for (int end = 0; end < 2; ++end) {
      const unsigned long ne = end == 0 ? src : snk;
      const TNCPPortIndex port = end == 0 ? f.GetSrcPort() : f.GetSnkPort();
      // An end that is not asked is marked -1, which AlarmValues later turns into the pair (-1,
      // -1).
      if (ns_utilmib::IsNeID(ne) && !IsTransNe(ne))
        query.push_back(port);
      else
        states[port] = -1;
    }
    // With 60 fibres of two askable ends each, the 51st brings the list to 102 ports and sends it;
    // the last 9 leave 18 ports for the call after the loop.
    if (query.size() > kBatch) {
      const uint32_t rc = AskStates(itf, query, states);
      // A failed batch does not stop the others. The last non-zero code is kept, so a later
      // success does not hide it.
      if (rc != 0) result = rc;
    }
  }
  if (!query.empty()) {
    const uint32_t rc = AskStates(itf, query, states);
    if (rc != 0) result = rc;
  }
  return result;
}

void CalcFiberAlarmColor(std::vector<std::pair<std::string, int>>& out,
                         std::map<TNCPPortIndex, std::pair<int, int>>& alarms, const std::list<TELinkweave>& fibers) {
  uint64_t v = ALARMCOMMON_IF_VERSION;
  auto* alarm = dynamic_cast<AlarmCommonIF*>(ModuleMgr::Instance()->GetModuleInterface("invcore", "AlarmCommonIF", &v));
  if (alarm == nullptr) {
    FiberTrace(1, "Failed to get the pointer of AlarmCommonIF!");
    return;
  }
  for (const TELinkweave& f : fibers) {
    const unsigned long src = static_cast<unsigned long>(f.m_llSrcNeID);
    const unsigned long snk = static_cast<unsigned long>(f.m_llSnkNeID);
    if (IsTransNe(src) && IsTransNe(snk)) continue;
    // A port not yet in the map enters it with zeros.
    std::pair<int, int> a = alarms.emplace(f.GetSrcPort(), std::make_pair(0, 0)).first->second;
    std::pair<int, int> z = alarms.emplace(f.GetSnkPort(), std::make_pair(0, 0)).first->second;
    if (IsTransNe(src)) a = z = std::make_pair(-1, -1);
    const int colour = alarm->GetFiberColor(src, snk, a.first, a.second, z.first, z.second);
    // A negative colour adds no entry, so `out` can be shorter than `fibers` and is to be matched
    // by link id, not by position.
    if (colour < 0) continue;
    std::string linkId;
    FiberIdToLinkID(f.m_iFiberID, linkId);
    out.emplace_back(linkId, colour);
  }
}
