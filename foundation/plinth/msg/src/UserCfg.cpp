/*
 * Reads and changes user configuration items by posting JSON to a configuration service. The
 * Plinth functions at the end settle the file name and the subsystem and pass the call to
 * UserCfgMgrByRest. Its queries run through GetJsonRspByURL and pick their entries from the parsed
 * answer, while a change uses Post directly and looks only at the outcome. Functions return 0 or
 * an error code, and an item that is not found still gives 0.
 */
#include "UserCfg.h"

#include <json/json.h>

#include <memory>

#include "CmdMSG.h"
#include "HttpMsgOper.h"
#include "HttpMsgTypes.h"
#include "LocationInfo.h"
#include "LogProcess.h"
#include "MsgTrace.h"
#include "PlinthProcess.h"
#include "StringUtils.h"

namespace {

const int kBadArg = 0x45312D1A;
const int kHttpFailed = 0x42000064;

LocationInfo Loc(const char* fn) { return LocationInfo("usercfgmgr", fn, 0); }

std::string QueryUrl() { return Plinth::GetHttpReqHeadByIsInfoCfg() + "/mc/v1/usercfg/quary_usercfg"; }
std::string UpdateUrl() { return Plinth::GetHttpReqHeadByIsInfoCfg() + "/mc/v1/usercfg/update_usercfg"; }

// A missing member gives an empty string without a log entry. jsoncpp throws for a member with no
// string form, such as an object; catching that here lets the caller's loop go on with the other
// entries.
std::string Text(const Json::Value& item, const char* name) {
  try {
    if (item.isObject() && item.isMember(name)) return item[name].asString();
  } catch (const std::exception& e) {
    LogProcess::Error(0, std::string("json exception:") + e.what() + name, Loc("Text"));
  } catch (...) {
    LogProcess::Error(0, std::string("json exception unknow what ") + name, Loc("Text"));
  }
  return std::string();
}

// Returns -1 both for a missing member and for one that cannot be read as an int.
int Number(const Json::Value& item, const char* name) {
  try {
    if (item.isObject() && item.isMember(name)) return item[name].asInt();
  } catch (const std::exception& e) {
    LogProcess::Error(0, std::string("json exception:") + e.what() + name, Loc("Number"));
  } catch (...) {
    LogProcess::Error(0, std::string("json exception unknow what ") + name, Loc("Number"));
  }
  return -1;
}

// Returns only the result of the transfer. The HTTP status stays in rsp, so callers have to test
// both.
int Post(const std::string& url, const Json::Value& body, COURIER::s_HttpMsgRsp& rsp) {
  Json::StreamWriterBuilder w;
  COURIER::s_HttpMsgReq req;
  req.iContentType = 1;
  req.strReqBody = Json::writeString(w, body);
  // A change made for a client's command carries that client's token: the
  // centre accepts changes only from a valid user.
  std::string token;
  // Without a token the header is left out altogether, not sent empty.
  if (ZetoMsgGetToken(token, nullptr) == 1 && !token.empty())
    req.lstHttpHeader.push_back(COURIER::s_HttpHeader{"x-user-token", token});
  COURIER::CHttpMsgOper oper;
  return oper.SendHttpMsg_Post(url, req, rsp, 60);
}

// The item list of the answer, or null when it holds none.
const Json::Value* Items(const Json::Value& rsp) {
  // The callers first make sure that rsp is an object, because jsoncpp does not allow a lookup by
  // name in an array or a number. The shape read is {"UserCfgInfoList":[{"UserCfgInfo":[...]}]},
  // and only the first entry of the outer list counts. The pointer leads into rsp and must not
  // outlive it.
  const Json::Value& list = rsp["UserCfgInfoList"];
  if (!list.isArray() || list.empty()) return nullptr;
  const Json::Value& first = list[0];
  if (!first.isObject() || !first["UserCfgInfo"].isArray()) return nullptr;
  return &first["UserCfgInfo"];
}

}  // namespace

