#pragma once
// JSON text to value and back, over jsoncpp.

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
};
