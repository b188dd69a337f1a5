/*
 * Sends JSON records and ids to the IS service and turns each answer into an error code plus a
 * result record. The four public functions differ in route, HTTP method and payload, and all pass
 * through Ask, which resets and fills the caller's HttpResultStruct. Allocation alone reads the
 * body of a successful answer, to take the new id from it; the others need just the code. No state
 * is kept between calls.
 */
#include "NETPIsRegister.h"

#include <json/json.h>

#include <memory>

#include "NETPHttpMsg.h"
#include "NETPIsQuery.h"
#include "NETPIsRoute.h"
#include "NETPUrlTable.h"
#include "ZetoHostLog.h"

namespace NETP {
namespace {

const char* kLog = "netp";

using Route = IsRoute;
const Route kAllocId{"urlid_neam_v2_ne_allocid_url", "/svc/neam/v2/ne/allocid"};
const Route kCreate{"urlid_neam_v2_ne_create_url", "/svc/neam/v2/ne"};
const Route kDeleting{"urlid_neam_v2_ne_deleting_url", "/svc/neam/v2/ne/deleting"};
// Shares its default path with kCreate: the HTTP method tells the two requests apart, while the
// separate ids let the URL table give each its own path and timeout.
const Route kDelete{"urlid_neam_v2_ne_delete_url", "/svc/neam/v2/ne"};

std::string Compact(const Json::Value& v) {
  Json::StreamWriterBuilder w;
  // An empty indentation makes the writer put the whole document on one line.
  w["indentation"] = "";
  return Json::writeString(w, v);
}

std::string KeyBody(const NeKeyInfo& key) {
  Json::Value v(Json::objectValue);
  // The explicit type picks one overloaded constructor of Json::Value; an unsigned 64-bit type
  // that is not exactly Json::UInt64 would make the call ambiguous.
  v["devid"] = Json::UInt64(key.ullNeID);
  v["name"] = key.strNeName;
  v["ip"] = key.strNeIP;
  v["key"] = key.strNeKey;
  v["devtype"] = key.uiNeType;
  v["ownertype"] = key.usProcType;
  v["ownerhandle"] = key.usProcHandle;
  v["equalnum"] = static_cast<double>(key.fEquNE);
  v["reserve"] = Json::UInt64(key.ullReserve);
  return Compact(v);
}

bool Parse(const std::string& text, Json::Value& out) {
  Json::CharReaderBuilder b;
  std::unique_ptr<Json::CharReader> reader(b.newCharReader());
  std::string errs;
  return reader->parse(text.data(), text.data() + text.size(), &out, &errs);
}

// One exchange; 0 and the answer's body, or the error code (the result
// record filled either way).
unsigned long Ask(const Route& r, const std::string& method, const std::string& query, const std::string& body,
                  HttpResultStruct& result, std::string& answer) {
  // Clears what an earlier call left, so errors of two exchanges never mix in one record.
  result = HttpResultStruct();
  std::string path;
  SendHttpMsgRspStruct rsp;
  const int sent = SendToIsRoute(r, method, query, body, rsp, path);
  result.lStatusCode = rsp.lStatusCode;
  unsigned long code = GetRetCodeByHttpRspResult(sent, NETP_ERR_TRANSFER);
  // A transfer error keeps its own code; the status is judged just when the transfer itself gave
  // 0.
  if (code == 0 && !rsp.IsSucceedStatusCode()) code = NETP_ERR_IS_ANSWER;
  if (code != 0) {
    Json::Value v;
    if (Parse(rsp.strRspBody, v) && v.isObject() && v["errors"].isArray()) {
      for (const Json::Value& e : v["errors"])
        if (e.isObject()) result.lstErrors.push_back({e["code"].asString(), e["message"].asString()});
    }
    // Without a usable "errors" array the raw answer stands in: status 503 with the body "busy"
    // becomes the pair "503", "busy".
    if (result.lstErrors.empty()) result.lstErrors.push_back({std::to_string(rsp.lStatusCode), rsp.strRspBody});
    ZetoHostLog(ZETO_HLOG_ERROR, kLog, "IS registration %s %s failed: 0x%08lX (status %ld)", method.c_str(),
                path.c_str(), code, rsp.lStatusCode);
  }
  result.ulResult = code;
  answer = rsp.strRspBody;
  return code;
}

}  // namespace

// Sets neId on success only; on failure the caller's value stays as it was.
unsigned long AllocNeID(const NeKeyInfo& key, uint64_t& neId, HttpResultStruct& result) {
  std::string answer;
  unsigned long code = Ask(kAllocId, "POST", "", KeyBody(key), result, answer);
  if (code != 0) return code;
  Json::Value v;
  if (!Parse(answer, v) || !v.isObject() || !v["devid"].isIntegral() || v["devid"].asInt64() < 0) {
    ZetoHostLog(ZETO_HLOG_ERROR, kLog, "IS id allocation answered without a usable devid");
    // Ask has already stored 0 here, so the record must be overwritten to agree with the returned
    // code.
    result.ulResult = NETP_ERR_IS_ANSWER;
    result.lstErrors.push_back({std::to_string(result.lStatusCode), answer});
    return NETP_ERR_IS_ANSWER;
  }
  neId = v["devid"].asUInt64();
  return 0;
}

unsigned long CreateNEToIS(const NeKeyInfo& key, HttpResultStruct& result) {
  std::string answer;
  return Ask(kCreate, "POST", "", KeyBody(key), result, answer);
}

unsigned long SetDeletingNEToIS(uint64_t neId, HttpResultStruct& result) {
  std::string answer;
  // With the default path and neId 42 the request goes to /svc/neam/v2/ne/deleting?devid=42, with
  // an empty body.
  return Ask(kDeleting, "PUT", "devid=" + std::to_string(neId), "", result, answer);
}

unsigned long DeleteNEFromIS(uint64_t neId, HttpResultStruct& result) {
  std::string answer;
  return Ask(kDelete, "DELETE", "devid=" + std::to_string(neId), "", result, answer);
}

}  // namespace NETP
