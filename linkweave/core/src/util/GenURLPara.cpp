#include <cstdio>

#include "FiberDebug.h"
#include "JsonUtils.h"
#include "SendRestReq.h"
#include "WicketIdMap.h"

namespace {

// The platform's URL encoding, and the characters it lets through that
// would end a value or add parameters (& = + # ?) encoded as well: a
// client's text stays one value.
std::string QueryValue(const std::string& text) {
  std::string out;
  for (char c : ns_wicket::UrlEncode(text)) {
    switch (c) {
      case '&': out += "%26"; break;
      case '=': out += "%3D"; break;
      case '+': out += "%2B"; break;
      case '#': out += "%23"; break;
      case '?': out += "%3F"; break;
      default: out += c;
    }
  }
  return out;
}

}  // namespace

// The "@@"-joined texts of the elements of an array or object value.
static std::string JoinedValues(const Json::Value& v) {
  std::string out;
  if (!v.isArray() && !v.isObject()) return v.isNull() ? std::string() : v.asString();
  for (const Json::Value& e : v) {
    if (!out.empty()) out += "@@";
    std::string text;
    if (e.isString())
      text = e.asString();
    else
      JsonUtils::ToString(text, e);
    out += text;
  }
  return out;
}

bool GenURLParaFromJson(const Json::Value& params, std::string& query) {
  query.clear();
  if (params.isNull()) return true;
  if (!params.isObject()) {
    FiberTrace(1, "[GenURLParaFromJson] jsonPara is not object");
    return false;
  }
  for (const std::string& name : params.getMemberNames()) {
    const Json::Value& v = params[name];
    if (!query.empty()) query += "&";
    query += name + "=" + QueryValue(v.isString() ? v.asString() : JoinedValues(v));
  }
  return true;
}
