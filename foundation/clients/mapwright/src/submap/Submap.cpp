// The subnet tree of the topology service, paged by "hasNext" and "marker".
#include <set>

#include "HttpMsgOper.h"
#include "LocationInfo.h"
#include "LogProcess.h"
#include "MapWright.h"
#include "PlinthProcess.h"
#include "PlinthTrace.h"
#include "RestIntraFuncMgr.h"
#include "StringUtils.h"

namespace MapWright {

using namespace detail;

int RestGetBulkSubmapInfo(std::list<std::string>& keys, std::map<std::string, SubmapStruct>& result) {
  const std::string url =
      Plinth::GetHttpReqHeadByIsInfoCfg() + kTopoNodesPath + "?conditions=" +
      COURIER::EncodeParam(
          R"([{"logOp":"and","simple":{"name":"nodeClass","operator":"equal","caseSensitive":true,"value":"subnet"}}])") +
      "&limit=1000";
  Json::Value answer;
  std::map<std::string, SubmapStruct> working;
  int rc = SendRestBulkGetSubMapInfo(url, answer, working);
  if (rc != 0) {
    Plinth::Trace("[SendRestBulkGetSubMapInfo] RestSendHttpGet Failed errcode %d", rc);
    return -1;
  }
  std::set<std::string> markers;
  int pages = 1;
  while (JsonBool(answer, "hasNext", "RestGetBulkSubmapInfo")) {
    const std::string marker = JsonText(answer, "marker", "RestGetBulkSubmapInfo");
    if (marker.empty()) break;
    if (!markers.insert(marker).second || pages >= MaxPages()) {
      LogProcess::Error(
          0xFFFFFFFFu,
          format("RestGetBulkSubmapInfo paging does not end: %d pages read, marker %s", pages, marker.c_str()),
          LocationInfo(kFile, "RestGetBulkSubmapInfo", __LINE__));
      return -1;
    }
    answer = Json::Value();
    rc = SendRestBulkGetSubMapInfo(url + "&marker=" + COURIER::EncodeParam(marker), answer, working);
    if (rc != 0) {
      Plinth::Trace("[RestGetBulkSubmapInfo] RestSendHttpGet Failed errcode %d", rc);
      return -1;
    }
    ++pages;
  }
  if (keys.empty()) {
    result = working;
  } else {
    for (const std::string& key : keys) {
      auto it = working.find(key);
      if (it != working.end()) result[key] = it->second;
    }
  }
  return static_cast<int>(result.size());
}

}  // namespace MapWright
