// The user-configuration query and update resources.
#include <list>
#include <string>

#include "Dromin.h"
#include "DrominRest.h"
#include "JsonUtils.h"
#include "PlinthTrace.h"
#include "UserCfg.h"
#include "ZetoRestBody.h"

namespace Dromin {

namespace {

// A member as text; absent, or not text-like, counts as empty.
std::string Member(const Json::Value& v, const char* name) {
  // The type is tested first because isMember throws on values such as arrays or strings. asString
  // below also accepts numbers and booleans, so 5 gives "5" and true gives "true"; an object or
  // array throws and ends as empty text.
  if (!v.isObject() || !v.isMember(name)) return "";
  try {
    return v[name].asString();
  } catch (const std::exception& e) {
    Plinth::TraceWarn("json exception:%s%s", e.what(), name);
  } catch (...) {
    Plinth::TraceWarn("json exception unknow what %s", name);
  }
  return "";
}

// The key names are the interface to the clients. The update reads strSubSystemName, strItemName,
// strItemValue and strfileName under the same spelling, so a record from the query can be sent
// back with a new value.
Json::Value Record(const UserCfgItem& it) {
  Json::Value r(Json::objectValue);
  r["strSubSystemName"] = it.strSubSystemName;
  r["strItemName"] = it.strItemName;
  r["strItemValue"] = it.strItemValue;
  r["strDefaultValue"] = it.strDefaultValue;
  r["strDescription"] = it.strDescription;
  r["strRestartupProcessList"] = it.strRestartupProcessList;
  r["iUpdatePolicy"] = it.iUpdatePolicy;
  r["iEditType"] = it.iEditType;
  r["strfileName"] = it.strfileName;
  return r;
}

// An empty body is valid and means no filters, so all items are returned. A body that cannot be
// parsed sets status 500, yet the query still runs without filters and its items are sent along
// with the message.
int HandleUserCfgRequestForQuery(const std::string& body, Json::Value& out) {
  int status = 200;
  Json::Value req;
  if (!body.empty() && JsonUtils::ParseToJson(req, body) != 0) {
    Plinth::TraceError(0xFFFFFFFFu, "failed to parse quaryUserCfg reg json data.");
    status = 500;
    out["detailMsg"] = "failed to parse reg json data.";
    // Drops whatever the parser may have left behind, so that no half-read filter is applied.
    req = Json::Value();
  }
  // The value filter is called strItemVal here, while records and updates use strItemValue.
  const std::string sub = Member(req, "strSubSystemName"), item = Member(req, "strItemName"),
                    val = Member(req, "strItemVal");
  Plinth::TraceInfo("[UserCfgHandler] queryParam is strSubSystemName---%s, strItemName---%s, strItemVal---%s",
                    sub.c_str(), item.c_str(), val.c_str());
  std::list<UserCfgItem> items;
  // On failure items stays empty, so the answer takes the form of an empty result plus the
  // message.
  const int rc = CFrameStoreProc::GetAllUserCfgInfo(sub, item, val, items);
  if (rc != 0) {
    Plinth::TraceError(static_cast<uint32_t>(rc), "strURLQueryUserCfg REST exec failed.");
    status = 500;
    out["detailMsg"] = "strURLQueryUserCfg REST exec failed.";
  }
  Json::Value records(Json::arrayValue);
  for (const UserCfgItem& it : items) records.append(Record(it));
  // UserCfgInfoList always gets exactly one element: an object whose UserCfgInfo array holds all
  // records, or null when there are none. Two items thus give one element with two records, not
  // two elements.
  if (records.empty()) {
    out["UserCfgInfoList"].append(Json::Value());
  } else {
    Json::Value holder(Json::objectValue);
    holder["UserCfgInfo"] = records;
    out["UserCfgInfoList"].append(holder);
  }
  return status;
}

// Elements are changed one after the other, each on its own. A failure neither stops the loop nor
// takes back earlier changes, so status 500 can mean that part of the list was applied. Unlike the
// query, an empty body is not accepted.
int HandleUserCfgRequestForUpdate(const std::string& body, Json::Value& out) {
  Json::Value req;
  if (JsonUtils::ParseToJson(req, body) != 0 || !req.isObject()) {
    Plinth::TraceError(0xFFFFFFFFu, "failed to parse quaryUserCfg reg json data.");
    out["detailMsg"] = "failed to parse reg json data.";
    return 500;
  }
  // Indexing the non-const req adds a null member when the key is absent. Its size is 0, so a
  // request without the list changes nothing and is answered with "success.".
  const Json::Value& list = req["UserCfgInfoList"];
  std::string failed;
  unsigned failedCount = 0;
  // A list that is not an array counts each of its members as an element
  // of empty texts (so a JSON object fails once per member).
  for (Json::ArrayIndex i = 0; i < list.size(); ++i) {
    // The null element leaves all three keys empty, which ModifyUserCfg refuses before it reaches
    // the database.
    const Json::Value& e = list.isArray() ? list[i] : Json::Value::nullSingleton();
    const std::string sub = Member(e, "strSubSystemName"), item = Member(e, "strItemName"),
                      value = Member(e, "strItemValue"), file = Member(e, "strfileName");
    Plinth::TraceInfo(
        "[UserCfgHandler] updateParam is strSubSystemName---%s,strItemName---%s,strItemValue---%s,strfileName---%s",
        sub.c_str(), item.c_str(), value.c_str(), file.c_str());
    if (CFrameStoreProc::ModifyUserCfg(sub, item, file, value) != 0) {
      // Every name is followed by a comma, the last one too: failures of A and B give "A,B," with
      // failednum 2. An element without an item name adds just the comma.
      failed += item + ",";
      ++failedCount;
    }
  }
  if (failedCount == 0) {
    out["detailMsg"] = "success.";
    return 200;
  }
  Plinth::TraceError(0xFFFFFFFFu, "strURLUpdateUserCfg partial modification failed, failed size is %u", failedCount);
  out["detailMsg"] = "strURLUpdateUserCfg partial modification failed.";
  out["failednum"] = failedCount;
  out["failedItem"] = failed;
  return 500;
}

}  // namespace

// Picks the action by the exact URI; the HTTP method plays no part. Both actions fill out and
// return the status, and the single Send at the end answers for them.
void UserCfgHandler::handleRequest(Poco::Net::HTTPServerRequest& req, Poco::Net::HTTPServerResponse& rsp) {
  LogRequest("[UserCfgHandler] %s,%s,%s,%d,%d", req);
  const std::string uri = req.getURI();
  const std::string body = ZetoRestBodyText(req);
  Plinth::TraceInfo("Request content : %s", body.c_str());
  Json::Value out;
  int status = 200;
  if (uri == kPathQueryCfg) {
    status = HandleUserCfgRequestForQuery(body, out);
  } else if (uri == kPathUpdateCfg) {
    // Must come before the update so that a refused caller changes nothing. The refusal is already
    // answered, hence the return past Send.
    if (!Authorised(req, rsp, kCmdModifyUserCfg, "UserCfgHandler")) return;
    status = HandleUserCfgRequestForUpdate(body, out);
  } else {
    // Nothing was queried or changed: not answered as a success.
    Plinth::TraceWarn("wrong IR resquest.");
    out["detailMsg"] = "URL NO FOUND.";
    status = 404;
  }
  Plinth::TraceDebug("rsp: %s", out.toStyledString().c_str());
  Send(rsp, status, out);
}

}  // namespace Dromin
