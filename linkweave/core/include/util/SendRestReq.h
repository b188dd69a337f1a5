#pragma once
// One REST request of the fibre module through the platform's HTTP
// messaging: the parameters go into the query string, the JSON answer comes
// back parsed.

#include <json/json.h>

#include <string>

class SendRestReq {
 public:
  // A null parameter value sends nothing and gives 0. Otherwise sends
  // `method` to `path` (a path from "/" goes to the platform's REST access
  // point) with "?" and the parameters as name=value pairs when there are
  // any, time-out 60 s, and parses the answer body into `out`: 0, -1 when the
  // parameters are no JSON object, the status of an answer that is not a
  // 2xx one (the transport's code when there is no answer), or the parser's
  // code.
  static int Send(const Json::Value& params, const std::string& path, const std::string& method,
                  const std::string& description, Json::Value& out);
};

// The query text of the string members of a JSON object ("a=1&b=x%20y"),
// values URL-encoded; false (logged) for a value that is no object.
bool GenURLParaFromJson(const Json::Value& params, std::string& query);
