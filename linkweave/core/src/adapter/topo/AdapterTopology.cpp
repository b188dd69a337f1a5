// Fibres to the topology (created, renamed, deleted), the topology's nodes
// and the current alarms of fibres.
#include <cstdlib>
#include <map>
#include <mutex>

#include "AsnAlarmQuery.h"
#include "FiberDebug.h"
#include "FiberEndKey.h"
#include "FiberErrors.h"
#include "FiberInvRestAgent.h"
#include "FiberInventAccessIF.h"
#include "Fiber_TypeMapping.h"
#include "InvRestAgent.h"
#include "InvUtil.h"
#include "NSUN_INVCOREMgr.h"
#include "TNFiberAdapter.h"
#include "TopoNodeText.h"
#include "VUDOTrace.h"
#include "WicketAlarm.h"
#include "asnalarm.h"
#include "asnglobal.h"

using ns_utilmib::TELinkweave;

namespace {

// Guards g_topoStarted. Where both mutexes are needed, g_deferredMutex is taken first and this one
// second.
std::mutex g_startMutex;
bool g_topoStarted = false;
// Fibres created before the module had started, with their topology mode,
// for the start-up topology synchronisation.
std::mutex g_deferredMutex;
std::map<int, int> g_deferred;

// A fibre with both ends on one node is no link between nodes and is left out of what goes to the
// topology. The ONE id must match too, because equal NE ids alone do not make it the same node.
bool SameNode(const TELinkweave& f) { return f.m_llSrcNeID == f.m_llSnkNeID && f.m_llSrcOneID == f.m_llSnkOneID; }

std::string Text(const AsnOcts& o) { return std::string(o.c_str(), o.Len()); }

// Leading decimal digits of a text; 0 when none.
long LeadingNumber(const std::string& s) {
  long v = 0;
  // The bound stops the loop before v can overflow a 64-bit long: "123456789012345" gives
  // 123456789012, as the check fails once twelve digits are in.
  for (size_t i = 0; i < s.size() && s[i] >= '0' && s[i] <= '9' && v < 100000000000L; ++i) v = v * 10 + (s[i] - '0');
  return v;
}

// An AsnYkalDateTimeStrc that carries no date (all fields 0) reads as absent.
bool HasDate(const AsnYkalDateTimeStrc& t) { return static_cast<long long>(t.sYear) != 0; }

}  // namespace

// Example: "a:12x:b:text:more" gives number 12 and rest "text:more"; colons after the third one
// belong to the text. With fewer than two colons both outputs keep the caller's values, and with
// exactly two only number is set.
void ParseTopoNodeText(const std::string& text, long& number, std::string& rest) {
  const size_t first = text.find(':');
  if (first == std::string::npos) return;
  const std::string tail = text.substr(first + 1);
  const size_t second = tail.find(':');
  if (second == std::string::npos) return;
  number = LeadingNumber(tail.substr(0, second));
  const std::string after = tail.substr(second + 1);
  const size_t third = after.find(':');
  if (third != std::string::npos) rest = after.substr(third + 1);
}

void TNFiberAdapter::SetTopoStarted(bool started) {
  // Under the kept fibres' mutex too: a creation keeps its fibres either
  // before the start (the start-up synchronisation, which follows, sends
  // them) or sends them itself after it, never in between.
  std::lock_guard<std::mutex> kept(g_deferredMutex);
  // Second in the order that SendCreatedFibersToTopo also follows through TopoStarted; taking the
  // two the other way round could deadlock.
  std::lock_guard<std::mutex> lock(g_startMutex);
  g_topoStarted = started;
}

