// Operation-log entries of the standard-power commands: one per attribute an
// NE refused and one summary per fibre with its end ports named and every
// value in readable form; and the port-name lookup they name the ports with.
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <list>
#include <vector>

#include "CmdMSG.h"
#include "FiberDebug.h"
#include "FiberOperLog.h"
#include "FiberPower.h"
#include "FiberPowerNeAsk.h"
#include "FiberUtil.h"
#include "PlinthOperLog.h"
#include "TECmdMsg.h"
#include "TNFiberAdapter.h"
#include "VUDOTrace.h"
#include "ZetoLogInfo.h"
#include "asnglobal.h"
#include "qcommon.h"
#include "qinventoryfiber.h"
#include "securec.h"

using asnfiber::AsnStdPowNew;

namespace {

// Has two uses here: an entry carrying this code is rated 1 instead of 2, and the same value is
// returned when an entry could not be written.
constexpr uint32_t kSomeFailed = 0x42008121;
// Ids of two attributes that have no row in Rows(). WritePowerLog looks for them in a record's
// additional attribute list and gives them labels of their own.
constexpr long long kCfpValleyInput = 0x4279f;
constexpr long long kCfpPeakInput = 0x427a0;
const char* const kUnknown = "(UNKNOWN)";

// Tells FiberPowerNeAsk which NE a list element belongs to, so that the request can be split by
// owner. The element type of the ask is deduced from this signature.
uint64_t NeOfPort(const qinventoryfiber::QAsnOptiPowerPortInfo& e) {
  return static_cast<uint64_t>(static_cast<long long>(e.neID.Value()));
}

// In and Out choose which side's zoom factor a value is printed with. Date marks a row that prints
// a time stamp instead of a number.
enum class Scale { In, Out, Date };
using IntMember = AsnInt AsnStdPowNew::*;
using ResultMember = refl::NonNullPointer<AsnSingleReturn> AsnStdPowNew::*;
using TimeMember = refl::NonNullPointer<AsnDateTimeType> AsnStdPowNew::*;

// The summary rows in their order: a value (or, for a date row, the time
// stamp and the standard value it belongs to), its label key and its result.
struct Row {
  // Resource key of the label. The spelling must match the resource exactly, including the mixed
  // case of some CFP keys.
  const char* key;
  Scale scale;
  // For a date row this is not printed. It only decides whether the time stamp is shown.
  IntMember value;
  // Null for date rows, so a search by result member never stops at one of them.
  ResultMember result;
  // Set for date rows only, and dereferenced without a check there, so a new date row must name
  // its time member.
  TimeMember time;
};
// The one table behind both the summary and the labels of the refused attributes. WritePowerLog
// keeps a label vector with the same indexes, so row i and label i must stay in step. The order of
// the rows is the order of the values in the summary text. A value added here with a result member
// also needs that member in ErrorOrder(), or its refusal gets no entry.
const std::vector<Row>& Rows() {
  static const std::vector<Row> rows = {
      {"POWER_MANAGE_INPOW", Scale::In, &AsnStdPowNew::inPow, &AsnStdPowNew::inPowErrCode, nullptr},
      {"POWER_MANAGE_STDINPOW", Scale::In, &AsnStdPowNew::stdInPow, &AsnStdPowNew::stdInPowErrCode, nullptr},
      {"POWER_MANAGE_STDINPOWTIME", Scale::Date, &AsnStdPowNew::stdInPow, nullptr, &AsnStdPowNew::stdInPowTime},
      {"POWER_MANAGE_MAXWORKPOW", Scale::In, &AsnStdPowNew::maxWorkPow, &AsnStdPowNew::maxWorkPowErrCode, nullptr},
      {"POWER_MANAGE_MINWORKPOW", Scale::In, &AsnStdPowNew::minWorkPow, &AsnStdPowNew::minWorkPowErrCode, nullptr},
      {"POWER_MANAGE_MININPOW", Scale::In, &AsnStdPowNew::minInPow, &AsnStdPowNew::minInPowErrCode, nullptr},
      {"POWER_MANAGE_MININPOWHIGH", Scale::In, &AsnStdPowNew::minInPowHigh, &AsnStdPowNew::minInPowHighErrCode,
       nullptr},
      {"POWER_MANAGE_MININLOW", Scale::In, &AsnStdPowNew::minInPowLow, &AsnStdPowNew::minInPowLowErrCode, nullptr},
      {"POWER_MANAGE_MAXINPOW", Scale::In, &AsnStdPowNew::maxInPow, &AsnStdPowNew::maxInPowErrCode, nullptr},
      {"POWER_MANAGE_MAXINPOWHIGH", Scale::In, &AsnStdPowNew::maxInPowHigh, &AsnStdPowNew::maxInPowHighErrCode,
       nullptr},
      {"POWER_MANAGE_MAXINPOWLOW", Scale::In, &AsnStdPowNew::maxInPowLow, &AsnStdPowNew::maxInPowLowErrCode, nullptr},
      {"POWER_MANAGE_MINCFPINPOW", Scale::In, &AsnStdPowNew::minCFPInPow, &AsnStdPowNew::minCFPInPowErrCode, nullptr},
      {"POWER_MANAGE_MINCFPINPOWHigh", Scale::In, &AsnStdPowNew::minCFPInPowHigh, &AsnStdPowNew::minCFPInPowHighErrCode,
       nullptr},
      {"POWER_MANAGE_MINCFPINPOWLow", Scale::In, &AsnStdPowNew::minCFPInPowLow, &AsnStdPowNew::minCFPInPowLowErrCode,
       nullptr},
      {"POWER_MANAGE_MAXCFPINPOW", Scale::In, &AsnStdPowNew::maxCFPInPow, &AsnStdPowNew::maxCFPInPowErrCode, nullptr},
      {"POWER_MANAGE_MAXCFPINPOWHigh", Scale::In, &AsnStdPowNew::maxCFPInPowHigh, &AsnStdPowNew::maxCFPInPowHighErrCode,
       nullptr},
      {"POWER_MANAGE_MAXCFPINPOWLOW", Scale::In, &AsnStdPowNew::maxCFPInPowLow, &AsnStdPowNew::maxCFPInPowLowErrCode,
       nullptr},
      {"POWER_MANAGE_MAXOUTPOW", Scale::Out, &AsnStdPowNew::maxOutPow, &AsnStdPowNew::maxOutPowErrCode, nullptr},
      {"POWER_MANAGE_MINOUTPOW", Scale::Out, &AsnStdPowNew::minOutPow, &AsnStdPowNew::minOutPowErrCode, nullptr},
      {"POWER_MANAGE_PUMPMININPOW", Scale::In, &AsnStdPowNew::pumpMinInPow, &AsnStdPowNew::pumpMinInPowErrCode,
       nullptr},
      {"POWER_MANAGE_PUMPMAXINPOW", Scale::In, &AsnStdPowNew::pumpMaxInPow, &AsnStdPowNew::pumpMaxInPowErrCode,
       nullptr},
      {"POWER_MANAGE_OUTPOW", Scale::Out, &AsnStdPowNew::outPow, &AsnStdPowNew::outPowErrCode, nullptr},
      {"POWER_MANAGE_STDOUTPOW", Scale::Out, &AsnStdPowNew::stdOutPow, &AsnStdPowNew::stdOutPowErrCode, nullptr},
      {"POWER_MANAGE_STDOUTPOWTIME", Scale::Date, &AsnStdPowNew::stdOutPow, nullptr, &AsnStdPowNew::stdOutPowTime},
      {"POWER_MANAGE_MAXREFOUTPOW", Scale::Out, &AsnStdPowNew::maxRefOutPow, &AsnStdPowNew::maxRefOutPowErrCode,
       nullptr},
      {"POWER_MANAGE_MINREFOUTPOW", Scale::Out, &AsnStdPowNew::minRefOutPow, &AsnStdPowNew::minRefOutPowErrCode,
       nullptr},
  };
  return rows;
}

// The refused-attribute entries go in the record's member order.
const std::vector<ResultMember>& ErrorOrder() {
  // Holds each result member that Rows() names, in another order. The label is found by searching
  // Rows() for the member, so a member listed here without a row there would be logged with an
  // empty label.
  static const std::vector<ResultMember> order = {
      &AsnStdPowNew::inPowErrCode,        &AsnStdPowNew::stdInPowErrCode,        &AsnStdPowNew::maxWorkPowErrCode,
      &AsnStdPowNew::minWorkPowErrCode,   &AsnStdPowNew::maxRefOutPowErrCode,    &AsnStdPowNew::minRefOutPowErrCode,
      &AsnStdPowNew::maxInPowErrCode,     &AsnStdPowNew::maxInPowHighErrCode,    &AsnStdPowNew::maxInPowLowErrCode,
      &AsnStdPowNew::minInPowErrCode,     &AsnStdPowNew::minInPowHighErrCode,    &AsnStdPowNew::minInPowLowErrCode,
      &AsnStdPowNew::maxCFPInPowErrCode,  &AsnStdPowNew::maxCFPInPowHighErrCode, &AsnStdPowNew::maxCFPInPowLowErrCode,
      &AsnStdPowNew::minCFPInPowErrCode,  &AsnStdPowNew::minCFPInPowHighErrCode, &AsnStdPowNew::minCFPInPowLowErrCode,
      &AsnStdPowNew::maxOutPowErrCode,    &AsnStdPowNew::minOutPowErrCode,       &AsnStdPowNew::pumpMinInPowErrCode,
      &AsnStdPowNew::pumpMaxInPowErrCode, &AsnStdPowNew::outPowErrCode,          &AsnStdPowNew::stdOutPowErrCode,
  };
  return order;
}

// The integer "zoomFactor" of a name/value list; 1 without one.
int ZoomFactor(const asnfiber::AsnNVSList* list) {
  if (list == nullptr) return 1;
  for (const asnfiber::AsnNameAndValueString& p : *list) {
    // The first pair of this name settles the answer, good or bad; later duplicates are not looked
    // at.
    if (p.name.str() != "zoomFactor") continue;
    const std::string text = p.value.str();
    char* end = nullptr;
    // strtol sets errno on overflow but never clears it, so a value left by an earlier call would
    // make a good number look bad.
    errno = 0;
    const long v = std::strtol(text.c_str(), &end, 10);
    // The whole text must be a number in range. "10" gives 10, while "10x", an empty text and a
    // number too large for long all give 1.
    if (end == text.c_str() || *end != '\0' || errno != 0) return 1;
    return static_cast<int>(v);
  }
  return 1;
}

// The lookup uses operator[], which adds an empty name for a key not yet in the map; this is why
// the map is passed as non-const. An empty name, whether just added or sent by an NE, counts as no
// name and gives the fallback.
std::string NameOr(PowerPortNameMap& names, const TEPowerPortKey& key, const char* fallback) {
  const std::string& name = names[key];
  return name.empty() ? std::string(fallback) : name;
}

}  // namespace

