// The access layer to the resource service: the three sends, the URL
// builders and the page checks.
#include "RssAccess.h"

#include <cstdlib>
#include <memory>
#include <sstream>

#include "InvLogger.h"
#include "JsonUtils.h"
#include "MantlePaths.h"
#include "WicketIdMap.h"

void SiteLog(int level, const char* fmt, ...);

namespace siteledger {

int32_t NativeIdNumber(const std::string& text) {
  const size_t eq = text.find('=');
  if (eq == std::string::npos) return -1;
  return static_cast<int32_t>(std::strtol(text.c_str() + eq + 1, nullptr, 10));
}

int32_t RoomIdOfNativeId(const std::string& text) { return text.size() == 41 ? 0 : NativeIdNumber(text); }

}  // namespace siteledger

namespace INV_COMMON {

void SendRssRest(const std::string& method, const std::string& label, const std::string& url,
                 NETP::SendHttpMsgRspStruct& rsp) {
  NETP::SendHttpMsgReqStruct req(method, label, 60);
  req.strURL = url;
  req.maxRspBodyBytes = siteledger::kMaxRssBodyBytes;
  for (int i = 0; i < 3; ++i) {
    NETP::DirectSendTheHttpMsg(req, rsp);
    if (rsp.lStatusCode == 200) break;
  }
  // The answer of the last send is traced.
  SiteLog(1, "[INV_COMMON::SendRssRest] rsp status code: %d", static_cast<int>(rsp.lStatusCode));
  SiteLog(3, "[INV_COMMON::SendRssRest] strURL: %s, rsp body: %s", url.c_str(), rsp.strRspBody.c_str());
}

}  // namespace INV_COMMON

void SendRssRest(const std::string& relativeUrl, NETP::SendHttpMsgRspStruct& rsp) {
  NETP::SendHttpMsgReqStruct req("GET", relativeUrl, 60);
  req.strURL = ns_mantlekit::GetIRBaseURL() + relativeUrl;
  req.maxRspBodyBytes = siteledger::kMaxRssBodyBytes;
  SiteLog(1, "[SendRssRest] Report request url:%s", req.strURL.c_str());
  NETP::DirectSendTheHttpMsg(req, rsp);
  SiteLog(1, "[SendRssRest] Report status code %d", static_cast<int>(rsp.lStatusCode));
  SiteLog(3, "[SendRssRest] SendRssRest result %s", rsp.strRspBody.c_str());
}

namespace {

Json::Value OwnerCondition() {
  Json::Value c(Json::objectValue);
  c["name"] = "ownerId";
  c["operator"] = "equal";
  c["value"] = 100;
  return c;
}

}  // namespace

std::string GetOwnerCondition() {
  Json::Value filter(Json::objectValue);
  filter["filter"]["simple"].append(OwnerCondition());
  Json::StreamWriterBuilder b;
  std::unique_ptr<Json::StreamWriter> w(b.newStreamWriter());
  if (!w) {
    SiteLog(2, "[ParseNeInfo] Json::StreamWriterBuilder.newStreamWriter() return null");
    return "";
  }
  std::ostringstream out;
  w->write(filter, &out);
  return "condition=" + ns_wicket::UrlEncode(out.str());
}

std::string GetRssQueryUrl(const std::string& type, const std::string& marker) {
  std::string url = std::string(siteledger::kResourcePathPrefix) + type + "?limit=1000" + "&" + GetOwnerCondition();
  if (!marker.empty()) url += "&marker=" + marker;
  return url;
}

std::string GetOdrsQueryUrl(const std::string& path) {
  Json::Value filter(Json::objectValue);
  filter["filter"]["simple"].append(OwnerCondition());
  std::string text;
  JsonUtils::ToString(text, filter);
  return ns_mantlekit::GetIRBaseURL() + path + "?limit=1000&" + "condition=" + ns_wicket::UrlEncode(text);
}

namespace {

bool ParseStrict(const std::string& body, Json::Value& value, std::string& errs, bool& noReader) {
  Json::CharReaderBuilder b;
  std::unique_ptr<Json::CharReader> r(b.newCharReader());
  noReader = !r;
  if (!r) return false;
  errs.clear();
  return r->parse(body.data(), body.data() + body.size(), &value, &errs) && errs.empty();
}

}  // namespace

int ParseNERestRsp(const NETP::SendHttpMsgRspStruct& rsp, bool& truncated, std::string& marker, Json::Value& value) {
  std::string errs;
  bool noReader = false;
  if (!ParseStrict(rsp.strRspBody, value, errs, noReader)) {
    if (noReader) {
      SiteLog(1, "[ParseNERestRsp] Json::CharReaderBuilder.newCharReader() return null");
      return -1;
    }
    SiteLog(1, "[ParseNERestRsp]Parse buffer to jsonRsp failed,rspBody %s", rsp.strRspBody.c_str());
    return -1;
  }
  if (value.empty() || !value.isObject() || !value.isMember("objList") || !value["objList"].isArray()) {
    SiteLog(1, "[ParseNERestRsp] jsonRsp format error, rspBody:%s", rsp.strRspBody.c_str());
    return -1;
  }
  try {
    truncated = value.get("isTruncated", false).asBool();
    marker = value.get("marker", "").asString();
  } catch (const Json::Exception&) {
    truncated = false;
    marker.clear();
  }
  return 0;
}

int InvGetJsonValue(int& target, const Json::Value& value, const std::string& member) {
  try {
    if (!value.isObject() || !value.isMember(member)) {
      UMINV_util::InvLogger::InvLog(1, "[InvGetJsonValue] Json is not object or has no member: %s", member.c_str());
      return 3;
    }
    const int rc = JsonUtils::JsonToObjectConverter(target, value[member]);
    if (rc != 0) UMINV_util::InvLogger::InvLog(1, "[InvGetJsonValue] JsonUtils::ToObject error");
    return rc;
  } catch (const Json::Exception& e) {
    UMINV_util::InvLogger::InvLog(1, "[InvGetJsonValue]catch exception: %s", e.what());
    return 3;
  }
}
