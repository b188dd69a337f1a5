// Fibre records and the inventory's fibre-information message
// (qinventoryfiber::QAsnFiberInfo): chosen attributes, the simple form with
// the alarm level, the full form of events with the hybrid capacity of
// microwave links, and the message back into a record.

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <string>

#include "AlarmCommonIF.h"
#include "FiberConvert.h"
#include "FiberBoardOne.h"
#include "FiberDBAccess.h"
#include "FiberDebug.h"
#include "FiberErrors.h"
#include "FiberHybrid.h"
#include "FiberOperLog.h"
#include "FiberTextConv.h"
#include "ModuleMgr.h"
#include "StrUID.h"
#include "TNFiberAdapter.h"
#include "VUDOTimeZone.h"
#include "qcommon.h"
#include "qinventoryfiber.h"
#include "qinventoryport.h"
#include "securec.h"

using ns_utilmib::TELinkweave;
using ns_utilmib::TNCPPortIndex;

namespace {

// Carries fibre data out to messages by three routes and back by one. The attribute and alarm
// routes fill a message directly through FillBasic. The event route works on copies, asks for the
// port capacities of all microwave links together, lets ApplyHybridCapacity rewrite the level and
// only then hands the record to FillQAsnFiberInfoTemplate. On the way back, length and wane come
// from the message field, then from the name-value pair, then from a default. The constant is the
// level a microwave link gets when neither end has a known capacity.
constexpr int kNoCapacityLevel = 0xFD00;

// Appends without looking for an equal name; as FindPair returns the first match, an earlier pair
// hides a later one.
void AddPair(qcommon::QAsnNVSList& list, const char* name, const std::string& value) {
  qcommon::QAsnNameAndValueString* item = list.Append();
  item->name = name;
  item->value = value;
}

// Ids, name, type, direction, both ports and both FDNs.
void FillBasic(const TELinkweave& f, qinventoryfiber::QAsnFiberInfo& msg, bool withType) {
  TNCPPortIndex2QAsnPortIndex(f.GetSrcPort(), static_cast<unsigned long>(f.m_llSrcOneID), *msg.srcPort);
  TNCPPortIndex2QAsnPortIndex(f.GetSnkPort(), static_cast<unsigned long>(f.m_llSnkOneID), *msg.snkPort);
  if (withType) {
    msg.fiberUniqueID = f.m_strUniqueID;
    msg.type = f.m_usType;
  }
  msg.fiberPhyID = f.m_iFiberID;
  msg.name = f.m_strName;
  msg.direction = f.m_ucDirection;
}

void FillFDNs(const TELinkweave& f, qinventoryfiber::QAsnFiberInfo& msg) {
  FillUniResID(f.m_strSrcFDN, f.m_llSrcNeID, *msg.poSrcPortFDN.GetOrCreate());
  FillUniResID(f.m_strSnkFDN, f.m_llSnkNeID, *msg.poSnkPortFDN.GetOrCreate());
}

// The cast yields null when the module manager returns no interface or one of another type, so the
// caller has to test the result.
AlarmCommonIF* AlarmInterface() {
  uint64_t version = ALARMCOMMON_IF_VERSION;
  return dynamic_cast<AlarmCommonIF*>(ModuleMgr::Instance()->GetModuleInterface("invcore", "AlarmCommonIF", &version));
}

// Linear search, exact and case-sensitive; null stands for both a missing list and a missing name.
const qcommon::QAsnNameAndValueString* FindPair(const qinventoryfiber::QAsnFiberInfo& msg, const char* name) {
  const qcommon::QAsnNVSList* list = msg.exAttribList.get();
  if (list == nullptr) return nullptr;
  for (AsnListNode* n = list->FirstNode(); n != nullptr; n = n->next) {
    auto* item = static_cast<const qcommon::QAsnNameAndValueString*>(n->data);
    if (item != nullptr && item->name.str() == name) return item;
  }
  return nullptr;
}

// The fallback serves only a missing pair: one that is present with an empty value gives an empty
// text.
std::string PairText(const qinventoryfiber::QAsnFiberInfo& msg, const char* name, const char* fallback) {
  const qcommon::QAsnNameAndValueString* p = FindPair(msg, name);
  return p != nullptr ? p->value.str() : std::string(fallback);
}

void PortToRecord(const qcommon::QAsnPortIndex& p, long& ne, long& slot, long& port, int& shelf, int& subSlot,
                  std::string& cli) {
  ne = static_cast<long>(p.neID.Value());
  slot = static_cast<long>(p.slotID.Value());
  port = static_cast<long>(p.portID.Value());
  // An absent shelf or sub-slot becomes -1, the value TNCPPortIndex2QAsnPortIndex leaves out of a
  // message, so the two directions agree.
  shelf = p.shelfID.get() != nullptr ? static_cast<int>(p.shelfID.get()->Value()) : -1;
  subSlot = p.subSlotID.get() != nullptr ? static_cast<int>(p.subSlotID.get()->Value()) : -1;
  if (p.cliname.get() != nullptr) cli = p.cliname.get()->str();
}

// The ONE of an end: the message's value when it is a ONE id; otherwise the
// ONE that holds the end's board, asked of the NE's manager (0 when that
// fails).
long OneOfEnd(const qcommon::QAsnPortIndex& p, bool source) {
  const unsigned long one = static_cast<unsigned long>(p.oneID.Value());
  if (TNFiberAdapter::IsWDMNe(one)) return static_cast<long>(one);
  const int shelf = p.shelfID.get() != nullptr ? static_cast<int>(p.shelfID.get()->Value()) : -1;
  uint64_t found = 0;
  const unsigned long rc = NeDBaccess::QiGetCPOneInfo(static_cast<uint64_t>(p.neID.Value()), shelf,
                                          static_cast<uint64_t>(p.slotID.Value()), found);
  if (rc != 0) {
    FiberTrace(1,
               source ? "[QAsnFiber2FiberData]get NeDBaccess::QiGetCPOneInfo src failed %d"
                      : "[QAsnFiber2FiberData]get NeDBaccess::QiGetCPOneInfo SNK failed %d",
               static_cast<int>(rc));
    return 0;
  }
  return static_cast<long>(found);
}

TNCPPortIndex CapacityKey(long ne, long slot, long port) {
  TNCPPortIndex key;
  key.m_ulNeID = static_cast<unsigned long>(ne);
  key.m_ulSlotID = static_cast<unsigned long>(slot);
  key.m_ulPortID = static_cast<unsigned long>(port);
  return key;
}

// Tries the port number as given, then its low 16 bits under two other high parts. Port 3 is
// sought as 3, 720899 (0xB0003) and 1048579 (0x100003). lastTried ends as the number that matched,
// or as the last of the three. The result points into the map and is valid only while that entry
// exists.
const HybridPortCapacity* LookUp(const HybridCapacityMap& map, long ne, long slot, long port, long& lastTried) {
  const long low = port & 0xFFFF;
  for (long p : {port, low | 0xB0000, low | 0x100000}) {
    lastTried = p;
    auto it = map.find(CapacityKey(ne, slot, p));
    if (it != map.end()) return &it->second;
  }
  return nullptr;
}

// The rule of the chosen end: the lower level, then the smaller capacity.
const HybridPortCapacity* ChooseEnd(const HybridPortCapacity* src, const HybridPortCapacity* snk) {
  if (src == nullptr) return snk;
  if (snk == nullptr) return src;
  // The level outranks the capacity: level 2 with capacity 400 is chosen over level 3 with
  // capacity 100.
  if (src->m_iLevel != snk->m_iLevel) return src->m_iLevel < snk->m_iLevel ? src : snk;
  // At equal levels, 400 against 100 gives the end with 100; a full tie gives the source.
  return snk->m_iCapacity < src->m_iCapacity ? snk : src;
}

}  // namespace