// The common path of the queries. A failed transfer and a status other than 200 both give
// kHttpFailed, with the details only in the log. A body that does not parse gives kBadArg, the
// code that also stands for bad arguments.
int UserCfgMgrByRest::GetJsonRspByURL(const std::string& url, const Json::Value& req, Json::Value& rsp) {
  COURIER::s_HttpMsgRsp out;
  int rc = Post(url, req, out);
  if (rc != 0 || out.lStatusCode != 200) {
    LogProcess::Error(static_cast<unsigned int>(rc),
                      "[GetJsonRspByURL] fail, rsp:" + out.strRspBody + ", lStatusCode:" + std::to_string(out.lStatusCode),
                      Loc("GetJsonRspByURL"));
    return kHttpFailed;
  }
  LogProcess::Debug("[GetJsonRspByURL] rsp: " + out.strRspBody, Loc("GetJsonRspByURL"));
  Json::CharReaderBuilder b;
  // newCharReader passes ownership to the caller, so the unique_ptr has to delete the reader on
  // every return.
  std::unique_ptr<Json::CharReader> reader(b.newCharReader());
  if (!reader) {
    Plinth::msgdetail::Trace("[GetJsonRspByURL] newCharReader  failed!");
    return kBadArg;
  }
  std::string errs;
  const char* begin = out.strRspBody.data();
  if (!reader->parse(begin, begin + out.strRspBody.size(), &rsp, &errs)) {
    Plinth::msgdetail::Trace("[GetJsonRspByURL] parse oHttpMsgRsp.strRspBody failed! %s", out.strRspBody.c_str());
    return kBadArg;
  }
  return 0;
}

// Though the request names the item, each entry's name and file are compared again, and the first
// match wins. Without a match the result is 0 and value is empty, so the result alone does not
// tell a missing item from an empty one.
int UserCfgMgrByRest::GetUserCfgInfoRest(const std::string& subSystem, const std::string& item, std::string& value,
                                         const char* file) {
  value.clear();
  if (subSystem.empty() || item.empty() || file == nullptr) {
    Plinth::msgdetail::Trace("[UserCfgMgrByRest::GetUserCfgInfoRest] invalid argument. strSubSystemName: [%s], strItemName: [%s]",
                             subSystem.c_str(), item.c_str());
    return kBadArg;
  }
  std::string url = QueryUrl();
  Plinth::msgdetail::Trace("[GetUserCfgInfoRest] require parameters url %s", url.c_str());
  Json::Value req, rsp;
  req["strSubSystemName"] = subSystem;
  req["strItemName"] = item;
  int rc = GetJsonRspByURL(url, req, rsp);
  if (rc != 0) {
    Plinth::msgdetail::Trace("[GetUserCfgInfoRest] GetJsonRspByURL error %d", rc);
    return rc;
  }
  if (!rsp.isObject() || !rsp.isMember("UserCfgInfoList")) {
    Plinth::msgdetail::Trace("[GetUserCfgInfoRest] oHttpMsgRsp.strRspBody is not Exist UserCfgInfoList!");
    return kBadArg;
  }
  const Json::Value* items = Items(rsp);
  if (!items) return 0;
  for (const Json::Value& e : *items) {
    const std::string name = Text(e, "strItemName");
    const std::string val = Text(e, "strItemValue");
    const std::string inFile = Text(e, "strfileName");
    // An entry without strfileName reads as an empty file name and therefore matches only if the
    // caller asked for an empty one. The null test above is needed for this comparison.
    if (name == item && inFile == file) {
      value = val;
      break;
    }
  }
  return 0;
}

