/*
 * Asks the IS service over HTTP for the owners of device types and for equivalent-NE numbers, and
 * turns manager records into entries of the ASN answer. Both IS queries share GetFromIS, which
 * builds the URL, sends the request and parses the body; the callers then pick the fields out of
 * the JSON array and append to the caller's vector. FillNemgrInfo works apart from the queries, on
 * records it is given. Two small text formatters close the code.
 */
#include <json/json.h>

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <locale>
#include <sstream>
#include <string>

#include "HubkeepFrame.h"
#include "HubkeepNemgrInfo.h"
#include "JsonUtils.h"
#include "LocationInfo.h"
#include "LogProcess.h"
#include "NETPHttpMsg.h"
#include "PlinthTrace.h"
#include "securec.h"

namespace Hubkeep {

namespace {

// A GET of the IS service: its request name, path and trace formats.
struct IsQuery {
  const char* name;
  const char* path;
  const char* urlTrace;     // the URL
  const char* sendFailed;   // the transport code and the body
  const char* parseFailed;  // the HTTP status and the body
};
// The formats go straight to Plinth::Trace, so their placeholders must match the arguments
// GetFromIS passes: one string for the URL, then a number and a string for each failure.
const IsQuery kOwners{"GetALLNEmgrDevTypeListFromIS", "/svc/neam/v2/owner",
                      "[NETP::GetALLNEmgrDevTypeListFromIS] require parameters url %s",
                      "[NETP::GetALLNEmgrDevTypeListFromIS]QCMD_SEND_HTTPMSG failed %d, rsp %s",
                      "[NETP::GetALLNEmgrDevTypeListFromIS]Parse buffer to json_object failed, lStatusCode:%d, rsp %s"};
const IsQuery kEqualNums{
    "GetNemgrEqualNumInfoFromIS", "/svc/neam/v2/equalnum/all",
    "[NETP::GetNemgrEqualNumInfoFromIS] require parameters url %s",
    "[NETP::GetNemgrEqualNumInfoFromIS]QCMD_SEND_HTTPMSG failed %d, rsp %s",
    "[NETP::GetNemgrEqualNumInfoFromIS]Parse buffer to json_object failed, lStatusCode:%d, rsp %s"};

// One GET of the IS service; 0 and the parsed body, or the error code.
unsigned long GetFromIS(const IsQuery& q, Json::Value& value) {
  const char* path = q.path;
  NETP::SendHttpMsgReqStruct req("GET", q.name, 60);
  req.strURL = NETP::GetHttpReqIPAddr() + path;
  // The service's paths hang off the host of the REST access point.
  const std::string::size_type scheme = req.strURL.find("://");
  const std::string::size_type slash = scheme == std::string::npos ? 0 : req.strURL.find('/', scheme + 3);
  if (slash != std::string::npos && slash != 0) req.strURL = req.strURL.substr(0, slash) + path;
  Plinth::Trace(q.urlTrace, req.strURL.c_str());
  NETP::SendHttpMsgRspStruct rsp;
  NETP::DirectSendTheHttpMsg(req, rsp);
  // Transport failure is settled first; status and body are looked at only when the exchange
  // itself succeeded.
  unsigned long code = NETP::GetRetCodeByHttpRspResult(static_cast<int>(rsp.result), 0x41032196);
  if (code != 0) {
    Plinth::Trace(q.sendFailed, static_cast<int>(code), rsp.strRspBody.c_str());
    return code;
  }
  // The body is parsed whatever the status, but both must be good: a parsable body with status 500
  // still gives ERR_IS_ANSWER.
  int parsed = JsonUtils::ParseToJson(value, rsp.strRspBody);
  if (rsp.lStatusCode != 200 || parsed != 0) {
    Plinth::Trace(q.parseFailed, static_cast<int>(rsp.lStatusCode), rsp.strRspBody.c_str());
    return ERR_IS_ANSWER;
  }
  return 0;
}

// Accepts 12 as well as "12". Other JSON kinds and text without leading digits give 0, and the
// cast keeps the low 16 bits, so 65537 becomes 1.
uint16_t Number16(const Json::Value& v) {
  const std::string text = v.isString() ? v.asString() : (v.isNumeric() ? std::to_string(v.asInt64()) : "");
  return static_cast<uint16_t>(std::strtol(text.c_str(), nullptr, 10));
}

}  // namespace

unsigned long GetALLNEmgrDevTypeListFromIS(std::vector<NETP::NeTypeInfo>& out) {
  Json::Value v;
  unsigned long code = GetFromIS(kOwners, v);
  if (code != 0) return code;
  // An answer that is not an array, or is an empty one, counts as success with nothing appended.
  if (v.isNull() || !v.isArray() || v.empty()) return 0;
  for (const Json::Value& e : v) {
    NETP::NeTypeInfo info;
    // An entry without the owner pair is still appended, with the owner fields as NeTypeInfo
    // starts them.
    if (e.isObject() && e.isMember("ownertype") && e.isMember("ownerhandle")) {
      info.ownerType = Number16(e["ownertype"]);
      info.ownerHandle = Number16(e["ownerhandle"]);
    }
    // The isObject test must come first, since jsoncpp does not allow a lookup by name on other
    // kinds. A missing member reads as null and so fails isArray.
    if (e.isObject() && e["devtype_list"].isArray()) {
      for (const Json::Value& t : e["devtype_list"]) {
        if (t.isNumeric()) info.devTypeList.push_back(static_cast<uint64_t>(t.asInt64()));
      }
    }
    out.push_back(std::move(info));
  }
  return 0;
}

unsigned long GetNemgrEqualNumInfoFromIS(std::vector<CNEMgrEqualNum>& out) {
  Json::Value v;
  unsigned long code = GetFromIS(kEqualNums, v);
  if (code != 0) return code;
  if (v.isNull() || !v.isArray() || v.empty()) return 0;
  for (const Json::Value& e : v) {
    // Here an incomplete entry is skipped, unlike in the owner list above.
    if (!e.isObject() || !e.isMember("ownertype") || !e.isMember("ownerhandle") || !e.isMember("equalnum")) continue;
    CNEMgrEqualNum r;
    r.procType = Number16(e["ownertype"]);
    r.procHandle = Number16(e["ownerhandle"]);
    const Json::Value& n = e["equalnum"];
    // The number stays text, as sent; a value that is neither string nor number becomes "0".
    r.equalNum = n.isString() || n.isNumeric() ? n.asString() : "0";
    out.push_back(r);
  }
  return 0;
}

// The list is cleared before the request, so types from an earlier call never survive, not even on
// failure.
unsigned long GetManageDevTypeList(std::vector<uint64_t>& devTypes, const CProcID& proc) {
  devTypes.clear();
  unsigned long code = NETP::GetDevTypeSupportByNEMgrFromIS(proc.GetProcType(), proc.GetHandle(), devTypes);
  if (code != 0) {
    Plinth::Trace("%s %s error:%d", "[GetManageDevTypeList]", "NETP::GetDevTypeSupportByNEMgrFromIS",
                  static_cast<int>(code));
  }
  return code;
}

void FillNemgrInfo(const CNEMgrInfo& info, const std::vector<CNEMgrCapacity>& capacities,
                   asn_frame::AsnGetAllNEMgrInfoRsp& rsp) {
  asn_frame::AsnNEMgrInfoEx* e = rsp.allNEMgrInfo.Append();
  e->procID->procType = info.procType;
  e->procID->procHandle = info.procHandle;
  const CNEMgrCapacity* cap = nullptr;
  // The first match wins, so the order of capacities matters: a row with handle 0 fits every
  // handle of its type and hides a later row for the exact handle. Demanding a capacity above 0
  // also keeps the division below from dividing by zero.
  for (const CNEMgrCapacity& c : capacities) {
    if (c.procType == info.procType && (c.procHandle == 0 || c.procHandle == info.procHandle) && c.capacity > 0) {
      cap = &c;
      break;
    }
  }
  if (cap != nullptr) {
    char text[64] = {0};
    // An equalNum of "150" with capacity 200 gives "0.7500"; text that is no number counts as 0
    // and gives "0.0000".
    const double balance = std::strtod(info.equalNum.c_str(), nullptr) / cap->capacity;
    if (snprintf_s(text, sizeof(text), sizeof(text) - 1, "%.4f", balance) < 0) {
      LogProcess::Warn("snprintf_s failed errno: " + std::to_string(errno),
                       LocationInfo("nemgrs", "FillNemgrInfo", __LINE__));
    }
    e->balance = text;
  } else {
    // A plain "0" marks a manager without a usable capacity row, in contrast to a computed
    // "0.0000".
    e->balance = "0";
  }
  // Only a rule whose type and both bounds are non-zero is copied: an
  // IP-address rule (type 0) is not.
  if (info.ruleType != 0 && info.beginValue != 0 && info.endValue != 0) {
    e->partitionRule->ruleType = static_cast<int64_t>(info.ruleType);
    e->partitionRule->beginValue = static_cast<int64_t>(info.beginValue);
    e->partitionRule->endValue = static_cast<int64_t>(info.endValue);
  }
  for (uint64_t t : info.devTypeList) *e->neTypeList.Append() = static_cast<int64_t>(t);
}

// Gives an empty list and 0 whatever the caller passed in.
int GetNEMgrBeyondCapacity(std::vector<CProcID>& procs) {
  procs.clear();
  return 0;
}

std::string FormatLine(const char* fmt, ...) {
  char buf[256] = {0};
  va_list ap;
  va_start(ap, fmt);
  // The limit of 255 leaves room for the terminator in the 256-byte buffer.
  int n = vsnprintf_s(buf, sizeof(buf), 255, fmt, ap);
  va_end(ap);
  // A formatting error and an empty result both give an empty string, without the newline that
  // other lines get.
  if (n <= 0) return std::string();
  return std::string(buf, static_cast<size_t>(n)) + "\n";
}

std::string NumberToText(uint32_t n) {
  std::ostringstream os;
  // The classic locale keeps digit grouping out: 1234567 stays "1234567" whatever the global
  // locale is.
  os.imbue(std::locale::classic());
  os << n;
  return os.str();
}

}  // namespace Hubkeep
