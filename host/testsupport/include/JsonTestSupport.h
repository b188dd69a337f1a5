#pragma once
// JSON texts of answers as tests read them (header only, over jsoncpp: the
// suite links jsoncpp itself).
#include <json/json.h>

#include <sstream>
#include <string>

namespace tolva_test {

// Reads `text` into `out`; false when it is no JSON text (`errors` then says
// why). `out` holds what was read either way.
inline bool ParseJson(const std::string& text, Json::Value& out, std::string* errors = nullptr) {
  Json::CharReaderBuilder b;
  std::string errs;
  std::istringstream in(text);
  const bool ok = Json::parseFromStream(b, in, &out, &errs);
  if (errors != nullptr) *errors = errs;
  return ok;
}

// The value `text` holds, as far as it could be read.
inline Json::Value ParseJson(const std::string& text) {
  Json::Value v;
  ParseJson(text, v);
  return v;
}

}  // namespace tolva_test
