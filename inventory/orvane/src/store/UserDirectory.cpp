// Users and user groups of the user-access management service: the role
// directory (paged) and the roles of one user.
#include <json/json.h>

#include <memory>
#include <sstream>

#include "CAsnCmd.h"
#include "HttpMsgOper.h"
#include "MantleJsonRead.h"
#include "MantlePaths.h"
#include "NETPHttpMsg.h"
#include "StoreUtil.h"
#include "TNCustomerMgr.h"
#include "ZetoProcess.h"
#include "asnsecmgr.h"

using namespace orvane_store;

namespace {

// Command number, target process and time-out in seconds of the request that
// GetAllUsergroupIdAndUserFromSM sends; the REST route does not use them.
constexpr uint32_t kGroupsOfUserCmd = 1166;
constexpr uint16_t kSecurityProc = 52;
constexpr int kSecurityTimeoutSec = 30;

// Succeeds only when a reader could be made, the parse went through and no message was left in
// errs. Use out only after true: a failed parse may leave it partly filled.
bool ParseJson(const std::string& text, Json::Value& out) {
  Json::CharReaderBuilder b;
  std::unique_ptr<Json::CharReader> r(b.newCharReader());
  std::string errs;
  return r && r->parse(text.data(), text.data() + text.size(), &out, &errs) && errs.empty();
}

}  // namespace

// Reads one page of the role directory into both maps, adding to what they hold so that a caller
// can collect page after page. A key met again replaces the earlier entry: roles 3 and 8 both
// named "ops" leave two entries in idToName, while nameToId["ops"] ends as 8. totalPages is
// written for page 1 alone and otherwise stays as the caller set it.
int TNCustomerMgr::GetAllUserGroupIdAndName_ByJson(std::map<int, std::string>& idToName,
                                                   std::map<std::string, int>& nameToId, int pageNo, int& totalPages) {
  NETP::SendHttpMsgReqStruct req("GET", "use this url to get user group info from Pelmora", 60);
  req.strURL = ns_mantlekit::GetIRBaseURL() +
               "/rest/plat/uam/v1/roles/page/page?pageSize=100&pageNo=" + std::to_string(pageNo) +
               "&includePriv=false&excludeUsers=true";
  Trace("[TNCustomerMgr::GetAllUserGroupIdAndName_ByJson] require parameters url %s", req.strURL.c_str());
  NETP::SendHttpMsgRspStruct rsp;
  int result = NETP::DirectSendTheHttpMsg(req, rsp);
  int rc = static_cast<int>(NETP::GetRetCodeByHttpRspResult(result, 0x41032196));
  if (rc != 0) {
    Trace("[TNCustomerMgr::GetAllUserGroupIdAndName_ByJson]QCMD_SEND_HTTPMSG failed %d, rsp %s", rc,
          rsp.strRspBody.c_str());
    return rc;
  }
  Json::Value v;
  bool parsed = false;
  // A status other than 200 leaves parsed false, so it takes the same way out as a malformed body:
  // ORVANE_ERR_NO_MESSAGE, with the maps untouched.
  if (rsp.lStatusCode == 200) {
    Json::CharReaderBuilder b;
    std::unique_ptr<Json::CharReader> reader(b.newCharReader());
    if (!reader) {
      Trace(
          "[TNCustomerMgr::GetAllUserGroupIdAndName_ByJson]QCMD_SEND_HTTPMSG Json::CharReaderBuilder.newCharReader() "
          "return null");
      return -1;
    }
    std::string errs;
    const std::string& body = rsp.strRspBody;
    parsed = reader->parse(body.data(), body.data() + body.size(), &v, &errs) && errs.empty();
  }
  if (!parsed) {
    Trace("[TNCustomerMgr::GetAllUserGroupIdAndName_ByJson]Parse buffer to json_object failed, lStatusCode:%d, rsp %s",
          static_cast<int>(rsp.lStatusCode), rsp.strRspBody.c_str());
    return static_cast<int>(ORVANE_ERR_NO_MESSAGE);
  }
  // Checked before v["data"], because JsonCpp looks up a member by name only in an object or null.
  // An empty answer counts as success without roles.
  if (!v.isObject() || v.empty()) return 0;
  const Json::Value& data = v["data"];
  if (data.isArray())
    for (const Json::Value& role : data) {
      if (!role.isObject() || !role.isMember("id") || !role.isMember("name")) continue;
      // A value that cannot be read as its kind (an id that is no unsigned
      // number, a name that is an array or object) would throw: passed over.
      if (!role["id"].isConvertibleTo(Json::uintValue) || !role["name"].isConvertibleTo(Json::stringValue)) continue;
      int id = static_cast<int>(role["id"].asUInt());
      // A numeric name is taken as text, 12 as "12". An id sent as the string "12" does not get
      // this far, since JsonCpp does not count a string as convertible to an unsigned number.
      std::string name = role["name"].asString();
      idToName[id] = name;
      nameToId[name] = id;
    }
  // A missing or unreadable totalPageNo leaves the caller's value, 0 in GetAllUserGroupIdAndName,
  // so that no second page is requested.
  if (pageNo == 1 && v.isMember("totalPageNo") && v["totalPageNo"].isConvertibleTo(Json::uintValue))
    totalPages = static_cast<int>(v["totalPageNo"].asUInt());
  return 0;
}

