#pragma once
// JSON text to value and back, over jsoncpp.

#include <cstdint>
#include <string>

namespace Json {
class Value;
}

class JsonUtils {
 public:
  enum { JSON_OK = 0, JSON_ERR_PARSE = -1, JSON_ERR_WRITE = -2 };

  // Parses a whole text (comments allowed; anything but blanks after the
  // value is an error). 0 on success; on failure JSON_ERR_PARSE and the
  // value is null.
  static int ParseToJson(Json::Value& value, const std::string& text);

  // Compact one-line text of a value (UTF-8 kept as is). 0 on success; on
  // failure JSON_ERR_WRITE and the text is empty.
  static int ToString(std::string& text, const Json::Value& value);

  // Converts one JSON value into a C++ value. An integer takes a JSON
  // integer (or a whole real) in its range, or a text holding nothing but a
  // decimal number; a text takes a JSON string. 0 on success; on failure
  // JSON_ERR_CONVERT and the target is unchanged.
  enum { JSON_ERR_CONVERT = -3 };
  static int JsonToObjectConverter(int& target, const Json::Value& value);
  static int JsonToObjectConverter(std::string& target, const Json::Value& value);
  // A 64-bit integer as an integer above; a bool takes a JSON boolean only.
  static int JsonToObjectConverter(int64_t& target, const Json::Value& value);
  static int JsonToObjectConverter(bool& target, const Json::Value& value);
};
