#include "RestIntraFuncMgr.h"

#include <memory>
#include <sstream>
#include <stdexcept>

#include "HttpMsgOper.h"
#include "JsonUtils.h"
#include "LocationInfo.h"
#include "LogProcess.h"
#include "MantleJsonRead.h"
#include "MantlePaths.h"
#include "PlinthProcess.h"
#include "PlinthTrace.h"
#include "StringUtils.h"

namespace MapWright {
namespace detail {

const std::string kNeInstancesPath = "/rest/resource/v1/networkelements/instances";
const std::string kQueryByNativeIdsPath = "/rest/resource/v2/nes/action/query-by-native-ids";
const std::string kTopoNodesPath = "/topology/v3/nodes";

namespace {

template <class T, class F>
T Guarded(const Json::Value& obj, const char* key, const char* where, T fallback, F convert) {
  if (!obj.isObject() || !obj.isMember(key)) return fallback;
  T value = fallback;
  if (!ns_mantlekit::GuardedJsonRead(key, LocationInfo(kFile, where, __LINE__),
                                     [&] { value = convert(obj[key]); }))
    return fallback;
  return value;
}

}  // namespace

std::string JsonText(const Json::Value& obj, const char* key, const char* where) {
  return Guarded<std::string>(obj, key, where, std::string(), [](const Json::Value& v) { return v.asString(); });
}

bool JsonBool(const Json::Value& obj, const char* key, const char* where) {
  return Guarded<bool>(obj, key, where, false, [](const Json::Value& v) { return v.asBool(); });
}

int JsonInt(const Json::Value& obj, const char* key, const char* where) {
  return Guarded<int>(obj, key, where, 0, [](const Json::Value& v) { return v.asInt(); });
}

int64_t JsonInt64(const Json::Value& obj, const char* key, const char* where) {
  return Guarded<int64_t>(obj, key, where, 0, [](const Json::Value& v) { return static_cast<int64_t>(v.asInt64()); });
}

std::string WriteJson(const Json::Value& v, bool compact) {
  Json::StreamWriterBuilder builder;
  if (compact) builder["indentation"] = "";
  return Json::writeString(builder, v);
}

int MaxPages() { return static_cast<int>(Plinth::GetMGMTSize() / 1000) + 10; }

int SendGet(const std::string& url, std::string& body, long& status) {
  COURIER::CHttpMsgOper oper;
  COURIER::s_HttpMsgRsp rsp;
  int rc = oper.SendHttpMsg_Get(url, rsp, kTimeoutSec);
  body.swap(rsp.strRspBody);
  status = rsp.lStatusCode;
  return rc;
}

int SendPost(const std::string& url, const Json::Value& body, std::string& answer, long& status) {
  COURIER::CHttpMsgOper oper;
  COURIER::s_HttpMsgReq req;
  req.iContentType = 1;
  req.strReqBody = WriteJson(body);
  COURIER::s_HttpMsgRsp rsp;
  int rc = oper.SendHttpMsg_Post(url, req, rsp, kTimeoutSec);
  answer.swap(rsp.strRspBody);
  status = rsp.lStatusCode;
  return rc;
}

int RestSendHttpGet(const std::string& url, Json::Value& answer) {
  Plinth::Trace("[RestSendHttp_Get] require parameters url %s", url.c_str());
  std::string body;
  long status = 0;
  SendGet(url, body, status);
  if (status == 200) return JsonUtils::ParseToJson(answer, body);
  LogProcess::Error(
      0, format("[RestGetBulkSubmapInfo] fail, rsp:%s, lStatusCode:%d", body.c_str(), static_cast<int>(status)),
      LocationInfo(kFile, "RestSendHttpGet", __LINE__));
  return -1;
}

int RestSendHttpPost(const std::string& url, const Json::Value& body, Json::Value& answer) {
  std::string text;
  long status = 0;
  int rc = SendPost(url, body, text, status);
  if (rc == 0 && status == 200) return JsonUtils::ParseToJson(answer, text);
  if (text.size() > 4096) text.resize(4096);
  LogProcess::Error(
      static_cast<unsigned int>(rc),
      format("[GetNameByDevidFromTopo] fail, rsp:%s, lStatusCode:%d", text.c_str(), static_cast<int>(status)),
      LocationInfo(kFile, "RestSendHttpPost", __LINE__));
  return -1;
}

std::string MakeDevFdnText(uint32_t id) {
  const char* prefix = "NE=";
  if ((id >= 0x3E0000u && id <= 0x3F7FFFu) || (id >= 0xE000000u && id <= 0xEFFFFF0u) ||
      (id >= 0xA10000u && id <= 0xAFFFFFu)) {
    prefix = "ONE=";
  } else if (id >= 0xA00000u && id <= 0xA0FFFFu) {
    prefix = "EMS=";
  } else if (id == 1u || (id >= 0x3F8000u && id <= 0x3FFFFFu)) {
    prefix = "OS=";
  }
  return prefix + std::to_string(id);
}

int SendRestGetDevIdByDevIPRequest(const std::string& ip, Json::Value& answer) {
  Json::Value cond(Json::arrayValue);
  Json::Value item(Json::objectValue);
  item["logOp"] = "and";
  Json::Value simple(Json::objectValue);
  simple["name"] = "ipAddress";
  simple["operator"] = "equal";
  simple["caseSensitive"] = true;
  simple["value"] = ip;
  item["simple"] = simple;
  cond.append(item);
  Json::StreamWriterBuilder builder;
  builder["indentation"] = "";
  std::unique_ptr<Json::StreamWriter> writer(builder.newStreamWriter());
  if (!writer) {
    Plinth::Trace("[SendRestGetDevIdByDevIPRequest] ToString get ptr failed");
    return -1;
  }
  std::ostringstream condText;
  writer->write(cond, &condText);
  const std::string url = ns_mantlekit::GetIRBaseURL() + kNeInstancesPath +
                          "?conditions=" + COURIER::EncodeParam(condText.str()) +
                          "&limit=1&content-selector=" + COURIER::EncodeParam("[\"nativeId\"]");
  Plinth::Trace("[SendRestGetDevIdByDevIPRequest] require parameters url %s", url.c_str());
  return RestSendHttpGet(url, answer);
}

int SendRestGetNameByDevidFromTopo(const std::string& url, int devId, Json::Value& answer) {
  Json::Value body(Json::objectValue);
  Json::Value one(Json::objectValue);
  one["ownerId"] = 100;
  one["nativeId"] = MakeDevFdnText(static_cast<uint32_t>(devId));
  body["nativeIds"].append(one);
  body["contentSelector"].append("name");
  return RestSendHttpPost(url, body, answer);
}

int SendRestBulkGetSubMapInfo(const std::string& url, Json::Value& answer, std::map<std::string, SubmapStruct>& maps) {
  int rc = RestSendHttpGet(url, answer);
  if (rc != 0) {
    Plinth::Trace("[SendRestBulkGetSubMapInfo] RestSendHttpGet Failed errcode %d", rc);
    return -1;
  }
  ParseJsonIntoSubMapMap(answer, maps);
  return 0;
}

namespace {

// The leading decimal digits of a text (none: 0), modulo 2^64.
uint64_t LeadingNumber(const std::string& text) {
  uint64_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') break;
    v = v * 10 + static_cast<uint64_t>(c - '0');
  }
  return v;
}

}  // namespace

int ParseJsonIntoSubMapMap(const Json::Value& answer, std::map<std::string, SubmapStruct>& maps) {
  static const char* const kWhere = "ParseJsonIntoSubMapMap";
  if (!answer.isObject() || !answer["dataList"].isArray()) return 0;
  for (const Json::Value& node : answer["dataList"]) {
    const uint32_t objId = static_cast<uint32_t>(JsonInt64(node, "objId", kWhere));
    const uint32_t parentId = static_cast<uint32_t>(JsonInt64(node, "parentId", kWhere));
    SubmapStruct s;
    s.iPosX = JsonInt(node, "posX", kWhere);
    s.iPosY = JsonInt(node, "posY", kWhere);
    s.iTopoId = JsonInt(node, "topoId", kWhere);
    s.strIconFile = JsonText(node, "iconFile", kWhere);
    s.strLabel = JsonText(node, "label", kWhere);
    s.strBackgroundFile = JsonText(node, "backgroundFile", kWhere);
    s.strRemark = JsonText(node, "remark", kWhere);
    s.usTypeId = static_cast<uint16_t>(LeadingNumber(JsonText(node, "typeId", kWhere)));
    s.strNativeId = JsonText(node, "nativeId", kWhere);
    s.strObjId = "S" + std::to_string(objId);
    s.strParentId = "S" + std::to_string(parentId);
    if (s.strParentId != s.strObjId) {
      auto parent = maps.find(s.strParentId);
      if (parent != maps.end()) {
        s.lstParentPath = parent->second.lstParentPath;
        s.lstParentPath.push_back(s.strParentId);
      }
    }
    maps[s.strObjId] = s;
  }
  return 0;
}

}  // namespace detail
}  // namespace MapWright
