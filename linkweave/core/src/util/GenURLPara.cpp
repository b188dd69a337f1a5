#include <cstdio>

#include "FiberDebug.h"
#include "JsonUtils.h"
#include "SendRestReq.h"

namespace {

// Everything but the unreserved characters is percent-encoded, so that a
// value can neither end itself nor add parameters (& = + # ?).
std::string QueryValue(const std::string& text) {
  std::string out;
  for (unsigned char c : text) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
        c == '_' || c == '~') {
      out += static_cast<char>(c);
    } else {
      char buf[4];
      std::snprintf(buf, sizeof(buf), "%%%02X", c);
      out += buf;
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
    query += QueryValue(name) + "=" + QueryValue(v.isString() ? v.asString() : JoinedValues(v));
  }
  return true;
}