void FillUniResID(const std::string& fdn, long neId, qcommon::QAsnUniResID& id) {
  id.strFDN = fdn;
  id.strMOC = Plinth::StrUIDParser::GetMOC(fdn.c_str());
  id.neID = static_cast<int>(neId);
}

// The mode picks what a flagged attribute gets: 0 puts in an empty text or 0, 1 the record's
// value, and another mode adds nothing to the base data. The flags are read by position: 0 for
// wane, 1 for length, 2 for medium type.
void Fiberlst2QAsnFiberlst(const std::list<TELinkweave>& fibers, qinventoryfiber::QAsnFiberInfoList& out,
                           const std::vector<int>& flags, int mode) {
  // A position past the end of flags counts as not asked for, and so does a value other than 1.
  auto flag = [&flags](size_t i) { return i < flags.size() && flags[i] == 1; };
  for (const TELinkweave& f : fibers) {
    qinventoryfiber::QAsnFiberInfo* msg = out.Append();
    if (msg == nullptr) {
      FiberTrace(1, "[Fiberlst2QAsnFiberlst]QAsnFiberlst.Append null");
      return;
    }
    FillBasic(f, *msg, true);
    FillFDNs(f, *msg);
    if (mode == 0) {
      if (flag(0)) *msg->wane.GetOrCreate() = "";
      if (flag(1)) *msg->length.GetOrCreate() = "";
      if (flag(2)) msg->mediumType.GetOrCreate()->Set(0);
    } else if (mode == 1) {
      // A wane within 0.0001 of -1.0, the value QAsnFiber2FiberData takes when none is sent, is
      // left out; 0.35 differs by 1.35 and is sent. The tolerance absorbs float rounding.
      if (flag(0) && std::fabs(-1.0 - f.m_fWane) >= 0.0001) *msg->wane.GetOrCreate() = Float2Str("%10.4f", f.m_fWane);
      if (flag(1)) *msg->length.GetOrCreate() = Double2Str("%10.4f", f.m_dLength);
      if (flag(2)) msg->mediumType.GetOrCreate()->Set(f.m_ucMediumType);
    }
  }
}

