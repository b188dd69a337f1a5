/*
 * Asks the management centre over HTTP for the time difference and turns its answer into a return
 * code and a value. Transport failures, unexpected status codes and unreadable bodies come back as
 * non-zero codes, on which the callers keep or reset their own value. Zero normally comes with a
 * value, but a 590 answer without an error code gives zero and leaves the output untouched, so
 * callers preset it to -1.
 */
#include <json/json.h>

#include <memory>
#include <sstream>

#include "BakkrelProxy.h"
#include "LocationInfo.h"
#include "LogProcess.h"
#include "MantleJsonRead.h"
#include "NETPHttpMsg.h"
#include "PlinthTrace.h"

namespace BAKKREL {

namespace {

// Reads member `name` as an integer into `out`; a member that is not an
// integer is logged and counts as 0.
void ReadInt(const Json::Value& v, const char* name, int& out) {
  // The guarded read reports false when the conversion fails. For "timeDiff": "soon" the result is
  // 0, which lies in the blocking range.
  if (!ns_mantlekit::GuardedJsonRead(name, LocationInfo("dbbackupguard_impl", "GetTimeDiffForDbBackup", __LINE__),
                                     [&] { out = v[name].asInt(); }))
    out = 0;
}

}  // namespace

int GetTimeDiffForDbBackup(int& timeDiff) {
  NETP::SendHttpMsgReqStruct req("GET", "GetTimeDiffForDbBackup", 60);
  req.strURL = NETP::GetHttpReqIPAddr() + "/mc/v1/dbbackuptimediff";
  Plinth::Trace("[GetTimeDiffForDbBackup] require parameters url %s", req.strURL.c_str());
  NETP::SendHttpMsgRspStruct rsp;
  const int sent = NETP::DirectSendTheHttpMsg(req, rsp);
  const int rc = static_cast<int>(NETP::GetRetCodeByHttpRspResult(sent, static_cast<unsigned long>(-1)));
  if (rc != 0) {
    Plinth::Trace("[GetTimeDiffForDbBackup]QCMD_SEND_HTTPMSG failed %d, rsp %s", rc, rsp.strRspBody.c_str());
    return rc;
  }
  // Only these two statuses have a body worth parsing. A 500 gives -1 even if its body holds a
  // timeDiff.
  if (rsp.lStatusCode != 200 && rsp.lStatusCode != 590) return -1;
  Json::CharReaderBuilder builder;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  if (!reader) {
    LogProcess::Error(0xFFFFFFFFu, "[GetTimeDiffForDbBackup] no JSON reader",
                      LocationInfo("dbbackupguard_impl", "GetTimeDiffForDbBackup", __LINE__));
    return -1;
  }
  Json::Value root;
  std::string errs;
  const char* b = rsp.strRspBody.data();
  if (!reader->parse(b, b + rsp.strRspBody.size(), &root, &errs)) {
    Plinth::Trace("[GetTimeDiffForDbBackup]Parse buffer to json_object failed, lStatusCode:%d, rsp %s",
                  static_cast<int>(rsp.lStatusCode), rsp.strRspBody.c_str());
    return -1;
  }
  if (rsp.lStatusCode == 200) {
    if (!root.isObject() || !root.isMember("timeDiff")) {
      Plinth::Trace("[GetTimeDiffForDbBackup] timeDiff is null");
      return -1;
    }
    ReadInt(root, "timeDiff", timeDiff);
    return 0;
  }
  // 590: an error answer; without its code it counts as success without a value.
  if (root.isObject() && root.isMember("errorcode")) {
    int code = 0;
    ReadInt(root, "errorcode", code);
    // A code such as 1234 goes back to the caller as a failure, so the stored time difference
    // survives the error answer.
    return code;
  }
  return 0;
}

}  // namespace BAKKREL