// Sends one request for the ports of all fibres and merges the answers into the map as they
// arrive. Nothing is returned to the caller: a port whose NE failed or did not answer is simply
// missing from the map, and the log shows the fallback text for it. A port answered twice keeps
// the later name.
void GetAllPowerPortInfoName(const asnfiber::AsnPowerPortIndexNewList& ports, PowerPortNameMap& names) {
  qinventoryfiber::QAsnGetOptiPowerNameReq req;
  req.nameType = std::string("3");
  for (const asnfiber::AsnPowerPortIndexNew& e : ports) {
    // An NE id of 0 means that the fibre has no in port here. The out port is optional by pointer
    // instead, so its presence is the test.
    if (e.inPortInfo->neID.Value() != 0) PowerPortInfo2OptiPowerPortInfo(*e.inPortInfo, *req.portInfoList.Append());
    if (e.outPortInfo.get() != nullptr)
      PowerPortInfo2OptiPowerPortInfo(*e.outPortInfo.get(), *req.portInfoList.Append());
  }
  if (req.portInfoList.size() == 0) return;
  // The timeout is a fixed 60 seconds, whatever the number of ports.
  FiberPowerNeAsk<qinventoryfiber::QAsnGetOptiPowerNameRsp> ask(
      FIBER_CMD_NE_OPTIPOWER_NAME, req, &qinventoryfiber::QAsnGetOptiPowerNameReq::portInfoList, &NeOfPort, 60);
  uint32_t err = 0;
  qinventoryfiber::QAsnGetOptiPowerNameRsp reply;
  while (ask.Next(err, reply)) {
    if (err != 0) {
      FiberTrace(1, "GetAllPowerPortInfoName failed: %d", static_cast<int>(err));
      // One failed part must not cost the names that the other NEs still deliver, so the loop goes
      // on to the next answer.
      continue;
    }
    VUDO_util::AsnTrace(&reply, GetFiberDebugInterface());
    // A bad result is only traced; the pairs that came with it are still taken over.
    if (reply.result->result.Value() != 0)
      FiberTrace(1, "GetAllPowerPortInfoName failed: %d", static_cast<int>(reply.result->result.Value()));
    for (const qinventoryfiber::QAsnOptiPowerNameAndPortInfo& pair : reply.portsAndNames)
      names[QOptiPowerPortKey(*pair.portInfo)] = pair.name.str();
  }
}