// Sends at once, whether or not the topology has started; SendCreatedFibersToTopo is the entry
// that checks this. An empty list is a success without any call, and a missing type mapping
// returns 0xFFFFFFFF.
unsigned int TNFiberAdapter::SendCreateFiberToTopo(const std::list<TELinkweave>& fibers, int mode) {
  if (fibers.empty()) return 0;
  Fiber_TypeMapping* mapping = Fiber_TypeMapping::Instance();
  if (mapping == nullptr) return 0xFFFFFFFFu;
  std::list<LinkStruct> links;
  for (const TELinkweave& f : fibers) {
    // The style depends on the fibre type alone and supplies the link's direction, style and
    // width; the direction stored in the fibre itself is not used on creation.
    const FiberLinkStyle style = mapping->GetDefaultLinkStyle(f.m_usType);
    if (SameNode(f)) continue;
    LinkStruct l;
    l.m_iFiberID = 0;
    // The fibre's DN is its link id in the topology. Renaming and deletion address the link by the
    // same DN, so the three senders must agree on it.
    l.m_strTopoLinkID = f.m_strDN;
    l.m_iLinkType = f.m_usType;
    l.m_ulSrcOneID = static_cast<unsigned long>(f.m_llSrcOneID);
    l.m_ulSrcNeID = static_cast<unsigned long>(f.m_llSrcNeID);
    l.m_ulSrcSlotID = static_cast<unsigned long>(f.m_llSrcSlotID);
    l.m_ulSrcPortID = static_cast<unsigned long>(f.m_llSrcPortID);
    l.m_strSrcText = f.m_strSrcPortName;
    l.m_ulSnkOneID = static_cast<unsigned long>(f.m_llSnkOneID);
    l.m_ulSnkNeID = static_cast<unsigned long>(f.m_llSnkNeID);
    l.m_ulSnkSlotID = static_cast<unsigned long>(f.m_llSnkSlotID);
    l.m_ulSnkPortID = static_cast<unsigned long>(f.m_llSnkPortID);
    l.m_strSnkText = f.m_strSnkPortName;
    l.m_strLinkName = f.m_strName;
    l.m_iDirection = style.m_iLinkDirection;
    l.m_iNumber1 = style.m_iLinkStyle;
    l.m_iNumber2 = style.m_iLinkWidth;
    links.push_back(l);
  }
  FiberInventAccessIF* itf = GetFiberInvtIf();
  if (itf == nullptr) {
    FiberTrace(1, "[TNFiberAdapter::SendCreateFiberToTopo]Failed to get the pointer of fiberInvtIf");
    return FIBER_ERR_NO_INVENT_ACCESS;
  }
  // If all the fibres were internal to their nodes, links is empty here and the interface is still
  // called.
  const unsigned long rc = itf->SendCreateFiberToTopo(links, mode);
  if (rc != 0)
    FiberTrace(1, "In TNFiberAdapter::SendCreateFiberToTopo: Called SendCreateFiberToTopo, result = %d",
               static_cast<int>(rc));
  return static_cast<unsigned int>(rc);
}

namespace {

bool TopoStarted() {
  std::lock_guard<std::mutex> lock(g_startMutex);
  return g_topoStarted;
}

}  // namespace

unsigned int TNFiberAdapter::SendCreatedFibersToTopo(const std::list<TELinkweave>& fibers, int mode) {
  {
    std::lock_guard<std::mutex> kept(g_deferredMutex);
    // The check and the entry into g_deferred happen under one hold of g_deferredMutex, so
    // SetTopoStarted cannot come between them and leave a fibre waiting after the start-up
    // synchronisation has collected the others.
    if (!TopoStarted()) {
      for (const TELinkweave& f : fibers) {
        if (SameNode(f)) continue;
        // One entry per fibre id: a repeated creation replaces the mode kept earlier.
        g_deferred[f.m_iFiberID] = mode;
        FiberTrace(1, "[TNFiberAdapter::SendCreatedFibersToTopo] fibre %d waits for the start-up topology sync",
                   f.m_iFiberID);
      }
      // Returns 0 although nothing has been sent yet; the fibres are only waiting.
      return 0;
    }
  }
  // Sent after the mutex is released, so the interface call does not block other creations or the
  // start.
  return SendCreateFiberToTopo(fibers, mode);
}

std::map<int, int> TNFiberAdapter::TakeDeferredTopoFibers() {
  std::lock_guard<std::mutex> lock(g_deferredMutex);
  std::map<int, int> taken;
  // The swap hands over the whole set and empties the store in one step under the lock. The caller
  // then holds the only record of these fibres and can return them through KeepDeferredTopoFibers.
  taken.swap(g_deferred);
  return taken;
}

void TNFiberAdapter::KeepDeferredTopoFibers(const std::map<int, int>& fibers) {
  std::lock_guard<std::mutex> lock(g_deferredMutex);
  // insert does not overwrite: if fibre 7 was deferred again with mode 2 in the meantime, handing
  // it back with mode 1 leaves 2 in place.
  g_deferred.insert(fibers.begin(), fibers.end());
}