// The request names only the subsystem, and the wanted items are picked from the answer here. For
// the names a and b and an answer with just a = 1 in the file, values becomes {a, 1}, {b, ""}.
int UserCfgMgrByRest::GetUserCfgInfoListRest(const std::string& subSystem, const std::list<std::string>& names,
                                             std::list<UserCfgName2Value>& values, const char* file) {
  values.clear();
  if (subSystem.empty() || names.empty() || file == nullptr) {
    Plinth::msgdetail::Trace(
        "[UserCfgMgrByRest::GetUserCfgInfoListRest] invalid argument. strSubSystemName: [%s], lstItemName.size: [%d]",
        subSystem.c_str(), static_cast<int>(names.size()));
    return kBadArg;
  }
  std::string url = QueryUrl();
  Plinth::msgdetail::Trace("[GetUserCfgInfoListRest] require parameters url %s", url.c_str());
  Json::Value req, rsp;
  req["strSubSystemName"] = subSystem;
  int rc = GetJsonRspByURL(url, req, rsp);
  if (rc != 0) {
    Plinth::msgdetail::Trace("[GetUserCfgInfoListRest] GetJsonRspByURL error %d", rc);
    return rc;
  }
  // Filled between the request and the test of the answer's shape: a failed request leaves the
  // list empty, while an answer without UserCfgInfoList leaves every name with an empty value. The
  // order of names and repeated names are kept.
  for (const std::string& n : names) values.push_back({n, std::string()});
  if (!rsp.isObject() || !rsp.isMember("UserCfgInfoList")) {
    Plinth::msgdetail::Trace("[GetUserCfgInfoListRest] oHttpMsgRsp.strRspBody is not Exist UserCfgInfoList!");
    return kBadArg;
  }
  const Json::Value* items = Items(rsp);
  if (!items) return 0;
  for (const Json::Value& e : *items) {
    Text(e, "strSubSystemName");  // read as the others, not compared
    std::string name = Text(e, "strItemName"), val = Text(e, "strItemValue");
    if (Text(e, "strfileName") != file) continue;
    // There is no break, so a name asked for twice is filled twice. If several entries carry the
    // same name, the last one stays, whereas GetUserCfgInfoRest keeps the first.
    for (UserCfgName2Value& v : values)
      if (v.strItemName == name) v.strItemValue = val;
  }
  return 0;
}

// Takes entries of every file, without comparing them to the request. They are added behind what
// out already holds, so a caller who wants just this answer passes an empty list; a failure leaves
// out unchanged.
int UserCfgMgrByRest::GetAllUserCfgInfoRest(const std::string& subSystem, const std::string& item,
                                            const std::string& itemValue, std::list<UserCfgItem>& out) {
  std::string url = QueryUrl();
  Plinth::msgdetail::Trace("[GetAllUserCfgInfoRest] require parameters url %s", url.c_str());
  Json::Value req, rsp;
  req["strSubSystemName"] = subSystem;
  req["strItemName"] = item;
  req["strItemVal"] = itemValue;
  int rc = GetJsonRspByURL(url, req, rsp);
  if (rc != 0) {
    Plinth::msgdetail::Trace("[GetAllUserCfgInfoRest] GetJsonRspByURL error %d", rc);
    return rc;
  }
  if (!rsp.isObject() || !rsp.isMember("UserCfgInfoList")) {
    Plinth::msgdetail::Trace("[GetAllUserCfgInfoRest] oHttpMsgRsp.strRspBody is not Exist UserCfgInfoList!");
    return kBadArg;
  }
  const Json::Value* items = Items(rsp);
  if (!items) return 0;
  for (const Json::Value& e : *items) {
    UserCfgItem it;
    it.strSubSystemName = Text(e, "strSubSystemName");
    it.strItemName = Text(e, "strItemName");
    it.strItemValue = Text(e, "strItemValue");
    it.strDefaultValue = Text(e, "strDefaultValue");
    it.strDescription = Text(e, "strDescription");
    it.strRestartupProcessList = Text(e, "strRestartupProcessList");
    it.iUpdatePolicy = Number(e, "iUpdatePolicy");
    it.iEditType = Number(e, "iEditType");
    it.strfileName = Text(e, "strfileName");
    out.push_back(it);
  }
  return 0;
}

