/*
 * Turns the string members of a JSON object into an encoded URL query without a leading question
 * mark; {"a":"x y","n":5} gives a=x%20y, the number being skipped.
 */
#include <cstdio>

#include "FiberDebug.h"
#include "SendRestReq.h"

namespace {

// Everything but the unreserved characters is percent-encoded, so that a
// value can neither end itself nor add parameters (& = + # ?).
std::string QueryValue(const std::string& text) {
  std::string out;
  // The unsigned type keeps bytes above 0x7F positive, so 0xC3 becomes %C3 and fits the four-byte
  // buffer with its terminator.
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

bool GenURLParaFromJson(const Json::Value& params, std::string& query) {
  if (!params.isObject()) {
    FiberTrace(1, "[GenURLParaFromJson] jsonPara is not object");
    return false;
  }
  query.clear();
  for (const std::string& name : params.getMemberNames()) {
    const Json::Value& v = params[name];
    if (!v.isString()) continue;
    if (!query.empty()) query += "&";
    query += QueryValue(name) + "=" + QueryValue(v.asString());
  }
  return true;
}