// Appends one labelled time stamp closed by the separator, or nothing at all if the date is
// unusable. With year 2024, month 3, day 7 and time 9:05:00 it appends the label, the colon text,
// "2024-03-07 09:05:00" and the comma text. The colons inside the time are the localized ones too.
void AppendPowerTime(std::string& text, const AsnDateTimeType& t, const std::string& label, const std::string& comma,
                     const std::string& colon) {
  const long long year = t.year.Value(), month = t.month.Value(), day = t.day.Value();
  // A zero year, month or day is how an unset time stamp shows up. Only the date part is checked;
  // hour, minute and second are printed as they come.
  if (year == 0 || month == 0 || day == 0 || year > 9999 || month > 12 || day > 31) return;
  // Pads to two digits: 7 becomes "07" and 12 stays "12".
  auto two = [](long long v) { return (v <= 9 ? "0" : "") + std::to_string(v); };
  text += label + colon + std::to_string(year) + "-" + two(month) + "-" + two(day) + " " + two(t.hour.Value()) + colon +
          two(t.minute.Value()) + colon + two(t.second.Value()) + comma;
}

// Builds one operation-log entry and hands it to the platform. The command code and client address
// come from the request message, while the user id is passed in by the caller. Returns 0 on
// success and kSomeFailed if the entry was not accepted.
uint32_t WriteSinglePortPowerLog(const CmdMSG* msg, uint32_t userId, const std::string& object, const std::string& desc,
                                 uint32_t code) {
  // Without a request message there is no command or client to name, so no entry is written, and
  // the caller sees this as success.
  if (msg == nullptr) return 0;
  TECmdMsg head;
  head.FromCmdMsg(msg);
  ZetoLogInfo record;
  record.m_uiUserID = userId;
  record.m_uiClientIP = head.m_ulSenderIp;
  record.m_iCmdID = static_cast<int32_t>(head.m_ulCmdCode);
  record.m_iObjSubTypeID = 16;
  record.m_ucObjTypeID = 201;
  // The texts cut at 255 and 4095 characters; a failed step is traced and
  // the entry is written all the same.
  errno_t rc = memset_s(record.OperateObject, ZetoLogInfo::OBJECT_LEN, 0, ZetoLogInfo::OBJECT_LEN);
  if (rc != EOK) VUDO_util::TETrace("memset_s failed at line 7332 errno: %d", rc);
  rc = memset_s(record.OperateDesc, ZetoLogInfo::DESC_LEN, 0, ZetoLogInfo::DESC_LEN);
  if (rc != EOK) VUDO_util::TETrace("memset_s failed at line 7333 errno: %d", rc);
  // The count is limited to one less than the buffer to leave room for the terminator. With a
  // longer count strncpy_s would report an error instead of cutting the text.
  rc = strncpy_s(record.OperateObject, ZetoLogInfo::OBJECT_LEN, object.c_str(),
                 std::min(object.size(), ZetoLogInfo::OBJECT_LEN - 1));
  if (rc != EOK) VUDO_util::TETrace("strncpy_s failed at line 7334 errno: %d", rc);
  rc = strncpy_s(record.OperateDesc, ZetoLogInfo::DESC_LEN, desc.c_str(),
                 std::min(desc.size(), ZetoLogInfo::DESC_LEN - 1));
  if (rc != EOK) VUDO_util::TETrace("strncpy_s failed at line 7335 errno: %d", rc);
  record.m_iErrorCode = static_cast<int32_t>(code);
  // Three grades: code 0 gives 0, kSomeFailed gives 1 and any other code, such as 5, gives 2.
  record.m_ucResult = code == 0 ? 0 : code == kSomeFailed ? 1 : 2;
  // The platform call reports success with 1, not 0, so its result is turned round here.
  return Plinth::WriteOperationLog(&record, 0) == 1 ? 0 : kSomeFailed;
}

