// The current alarms of fibres from the fault service: a JSON filter on the
// NEs and ONEs at the fibres' ends, each answer mapped back to a fibre by
// its fibre unique id.
#include <json/json.h>

#include <cstdlib>
#include <memory>
#include <sstream>

#include "FiberAlarmJson.h"
#include "FiberDebug.h"
#include "InvUtil.h"
#include "LocationInfo.h"
#include "LogProcess.h"
#include "MantlePaths.h"
#include "ModuleMgr.h"
#include "TEFiberIF.h"
#include "TNFiberAdapter.h"
#include "VUDOTrace.h"
#include "WicketAlarm.h"
#include "WicketIdMap.h"

using ns_utilmib::TELinkweave;

namespace {

// Runs read on the member named key and turns a missing member or a failed conversion into
// "nothing happened": exceptions are logged and swallowed here. In the callers' lambdas the
// assignment comes after the conversion, so a throw leaves the target as it was. With
// "severity":"high", asInt throws and m_iSeverity keeps its 0, while the members after it are
// still read.
template <class F>
void ReadKey(const Json::Value& alarm, const char* key, F read) {
  // The object test has to come first, because isMember may not be called on a text, a number or
  // an array.
  if (!alarm.isObject() || !alarm.isMember(key)) return;
  try {
    read(alarm[key]);
  } catch (const std::runtime_error& e) {
    LogProcess::Error(1, std::string("json exception:") + e.what() + key,
                      LocationInfo(__FILE__, "GetAlarmFromJson", __LINE__));
  } catch (...) {
    LogProcess::Error(1, std::string("json exception unknow what ") + key,
                      LocationInfo(__FILE__, "GetAlarmFromJson", __LINE__));
  }
}

// Takes numbers sent as text as well as plain JSON numbers: "12" and 12 both give 12, "12abc"
// gives 12 and a text without leading digits gives 0. An array or object makes asString throw,
// which ReadKey catches.
int TextToInt(const Json::Value& v) { return static_cast<int>(std::strtol(v.asString().c_str(), nullptr, 10)); }

}  // namespace

// One alarm of the fault service; members that are missing or malformed give
// their fields the defaults (0, change flag 1, fibre id 0), whatever the
// record held before.
void GetAlarmFromJson(TEFiberIF* fiberIf, const Json::Value& alarm, SSAlarmInfo& out) {
  // The defaults must be set before the first ReadKey, since a lambda writes its field only when
  // the member is there and converts.
  out.m_aiNumber[8] = 0;
  out.m_iFaultID = 0;
  out.m_iSeverity = 0;
  out.m_iEventType = 0;
  out.m_aiNumber[7] = 0;
  out.m_llAckTime = 0;
  out.m_aiFlag[1] = 1;
  out.m_llClearTime = 0;
  out.m_llFaultTime = 0;
  out.m_aiNumber[5] = 0;
  out.m_aiNumber[9] = 0;
  ReadKey(alarm, "csn", [&](const Json::Value& v) { out.m_aiNumber[8] = v.asInt(); });
  ReadKey(alarm, "alarmId", [&](const Json::Value& v) { out.m_iFaultID = TextToInt(v); });
  ReadKey(alarm, "severity", [&](const Json::Value& v) { out.m_iSeverity = v.asInt(); });
  ReadKey(alarm, "category", [&](const Json::Value& v) { out.m_iEventType = v.asInt(); });
  ReadKey(alarm, "subCsn", [&](const Json::Value& v) { out.m_aiNumber[7] = TextToInt(v); });
  ReadKey(alarm, "ackUtc", [&](const Json::Value& v) { out.m_llAckTime = v.asUInt64(); });
  ReadKey(alarm, "changeFlag", [&](const Json::Value& v) { out.m_aiFlag[1] = v.asInt(); });
  ReadKey(alarm, "clearTime", [&](const Json::Value& v) { out.m_llClearTime = v.asUInt64(); });
  ReadKey(alarm, "occurTime", [&](const Json::Value& v) { out.m_llFaultTime = v.asUInt64(); });
  std::string dn;
  ReadKey(alarm, "nativeMoDn", [&](const Json::Value& v) { dn = v.asString(); });
  // The position fields have no defaults above. They take whatever port holds after the parse,
  // which also runs on an empty dn when nativeMoDn is missing.
  ns_utilmib::TNCPPortIndex port;
  UMINV_util::ParseIndexFromFDN(dn, port);
  out.m_iNeID = static_cast<int>(port.m_ulNeID);
  out.m_iShelfID = port.m_iShelfID;
  out.m_iSlotID = static_cast<int>(port.m_ulSlotID);
  out.m_iSubSlotID = port.m_iSubSlotID;
  out.m_iPortID = static_cast<int>(port.m_ulPortID);
  out.m_strCliName = port.m_strCliName;
  std::string uuid;
  // The fibre's unique id sits one level deeper, inside extParams; if that is no object or has no
  // fiberuuid, uuid stays empty.
  ReadKey(alarm, "extParams", [&](const Json::Value& v) {
    if (v.isObject() && v.isMember("fiberuuid")) uuid = v["fiberuuid"].asString();
  });
  // Without a unique id or an interface to resolve it, the alarm is still complete except for the
  // fibre id, which keeps 0.
  if (uuid.empty() || fiberIf == nullptr) return;
  FiberTrace(3, "GetAlarmFromJson lstFiberUUID(%s)", uuid.c_str());
  std::string nativeId;
  ns_wicket::GetNativeIDByResID(uuid, nativeId);
  int fiberID = 0;
  const uint32_t rc = fiberIf->GetFiberIDByNativeID(nativeId, fiberID);
  // The id decides, not rc: a call that leaves fiberID at 0 counts as failed whatever it returned,
  // and rc only goes to the trace.
  if (fiberID != 0)
    out.m_aiNumber[5] = fiberID;
  else
    FiberTrace(1, "GetLinkIDByUniqueID(fiberUUID,fiberID) failed(%d).", static_cast<int>(rc));
}

