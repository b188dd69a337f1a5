// The standard-power record of a fibre: made on first need, filled from an
// NE's extra name/value parameters and its per-attribute results, and copied
// into the response list in fibre-id order.
#include <array>
#include <initializer_list>
#include <map>
#include <vector>

#include "FiberDebug.h"
#include "FiberHybrid.h"
#include "FiberPower.h"
#include "FiberQif.h"
#include "UtilMibNVList.h"
#include "VUDOTrace.h"
#include "asnglobal.h"
#include "qcommon.h"

using asnfiber::AsnStdPowNew;

namespace {

using IntMember = AsnInt AsnStdPowNew::*;
using ResultMember = refl::NonNullPointer<AsnSingleReturn> AsnStdPowNew::*;

// Ties the name of an NE parameter to the record member that receives it, so that a new parameter
// needs only a table line.
struct NamedInt {
  const char* name;
  IntMember member;
};

// Values named like their members.
const std::vector<NamedInt> kOutValues = {{"outPow", &AsnStdPowNew::outPow},
                                          {"maxOutPow", &AsnStdPowNew::maxOutPow},
                                          {"minOutPow", &AsnStdPowNew::minOutPow},
                                          {"stdOutPow", &AsnStdPowNew::stdOutPow},
                                          {"maxRefOutPow", &AsnStdPowNew::maxRefOutPow},
                                          {"minRefOutPow", &AsnStdPowNew::minRefOutPow}};
// Read only from the answer of an in port. The pump values are among them and are not looked for
// by name in an out port's answer.
const std::vector<NamedInt> kInValues = {{"inPow", &AsnStdPowNew::inPow},
                                         {"stdInPow", &AsnStdPowNew::stdInPow},
                                         {"minInPow", &AsnStdPowNew::minInPow},
                                         {"minInPowHigh", &AsnStdPowNew::minInPowHigh},
                                         {"minInPowLow", &AsnStdPowNew::minInPowLow},
                                         {"maxInPow", &AsnStdPowNew::maxInPow},
                                         {"maxInPowHigh", &AsnStdPowNew::maxInPowHigh},
                                         {"maxInPowLow", &AsnStdPowNew::maxInPowLow},
                                         {"pumpMinInPow", &AsnStdPowNew::pumpMinInPow},
                                         {"pumpMaxInPow", &AsnStdPowNew::pumpMaxInPow}};
// Looked for in the answers of both sides, so the out port of a fibre can also supply its working
// range.
const std::vector<NamedInt> kBothValues = {{"maxWorkPow", &AsnStdPowNew::maxWorkPow},
                                           {"minWorkPow", &AsnStdPowNew::minWorkPow}};
// The edit flags of the output limits, read from out-port answers only.
const std::vector<NamedInt> kOutFlags = {{"canmaxOutbeEdit", &AsnStdPowNew::canmaxOutbeEdit},
                                         {"canminOutbeEdit", &AsnStdPowNew::canminOutbeEdit}};
// The CFP limits belong to the input side and are read from in-port answers only.
const std::vector<NamedInt> kInLimits = {
    {"minCFPInPow", &AsnStdPowNew::minCFPInPow},         {"minCFPInPowHigh", &AsnStdPowNew::minCFPInPowHigh},
    {"minCFPInPowLow", &AsnStdPowNew::minCFPInPowLow},   {"maxCFPInPow", &AsnStdPowNew::maxCFPInPow},
    {"maxCFPInPowHigh", &AsnStdPowNew::maxCFPInPowHigh}, {"maxCFPInPowLow", &AsnStdPowNew::maxCFPInPowLow}};
// Edit flags that either side may report; both sides write to the same members.
const std::vector<NamedInt> kBothFlags = {{"canminbeEdit", &AsnStdPowNew::canminbeEdit},
                                          {"canmaxbeEdit", &AsnStdPowNew::canmaxbeEdit},
                                          {"canCFPMinBeEdit", &AsnStdPowNew::canCFPMinBeEdit},
                                          {"canCFPMaxBeEdit", &AsnStdPowNew::canCFPMaxBeEdit}};
// Descriptive texts kept as name/value pairs of the record.
const char* const kTexts[] = {"currentMinPower", "currentMaxPower",     "specialMinPower", "specialMaxPower",
                              "zoomFactor",      "isSupportPfmAnalyse", "isptnne"};

// Runs one name table over the list. The member pointer picks the field, so the same loop serves
// values, limits and flags.
void ApplyInts(const ns_utilmib::TENVList& list, const std::vector<NamedInt>& names, AsnStdPowNew& r) {
  for (const NamedInt& n : names) TENVIntAttr2AsnInt(list, n.name, r.*n.member);
}

// The names of a time stamp's six fields: year, month, day, hour, minute,
// second.
using TimeNames = std::array<const char*, 6>;
// The order of the names matters: ApplyTime assigns them to the time fields by index.
constexpr TimeNames kStdInPowTime{"stdInPowTime.year", "stdInPowTime.month",  "stdInPowTime.day",
                                  "stdInPowTime.hour", "stdInPowTime.minute", "stdInPowTime.second"};
constexpr TimeNames kStdOutPowTime{"stdOutPowTime.year", "stdOutPowTime.month",  "stdOutPowTime.day",
                                   "stdOutPowTime.hour", "stdOutPowTime.minute", "stdOutPowTime.second"};

// Each field is looked up by itself, so nothing here requires a complete time stamp.
// AppendPowerTime leaves out a date with a zero part when the log is written.
void ApplyTime(const ns_utilmib::TENVList& list, const TimeNames& names, AsnDateTimeType& t) {
  TENVIntAttr2AsnInt(list, names[0], t.year);
  TENVIntAttr2AsnInt(list, names[1], t.month);
  TENVIntAttr2AsnInt(list, names[2], t.day);
  TENVIntAttr2AsnInt(list, names[3], t.hour);
  TENVIntAttr2AsnInt(list, names[4], t.minute);
  TENVIntAttr2AsnInt(list, names[5], t.second);
}

// Which result members an NE attribute id reports, per side.
using ResultTable = std::map<long long, std::vector<ResultMember>>;

// Several ids can lead to the same member, such as 0x42059 and 0x420c5 to the input power, and one
// id can lead to two, such as 0x420c7 to both the maximum and the minimum input power. Keep the
// ids unique: a std::map built from a list keeps the first entry of a repeated key and silently
// drops the others.
const ResultTable& InTable() {
  static const ResultTable t = {
      {0x2001f, {&AsnStdPowNew::maxWorkPowErrCode}},
      {0x20020, {&AsnStdPowNew::minWorkPowErrCode}},
      {0x20033, {&AsnStdPowNew::maxWorkPowErrCode}},
      {0x20034, {&AsnStdPowNew::minWorkPowErrCode}},
      {0x40004, {&AsnStdPowNew::pumpMaxInPowErrCode}},
      {0x40007, {&AsnStdPowNew::pumpMinInPowErrCode}},
      {0x42041, {&AsnStdPowNew::stdInPowErrCode}},
      {0x42054, {&AsnStdPowNew::maxInPowErrCode}},
      {0x42055, {&AsnStdPowNew::minInPowErrCode}},
      {0x42059, {&AsnStdPowNew::inPowErrCode}},
      {0x420c5, {&AsnStdPowNew::inPowErrCode}},
      {0x420c7, {&AsnStdPowNew::maxInPowErrCode, &AsnStdPowNew::minInPowErrCode}},
      {0x420c8, {&AsnStdPowNew::minInPowErrCode}},
      {0x420cb, {&AsnStdPowNew::stdInPowErrCode}},
      {0x42108, {&AsnStdPowNew::maxInPowErrCode, &AsnStdPowNew::minInPowErrCode}},
      {0x42109, {&AsnStdPowNew::minInPowErrCode}},
      {0x4222d, {&AsnStdPowNew::maxCFPInPowErrCode, &AsnStdPowNew::minCFPInPowErrCode}},
      {0x4222e, {&AsnStdPowNew::minCFPInPowErrCode}},
      {0x4222f, {&AsnStdPowNew::maxCFPInPowHighErrCode, &AsnStdPowNew::maxCFPInPowLowErrCode}},
      {0x42231, {&AsnStdPowNew::minCFPInPowHighErrCode, &AsnStdPowNew::minCFPInPowLowErrCode}},
      {0x42798, {&AsnStdPowNew::maxCFPInPowErrCode}},
      {0x42799, {&AsnStdPowNew::minCFPInPowErrCode}},
      {0x4279a, {&AsnStdPowNew::maxCFPInPowHighErrCode}},
      {0x4279b, {&AsnStdPowNew::maxCFPInPowLowErrCode}},
      {0x4279c, {&AsnStdPowNew::minCFPInPowHighErrCode}},
      {0x4279d, {&AsnStdPowNew::minCFPInPowLowErrCode}},
      {0x42809, {&AsnStdPowNew::maxInPowHighErrCode}},
      {0x4280a, {&AsnStdPowNew::maxInPowLowErrCode}},
      {0x4280b, {&AsnStdPowNew::minInPowHighErrCode}},
      {0x4280c, {&AsnStdPowNew::minInPowLowErrCode}},
      {0x42826, {&AsnStdPowNew::inPowErrCode}},
      {0x42828, {&AsnStdPowNew::inPowErrCode}},
      {0x4282a, {&AsnStdPowNew::inPowErrCode}},
      {0x64578, {&AsnStdPowNew::stdInPowErrCode}},
      {0x6457a, {&AsnStdPowNew::maxWorkPowErrCode}},
      {0x6457b, {&AsnStdPowNew::minWorkPowErrCode}},
      {0x64585, {&AsnStdPowNew::maxInPowHighErrCode, &AsnStdPowNew::maxInPowLowErrCode}},
      {0x64587, {&AsnStdPowNew::minInPowHighErrCode, &AsnStdPowNew::minInPowLowErrCode}},
  };
  return t;
}

// Shares no id with InTable(). An input id in an out port's answer, such as 0x42059, is therefore
// not found here and can only match an additional attribute.
const ResultTable& OutTable() {
  static const ResultTable t = {
      {0x42042, {&AsnStdPowNew::stdOutPowErrCode}},
      {0x4205a, {&AsnStdPowNew::outPowErrCode}},
      {0x420c6, {&AsnStdPowNew::outPowErrCode}},
      {0x420c9, {&AsnStdPowNew::maxOutPowErrCode, &AsnStdPowNew::minOutPowErrCode}},
      {0x420cd, {&AsnStdPowNew::stdOutPowErrCode}},
      {0x42796, {&AsnStdPowNew::maxOutPowErrCode}},
      {0x42797, {&AsnStdPowNew::minOutPowErrCode}},
      {0x42827, {&AsnStdPowNew::outPowErrCode}},
      {0x42829, {&AsnStdPowNew::outPowErrCode}},
      {0x4282b, {&AsnStdPowNew::outPowErrCode}},
      {0x64579, {&AsnStdPowNew::stdOutPowErrCode}},
      {0x6457c, {&AsnStdPowNew::maxRefOutPowErrCode}},
      {0x6457d, {&AsnStdPowNew::minRefOutPowErrCode}},
  };
  return t;
}

}  // namespace

