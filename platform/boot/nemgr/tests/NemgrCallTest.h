#pragma once
// The fixture of the NE-manager process tests whose commands go to the
// process as JSON of their classes, and their answers read into fields.

#include <json/json.h>

#include <algorithm>
#include <sstream>
#include <string>

#include "NemgrProcessTest.h"
#include "NemgrServerCall.h"

namespace nemgr_test {

// An answer as tolva-call (and SendAsServer) prints it, read into its
// fields (-1 and empty where it has none).
struct Answer {
  long long result = -1, neResult = -1, complete = -1;
  std::string data, out;
};
inline Answer ReadAnswer(const std::string& out) {
  Answer a;
  a.out = out;
  Json::Value v;
  std::istringstream in(a.out.substr(std::min(a.out.size(), a.out.find('{'))));
  Json::CharReaderBuilder b;
  std::string errs;
  if (!Json::parseFromStream(b, in, &v, &errs)) return a;
  a.result = v["answer"].get("result", -1).asInt64();
  a.neResult = v["answer"].get("neResult", -1).asInt64();
  a.complete = v["answer"].get("complete", -1).asInt64();
  a.data = v["answer"].get("data", "").asString();
  return a;
}

// A process test whose commands go to the NE manager as JSON of their
// classes: from this process, a server process of the install, or from an
// operator with tolva-call and a new user's token.
class ServerCallTest : public ProcessTest {
 protected:
  using ProcessTest::ProcessTest;

  // A command sent by this process (the NE manager takes its commands from
  // server processes only).
  Answer Call(unsigned long code, const std::string& reqClass, const std::string& json, const std::string& rspClass) {
    JoinTransport();
    return ReadAnswer(SendAsServer(4025, code, reqClass, json, rspClass, 40));
  }
  // NE `ne` (protocol type 3, device type 61) added to the process's table
  // behind GNE `gne` by a server process (4025101).
  Answer AddNe(uint32_t ne, const std::string& tid, uint32_t gne) {
    return Call(4025101, "nemgr_admin::AsnAddNeReq",
                "{\"neID\": " + std::to_string(ne) + ", \"tid\": \"" + tid +
                    "\", \"devType\": 61, \"logicID\": 0, \"protocolType\": 3, \"gneID\": " + std::to_string(gne) +
                    "}",
                "nemgr_admin::AsnNemgrResult");
  }
  // A command sent by an operator with tolva-call and a user token.
  Answer OperatorCall(unsigned long code, const std::string& reqClass, const std::string& json,
                      const std::string& rspClass) {
    return ReadAnswer(nemgr_test::OperatorCall(deploy, dir.Path(), code, reqClass, json, rspClass));
  }
};

}  // namespace nemgr_test