// Fetches the alarm interface once, before the loop, so without it nothing is appended. A later
// failure returns at once and leaves in out the finished messages and possibly an unfinished one.
uint32_t FiberDataLst2SimQAsnFiber(const std::list<TELinkweave>& fibers, qinventoryfiber::QAsnFiberInfoList& out) {
  AlarmCommonIF* alarm = AlarmInterface();
  if (alarm == nullptr) {
    FiberTrace(1, "FiberDataLst2SimQAsnFiber Failed to get the pointer of AlarmCommonIF!");
    return FIBER_ERR_NO_INVENT_ACCESS;
  }
  for (const TELinkweave& f : fibers) {
    qinventoryfiber::QAsnFiberInfo* msg = out.Append();
    if (msg == nullptr) {
      FiberTrace(1, "FiberDataLst2SimQAsnFiber pAsnFiber is null");
      return FIBER_ERR_NO_INVENT_ACCESS;
    }
    FillBasic(f, *msg, false);
    const int level = alarm->GetAlarmLevel(static_cast<unsigned long>(f.m_iFiberID), ALARM_OBJ_FIBER);
    qcommon::QAsnNVSList* attrs = msg->exAttribList.GetOrCreate();
    qcommon::QAsnNameAndValueString* pair = attrs != nullptr ? attrs->Append() : nullptr;
    if (pair == nullptr) {
      FiberTrace(1, "FiberDataLst2SimQAsnFiber pexAttr is null");
      return FIBER_ERR_NO_INVENT_ACCESS;
    }
    char text[32] = {};
    if (snprintf_s(text, sizeof text, sizeof text - 1, "%d", level) < 0)
      FiberTrace(1, "snprintf_s failed at line 2520");
    pair->name = "alarmlevel";
    pair->value = text;
    qcommon::QAsnUniResID* srcFdn = msg->poSrcPortFDN.GetOrCreate();
    qcommon::QAsnUniResID* snkFdn = msg->poSnkPortFDN.GetOrCreate();
    if (srcFdn == nullptr || snkFdn == nullptr) {
      FiberTrace(1, "FiberDataLst2SimQAsnFiber pAsnFiber->poSrcPortFDN or pAsnFiber->poSnkPortFDN is null");
      return FIBER_ERR_NO_INVENT_ACCESS;
    }
    FillUniResID(f.m_strSrcFDN, f.m_llSrcNeID, *srcFdn);
    FillUniResID(f.m_strSnkFDN, f.m_llSnkNeID, *snkFdn);
  }
  return 0;
}

