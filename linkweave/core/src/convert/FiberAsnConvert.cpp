// Fibre records and the client fibre message (asnfiber::AsnFiber): the
// answer of list and change commands, the answer of a create, and the
// requests of create and change commands back into records.

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include "AlarmCommonIF.h"
#include "AsnFiberCreate.h"
#include "AsnFiberPipe.h"
#include "AsnFiberQuery.h"
#include "AsnFiberRecord.h"
#include "FiberConvert.h"
#include "FiberDebug.h"
#include "FiberErrors.h"
#include "FiberLookups.h"
#include "FiberOperLog.h"
#include "FiberPipeDBAccess.h"
#include "LocationInfo.h"
#include "LogProcess.h"
#include "ModuleMgr.h"
#include "UtilMibNVList.h"
#include "VUDOTime.h"
#include "VUDOTrace.h"
#include "asnglobal.h"

using ns_utilmib::TELinkweave;

namespace {

AlarmCommonIF* AlarmInterface() {
  // The version is passed by address, so it needs a variable of its own. The result can be null,
  // and the callers differ there: the list conversions fail, the create answer goes on without
  // alarm data.
  uint64_t version = ALARMCOMMON_IF_VERSION;
  return dynamic_cast<AlarmCommonIF*>(ModuleMgr::Instance()->GetModuleInterface("invcore", "AlarmCommonIF", &version));
}

// One end of a fibre record, in the order the messages read it.
struct End {
  long one, ne;
  int shelf;
  long slot;
  int subSlot;
  long port;
  // These are references into the record, not copies. An End must not outlive the TELinkweave it
  // was made from, which is why it is built and used within one call.
  const std::string &cli, &fdn, &oneName, &neName, &slotName, &subSlotName, &portName;
  int ems;
};

End SrcEnd(const TELinkweave& f) {
  // The values are matched to the members by position. Several neighbours share a type, so swapped
  // ones would compile and put an ID or a name in the wrong place; keep this list, SnkEnd and the
  // struct in step.
  return End{f.m_llSrcOneID,     f.m_llSrcNeID,         f.m_iSrcShelfID,    f.m_llSrcSlotID,   f.m_iSrcSubSlotID,
             f.m_llSrcPortID,    f.m_strSrcCliName,     f.m_strSrcFDN,      f.m_strSrcOneName, f.m_strSrcNeName,
             f.m_strSrcSlotName, f.m_strSrcSubSlotName, f.m_strSrcPortName, f.m_iSrcEmsID};
}

End SnkEnd(const TELinkweave& f) {
  return End{f.m_llSnkOneID,     f.m_llSnkNeID,         f.m_iSnkShelfID,    f.m_llSnkSlotID,   f.m_iSnkSubSlotID,
             f.m_llSnkPortID,    f.m_strSnkCliName,     f.m_strSnkFDN,      f.m_strSnkOneName, f.m_strSnkNeName,
             f.m_strSnkSlotName, f.m_strSnkSubSlotName, f.m_strSnkPortName, f.m_iSnkEmsID};
}

// The members every end record carries (FillFiberAZInfo's set).
void FillEndCommon(const End& e, asnfiber::FAsnFiberAZInfo& out) {
  // Members written through GetOrCreate are optional in the message and come into being here; the
  // others are assigned directly.
  out.neID = e.ne;
  out.oneID = e.one;
  out.shelfID.GetOrCreate()->Set(e.shelf);
  out.boardID = e.slot;
  out.subSlotID.GetOrCreate()->Set(e.subSlot);
  out.portID = e.port;
  out.emsID = e.ems;
  out.neName = e.neName;
  // The name is written only with a non-zero ID. With ID 0 the message member stays as it was.
  if (e.one != 0) out.oneName = e.oneName;
  out.boardName = e.slotName;
  out.portName = e.portName;
}

// Adds the two texts that the list answers carry and the create answer leaves out.
void FillEndFull(const End& e, asnfiber::FAsnFiberAZInfo& out) {
  FillEndCommon(e, out);
  *out.cliName.GetOrCreate() = e.cli;
  *out.portFDN.GetOrCreate() = e.fdn;
}

// Turns the record's seconds into broken-down time and then into the message's date.
// AsnDateTime2UTCSeconds goes the opposite way for requests.
void FillBuildTime(long seconds, AsnDateTimeType& dt) {
  tm utc{};
  VUDO_util::TEUTC2UTC(static_cast<int64_t>(seconds), utc);
  Tm2AsnFiberDateTime(utc, dt);
}

// The members before the alarm ones, as the list answer has them.
void FillListHead(const TELinkweave& f, asnfiber::AsnFiber& msg, const char* waneFormat) {
  // Shared by the single and the list conversion, which differ in the precision of the wane text:
  // the caller passes "%10.2f" or "%10.4f".
  msg.id = f.m_iFiberID;
  msg.name = f.m_strName;
  FillEndFull(SrcEnd(f), *msg.src);
  FillEndFull(SnkEnd(f), *msg.dst);
  msg.stmLevel = f.m_iLevel;
  msg.dir = f.m_ucDirection;
  // The format pads to ten characters, so 12.5 becomes "   12.5000" with three leading blanks.
  // Reading such a text back with strtod, as AttributesToRecord does, skips those blanks.
  msg.length = Double2Str("%10.4f", f.m_dLength);
  msg.failureRate = Float2Str("%10.2f", f.m_fFailureRate);
  msg.mttr = f.m_iMttr;
  msg.wane = Float2Str(waneFormat, f.m_fWane);
  FillBuildTime(f.m_llBuildTime, *msg.buildTime);
  msg.buildPerson = f.m_strBuildUser;
  msg.maintainPerson = f.m_strMaintainUser;
  msg.memo = f.m_strMemo;
  msg.reserve = f.m_usReserveStatus;
  msg.type = f.m_usType;
  msg.mediumType.GetOrCreate()->Set(f.m_ucMediumType);
}

// almState/almTime from the interface; the marks the state or 7.
void FillAlarmValues(int state, int time, asnfiber::AsnFiber& msg) {
  msg.almState.GetOrCreate()->Set(state);
  msg.almTime.GetOrCreate()->Set(time);
  // State 3 sets both marks to 3, and state 0 sets both to 7. The create answer differs: there any
  // non-zero state gives 1.
  msg.almNotAck = state != 0 ? state : 7;
  msg.almNotEnd = state != 0 ? state : 7;
}

// Takes a reference because the caller has to test the interface for null first. State and time
// start at 0 so that they have defined values going into the lookup.
void FillAlarm(AlarmCommonIF& alarm, int fiberId, asnfiber::AsnFiber& msg) {
  int state = 0;
  int time = 0;
  alarm.GetFiberAlarm(fiberId, state, time);
  FillAlarmValues(state, time, msg);
}

// The unique ID is a parameter because the callers take it from different places:
// Linkweave2AsnFiber from the record's field, TEFiber2AsnFiber from GetNativeID().
void FillListTail(const TELinkweave& f, const std::string& uniqueId, asnfiber::AsnFiber& msg) {
  *msg.cUniqueID.GetOrCreate() = uniqueId;
  *msg.cSpeed.GetOrCreate() = f.m_strSpeed;
  *msg.ratio.GetOrCreate() = f.m_strRatio;
  msg.maintenState.GetOrCreate()->Set(f.m_iMaintainState);
  msg.delaytime.GetOrCreate()->Set(static_cast<int32_t>(f.m_llDelayTime));
}

template <class T>
long long IntOr(const refl::MayNullPointer<T>& member, long long fallback) {
  // The fallback applies to an absent member only; a member that is present with value 0 gives 0.
  return member.get() != nullptr ? member.get()->Value() : fallback;
}

// An absent shelf or sub-slot becomes -1, which keeps it apart from a real 0. The outputs are
// filled by reference in the order of the parameters, and several are of type long, so a swapped
// argument would not be caught by the compiler.
void EndIds(const asnfiber::FAsnFiberAZInfo& e, long& one, long& ne, int& shelf, long& slot, int& subSlot, long& port) {
  ne = static_cast<long>(e.neID.Value());
  one = static_cast<long>(e.oneID.Value());
  shelf = static_cast<int>(IntOr(e.shelfID, -1));
  slot = static_cast<long>(e.boardID.Value());
  subSlot = static_cast<int>(IntOr(e.subSlotID, -1));
  port = static_cast<long>(e.portID.Value());
}

// Must run before EndTexts, which decides by the IDs written here whether to take over a name.
void EndIdsToRecord(const asnfiber::AsnFiber& msg, TELinkweave& f) {
  EndIds(*msg.src, f.m_llSrcOneID, f.m_llSrcNeID, f.m_iSrcShelfID, f.m_llSrcSlotID, f.m_iSrcSubSlotID, f.m_llSrcPortID);
  EndIds(*msg.dst, f.m_llSnkOneID, f.m_llSnkNeID, f.m_iSnkShelfID, f.m_llSnkSlotID, f.m_iSnkSubSlotID, f.m_llSnkPortID);
}

void EndTexts(const asnfiber::FAsnFiberAZInfo& e, long one, std::string& cli, std::string& subSlotName,
              std::string& fdn, std::string& neName, std::string& slotName, std::string& portName,
              std::string& oneName) {
  // The three optional texts keep the record's value when the message lacks them, while the plain
  // members below overwrite it even with an empty text.
  if (e.cliName.get() != nullptr) cli = e.cliName.get()->str();
  if (e.subSlotName.get() != nullptr) subSlotName = e.subSlotName.get()->str();
  if (e.portFDN.get() != nullptr) fdn = e.portFDN.get()->str();
  neName = e.neName.str();
  slotName = e.boardName.str();
  portName = e.portName.str();
  // Mirrors FillEndCommon: with ID 0 the message's name is not taken and the record keeps its own.
  if (one != 0) oneName = e.oneName.str();
}

// The attributes both request forms read alike.
void AttributesToRecord(const asnfiber::AsnFiber& msg, TELinkweave& f) {
  f.m_strName = msg.name.str();
  f.m_strMemo = msg.memo.str();
  f.m_iLevel = static_cast<int>(msg.stmLevel.Value());
  // The message carries length, failure rate and wane as texts. strtod gives 0 for a text without
  // a number, so an empty or unreadable value becomes 0 and no error is raised.
  f.m_dLength = std::strtod(msg.length.str().c_str(), nullptr);
  f.m_fFailureRate = static_cast<float>(std::strtod(msg.failureRate.str().c_str(), nullptr));
  f.m_iMttr = static_cast<int>(msg.mttr.Value());
  f.m_fWane = static_cast<float>(std::strtod(msg.wane.str().c_str(), nullptr));
  f.m_strBuildUser = msg.buildPerson.str();
  f.m_strMaintainUser = msg.maintainPerson.str();
  f.m_usType = static_cast<unsigned short>(msg.type.Value());
}

}  // namespace