unsigned int TNFiberAdapter::SendDeleteFiberToTopo(const std::list<TELinkweave>& fibers) {
  if (fibers.empty()) return 0;
  std::list<std::string> dns;
  for (const TELinkweave& f : fibers)
    if (!SameNode(f)) dns.push_back(f.m_strDN);
  FiberInventAccessIF* itf = GetFiberInvtIf();
  if (itf == nullptr) {
    FiberTrace(1, "In TNFiberAdapter::SendDeleteFiberToTopo: Failed to get the pointer of fiberInvtIf");
    return FIBER_ERR_NO_INVENT_ACCESS;
  }
  const unsigned long rc = itf->SendDeleteFiberToTopo(dns);
  if (rc != 0)
    FiberTrace(1, "In TNFiberAdapter::SendDeleteFiberToTopo: Called SendDeleteFiberToTopo, result = %d",
               static_cast<int>(rc));
  return static_cast<unsigned int>(rc);
}

unsigned int TNFiberAdapter::SendChangeFiberToTopo(const std::list<TELinkweave>& fibers) {
  if (fibers.empty()) return 0;
  // Names the one attribute reported as changed, although the link below also carries its ends and
  // direction.
  const std::list<std::string> attrs{"m_name"};
  std::list<LinkStruct> links;
  for (const TELinkweave& f : fibers) {
    // The ends are compared and sent as lwend keys here, not as the plain NE ids used on creation,
    // and no ONE id is filled in.
    const long aNode = lwend::SrcKey(f);
    const long zNode = lwend::SnkKey(f);
    // Skipping comes first, so the name of such a fibre is not recorded either. For the others it
    // is recorded before the send and stays recorded if the send fails.
    if (aNode == zNode) continue;
    // The topology name is recorded under the fibre's own id.
    NSUN_INVCOREMgr::UpdateFiberNameById(f.m_iFiberID, f.m_strName);
    LinkStruct l;
    l.m_iFiberID = 0;
    l.m_strTopoLinkID = f.m_strDN;
    l.m_iLinkType = f.m_usType;
    l.m_ulSrcNeID = static_cast<unsigned long>(aNode);
    l.m_ulSrcSlotID = static_cast<unsigned long>(f.m_llSrcSlotID);
    l.m_ulSrcPortID = static_cast<unsigned long>(f.m_llSrcPortID);
    l.m_ulSnkNeID = static_cast<unsigned long>(zNode);
    l.m_ulSnkSlotID = static_cast<unsigned long>(f.m_llSnkSlotID);
    l.m_ulSnkPortID = static_cast<unsigned long>(f.m_llSnkPortID);
    l.m_strLinkName = f.m_strName;
    l.m_iDirection = f.m_ucDirection;
    links.push_back(l);
  }
  FiberInventAccessIF* itf = GetFiberInvtIf();
  if (itf == nullptr) {
    FiberTrace(1, "In TNFiberAdapter::SendChangeFiberToTopo: Failed to get the pointer of fiberInvtIf");
    return FIBER_ERR_NO_INVENT_ACCESS;
  }
  const unsigned long rc = itf->SendChangeFiberToTopo(links, attrs);
  if (rc != 0)
    FiberTrace(1, "In TNFiberAdapter::SendChangeFiberToTopo: Called SendChangeFiberToTopo, result = %d",
               static_cast<int>(rc));
  return static_cast<unsigned int>(rc);
}

unsigned int TNFiberAdapter::GetNodeFromTopo(std::list<stTopoNode>& nodes) {
  std::list<NodeStruct> found;
  const int rc = GetInvEmfRestAgent().GetNodesBySubmapIDRecursive("S102", found);
  // A failed query is only traced: nodes found so far are still appended to the caller's list, and
  // the function returns 0.
  if (rc != 0) FiberTrace(1, "call GetNodesBySubmapIDRecursive() failed!");
  FiberTrace(1, "GetNodesBySubmapIDRecursive() size=%d", static_cast<int>(found.size()));
  for (const NodeStruct& n : found) {
    stTopoNode t;
    t.m_iType = n.m_iType;
    t.m_strNodeID = n.m_strNodeID;
    t.m_strNativeID = n.m_strNativeID;
    t.m_ulDevID = n.m_ulDevID;
    t.m_strLabel = n.m_strLabel;
    // A native id with too few colons leaves the parsed fields at the values stTopoNode starts
    // with.
    ParseTopoNodeText(t.m_strNativeID, t.m_lParsedID, t.m_strParsedText);
    nodes.push_back(t);
  }
  return 0;
}