// Page 1 has to come first, since only its answer tells how many pages there are; when it fails,
// nothing more is requested. Later pages add to the same maps: at 100 roles a page, 250 roles are
// gathered from pages 1, 2 and 3.
int TNCustomerMgr::GetAllUserGroupIdAndName(std::map<int, std::string>& idToName,
                                            std::map<std::string, int>& nameToId) {
  int total = 0;
  int rc = GetAllUserGroupIdAndName_ByJson(idToName, nameToId, 1, total);
  if (rc != 0) {
    Trace("[TNCustomerMgr::GetAllUserGroupIdAndName] get user group info failed: %d, and pageNO is 1", rc);
    return rc;
  }
  // The upper bound keeps ++page from overflowing: with total at 2147483647, page <= total would
  // hold for every int and the condition could not end the loop.
  if (total >= 2 && total <= 2147483646) {
    for (int page = 2; page <= total; ++page) {
      // The count is set by page 1 only, so this is a placeholder and total stays fixed during the
      // walk.
      int ignored = 0;
      rc = GetAllUserGroupIdAndName_ByJson(idToName, nameToId, page, ignored);
      if (rc != 0)
        Trace("[TNCustomerMgr::GetAllUserGroupIdAndName] get user group info failed: %d, and pageNO is: %d", rc, page);
    }
  }
  return rc;
}

int TNCustomerMgr::GetAllUsergroupIdAndUserFromRest(int userId, std::list<int>& groups) {
  std::string url = NETP::GetHttpReqIPAddr() + "/plat/uam/v1/users/" + std::to_string(userId) + "/roles";
  COURIER::CHttpMsgOper http;
  COURIER::s_HttpMsgRsp rsp;
  int rc = http.SendHttpMsg_Get(url, rsp, 60);
  if (rc != 0 || rsp.lStatusCode != 200) {
    Trace("[GetAllUsergroupIdAndUser] SendHttpMsg_Get failed. iErrCode: %d, lStatusCode: %d", rc,
          static_cast<int>(rsp.lStatusCode));
    return rc;
  }
  Json::Value v;
  if (!ParseJson(rsp.strRspBody, v)) {
    Trace("[GetAllUsergroupIdAndUser] jRsp parse failed! oHttpMsgRsp:strRspBody = %s", rsp.strRspBody.c_str());
    return 0x4101F011;
  }
  // size() is 0 for a JSON scalar or null as well as for an empty array, so each of these means no
  // groups and success.
  if (v.size() == 0) {
    Trace("[GetAllUsergroupIdAndUser] the jRsp is empty!");
    return 0;
  }
  for (Json::ArrayIndex i = 0; i < v.size(); ++i) {
    int id = 0;
    if (v.isArray() && v[i].isObject() && v[i].isMember("id")) {
      const Json::Value& element = v[i];
      // asInt throws on a value it cannot convert; the guarded read then answers false and the id
      // is 0. An array keeps one entry per element: [{"id":5},{"name":"x"},{"id":"a"}] gives 5, 0,
      // 0.
      if (!ns_mantlekit::GuardedJsonRead<std::exception>(
              "id", LocationInfo("orvane_unity", "GetAllUsergroupIdAndUserFromRest", 3611),
              [&] { id = element["id"].asInt(); }))
        id = 0;
    }
    groups.push_back(id);
  }
  return 0;
}

