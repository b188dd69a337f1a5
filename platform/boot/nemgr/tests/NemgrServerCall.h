#pragma once
// The NE manager's commands sent by a test process as a server process of
// the install sends them, with requests and answers as JSON of their
// classes.

#include <dlfcn.h>
#include <json/json.h>

#include <memory>
#include <string>

#include "AsnClassRegistry.h"
#include "AsnJson.h"
#include "CAsnCmd.h"
#include "CProcID.h"
#include "TestSupport.h"

namespace nemgr_test {

// Sends a command to instance 0 of process `proc` (task manager 1) from this
// process, which has joined the transport: a server process of the install,
// so the command carries its service token and no user token, as the NE
// manager's table and road commands require. The request is JSON of its
// class; the answer is printed as tolva-call prints it:
// {"errorCode": N, "answer": {...}}. The classes come from schema libraries
// already loaded or from `schemaLib` (a file of the library folder).
inline std::string SendAsServer(uint16_t proc, unsigned long code, const std::string& reqClass,
                                const std::string& json, const std::string& rspClass, int timeoutSec,
                                const std::string& schemaLib = "") {
  if (!schemaLib.empty()) dlopen((tolva_test::LibraryDir() + "/" + schemaLib).c_str(), RTLD_NOW | RTLD_GLOBAL);
  std::unique_ptr<AsnType> req(asnrt::CreateAsnByName(reqClass)), rsp(asnrt::CreateAsnByName(rspClass));
  if (!req || !rsp) return "no message class " + (req ? rspClass : reqClass);
  Json::Value j;
  Json::CharReaderBuilder b;
  std::string why;
  std::unique_ptr<Json::CharReader> r(b.newCharReader());
  if (!r->parse(json.data(), json.data() + json.size(), &j, &why)) return "the request is not JSON: " + why;
  if (!asnrt::AsnFromJson(j, *req, why)) return "the request does not fit " + reqClass + ": " + why;
  const int rc = CAsnPhyCmd::Exec(code, *req, *rsp, CProcID(proc, 0), timeoutSec, 1, 0);
  Json::Value out(Json::objectValue);
  out["errorCode"] = rc;
  if (rc == 0) out["answer"] = asnrt::AsnToJson(*rsp);
  return Json::writeString(Json::StreamWriterBuilder(), out);
}

}  // namespace nemgr_test