// ---- dates ----------------------------------------------------------------------

void AsnDateTime2Tm(const AsnDateTimeType& dt, tm& out) {
  out = tm{};
  // tm counts years from 1900 and months from 0, so 5 March 2024 becomes tm_year 124, tm_mon 2 and
  // tm_mday 5.
  out.tm_year = static_cast<int>(dt.year.Value()) - 1900;
  out.tm_mon = static_cast<int>(dt.month.Value()) - 1;
  out.tm_mday = static_cast<int>(dt.day.Value());
  out.tm_hour = static_cast<int>(dt.hour.Value());
  out.tm_min = static_cast<int>(dt.minute.Value());
  out.tm_sec = static_cast<int>(dt.second.Value());
  // A negative value lets mktime find out whether daylight saving time applies at that date.
  out.tm_isdst = -1;
  // Called for its effect on the structure, as its result is not used. It takes the fields as
  // local time, brings out-of-range ones into range and fills in the weekday, the day of the year
  // and the daylight saving flag.
  mktime(&out);
}

long AsnDateTime2UTCSeconds(const AsnDateTimeType& dt) {
  tm t{};
  AsnDateTime2Tm(dt, t);
  return static_cast<long>(VUDO_util::TEUTC2UTC(t));
}

// ---- record to message ----------------------------------------------------------

