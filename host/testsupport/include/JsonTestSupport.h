#pragma once
// JSON texts of answers as tests read them (header only, over jsoncpp: the
// suite links jsoncpp itself).
#include <json/json.h>

#include <sstream>
#include <string>
#include <vector>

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

// The values of a text of one JSON value a line (a record file), in line
// order. A line that is no JSON text is left out and, when `bad` is given,
// the first such line is put there.
inline std::vector<Json::Value> ParseJsonLines(const std::string& text, std::string* bad = nullptr) {
  std::vector<Json::Value> out;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    Json::Value v;
    if (ParseJson(line, v))
      out.push_back(v);
    else if (bad != nullptr && bad->empty())
      *bad = line;
  }
  return out;
}

}  // namespace tolva_test