// Returns the one record of a fibre, so that the answers for its in port and its out port, which
// may come from different NEs, meet in the same place.
asnfiber::AsnStdPowNew& StdPowRecordOf(StdPowRecordMap& records, int32_t fiberId) {
  auto it = records.find(fiberId);
  if (it != records.end()) return it->second;
  AsnStdPowNew& r = records[fiberId];
  r.fiberId = fiberId;
  // The flags are set only when the record is made. Doing it on each call would undo what the
  // answer for the other port had already filled in.
  SetAllPowerFlags(r);
  return r;
}

// Converts the NE's list once and then runs the tables of the given side over it, followed by
// those that hold for both sides. Called after the fixed fields of an answer have been copied.
void ApplyPowerExParams(const qcommon::QAsnNVSList& params, asnfiber::AsnStdPowNew& r, int side) {
  ns_utilmib::TENVList list;
  QAsnNVSList2TENVList(params, list);
  // Side 1 is the out port; any other value is treated as the in port, here and in
  // ApplyPowerAttrResults.
  const bool out = side == 1;
  ApplyInts(list, out ? kOutValues : kInValues, r);
  ApplyInts(list, kBothValues, r);
  // In an in port's answer the two sets of names fill the two time stamps. In an out port's answer
  // both sets go to the output time stamp, with the output names applied last.
  ApplyTime(list, kStdInPowTime, out ? *r.stdOutPowTime : *r.stdInPowTime);
  ApplyTime(list, kStdOutPowTime, *r.stdOutPowTime);
  ApplyInts(list, out ? kOutFlags : kInLimits, r);
  ApplyInts(list, kBothFlags, r);
  // The in-side list is always part of the record, while the out-side one is optional and made on
  // first use. The "zoomFactor" stored here is what WritePowerLog later reads for each side, so
  // the texts of the two sides must not be mixed.
  asnfiber::AsnNVSList& texts = out ? *r.outNvList.GetOrCreate() : r.nvList;
  for (const char* name : kTexts) TENVAttr2AsnNVS(list, name, texts);
}