// Adds two pairs to the message and changes the record's level between them. The message's own
// level field is not touched, so the caller must fill it from f afterwards.
void ApplyHybridCapacity(TELinkweave& f, const HybridCapacityMap& capacities, qinventoryfiber::QAsnFiberInfo& msg) {
  qcommon::QAsnNVSList& items = *msg.exAttribList.GetOrCreate();
  // Must come before m_iLevel is overwritten below: this pair reports the level the link had on
  // entry.
  AddPair(items, "hybrid_maxcapcicty", std::to_string(f.m_iLevel));
  long tried = 0;
  const HybridPortCapacity* src = LookUp(capacities, f.m_llSrcNeID, f.m_llSrcSlotID, f.m_llSrcPortID, tried);
  if (src == nullptr)
    FiberTrace(1,
               "[Linkweave2QAsnFiberLst]QAsnNVSList null;id=%d,name=%s,                             "
               "src.neid=%d;src.slotid=%d,src.portid=%d",
               f.m_iFiberID, f.m_strName.c_str(), static_cast<int>(f.m_llSrcNeID), static_cast<int>(f.m_llSrcSlotID),
               static_cast<int>(f.m_llSrcPortID));
  const HybridPortCapacity* snk = LookUp(capacities, f.m_llSnkNeID, f.m_llSnkSlotID, f.m_llSnkPortID, tried);
  if (snk == nullptr)
    FiberTrace(1,
               "[Linkweave2QAsnFiberLst]QAsnNVSList null;id=%d,name=%s,                             "
               "snk.neid=%d;snk.slotid=%d,snk.portid=%d",
               f.m_iFiberID, f.m_strName.c_str(), static_cast<int>(f.m_llSnkNeID), static_cast<int>(f.m_llSnkSlotID),
               static_cast<int>(f.m_llSnkPortID));
  const HybridPortCapacity* chosen = ChooseEnd(src, snk);
  // With a capacity of 100 the level becomes kHybridBase + 100; with neither end known it is
  // kNoCapacityLevel, and the pair below says 0.
  f.m_iLevel = chosen != nullptr ? kHybridBase + chosen->m_iCapacity : kNoCapacityLevel;
  AddPair(items, "hybrid_capacitylevel", std::to_string(chosen != nullptr ? chosen->m_iLevel : 0));
}

uint32_t Linkweave2QAsnFiberLst(const std::list<TELinkweave>& fibers, qinventoryfiber::QAsnFiberInfoList& out) {
  // ApplyHybridCapacity rewrites the level, so the loop works on copies and the caller's records
  // keep theirs.
  std::list<TELinkweave> copies = fibers;
  HybridCapacityMap capacities;
  FillQMRPortAttrTemplate(copies, capacities);
  for (TELinkweave& f : copies) {
    qinventoryfiber::QAsnFiberInfo* msg = out.Append();
    if (msg == nullptr) {
      FiberTrace(1, "QAsnFiberInfo point null");
      continue;
    }
    FiberTrace(3, "linkweave: %d name:%s, uniuqeID:%s", f.m_iFiberID, f.m_strName.c_str(), f.m_strUniqueID.c_str());
    // Must precede the fill, which copies f.m_iLevel into the message. Levels below kMicrowaveFrom
    // go out unchanged.
    if (f.m_iLevel >= kMicrowaveFrom) ApplyHybridCapacity(f, capacities, *msg);
    FillQAsnFiberInfoTemplate(f, msg, 0);
  }
  return 0;
}

// Same order as in the list form: the capacity first, then the fill from the copy, so the caller's
// record stays as it is. A non-zero templateFlag makes the fill escape the memo.
void Fiber2QAsnFiberTemplate(const TELinkweave& fiber, qinventoryfiber::QAsnFiberInfo* msg,
                             unsigned char templateFlag) {
  TELinkweave copy = fiber;
  GetHybridFiberECapacity(copy, msg);
  FillQAsnFiberInfoTemplate(copy, msg, templateFlag);
}