void FillFiberAZInfo(const TELinkweave& f, asnfiber::AsnFiber& msg) {
  // Fills both ends without cliName and portFDN, the form the create answer uses.
  FillEndCommon(SrcEnd(f), *msg.src);
  FillEndCommon(SnkEnd(f), *msg.dst);
}

uint32_t Linkweave2AsnFiber(const TELinkweave& f, asnfiber::AsnFiber& msg) {
  // The head is written before the interface is looked up. After an error return the message is
  // therefore partly filled, without alarm and tail members, and should be used only when the
  // result is 0.
  FillListHead(f, msg, "%10.2f");
  AlarmCommonIF* alarm = AlarmInterface();
  if (alarm == nullptr) {
    FiberTrace(1, "Failed to get the pointer of AlarmCommonIF!");
    return FIBER_ERR_NO_INVENT_ACCESS;
  }
  FillAlarm(*alarm, f.m_iFiberID, msg);
  FillListTail(f, f.m_strUniqueID, msg);
  return 0;
}

// Unlike the list conversions it sets the weight, but neither the reserve status nor the unique
// ID. It has no error result, because missing alarm data does not stop it.
void Linkweave2AsnFiberForCreate(const TELinkweave& f, asnfiber::AsnFiber& msg) {
  msg.id = f.m_iFiberID;
  msg.name = f.m_strName;
  FillFiberAZInfo(f, msg);
  msg.stmLevel = f.m_iLevel;
  msg.dir = f.m_ucDirection;
  msg.length = Double2Str("%10.4f", f.m_dLength);
  msg.failureRate = Float2Str("%10.2f", f.m_fFailureRate);
  msg.mttr = f.m_iMttr;
  msg.wane = Float2Str("%10.4f", f.m_fWane);
  FillBuildTime(f.m_llBuildTime, *msg.buildTime);
  msg.buildPerson = f.m_strBuildUser;
  msg.maintainPerson = f.m_strMaintainUser;
  msg.memo = f.m_strMemo;
  msg.type = f.m_usType;
  msg.mediumType.GetOrCreate()->Set(f.m_ucMediumType);
  // Stays 0 without the alarm interface, so the fibre is then reported with state 0 and both marks
  // 7.
  int state = 0;
  AlarmCommonIF* alarm = AlarmInterface();
  if (alarm != nullptr) {
    int time = 0;
    alarm->GetFiberAlarm(f.m_iFiberID, state, time);
    // Set only when the interface was there; otherwise this function does not create the member.
    msg.almTime.GetOrCreate()->Set(time);
  }
  msg.almState.GetOrCreate()->Set(state);
  // The marks are 1 for any non-zero state here, not the state itself as in FillAlarmValues.
  msg.almNotAck = state == 0 ? 7 : 1;
  msg.almNotEnd = state == 0 ? 7 : 1;
  *msg.cSpeed.GetOrCreate() = f.m_strSpeed;
  msg.weight.GetOrCreate()->Set(f.m_iWeight);
  *msg.ratio.GetOrCreate() = f.m_strRatio;
  msg.maintenState.GetOrCreate()->Set(f.m_iMaintainState);
  msg.delaytime.GetOrCreate()->Set(static_cast<int32_t>(f.m_llDelayTime));
}

