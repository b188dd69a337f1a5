/*
 * Parses JSON text into a jsoncpp value, writes a value as compact text and converts single values
 * to C++ types, reporting failure by error code; a converter that returns an error leaves its
 * target unchanged.
 */
#include "JsonUtils.h"

#include <json/json.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <exception>
#include <memory>

int JsonUtils::ParseToJson(Json::Value& value, const std::string& text) {
  // Cleared first, so a failed parse leaves a null value and not the former content.
  value = Json::Value();
  Json::CharReaderBuilder builder;
  // Text after the document, as in "{} x", makes the parse fail.
  builder["failIfExtra"] = true;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  if (!reader) return JSON_ERR_PARSE;
  Json::Value parsed;
  std::string errors;
  try {
    if (!reader->parse(text.data(), text.data() + text.size(), &parsed, &errors)) return JSON_ERR_PARSE;
  } catch (const std::exception&) {
    return JSON_ERR_PARSE;
  }
  value.swap(parsed);
  return JSON_OK;
}

int JsonUtils::ToString(std::string& text, const Json::Value& value) {
  text.clear();
  Json::StreamWriterBuilder builder;
  builder["indentation"] = "";
  builder["emitUTF8"] = true;
  try {
    text = Json::writeString(builder, value);
  } catch (const std::exception&) {
    text.clear();
    return JSON_ERR_WRITE;
  }
  return JSON_OK;
}

int JsonUtils::JsonToObjectConverter(int& target, const Json::Value& value) {
  int64_t n = 0;
  const int rc = JsonToObjectConverter(n, value);
  if (rc != JSON_OK) return rc;
  // The 64-bit overload does the reading, so "42" given as a string is accepted too; 2147483648
  // passes there and is refused here.
  if (n < INT_MIN || n > INT_MAX) return JSON_ERR_CONVERT;
  target = static_cast<int>(n);
  return JSON_OK;
}

int JsonUtils::JsonToObjectConverter(std::string& target, const Json::Value& value) {
  if (!value.isString()) return JSON_ERR_CONVERT;
  target = value.asString();
  return JSON_OK;
}

int JsonUtils::JsonToObjectConverter(int64_t& target, const Json::Value& value) {
  try {
    if (value.isString()) {
      const std::string t = value.asString();
      // strtoll would read an empty string as 0, with end on the terminator.
      if (t.empty()) return JSON_ERR_CONVERT;
      char* end = nullptr;
      // Reset beforehand because strtoll sets errno when the number is out of range but does not
      // clear it on success.
      errno = 0;
      const long long n = std::strtoll(t.c_str(), &end, 10);
      if (*end != '\0' || errno == ERANGE) return JSON_ERR_CONVERT;
      target = static_cast<int64_t>(n);
      return JSON_OK;
    }
    // A whole number in range; a real with a fraction is refused.
    if (!value.isInt64()) return JSON_ERR_CONVERT;
    target = value.asInt64();
    return JSON_OK;
  } catch (const std::exception&) {
    return JSON_ERR_CONVERT;
  }
}

int JsonUtils::JsonToObjectConverter(bool& target, const Json::Value& value) {
  if (!value.isBool()) return JSON_ERR_CONVERT;
  target = value.asBool();
  return JSON_OK;
}