// Asks the alarm server for alarms whose extra field "FiberID" meets one condition, and appends
// one SSAlarmInfo per usable item to alarms without clearing it. The result is 0 even when nothing
// was added.
unsigned int TNFiberAdapter::QueryAlarmByFiberIDAsn_i(const std::set<int>& fiberIDs, std::vector<SSAlarmInfo>& alarms) {
  AsnOtherToSvrQryAlmEventReq req;
  req.ucTypeFlag = 1;
  AsnAlmQryExtendCondition* cond = req.asnExtQryCon.GetOrCreate()->Append();
  cond->strExtFieldName = "FiberID";
  cond->ucExtFieldType = 0;
  cond->ucIsNotFalg = 0;
  // An empty set does not mean an empty answer: it switches to a different comparison, against the
  // single value "0". Otherwise each id becomes one decimal text in the value list.
  if (fiberIDs.empty()) {
    cond->ucCompareType = 4;
    cond->lstStrExtFieldValue.Append()->Set("0");
  } else {
    cond->ucCompareType = 6;
    for (int id : fiberIDs) cond->lstStrExtFieldValue.Append()->Set(std::to_string(id));
  }
  VUDO_util::AsnTrace(&req, VUDO_util::GetDefaultDebugInterface());
  AsnSvrToOtherQryResp rsp;
  ns_wicket::QueryAlmFromAlmSvr(req, kAlarmQueryCommand, rsp);
  for (const AsnSvrToOtherQryRespResultStrc& item : rsp.lstItem) {
    // The port position below is parsed from the FDN, so an item without one is dropped and the
    // rest of the reply is still processed.
    if (!item.strFdn) {
      FiberTrace(1, "error! alarmsvr return rsp have not commField!\n");
      continue;
    }
    SSAlarmInfo a;
    a.m_iDevType = static_cast<int>(static_cast<long long>(item.ucDevType));
    a.m_iEventType = static_cast<int>(static_cast<long long>(item.ucEventType));
    a.m_iSeverity = static_cast<int>(static_cast<long long>(item.ucSeverity));
    a.m_iFaultID = static_cast<int>(static_cast<long long>(item.ulFaultID));
    a.m_aiNumber[8] = static_cast<int>(static_cast<long long>(item.ulSerialNo));
    a.m_aiNumber[7] = static_cast<int>(static_cast<long long>(item.ulDevSerialNo));
    // An absent fault flag reads as 1.
    a.m_aiFlag[1] = item.ucFaultFlag ? static_cast<int>(static_cast<long long>(*item.ucFaultFlag.get())) : 1;
    // The fault time is judged by its year field, since a zero date stands for none; the
    // acknowledge and clear times are optional members and are tested for presence instead. A time
    // that is absent keeps the default of SSAlarmInfo.
    if (HasDate(*item.faultTime)) a.m_llFaultTime = AlarmTimeToEpoch(*item.faultTime);
    if (item.ackTime) a.m_llAckTime = AlarmTimeToEpoch(*item.ackTime.get());
    if (item.clearTime) a.m_llClearTime = AlarmTimeToEpoch(*item.clearTime.get());
    ns_utilmib::TNCPPortIndex port;
    UMINV_util::ParseIndexFromFDN(Text(*item.strFdn.get()), port);
    a.m_iNeID = static_cast<int>(port.m_ulNeID);
    a.m_iShelfID = port.m_iShelfID;
    a.m_iSlotID = static_cast<int>(port.m_ulSlotID);
    a.m_iSubSlotID = port.m_iSubSlotID;
    a.m_iPortID = static_cast<int>(port.m_ulPortID);
    a.m_strCliName = port.m_strCliName;
    if (item.addiInfoList) {
      for (const AsnAddiInfo& info : *item.addiInfoList.get()) {
        if (Text(info.columnName) != "FiberID") continue;
        // The first "FiberID" entry decides and ends the search. Text without leading digits
        // yields 0, and an alarm with no such entry keeps the default in this slot.
        a.m_aiNumber[5] = static_cast<int>(std::strtol(Text(info.value).c_str(), nullptr, 10));
        break;
      }
    }
    alarms.push_back(a);
  }
  return 0;
}