// Clears target before walking source, so the two must be different lists.
void CopySMUserList(AsnSMUserList& target, const AsnSMUserList& source) {
  target.Clear();
  for (AsnListNode* n = source.FirstNode(); n != nullptr; n = n->next) target.Append(*static_cast<SMUser*>(n->data));
}

// Asks the security process about a single user and gathers the groups from however many parts the
// answer has. groups is emptied first, so it is empty after a failed send.
int TNCustomerMgr::GetAllUsergroupIdAndUserFromSM(int userId, std::list<int>& groups) {
  groups.clear();
  AsnSMUserList users;
  users.Append()->userID = userId;
  AsnSMUserList request;
  CopySMUserList(request, users);
  CAsnPhyCmd cmd(kGroupsOfUserCmd, request, CProcID(kSecurityProc, 0), kSecurityTimeoutSec);
  int rc = cmd.Send(nullptr);
  if (rc != 0) {
    Trace("[TNCustomerMgr::GetAllUsergroupIdAndUser] send failed, errCode=%d", rc);
    return rc;
  }
  for (;;) {
    // Both are made anew in each round, so that a code or group list of one part cannot be taken
    // for the next one's.
    ZetoErrorCode err = 0;
    GetAllGroupsOfUserRsp part;
    if (!cmd.Receive(err, part)) {
      // The end of the answer, or a time-out without any (then err holds it).
      if (err != 0) {
        Trace("[TNCustomerMgr::GetAllUsergroupIdAndUser] send failed, errCode=%d", static_cast<int>(err));
        rc = static_cast<int>(err);
      }
      break;
    }
    if (ZetoIsExit()) Trace("[TNCustomerMgr::GetAllUsergroupIdAndUser]ZetoIsExit");
    rc = static_cast<int>(err);
    // Nothing is collected from a part that comes with an error code; the loop goes on until
    // Receive answers false.
    if (rc != 0) {
      Trace("[TNCustomerMgr::GetAllUsergroupIdAndUser] send failed, errCode=%d", rc);
      continue;
    }
    long long result = part.result->result;
    if (result != 0) Trace("[TNCustomerMgr::GetAllUsergroupIdAndUser] failed, result=%d", static_cast<int>(result));
    // The group list is optional: a part without it adds nothing.
    if (part.groupList)
      for (AsnListNode* n = part.groupList->FirstNode(); n != nullptr; n = n->next)
        groups.push_back(static_cast<int>(static_cast<const GroupAttr*>(n->data)->groupID));
  }
  return rc;
}

// Pass an empty list: the REST route appends to what is there, while the route through the
// security process clears it first.
int TNCustomerMgr::GetAllUsergroupIdAndUser(int userId, std::list<int>& groups) {
  // A cloud node has the user-access management service; elsewhere the
  // security process knows the users' groups.
  if (ns_mantlekit::IsCloudNode()) return GetAllUsergroupIdAndUserFromRest(userId, groups);
  return GetAllUsergroupIdAndUserFromSM(userId, groups);
}