// Appends one message per record to the output without clearing it first. If the alarm interface
// is missing, the conversion stops with an error and the messages already appended stay in the
// list.
uint32_t TEFiber2AsnFiber(const std::list<TELinkweave>& fibers, asnfiber::AsnFiberList& out) {
  FiberTrace(1, "[TEFiber2AsnFiber] start!");
  std::string summary;
  // Fibres in alarm go to the module log in pieces of just over 1000
  // characters.
  auto flush = [&summary] {
    // Without this test the final flush would log an empty line when no fibre is in alarm.
    if (summary.empty()) return;
    LogProcess::Debug(summary, LocationInfo(__FILE__, "TEFiber2AsnFiber", __LINE__));
    summary.clear();
  };
  for (const TELinkweave& f : fibers) {
    // Looked up per fibre inside the loop, so an empty list succeeds even without the interface.
    AlarmCommonIF* alarm = AlarmInterface();
    if (alarm == nullptr) {
      FiberTrace(1, "[TEFiber2AsnFiber]Failed to get the pointer of AlarmCommonIF!");
      return FIBER_ERR_NO_INVENT_ACCESS;
    }
    asnfiber::AsnFiber msg;
    FillListHead(f, msg, "%10.4f");
    FillAlarm(*alarm, f.m_iFiberID, msg);
    FillListTail(f, f.GetNativeID(), msg);
    // FillAlarm has just created almState, so the pointer is not null here.
    const long long state = msg.almState.get()->Value();
    // States 0 and 5 are left out of the log summary; the fibre itself still goes into the answer.
    if (state != 0 && state != 5) {
      // Two ints take at most 11 characters each, and with the colon, the comma and the end mark
      // that makes 25, so 32 is enough.
      char item[32];
      std::snprintf(item, sizeof item, "%d:%d,", f.m_iFiberID, static_cast<int>(state));
      summary += item;
      // The test follows the append, so a piece may exceed 1000 by part of one item: 998
      // characters plus "1234:2," make 1005 and are then logged.
      if (summary.size() > 1000) flush();
    }
    *out.Append() = msg;
  }
  // Logs the rest that did not reach the limit.
  flush();
  FiberTrace(1, "[TEFiber2AsnFiber] finished!");
  return 0;
}

