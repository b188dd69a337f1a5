#include <cstring>
#include <mutex>
#include <set>

#include "MantlePaths.h"
#include "WicketIdMap.h"
#include "WicketRest.h"

namespace ns_wicket {

namespace {

const char* const kByNative = "use this url to get NativeID by ResID from New Inventory";
const char* const kByRes = "use this url to get ResID by NativeID from New Inventory";
const char* const kIdMapping = "use this url to get ResID by NativeID from IDMappingService";

std::string Condition(const char* key, const std::vector<std::string>& ids) {
  Json::Value value(Json::arrayValue);
  for (const std::string& id : ids) value.append(id);
  Json::Value simple(Json::objectValue);
  simple["name"] = key;
  simple["operator"] = "in";
  simple["value"] = value;
  Json::Value cond(Json::objectValue);
  cond["filter"]["simple"] = Json::Value(Json::arrayValue);
  cond["filter"]["simple"].append(simple);
  return WriteJsonText(cond);
}

// A query parameter value: UrlEncode, and the characters that would end the
// value or start another parameter (& = + # ?) encoded too, so that an id
// cannot add parameters to the request or cut it short.
std::string QueryValue(const std::string& text) {
  std::string out;
  for (char c : UrlEncode(text)) {
    switch (c) {
      case '&':
        out += "%26";
        break;
      case '=':
        out += "%3D";
        break;
      case '+':
        out += "%2B";
        break;
      case '#':
        out += "%23";
        break;
      case '?':
        out += "%3F";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// `batch`: up to 200 links in the answer, else up to 5.
std::string LinkQueryUrl(bool batch, const char* key, const std::vector<std::string>& ids) {
  Json::Value selector(Json::arrayValue);
  selector.append("resId");
  selector.append("nativeId");
  return ns_mantlekit::GetIRBaseURL() + "/rest/resource/v3/instances/objects/FixedNetworkLink" +
         (batch ? "?limit=200&content-selector=" : "?limit=5&content-selector=") + QueryValue(WriteJsonText(selector)) +
         "&condition=" + QueryValue(Condition(key, ids));
}

// A string member, or null when missing or not a string.
const Json::Value* StringMember(const Json::Value& v, const char* name) {
  if (!v.isObject() || !v.isMember(name) || !v[name].isString()) return nullptr;
  return &v[name];
}

// The traces of one single lookup.
struct LookupTexts {
  const char* require;
  const char* response;
  const char* sendFailed;
  const char* parseFailed;
  const char* notContained;
};
const LookupTexts kResIdTexts = {
    "[GetResIDByNativeID] require parameters url %s",
    "[GetResIDByNativeID] response result %s",
    "[GetResIDByNativeID]QCMD_SEND_HTTPMSG failed %d, rsp %s",
    "[GetResIDByNativeID]Parse buffer to json_object failed, lStatusCode:%d, rsp %s",
    "[GetResIDByNativeID] Response not contain resId",
};
const LookupTexts kNativeIdTexts = {
    "[GetNativeIDByResID] require parameters url %s",
    "[GetNativeIDByResID] response result %s",
    "[GetNativeIDByResID]QCMD_SEND_HTTPMSG failed %d, rsp %s",
    "[GetNativeIDByResID]Parse buffer to json_object failed, lStatusCode:%d, rsp %s",
    "[GetNativeIDByResID] Response not contain nativeId",
};

// The single lookups: one id by the other through the resource service.
int LookupOne(const LookupTexts& texts, const char* label, const char* key, const char* wanted, const std::string& id,
              std::string& out, bool& found) {
  found = false;
  NETP::SendHttpMsgReqStruct req("GET", label, 60);
  NETP::SendHttpMsgRspStruct rsp;
  req.strURL = LinkQueryUrl(false, key, {id});
  WICKET_TRACE(1, texts.require, req.strURL.c_str());
  NETP::DirectSendTheHttpMsg(req, rsp);
  WICKET_TRACE(1, texts.response, rsp.strRspBody.c_str());
  const int rc = static_cast<int>(NETP::GetRetCodeByHttpRspResult(static_cast<int>(rsp.result), 0x41032196));
  if (rc != 0) {
    WICKET_TRACE(1, texts.sendFailed, rc, rsp.strRspBody.c_str());
    return rc;
  }
  Json::Value answer;
  if (rsp.lStatusCode != 200 || !ParseJsonText(rsp.strRspBody, answer)) {
    WICKET_TRACE(1, texts.parseFailed, static_cast<int>(rsp.lStatusCode), rsp.strRspBody.c_str());
    return 0x0B00001A;
  }
  if (!answer.isObject() || answer.empty() || !answer.isMember("objList") || !answer["objList"].isArray() ||
      answer["objList"].empty())
    return 0;
  const Json::Value& first = answer["objList"][0];
  if (first.isObject() && first.isMember(wanted)) {
    const Json::Value& v = first[wanted];
    out = v.isString() ? v.asString() : WriteJsonText(v);
    found = true;
  } else {
    WICKET_TRACE(1, "%s", texts.notContained);
  }
  return 0;
}

void BatchLookup(const std::vector<std::string>& ids, std::map<std::string, std::string>& local) {
  NETP::SendHttpMsgReqStruct req("GET", kByNative, 60);
  NETP::SendHttpMsgRspStruct rsp;
  req.strURL = LinkQueryUrl(true, "nativeId", ids);
  WICKET_TRACE(3, "[GetMapNativeID2ResIDByNativeID] require parameters url %s", req.strURL.c_str());
  NETP::DirectSendTheHttpMsg(req, rsp);
  WICKET_TRACE(3, "[GetMapNativeID2ResIDByNativeID] response result %s", rsp.strRspBody.c_str());
  const int rc = static_cast<int>(NETP::GetRetCodeByHttpRspResult(static_cast<int>(rsp.result), 0x41032196));
  if (rc != 0) {
    WICKET_TRACE(1, "[GetMapNativeID2ResIDByNativeID]QCMD_SEND_HTTPMSG failed %d, rsp %s", rc, rsp.strRspBody.c_str());
    return;
  }
  Json::Value answer;
  if (rsp.lStatusCode != 200 || !ParseJsonText(rsp.strRspBody, answer)) {
    WICKET_TRACE(1, "[GetMapNativeID2ResIDByNativeID]Parse buffer to json_object failed, lStatusCode:%d, rsp %s",
                 static_cast<int>(rsp.lStatusCode), rsp.strRspBody.c_str());
    return;
  }
  if (answer.empty() || !answer.isObject() || !answer.isMember("objList")) {
    WICKET_TRACE(1, "[GetMapNativeID2ResIDByNativeID] jsonRsp is empty!");
    return;
  }
  const Json::Value& list = answer["objList"];
  if (!list.isArray() || list.empty()) return;
  for (const Json::Value& e : list) {
    const Json::Value* res = StringMember(e, "resId");
    const Json::Value* native = StringMember(e, "nativeId");
    if (res != nullptr && native != nullptr) {
      local[native->asString()] = res->asString();
    } else {
      WICKET_TRACE(1, "[GetMapNativeID2ResIDByNativeID] Response not contain resId or nativeId");
    }
  }
  WICKET_TRACE(1, "[GetMapNativeID2ResIDByNativeID]ResIDCount = %d", static_cast<int>(list.size()));
}

std::mutex& CacheMutex() {
  static std::mutex m;
  return m;
}
std::map<std::string, std::string>& Cache() {
  static std::map<std::string, std::string> c;
  return c;
}

}  // namespace

std::string UrlEncode(const std::string& text) {
  static const char kPass[] = "@*_-./!();,&=+$,?#~abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size() * 3);
  for (unsigned char c : text) {
    if (c != 0 && std::strchr(kPass, c) != nullptr) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    }
  }
  return out;
}

int GetResIDByNativeID(const std::string& nativeId, std::string& resId) {
  if (nativeId.empty()) return 0;
  // Held across the exchange: concurrent lookups wait for each other and
  // find the answer in the cache.
  std::lock_guard<std::mutex> lock(CacheMutex());
  auto it = Cache().find(nativeId);
  if (it != Cache().end()) {
    resId = it->second;
    return 0;
  }
  std::string found;
  bool ok = false;
  const int rc = LookupOne(kResIdTexts, kByNative, "nativeId", "resId", nativeId, found, ok);
  if (rc == 0 && ok) {
    resId = found;
    Cache()[nativeId] = found;
  }
  return rc;
}

int GetNativeIDByResID(std::string resId, std::string& nativeId) {
  if (resId.empty()) return 0;
  std::string found;
  bool ok = false;
  const int rc = LookupOne(kNativeIdTexts, kByRes, "resId", "nativeId", resId, found, ok);
  if (rc == 0 && ok) {
    nativeId = found;
    WICKET_TRACE(1, "[GetNativeIDByResID]strNativeID = %s", nativeId.c_str());
  }
  return rc;
}

int GetMapNativeID2ResIDByNativeID(const std::vector<std::string>& nativeIds,
                                   std::map<std::string, std::string>& resIds) {
  if (nativeIds.empty()) return 0;
  const std::set<std::string> distinct(nativeIds.begin(), nativeIds.end());
  std::map<std::string, std::string> local;
  std::vector<std::string> batch;
  for (auto it = distinct.begin(); it != distinct.end();) {
    batch.push_back(*it);
    ++it;
    if (batch.size() == kNativeIdBatch || it == distinct.end()) {
      BatchLookup(batch, local);
      batch.clear();
    }
  }
  int result = 0;
  if (local.empty())
    result = -1;
  else if (local.size() < distinct.size())
    result = WICKET_ERR_PARTIAL;
  resIds.insert(local.begin(), local.end());
  return result;
}

int GetMapNativeID2ResID(const std::vector<std::string>& nativeIds, std::map<std::string, std::string>& resIds) {
  if (nativeIds.empty()) return 0;
  Json::Value body(Json::objectValue);
  body["nativeIds"] = Json::Value(Json::arrayValue);
  for (const std::string& id : nativeIds) body["nativeIds"].append(id);
  NETP::SendHttpMsgReqStruct req("POST", kIdMapping, 60);
  NETP::SendHttpMsgRspStruct rsp;
  req.strURL = ns_mantlekit::GetIRBaseURL() + "/rest/idmappingservice/v1/ids/actions/query";
  req.strReqBody = WriteJsonText(body);
  NETP::DirectSendTheHttpMsg(req, rsp);
  Json::Value answer;
  if (rsp.lStatusCode != 200 || !ParseJsonText(rsp.strRspBody, answer)) {
    WICKET_TRACE(1, "[GetMapNativeID2ResID]Parse buffer to jRsp failed, lStatusCode:%d, rsp %s",
                 static_cast<int>(rsp.lStatusCode), rsp.strRspBody.c_str());
    return -1;
  }
  if (answer.empty() || !answer.isObject() || !answer.isMember("idMappings") || !answer["idMappings"].isArray()) {
    WICKET_TRACE(1, "[GetMapNativeID2ResID] jRsp format error, rsp:%s!", rsp.strRspBody.c_str());
    return -1;
  }
  for (const Json::Value& e : answer["idMappings"]) {
    const Json::Value* id = StringMember(e, "id");
    const Json::Value* native = StringMember(e, "nativeId");
    if (id != nullptr && native != nullptr) resIds[native->asString()] = id->asString();
  }
  return 0;
}

}  // namespace ns_wicket