int UserCfgMgrByRest::ModifyUserCfgRest(const std::string& subSystem, const std::string& item, const std::string& file,
                                        const std::string& value) {
  if (subSystem.empty() && item.empty() && file.empty()) {
    Plinth::msgdetail::Trace("[UserCfgMgrByRest::ModifyUserCfgRest] invalid argument.");
    return kBadArg;
  }
  std::string url = UpdateUrl();
  Plinth::msgdetail::Trace("[ModifyUserCfgRest] require parameters url %s", url.c_str());
  Json::Value body, e;
  e["strSubSystemName"] = subSystem;
  e["strItemName"] = item;
  e["strItemValue"] = value;
  e["strfileName"] = file;
  // The entry lies directly in UserCfgInfoList, without the UserCfgInfo level of the query
  // answers. The member does not exist yet, and append makes it an array.
  body["UserCfgInfoList"].append(e);
  COURIER::s_HttpMsgRsp rsp;
  int rc = Post(url, body, rsp);
  // Success means a transfer result of 0 and status 200; the text of the answer is only logged on
  // failure and not parsed.
  if (rc != 0 || rsp.lStatusCode != 200) {
    LogProcess::Error(static_cast<unsigned int>(rc),
                      format("[ModifyUserCfgRest] fail, rsp:%s, lStatusCode:%d", rsp.strRspBody.c_str(),
                             static_cast<int>(rsp.lStatusCode)),
                      Loc("ModifyUserCfgRest"));
    return kHttpFailed;
  }
  return 0;
}

namespace Plinth {

// Looks in the file PUBLIC. The form with four arguments takes the file from the caller and has
// the result as its first argument, so the two orders must not be mixed up.
int GetUserCfgInfo(const std::string& subSystem, const std::string& item, std::string& value) {
  return UserCfgMgrByRest::GetUserCfgInfoRest(subSystem, item, value, "PUBLIC");
}

int GetUserCfgInfoList(const std::string& subSystem, const std::list<std::string>& items,
                       std::list<UserCfgName2Value>& values) {
  return UserCfgMgrByRest::GetUserCfgInfoListRest(subSystem, items, values, "PUBLIC");
}

namespace {
// The subsystem to ask for: the given one, or the running process's own.
int SubSystemOrOwn(const std::string& given, std::string& out) {
  out = given;
  // A given name is used as it is; the process is asked only for an empty one. On failure the code
  // is passed on and the callers send no request.
  if (!out.empty()) return 0;
  int rc = GetSubSysName(out);
  if (rc != 0) LogProcess::Error(static_cast<unsigned int>(rc), "GetSubSysName error.", Loc("GetUserCfgInfo"));
  return rc;
}
}  // namespace

// If the process's own subsystem cannot be found, value keeps its old content, because it is
// cleared only in GetUserCfgInfoRest.
int GetUserCfgInfo(std::string& value, const std::string& file, const std::string& item,
                   const std::string& subSystem) {
  std::string sub;
  int rc = SubSystemOrOwn(subSystem, sub);
  if (rc != 0) return rc;
  return UserCfgMgrByRest::GetUserCfgInfoRest(sub, item, value, file.c_str());
}

// As with the single item, values stays untouched when the subsystem lookup fails; the query is
// what clears it.
int GetUserCfgInfoList(std::list<UserCfgName2Value>& values, const std::string& file,
                       const std::list<std::string>& items, const std::string& subSystem) {
  std::string sub;
  int rc = SubSystemOrOwn(subSystem, sub);
  if (rc != 0) return rc;
  return UserCfgMgrByRest::GetUserCfgInfoListRest(sub, items, values, file.c_str());
}

// An empty subsystem is sent as it is, without the fallback to the process's own one.
int GetAllUserCfgInfo(const std::string& subSystem, const std::string& item, const std::string& itemValue,
                      std::list<UserCfgItem>& items) {
  return UserCfgMgrByRest::GetAllUserCfgInfoRest(subSystem, item, itemValue, items);
}

int ModifyUserCfg(const std::string& subSystem, const std::string& item, const std::string& file,
                  const std::string& value) {
  return UserCfgMgrByRest::ModifyUserCfgRest(subSystem, item, file, value);
}

}  // namespace Plinth