// Writes an entry only for a result that is marked as failed and also carries a code; an attribute
// with neither is passed over. A failure to write is traced and not returned, so it does not
// change what WritePowerLog reports.
void WriteErrItemLog(const CmdMSG* msg, uint32_t userId, const std::string& object, const std::string& port,
                     const AsnSingleReturn& result, const std::string& label) {
  if (result.isSuccess.Value() || result.retCode.get() == nullptr) return;
  const uint32_t rc =
      WriteSinglePortPowerLog(msg, userId, object, port + label, static_cast<uint32_t>(result.retCode.get()->Value()));
  if (rc != 0) FiberTrace(1, "WriteErrItemLog Failed = %d \n", static_cast<int>(rc));
}

// Writes, for each record, the entries of its refused attributes and then its summary. The code of
// the whole command is used only if there are no records; otherwise each entry carries its own
// code. Returns 0, or the code of the last summary that could not be written.
uint32_t WritePowerLog(const CmdMSG* msg, uint32_t userId, const asnfiber::AsnStdPowNewList& records,
                       const PowerPortMap& inPorts, PowerPortNameMap& names, uint32_t code) {
  // A command that failed before any fibre was answered still leaves one entry, with empty texts
  // and the failure code. With no records and code 0 nothing is written.
  if (records.size() == 0 && code != 0) {
    const uint32_t rc = WriteSinglePortPowerLog(msg, userId, "", "", code);
    if (rc != 0) FiberTrace(1, "WritePowerLog: WriteSinglePortPowerLog Failed = %d \n", static_cast<int>(rc));
    return rc;
  }
  const std::string comma = FiberLangRes::GetResStr("CIRCUIT_SYMBOL_COMMA");
  const std::string colon = FiberLangRes::GetResStr("CIRCUIT_SYMBOL_COLON");
  const std::string srcLabel = FiberLangRes::GetResStr("POWER_MANAGE_SRC_RES");
  const std::string snkLabel = FiberLangRes::GetResStr("POWER_MANAGE_SNK_RES");
  std::vector<std::string> labels;
  // The labels are read once for all records and in row order, since they are used by row index
  // below.
  for (const Row& row : Rows()) labels.push_back(FiberLangRes::GetResStr(row.key));
  const std::string valleyLabel = FiberLangRes::GetResStr("POWER_MANAGE_CFPVALLEYINPUT");
  const std::string peakLabel = FiberLangRes::GetResStr("POWER_MANAGE_CFPPEAKINPUT");
  // Finds the label of a refused attribute through the row that owns its result member; no such
  // row gives an empty text.
  auto labelOf = [&](ResultMember m) {
    const std::vector<Row>& rows = Rows();
    for (size_t i = 0; i < rows.size(); ++i)
      if (rows[i].result == m) return labels[i];
    return std::string();
  };

  std::list<unsigned long> neIds;
  for (const AsnStdPowNew& r : records) {
    if (r.inPortInfo->neID.Value() != 0) neIds.push_back(static_cast<unsigned long>(r.inPortInfo->neID.Value()));
    if (r.outPortInfo.get() != nullptr && r.outPortInfo.get()->neID.Value() != 0)
      neIds.push_back(static_cast<unsigned long>(r.outPortInfo.get()->neID.Value()));
  }
  // unique() drops only neighbouring duplicates, so the list has to be sorted first.
  neIds.sort();
  neIds.unique();
  // Runs before the loop because GetNeName below is asked for these same NEs. A failure is traced
  // and the log is written all the same.
  if (TNFiberAdapter::BuildNeName(neIds) != 0)
    FiberTrace(1, "BuildNeName Failed, maybe need sometime to query neNames");

  uint32_t ret = 0;
  for (const AsnStdPowNew& r : records) {
    const int32_t fiberId = static_cast<int32_t>(r.fiberId.Value());
    const bool hasIn = r.inPortInfo->neID.Value() != 0;
    const asnfiber::AsnPowerPortInfoNew* out = r.outPortInfo.get();
    TEPowerPortKey inKey{};
    if (hasIn) {
      inKey = PowerPortKey(*r.inPortInfo);
    } else {
      // The map is keyed by port, so finding a fibre's in port means walking it until the fibre id
      // matches.
      for (const auto& entry : inPorts)
        if (entry.second.fiberId.Value() == fiberId) {
          inKey = entry.first;
          break;
        }
    }
    const std::string sinkText = snkLabel + NameOr(names, inKey, kUnknown);
    std::string outName;
    if (out != nullptr) {
      outName = NameOr(names, PowerPortKey(*out), kUnknown);
    } else {
      // The record has no out port, so the request is consulted through the in port. A port that
      // was not asked for gives the unknown text. A request element without an out port leaves the
      // name empty, which tells a fibre with one known end from a failed lookup.
      auto it = inPorts.find(inKey);
      if (it == inPorts.end())
        outName = kUnknown;
      else if (it->second.outPortInfo.get() != nullptr)
        outName = NameOr(names, PowerPortKey(*it->second.outPortInfo.get()), kUnknown);
    }
    const std::string portText = srcLabel + outName + " - " + sinkText + colon;

    std::string object;
    // The entry is filed under the NE of the in port, or of the out port if there is no in port.
    // With neither, the object text stays empty.
    const asnfiber::AsnPowerPortInfoNew* objectPort = hasIn ? &*r.inPortInfo : out;
    if (objectPort != nullptr) {
      object = objectPort->neName.str();
      if (object.empty()) TNFiberAdapter::GetNeName(static_cast<unsigned long>(objectPort->neID.Value()), object);
    }

    // Each side has its own list and so its own factor. The out list is optional, and a missing
    // one gives factor 1.
    const int inScale = ZoomFactor(&r.nvList);
    const int outScale = ZoomFactor(r.outNvList.get());

    for (ResultMember m : ErrorOrder()) WriteErrItemLog(msg, userId, object, portText, *(r.*m), labelOf(m));

    std::string summary = portText;
    const std::vector<Row>& rows = Rows();
    for (size_t i = 0; i < rows.size(); ++i) {
      const Row& row = rows[i];
      if (row.scale == Scale::Date) {
        // A time stamp means something only together with its standard value, so it is left out if
        // that value was not obtained or does not apply.
        const long long standard = (r.*row.value).Value();
        if (standard != FIBER_POWER_NO_VALUE && standard != FIBER_POWER_NOT_APPLICABLE)
          AppendPowerTime(summary, *(r.*row.time), labels[i], comma, colon);
        // Keeps a date row from also being printed as a number, which would repeat the standard
        // value.
        continue;
      }
      AppendPowerText(summary, static_cast<int>((r.*row.value).Value()), labels[i], comma, colon,
                      row.scale == Scale::In ? inScale : outScale);
    }
    // The two CFP input values travel as additional attributes and not as members, so the row
    // table cannot reach them.
    for (const asnfiber::AsnPowerAttrResult& extra : r.aditionalAttrList) {
      for (const auto& [id, label] :
           {std::make_pair(kCfpValleyInput, valleyLabel), std::make_pair(kCfpPeakInput, peakLabel)}) {
        if (extra.attrib->attribID.Value() != id) continue;
        // A refused attribute gets its own entry and stays out of the summary. One without a
        // failure code is printed if it has an integer value and is otherwise skipped.
        if (!extra.result->isSuccess.Value() && extra.result->retCode.get() != nullptr)
          WriteErrItemLog(msg, userId, object, portText, *extra.result, label);
        else if (extra.attrib->intValue.get() != nullptr)
          AppendPowerText(summary, static_cast<int>(extra.attrib->intValue.get()->Value()), label, comma, colon,
                          inScale);
      }
    }
    if (!summary.empty()) summary.pop_back();
    // The summary is always logged with code 0, because the refusals already have entries of their
    // own.
    const uint32_t rc = WriteSinglePortPowerLog(msg, userId, object, summary, 0);
    if (rc != 0) {
      FiberTrace(1, "WritePowerLog: WriteSinglePortPowerLog Failed = %d \n", static_cast<int>(rc));
      // Keeps the failure for the caller but goes on, so that the remaining fibres are still
      // logged.
      ret = rc;
    }
  }
  return ret;
}
