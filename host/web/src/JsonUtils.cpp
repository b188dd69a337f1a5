#include "JsonUtils.h"

#include <json/json.h>

#include <exception>
#include <memory>

int JsonUtils::ParseToJson(Json::Value& value, const std::string& text) {
  value = Json::Value();
  Json::CharReaderBuilder builder;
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