int TNFiberAdapter::QueryAlarmByFiberID(const std::set<int>& fiberIDs, std::vector<SSAlarmInfo>& alarms) {
  VUDO_util::TESimpleTimeGuard timing("TNFaultMgr::QueryAlarmByTrailID: ");
  if (ns_mantlekit::IsCloudNode()) return QueryAlarmByFiberIDJson_i(fiberIDs, alarms);
  return static_cast<int>(QueryAlarmByFiberIDAsn_i(fiberIDs, alarms));
}

// Builds one filter for all fibres, asks the fault service once and appends a record per returned
// alarm. Entries already in alarms stay.
int TNFiberAdapter::QueryAlarmByFiberIDJson_i(const std::set<int>& fiberIDs, std::vector<SSAlarmInfo>& alarms) {
  Json::Value cond;
  cond["name"] = "nativeMeDn";
  cond["field"] = "nativeMeDn";
  cond["operator"] = "in";
  ModuleMgr* mgr = ModuleMgr::Instance();
  if (mgr == nullptr) return -1;
  uint64_t v = TEFIBERIF_VERSION;
  auto* fiberIf = dynamic_cast<TEFiberIF*>(mgr->GetModuleInterface("linkweave", TEFIBERIF_NAME, &v));
  // A missing fibre interface ends with 0 and no alarms, whereas a missing module manager gives
  // -1.
  if (fiberIf == nullptr) {
    FiberTrace(1, "QueryAlarmByFiberIDJson_i GetInterface fetal error.");
    return 0;
  }
  // Every id adds its ends; an id the cache does not hold adds those of an
  // empty record (NE=0).
  std::set<std::string> ends;
  // The set sends an end shared by several fibres only once. Fibres 5-7 and 7-9 without ONEs give
  // "NE=5", "NE=7" and "NE=9". ONE ids of 0 are left out, NE ids are added as they are.
  for (int id : fiberIDs) {
    TELinkweave f;
    fiberIf->GetFiberbyID(id, f);
    if (f.m_llSrcOneID != 0) ends.insert("ONE=" + std::to_string(f.m_llSrcOneID));
    if (f.m_llSnkOneID != 0) ends.insert("ONE=" + std::to_string(f.m_llSnkOneID));
    ends.insert("NE=" + std::to_string(f.m_llSrcNeID));
    ends.insert("NE=" + std::to_string(f.m_llSnkNeID));
  }
  for (const std::string& e : ends) cond["values"].append(e);
  Json::Value filter;
  filter["filters"].append(ns_wicket::GetUnClearedFilter());
  filter["filters"].append(cond);
  // The writer only produces the text for the trace; the query itself gets the Json::Value filter.
  Json::StreamWriterBuilder builder;
  std::unique_ptr<Json::StreamWriter> writer(builder.newStreamWriter());
  if (!writer) {
    FiberTrace(1, "QueryAlarmByFiberIDJson_i Json::StreamWriterBuilder.newStreamWriter() return null");
    return -1;
  }
  std::ostringstream text;
  writer->write(filter, &text);
  FiberTrace(1, "[QueryAlarmByFiberIDJson_i] query alarm condtion %s", text.str().c_str());
  Json::Value answer;
  const int rc = ns_wicket::GetAlarmArrayByFilter("current", filter, Json::Value(), answer, -1);
  if (rc != 0) {
    FiberTrace(1, "[QueryCurrAlmByFDNForJson_i] query alarm into failed, rsp %d.", rc);
    return rc;
  }
  // An answer that is no array counts as success without alarms. An alarm whose fibre could not be
  // resolved is appended too, with fibre id 0.
  if (answer.isArray()) {
    for (const Json::Value& a : answer) {
      SSAlarmInfo info;
      GetAlarmFromJson(fiberIf, a, info);
      alarms.push_back(info);
    }
  }
  return 0;
}