// Puts both ends of each microwave link into one request and passes it to GetQMRPortECFromNeMgr
// together with the map. Without such a link no request is made and the map stays as it was.
void FillQMRPortAttrTemplate(const std::list<TELinkweave>& fibers, HybridCapacityMap& capacities) {
  qinventoryport::QAsnGetQMRPortInfoReq req;
  req.userID = 0;
  req.attrTemplate.GetOrCreate()->exAttribList.GetOrCreate();
  bool any = false;
  for (const TELinkweave& f : fibers) {
    if (f.m_iLevel < kMicrowaveFrom) continue;
    for (const auto& end : {std::make_tuple(f.m_llSrcNeID, f.m_llSrcSlotID, f.m_llSrcPortID),
                            std::make_tuple(f.m_llSnkNeID, f.m_llSnkSlotID, f.m_llSnkPortID)}) {
      qcommon::QAsnPortIndex* p = req.portIndexList.Append();
      p->neID = std::get<0>(end);
      p->slotID = std::get<1>(end);
      p->portID = std::get<2>(end);
    }
    any = true;
  }
  if (any) GetQMRPortECFromNeMgr(req, capacities);
}

const HybridPortCapacity* FindEndPortCapacity(const HybridCapacityMap& capacities, const TELinkweave& f,
                                              const std::string& end) {
  const bool src = end == "src";
  const long ne = src ? f.m_llSrcNeID : f.m_llSnkNeID;
  const long slot = src ? f.m_llSrcSlotID : f.m_llSnkSlotID;
  long tried = 0;
  const HybridPortCapacity* found = LookUp(capacities, ne, slot, src ? f.m_llSrcPortID : f.m_llSnkPortID, tried);
  // The trace shows the last number tried, not the record's port: for port 5 it prints 1048581.
  if (found == nullptr)
    FiberTrace(1,
               "[Linkweave2QAsnFiberLst]QAsnNVSList null;port=%s,id=%d,name=%s,neid=%d;            slotid=%d,portid=%d",
               end.c_str(), f.m_iFiberID, f.m_strName.c_str(), static_cast<int>(ne), static_cast<int>(slot),
               static_cast<int>(tried));
  return found;
}

// Leaves level and capacity untouched when neither end is known, so the caller must set them
// beforehand.
void GetFiberMinEndKey(const HybridCapacityMap& capacities, const TELinkweave& fiber, int& level, int& capacity) {
  const HybridPortCapacity* chosen =
      ChooseEnd(FindEndPortCapacity(capacities, fiber, "src"), FindEndPortCapacity(capacities, fiber, "snk"));
  if (chosen == nullptr) return;
  level = chosen->m_iLevel;
  capacity = chosen->m_iCapacity;
}

// Values above 65535 are split into two 16-bit halves: 720899 (0xB0003) gives high 11 and low 3.
// Smaller ones go whole into low, and high keeps the caller's value unless that is negative, when
// it becomes 0.
void SplitPortNumber(long long value, long long& high, long long& low) {
  if (value > 65535) {
    high = (value >> 16) & 0xFFFF;
    low = value & 0xFFFF;
    return;
  }
  low = value;
  if (high < 0) high = 0;
}