// Files each per-attribute result of an answer under the record's result members, from where the
// log takes its entries about refused attributes.
void ApplyPowerAttrResults(const qcommon::QAsnBulkReturn& results, asnfiber::AsnStdPowNew& r, int side) {
  const ResultTable& table = side == 1 ? OutTable() : InTable();
  for (const qcommon::QAsnOneReturn& one : results) {
    const long long id = one.id.Value();
    auto it = table.find(id);
    if (it != table.end()) {
      // One NE result may stand for several members, and each of them gets its own copy: 0x4222f,
      // for example, marks both the high and the low limit of the maximum CFP input power.
      for (ResultMember m : it->second) CopyPowerAttrResult(*one.ret, *(r.*m));
      continue;
    }
    // An id outside the table is compared with the additional attributes the record already holds.
    // Nothing is added to that list, so an id without a match is dropped.
    for (asnfiber::AsnPowerAttrResult& extra : r.aditionalAttrList)
      if (extra.attrib->attribID.Value() == id) CopyPowerAttrResult(*one.ret, *extra.result);
  }
}

// Appends to the list without emptying it first. The list owns its copies, so the map can go away
// afterwards.
void StdPowMapToList(const StdPowRecordMap& records, asnfiber::AsnStdPowNewList& out) {
  for (const auto& entry : records) {
    asnfiber::AsnStdPowNew* added = out.Append();
    *added = entry.second;
    // Traced after the copy, so that the trace shows the record as it is returned.
    VUDO_util::AsnTrace(added, GetFiberDebugInterface());
  }
}