// ---- message to record ----------------------------------------------------------

void AsnFiber2Linkweave(const asnfiber::AsnFiber& msg, TELinkweave& f) {
  // Overwrites an existing record from a message. Direction, speed and the end names are not read
  // here, so the record keeps its own.
  f.m_iFiberID = static_cast<int>(msg.id.Value());
  EndIdsToRecord(msg, f);
  AttributesToRecord(msg, f);
  // An absent medium type keeps the record's value, whereas the create conversion sets it to 0.
  if (msg.mediumType.get() != nullptr) f.m_ucMediumType = static_cast<unsigned char>(msg.mediumType.get()->Value());
  f.m_usReserveStatus = static_cast<unsigned short>(msg.reserve.Value());
  f.m_llBuildTime = AsnDateTime2UTCSeconds(*msg.buildTime);
  // An absent weight or maintenance state does not keep the old value: they go back to 10 and 0.
  f.m_iWeight = static_cast<int>(IntOr(msg.weight, 10));
  f.m_iMaintainState = static_cast<int>(IntOr(msg.maintenState, 0));
  if (msg.delaytime.get() != nullptr) f.m_llDelayTime = static_cast<long>(msg.delaytime.get()->Value());
  // An absent ratio empties the record's text. AsnFiberExt2Linkweave keeps the text in that case.
  f.m_strRatio = msg.ratio.get() != nullptr ? msg.ratio.get()->str() : std::string();
}

void AsnFiberEnds2Linkweave(const asnfiber::AsnFiber& msg, TELinkweave& f) {
  // The IDs go first because the EndTexts calls below receive them from the record and test them
  // against 0.
  EndIdsToRecord(msg, f);
  EndTexts(*msg.src, f.m_llSrcOneID, f.m_strSrcCliName, f.m_strSrcSubSlotName, f.m_strSrcFDN, f.m_strSrcNeName,
           f.m_strSrcSlotName, f.m_strSrcPortName, f.m_strSrcOneName);
  EndTexts(*msg.dst, f.m_llSnkOneID, f.m_strSnkCliName, f.m_strSnkSubSlotName, f.m_strSnkFDN, f.m_strSnkNeName,
           f.m_strSnkSlotName, f.m_strSnkPortName, f.m_strSnkOneName);
}

// Weight and maintenance state fall back to 10 and 0 when absent; delay, ratio and speed keep what
// the record holds.
void AsnFiberExt2Linkweave(const asnfiber::AsnFiber& msg, TELinkweave& f) {
  f.m_iWeight = static_cast<int>(IntOr(msg.weight, 10));
  f.m_iMaintainState = static_cast<int>(IntOr(msg.maintenState, 0));
  if (msg.delaytime.get() != nullptr) f.m_llDelayTime = static_cast<long>(msg.delaytime.get()->Value());
  if (msg.ratio.get() != nullptr) f.m_strRatio = msg.ratio.get()->str();
  if (msg.cSpeed.get() != nullptr) f.m_strSpeed = msg.cSpeed.get()->str();
}

void AsnFiber2LinkweaveForCreate(const asnfiber::AsnFiber* msg, TELinkweave& f) {
  // A null message leaves the record unchanged, and there is no result that tells the caller so.
  if (msg == nullptr) return;
  AsnFiberEnds2Linkweave(*msg, f);
  AttributesToRecord(*msg, f);
  f.m_ucDirection = static_cast<unsigned char>(msg->dir.Value());
  f.m_ucMediumType = static_cast<unsigned char>(IntOr(msg->mediumType, 0));
  // A new fibre starts with these values whatever the message says. The build time is the current
  // time, not the message's date, and the message's ID is not copied into the record.
  f.m_usReserveStatus = 0;
  f.m_llBuildTime = TELinkweave::GetCurrUTCTime();
  f.m_ucState = 0;
  f.m_iPortState = 0;
  AsnFiberExt2Linkweave(*msg, f);
}

