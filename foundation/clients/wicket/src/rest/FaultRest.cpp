#include <algorithm>
#include <memory>
#include <sstream>
#include <stdexcept>

#include "LocationInfo.h"
#include "LogProcess.h"
#include "MantleJsonRead.h"
#include "NETPUrlTable.h"
#include "PlinthProcess.h"
#include "PlinthTrace.h"
#include "WicketAlarm.h"
#include "WicketRest.h"

namespace ns_wicket {

namespace {

const char* BaseName(const char* path) {
  const char* out = path;
  for (const char* p = path; *p; ++p)
    if (*p == '/' || *p == '\\' || *p == ' ') out = p + 1;
  return out;
}

std::string CsnQueryBody(const std::string& dataType, const Json::Value& query, const Json::Value& sort, int size) {
  Json::Value body(Json::objectValue);
  body["dataType"] = dataType;
  body["query"] = query;
  body["sort"] = sort;
  body["size"] = size;
  return WriteJsonText(body);
}

std::string CsnQuery(const std::vector<int>& csns, size_t from, size_t to) {
  std::string q;
  for (size_t i = from; i < to; ++i) q += (i == from ? "?csns=" : "&csns=") + std::to_string(csns[i]);
  return q;
}

// The traces of one kind of GET of CSNs; `size` is null when it writes none.
struct CsnTexts {
  const char* require;
  const char* response;
  const char* sendFailed;
  const char* parseFailed;
  const char* notArray;
  const char* size;
};
const CsnTexts kAlarmsByCsnTexts = {
    "[GetAlarmArrayByCsn_i] require parameters %s, url %s",
    "[GetAlarmArrayByCsn_i] response result %s",
    "[GetAlarmArrayByCsn_i]QCMD_SEND_HTTPMSG failed %d, rsp %s",
    "[GetAlarmArrayByCsn_i]Parse buffer failed, lStatusCode:%d, rsp %s",
    "[GetAlarmArrayByCsn_i]the jsonRspAlarmArray is empty, lStatusCode:%d, rsp %s",
    "[GetAlarmArrayByCsn_i]result json size: %d",
};
const CsnTexts kCurrentAlarmsTexts = {
    "[GetAlmArrayByCsn] require parameters %s, url %s",
    "[GetAlmArrayByCsn] response result %s",
    "[GetAlmArrayByCsn]QCMD_SEND_HTTPMSG failed %d, rsp %s",
    "[GetAlmArrayByCsn]Parse buffer to json_object failed, lStatusCode:%d, rsp %s",
    "[GetAlmArrayByCsn]the jsonRspAlarmArray is empty, lStatusCode:%d, rsp %s",
    nullptr,
};

// One GET of CSNs, appending the answer's records to `alarms`.
// `infoTraces` writes the first two traces at info level.
int AlarmsByCsn(const CsnTexts& texts, const char* urlId, const std::vector<int>& csns, size_t from, size_t to,
                Json::Value& alarms, bool infoTraces) {
  NETP::SendHttpMsgReqStruct req;
  NETP::SendHttpMsgRspStruct rsp;
  const std::string query = CsnQuery(csns, from, to);
  const int traceLevel = infoTraces ? 2 : 1;
  // The request is traced with its URL before it goes out.
  WICKET_TRACE(traceLevel, texts.require, "",
               (Plinth::GetIRReqHeadByAppVerJson() + NETP::GetUrlByUrlID(urlId) + query).c_str());
  const int rc = FaultExchange("GET", urlId, nullptr, query, req, rsp);
  WICKET_TRACE(traceLevel, texts.response, rsp.strRspBody.c_str());
  if (rc != 0) {
    WICKET_TRACE(1, texts.sendFailed, rc, rsp.strRspBody.c_str());
    return rc;
  }
  Json::Value answer;
  if (!ParseJsonText(rsp.strRspBody, answer)) {
    WICKET_TRACE(1, texts.parseFailed, static_cast<int>(rsp.lStatusCode), rsp.strRspBody.c_str());
    return WICKET_ERR_JSON;
  }
  if (!answer.isArray()) {
    WICKET_TRACE(1, texts.notArray, static_cast<int>(rsp.lStatusCode), rsp.strRspBody.c_str());
    return WICKET_ERR_NOT_ARRAY;
  }
  if (answer.size() < to - from) {
    std::set<int> found;
    JsonIDCopy(answer, 2, nullptr, nullptr, &found, "csn", "", "");
    std::string missing;
    for (size_t i = from; i < to; ++i)
      if (found.count(csns[i]) == 0) missing += std::to_string(csns[i]) + ",";
    WICKET_TRACE(1, "[GetAlarmArrayByCsn_i]query %s not found", missing.c_str());
  }
  if (alarms.type() != Json::arrayValue) alarms = Json::Value(Json::arrayValue);
  for (const Json::Value& a : answer) alarms.append(a);
  if (texts.size != nullptr) WICKET_TRACE(1, texts.size, static_cast<int>(alarms.size()));
  return 0;
}

}  // namespace

std::string WriteJsonText(const Json::Value& value) {
  Json::StreamWriterBuilder builder;
  return Json::writeString(builder, value);
}

bool ParseJsonText(const std::string& text, Json::Value& value) {
  Json::CharReaderBuilder builder;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  std::string errors;
  Json::Value parsed;
  if (!reader->parse(text.data(), text.data() + text.size(), &parsed, &errors) || !errors.empty()) return false;
  value = parsed;
  return true;
}

std::string FaultUrl(const std::string& urlId, const std::string& query) {
  return Plinth::GetIRReqHeadByAppVerJson() + NETP::GetUrlByUrlID(urlId) + query;
}

int FaultExchange(const char* method, const std::string& urlId, const std::string* body, const std::string& query,
                  NETP::SendHttpMsgReqStruct& req, NETP::SendHttpMsgRspStruct& rsp) {
  req = NETP::SendHttpMsgReqStruct(method, urlId, 60);
  rsp = NETP::SendHttpMsgRspStruct();
  req.strURL = FaultUrl(urlId, query);
  if (body != nullptr) req.strReqBody = *body;
  req.iTimeOut = NETP::GetTimeOutByUrlID(urlId);
  NETP::DirectSendTheHttpMsg(req, rsp);
  const int rc = static_cast<int>(NETP::GetRetCodeByHttpRspResult(static_cast<int>(rsp.result), WICKET_ERR_NOT_ARRAY));
  rsp.result = static_cast<unsigned long>(rc);
  return rc;
}

void JsonIDCopy(const Json::Value& array, char kind, std::vector<int>* vec, std::list<int>* lst, std::set<int>* set,
                const std::string& idName, const std::string& parentName, const std::string&) {
  if (!array.isArray()) return;
  const LocationInfo where("wicket_unity", "GetIDValue", __LINE__);
  for (const Json::Value& element : array) {
    int id = 0;
    if (!ns_mantlekit::GuardedJsonRead<std::exception>(idName, where, [&] {
          const Json::Value& node = parentName.empty() ? element : element[parentName];
          if (node.isObject() && node.isMember(idName)) id = node[idName].asInt();
        }))
      id = 0;
    if (kind == 0 && vec != nullptr) {
      vec->push_back(id);
    } else if (kind == 1 && lst != nullptr) {
      lst->push_back(id);
    } else if (kind == 2 && set != nullptr) {
      set->insert(id);
    } else {
      Plinth::Trace("JsonIDCopy not support field type %c", kind);
    }
  }
}

Json::Value GetUnClearedFilter() {
  Json::Value f(Json::objectValue);
  f["name"] = "cleared";
  f["field"] = "cleared";
  f["operator"] = "=";
  f["values"] = Json::Value(Json::arrayValue);
  f["values"].append("0");
  return f;
}

int GetAlarmCsnByFilter(const std::string& dataType, const Json::Value& query, const Json::Value& sort,
                        Json::Value& answer, int size) {
  const std::string body = CsnQueryBody(dataType, query, sort, size);
  const char* urlId = "urlid_fault_v1_filterAlarms_url";
  WICKET_TRACE(1, "[GetAlarmCsnByFilter] require parameters url %s, Reqbody:%s",
               (Plinth::GetIRReqHeadByAppVerJson() + NETP::GetUrlByUrlID(urlId)).c_str(), body.c_str());
  NETP::SendHttpMsgReqStruct req;
  NETP::SendHttpMsgRspStruct rsp;
  const int rc = FaultExchange("POST", urlId, &body, "", req, rsp);
  WICKET_TRACE(1, "[GetAlarmCsnByFilter] response result %s", rsp.strRspBody.c_str());
  if (rc != 0) {
    WICKET_TRACE(1, "[GetAlarmCsnByFilter]QCMD_SEND_HTTPMSG failed %d, rsp %s", rc, rsp.strRspBody.c_str());
    return WICKET_ERR_JSON;
  }
  if (!ParseJsonText(rsp.strRspBody, answer)) {
    WICKET_TRACE(1, "[GetAlarmCsnByFilter]Parse buffer to json_object failed, lStatusCode:%d, rsp %s",
                 static_cast<int>(rsp.lStatusCode), rsp.strRspBody.c_str());
    return WICKET_ERR_JSON;
  }
  return 0;
}

int GetAlmCsnByFilter(const Json::Value& query, const Json::Value& sort, std::vector<int>& csns, std::string dataType,
                      int size) {
  const std::string body = CsnQueryBody(dataType, query, sort, size);
  const char* urlId = "urlid_fault_v1_current_csns_url";
  WICKET_TRACE(1, "[GetAlmCsnByFilter]restReq.strURL=%s, restReq.strReqBody=%s",
               (Plinth::GetIRReqHeadByAppVerJson() + NETP::GetUrlByUrlID(urlId)).c_str(), body.c_str());
  NETP::SendHttpMsgReqStruct req;
  NETP::SendHttpMsgRspStruct rsp;
  const int rc = FaultExchange("POST", urlId, &body, "", req, rsp);
  if (rc != 0) {
    WICKET_TRACE(1, "[GetAlmCsnByFilter]QCMD_SEND_HTTPMSG failed %d, rsp %s", rc, rsp.strRspBody.c_str());
    return WICKET_ERR_JSON;
  }
  Json::Value answer;
  if (!ParseJsonText(rsp.strRspBody, answer)) {
    WICKET_TRACE(1, "[GetAlmCsnByFilter]Parse buffer to json_object failed, lStatusCode:%d, rsp %s",
                 static_cast<int>(rsp.lStatusCode), rsp.strRspBody.c_str());
    return WICKET_ERR_JSON;
  }
  // Members of the wrong kind are read as absent, never as a crash.
  if (answer.isObject()) {
    const Json::Value& exceeded = answer["sizeExceeded"];
    if (exceeded.isBool() && exceeded.asBool()) WICKET_TRACE(1, "[GetAlmCsnByFilter]The size of response is exceeded.");
    const Json::Value& list = answer["csns"];
    if (list.isArray()) {
      for (Json::ArrayIndex i = 0; i < list.size(); ++i) {
        const int v = list[i].isConvertibleTo(Json::intValue) ? list[i].asInt() : 0;
        WICKET_TRACE(3, "[GetAlmCsnByFilter]jsonRsp[\"csns\"][i].asInt()=%d.", v);
        csns.push_back(v);
      }
    }
  }
  WICKET_TRACE(1, "[GetAlmCsnByFilter]vecCsn.size()=%d.", static_cast<int>(csns.size()));
  return 0;
}

int GetAlmArrayByCsn(const std::vector<int>& csns, Json::Value& alarms) {
  return AlarmsByCsn(kCurrentAlarmsTexts, "urlid_fault_v1_current_alarms_url", csns, 0, csns.size(), alarms, true);
}

int GetAlarmArrayByCsn(const std::vector<int>& csns, Json::Value& alarms) {
  alarms = Json::Value(Json::arrayValue);
  if (csns.empty()) return 0;
  int result = 0;
  for (size_t from = 0; from < csns.size(); from += kAlarmCsnBatch) {
    const size_t to = std::min(csns.size(), from + kAlarmCsnBatch);
    const int rc = AlarmsByCsn(kAlarmsByCsnTexts, "urlid_fault_v1_AlarmsByCsn_url", csns, from, to, alarms, false);
    if (rc != 0 && result == 0) result = rc;
  }
  if (alarms.size() >= csns.size()) return result;
  std::vector<int> found;
  JsonIDCopy(alarms, 0, &found, nullptr, nullptr, "csn", "", "");
  std::sort(found.begin(), found.end());
  found.erase(std::unique(found.begin(), found.end()), found.end());
  std::string missing;
  size_t j = 0;
  for (size_t i = 0; i < csns.size();) {
    if (j >= found.size() || csns[i] < found[j]) {
      missing += std::to_string(csns[i]) + " ";
      ++i;
    } else if (csns[i] == found[j]) {
      ++i;
      ++j;
    } else {
      ++j;
    }
  }
  WICKET_TRACE(1, "[GetAlarmArrayByCsn]Fail to query:%s", missing.c_str());
  return result;
}

int GetAlarmArrayByFilter(const std::string& dataType, const Json::Value& query, const Json::Value& sort,
                          Json::Value& alarms, int size) {
  Json::Value answer;
  int rc = GetAlarmCsnByFilter(dataType, query, sort, answer, size);
  if (rc != 0) {
    WICKET_TRACE(2, "file%s(%d):%s:%d", BaseName(__FILE__), __LINE__, "[GetAlarmCsnByFilter] query alarm csn failed!",
                 rc);
    return rc;
  }
  int count = 0;
  if (answer.isObject() && answer.isMember("count")) {
    if (!ns_mantlekit::GuardedJsonRead("count", LocationInfo("wicket_unity", "GetAlarmArrayByFilter", __LINE__),
                                       [&] { count = answer["count"].asInt(); }))
      count = 0;
  }
  if (answer.isObject() && answer.isMember("csns") && answer["csns"].isArray()) {
    std::vector<int> csns;
    for (const Json::Value& v : answer["csns"]) csns.push_back(v.isConvertibleTo(Json::intValue) ? v.asInt() : 0);
    rc = GetAlarmArrayByCsn(csns, alarms);
    if (rc != 0) {
      WICKET_TRACE(2, "file%s(%d):%s:%d", BaseName(__FILE__), __LINE__,
                   "[GetAlarmArrayByCsn] query alarm info by csn failed!", rc);
      return rc;
    }
    return 0;
  }
  WICKET_TRACE(2, "[GetAlarmArrayByFilter]Parse csns failed, rsp %s %d", WriteJsonText(answer).c_str(), count);
  return WICKET_ERR_JSON;
}

}  // namespace ns_wicket