// Most absent optional fields get a default, but CLI names, FDNs, failure rate and mttr keep what
// f held, so the state of the record passed in matters.
void QAsnFiber2FiberData(const qinventoryfiber::QAsnFiberInfo& msg, TELinkweave& f) {
  f.m_strName = msg.name.str();
  f.m_strUniqueID = msg.fiberUniqueID.str();
  f.m_usType = static_cast<unsigned short>(msg.type.Value());
  f.m_ucMediumType = msg.mediumType.get() != nullptr ? static_cast<unsigned char>(msg.mediumType.get()->Value()) : 0;
  f.m_ucDirection = static_cast<unsigned char>(msg.direction.Value());
  f.m_iFiberID = static_cast<int>(msg.fiberPhyID.Value());
  PortToRecord(*msg.srcPort, f.m_llSrcNeID, f.m_llSrcSlotID, f.m_llSrcPortID, f.m_iSrcShelfID, f.m_iSrcSubSlotID,
               f.m_strSrcCliName);
  f.m_llSrcOneID = OneOfEnd(*msg.srcPort, true);
  PortToRecord(*msg.snkPort, f.m_llSnkNeID, f.m_llSnkSlotID, f.m_llSnkPortID, f.m_iSnkShelfID, f.m_iSnkSubSlotID,
               f.m_strSnkCliName);
  f.m_llSnkOneID = OneOfEnd(*msg.snkPort, false);
  f.m_iLevel = msg.level.get() != nullptr ? static_cast<int>(msg.level.get()->Value()) : -1;
  f.m_ucState = msg.state.get() != nullptr ? static_cast<unsigned char>(msg.state.get()->Value()) : 0;
  f.m_strBuildUser = msg.builder.get() != nullptr ? msg.builder.get()->str() : std::string();
  f.m_strMaintainUser = msg.maintain.get() != nullptr ? msg.maintain.get()->str() : std::string();
  // The field goes before the pair, and 1.0 is used when both are missing. Linkweave2QAsnFiberInfo
  // pads the field to ten characters, so 12.5 arrives with three leading blanks, which strtod
  // skips.
  const std::string length = msg.length.get() != nullptr ? msg.length.get()->str() : PairText(msg, "Length", "1.0");
  f.m_dLength = std::strtod(length.c_str(), nullptr);
  const std::string wane = msg.wane.get() != nullptr ? msg.wane.get()->str() : PairText(msg, "Wane", "-1.0");
  f.m_fWane = static_cast<float>(std::strtod(wane.c_str(), nullptr));
  f.m_strUserLabel = msg.userLabel.get() != nullptr ? msg.userLabel.get()->str() : std::string();
  f.m_strMemo = PairText(msg, "Memo", "");
  f.m_strSpeed = msg.poSpeed.get() != nullptr ? msg.poSpeed.get()->str() : std::string();
  if (msg.poSrcPortFDN.get() != nullptr) f.m_strSrcFDN = msg.poSrcPortFDN.get()->strFDN.str();
  if (msg.poSnkPortFDN.get() != nullptr) f.m_strSnkFDN = msg.poSnkPortFDN.get()->strFDN.str();

  const std::string buildTime = PairText(msg, "BuildTime", "");
  const std::string buildSeconds = PairText(msg, "BuildTime_t", "");
  tm local{};
  // The local time text comes first, then the seconds, also when the text cannot be parsed, and
  // last the current time.
  if (!buildTime.empty() && VUDO_util::TEStr2DateTime(buildTime.c_str(), local, true)) {
    // With -1 mktime works out itself whether daylight saving applies; a 0 would state that it
    // does not and could shift the result by an hour.
    local.tm_isdst = -1;
    f.m_llBuildTime = static_cast<long>(mktime(&local));
  } else if (!buildSeconds.empty()) {
    f.m_llBuildTime = std::strtol(buildSeconds.c_str(), nullptr, 10);
  } else {
    f.m_llBuildTime = TELinkweave::GetCurrUTCTime();
  }
  f.m_iMaintainState = static_cast<int>(std::strtol(PairText(msg, "MaintenanceState", "0").c_str(), nullptr, 10));
  f.m_llDelayTime = static_cast<long>(Str2UInt(PairText(msg, "DelayTime", "0")));
  const std::string rate = PairText(msg, "failureRate", "");
  if (!rate.empty()) f.m_fFailureRate = static_cast<float>(std::strtod(rate.c_str(), nullptr));
  const std::string mttr = PairText(msg, "mttr", "");
  if (!mttr.empty()) f.m_iMttr = static_cast<int>(std::strtol(mttr.c_str(), nullptr, 10));
  // Runs last, so that it sees the completely filled record; a true result is only traced.
  if (f.FixInvalidFiberParam()) FiberTrace(1, "[QAsnFiber2FiberData]FixInvalidFiberParam");
}
