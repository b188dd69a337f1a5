#pragma once
// JSON helpers of the host's REST layer (header only; users link jsoncpp):
// parsing a text into a value and converting a member value into a C++
// object. Conversions are strict about shape: a text member gives only a
// string, a number member only an integer or a bool of its own kind, so a
// peer's "12" is not read as 12.
//
// Codes: 0 success; JSON_ERR_PARSE the text is not JSON; JSON_ERR_TYPE the
// value has another shape or does not fit the object.

#include <json/json.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <sstream>
#include <string>

namespace JsonUtils {

enum : int { JSON_OK = 0, JSON_ERR_PARSE = 1, JSON_ERR_TYPE = 2 };

inline int ParseToJson(const std::string& text, Json::Value& out) {
  Json::CharReaderBuilder b;
  std::string errs;
  std::istringstream in(text);
  Json::Value v;
  if (!Json::parseFromStream(b, in, &v, &errs)) return JSON_ERR_PARSE;
  out.swap(v);
  return JSON_OK;
}

class JsonToObjectConverter {
 public:
  static int ToObject(const Json::Value& v, std::string& out) {
    if (!v.isString()) return JSON_ERR_TYPE;
    out = v.asString();
    return JSON_OK;
  }
  static int ToObject(const Json::Value& v, bool& out) {
    if (!v.isBool()) return JSON_ERR_TYPE;
    out = v.asBool();
    return JSON_OK;
  }
  static int ToObject(const Json::Value& v, int32_t& out) {
    if (!v.isInt()) return JSON_ERR_TYPE;
    out = v.asInt();
    return JSON_OK;
  }
  static int ToObject(const Json::Value& v, uint32_t& out) {
    if (!v.isUInt()) return JSON_ERR_TYPE;
    out = v.asUInt();
    return JSON_OK;
  }
  static int ToObject(const Json::Value& v, int64_t& out) {
    if (!v.isInt64()) return JSON_ERR_TYPE;
    out = v.asInt64();
    return JSON_OK;
  }
  static int ToObject(const Json::Value& v, Json::Value& out) {
    out = v;
    return JSON_OK;
  }
};

}  // namespace JsonUtils