// Takes just the IDs and command-line names of both ends. A null request, or one without a fibre,
// leaves the record unchanged.
void AsnCreateFiberReq2LinkweaveEnds(const asnfiber::AsnCreateFiberReq* req, TELinkweave& f) {
  if (req == nullptr || req->fiber.get() == nullptr) return;
  const asnfiber::AsnFiber& msg = *req->fiber;
  EndIdsToRecord(msg, f);
  if (msg.src->cliName.get() != nullptr) f.m_strSrcCliName = msg.src->cliName.get()->str();
  if (msg.dst->cliName.get() != nullptr) f.m_strSnkCliName = msg.dst->cliName.get()->str();
}

bool IsNameLinkageFiber(const asnfiber::AsnFiber& msg) {
  // The optional flag is tested for presence before it is read. An absent flag, or a value other
  // than 1, gives false.
  return msg.type.Value() == ns_utilmib::FIBER_TYPE_MICROWAVE && msg.isNameLinkage.get() != nullptr &&
         msg.isNameLinkage.get()->Value() == 1;
}

// ---- fibre pipes -----------------------------------------------------------------

void AsnFiberPipe2TEFiberPipe(const asnfiber::AsnFiberPipe& msg, TEFiberPipe& pipe) {
  // Overwrites all six fields from the message, including the ID. The date goes through the same
  // conversion as the build time of a fibre.
  pipe.m_strName = msg.name.str();
  pipe.m_strMemo = msg.memo.str();
  pipe.m_strBuildUser = msg.buildPerson.str();
  pipe.m_iBuildTime = static_cast<int>(AsnDateTime2UTCSeconds(*msg.buildTime));
  pipe.m_iFiberCnt = static_cast<int>(msg.fiberCnt.Value());
  pipe.m_iPipeId = static_cast<int>(msg.id.Value());
}

void AsnFilterPipe2TEFiberPipeFilter(const asnfiber::AsnFilterPipe& msg, TEFiberPipeFilter& filter) {
  // An absent time is taken as the all-zero date.
  const AsnDateTimeType zero;
  filter.m_strName = msg.name.str();
  filter.m_iMinFiberCnt = static_cast<int>(msg.minfiberCnt.Value());
  filter.m_iMaxFiberCnt = static_cast<int>(msg.maxfiberCnt.Value());
  // Both ends of the time range use the same substitute, so if both times are absent the two
  // bounds come out equal.
  filter.m_iStartBuildTime =
      static_cast<int>(AsnDateTime2UTCSeconds(msg.buildStartTime.get() != nullptr ? *msg.buildStartTime : zero));
  filter.m_iEndBuildTime =
      static_cast<int>(AsnDateTime2UTCSeconds(msg.buildEndTime.get() != nullptr ? *msg.buildEndTime : zero));
  filter.m_strBuildUser = msg.buildPerson.str();
  filter.m_strMemo = msg.memo.str();
}

void GetOrderByFromReq(asnfiber::AsnFiberInitReq& req, FiberQueryParam& param) {
  // The request is changed on purpose: a missing order is created as 0 and descending, so the
  // request carries the same order as the query parameters afterwards.
  if (req.orderByStruct.get() == nullptr) {
    asnfiber::AsnOrderByStruct* order = req.orderByStruct.GetOrCreate();
    order->orderBy = 0;
    order->isascend = false;
  }
  // The cast selects the const overload below. Without it the call would resolve to this function
  // again and recurse without end.
  GetOrderByFromReq(static_cast<const asnfiber::AsnFiberInitReq&>(req), param);
}

void GetOrderByFromReq(const asnfiber::AsnFiberInitReq& req, FiberQueryParam& param) {
  const asnfiber::AsnOrderByStruct* order = req.orderByStruct.get();
  param.m_iOrderBy = order != nullptr ? static_cast<int32_t>(order->orderBy.Value()) : 0;
  // The && binds tighter than the conditional operator, so the whole test chooses between 1 and 0.
  // A missing order gives 0 for both parameters and leaves the request unchanged.
  param.m_bAscend = order != nullptr && order->isascend.Value() ? 1 : 0;
}

void AsnNVSList2TENVList(const asnfiber::AsnNVSList& list, ns_utilmib::TENVList& out) {
  // Hands the pairs over in list order, without clearing what the output already holds.
  for (const asnfiber::AsnNameAndValueString& nv : list) out.SetStrAttrib(nv.name.str(), nv.value.str());
}
