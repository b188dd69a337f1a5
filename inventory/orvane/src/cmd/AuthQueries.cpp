// Who sees what: the users and user groups a customer is authorised to, and
// the customers of users and of user groups.
#include <algorithm>
#include <map>
#include <set>

#include "CmdUtil.h"
#include "OperLog.h"
#include "OrvaneCmds.h"
#include "StoreUtil.h"
#include "ZetoCommonDBUtility.h"
#include "ZetoTask.h"
#include "asncustomer.h"
#include "asnglobal.h"
#include "qcommon.h"
#include "qcustomer.h"

using orvane_store::Trace;
using namespace orvane_cmd;

namespace {

bool Contains(const std::list<int>& l, int v) { return std::find(l.begin(), l.end(), v) != l.end(); }

// Token, rights and (when asked) the token's user; false when the handler
// ends. The reply's retCode exists afterwards. afterToken, when given, is
// traced once the token has passed.
// userFirst checks the user before the rights.
bool Start(const char* failTrace, AsnSingleReturn& result, ZetoGnlTask* task, bool needUser, int& user,
           const char* afterToken = nullptr, bool userFirst = false) {
  // The trace text goes into CheckCaller, so a caller without a valid token is traced there and
  // the handler ends with its reply untouched.
  const Checked c = CheckCaller(failTrace, task, ns_satchel::CallerNeed::kRight);
  if (c.nobody) return false;
  if (afterToken != nullptr) Trace("%s", afterToken);
  // With userFirst a caller without a user, such as a server process, gets
  // ORVANE_ERR_NO_TOKEN_USER even when it would also be refused for its rights. Without it the
  // refusal code wins, because the same test then comes after the rights.
  if (userFirst && needUser && !c.User(user)) {
    FillResult(result, ORVANE_ERR_NO_TOKEN_USER);
    return false;
  }
  *result.retCode = 0;
  // The refusal goes into retCode alone; isSuccess is not touched here, unlike in the FillResult
  // branches.
  if (c.refused != 0) {
    *result.retCode = static_cast<long long>(c.refused);
    return false;
  }
  if (needUser && !c.User(user)) {
    FillResult(result, ORVANE_ERR_NO_TOKEN_USER);
    return false;
  }
  return true;
}

// The customers of the ids authorised to an owner, as the given read handler
// answers them; with a null task the output is only emptied.
void QueryCustomersThrough(void (*read)(AsnType*, AsnType*, ZetoGnlTask*), int owner, const std::list<int>& ids,
                           asncustomer::AsnCustomerList& out, ZetoGnlTask* task) {
  out.Clear();
  if (task == nullptr) return;
  // The handler is called directly with a request built here and the same task, so it works under
  // the message being served. Its customerList is copied entry by entry into the caller's reply,
  // since rsp is gone when this function returns. The result inside rsp is not passed on.
  asncustomer::AsnGetCustomerReq req;
  req.userId = owner;
  for (int id : ids) req.customerIdList.Append()->Set(id);
  asncustomer::AsnGetCustomerRsp rsp;
  read(&req, &rsp, task);
  for (auto it = rsp.customerList.begin(); it != rsp.customerList.end(); ++it) *out.Append() = *it;
}

// The customers of a user's ids, through OnGetCustomer and its read log.
void QueryCustomersOfUser(int user, const std::list<int>& ids, asncustomer::AsnCustomerList& out, ZetoGnlTask* task) {
  QueryCustomersThrough(&OnGetCustomer, user, ids, out, task);
}

// The customers of a user group's ids, through OnGetCustomerandUsergroup.
void QueryCustomersOfUserGroup(int group, const std::list<int>& ids, asncustomer::AsnCustomerList& out,
                               ZetoGnlTask* task) {
  QueryCustomersThrough(&OnGetCustomerandUsergroup, group, ids, out, task);
}

// The instance is tested first. While there is none, the answer is false for every user, so
// callers then apply the limits of an ordinary user.
bool IsAdmin(int user) {
  return ZetoCommonDBUtility::Instance() != nullptr && ZetoCommonDBUtility::isInAdmins(static_cast<unsigned int>(user));
}

}  // namespace

// Turns the stored user-to-customers map round: a user is answered when the customer is in the
// user's own list, or when the request names the user as member of a group that holds the
// customer. With user 4 on customers 10 and 11, user 7 on 12, and group 3 on 10 with member 7 in
// the request, customer 10 gives users 4 and 7.
void OnGetUserByCustom(AsnType* reqType, AsnType* rspType, ZetoGnlTask* task) {
  auto* req = dynamic_cast<asncustomer::AsnUsersForCustomerQueryReq*>(reqType);
  auto* rsp = dynamic_cast<asncustomer::AsnUsersForCustomerQueryRsp*>(rspType);
  if (req == nullptr || rsp == nullptr || task == nullptr) return;
  int user = 0;
  // The user is not read further down, but asking for it turns away server processes, which have
  // none.
  if (!Start("[OnGetUserByCustom] CheckTokenUserValid failed.", *rsp->result, task, true, user)) return;
  const int customer = static_cast<int>(req->customerId);
  std::map<int, std::list<int>> byUser;
  if (int rc = TNCustomerMgr::GetAllCustomerAndUser(byUser)) {
    FillResult(*rsp->result, static_cast<uint32_t>(rc));
    orvane_store::ImplementError("[OnGetUserByCustom]GetAllCustomerAndUser failed", rc);
    return;
  }
  // A set, because a user may be found directly and through several groups; it also makes the
  // reply ascending and free of repeats.
  std::set<int> users;
  for (const auto& [u, customers] : byUser)
    if (Contains(customers, customer)) users.insert(u);
  std::map<int, std::list<int>> byGroup;
  // Unlike the read above, a failure here does not end the handler. The direct users are still
  // answered, and rc goes into the result at the end, so a reply can carry users together with an
  // error code.
  int rc = TNCustomerMgr::GetAllCustomerAndUserGroup(byGroup);
  if (rc != 0) Trace("[OnGetUserByCustom]err=%d", rc);
  // Group membership is taken from this optional part of the request, not from the store; without
  // it the reply holds direct users alone.
  if (req->groupanduserList)
    for (auto it = req->groupanduserList->begin(); it != req->groupanduserList->end(); ++it) {
      auto g = byGroup.find(static_cast<int>(it->userGroupID));
      // A group with no stored customers is skipped just like one whose customers do not include
      // the one asked for.
      if (g == byGroup.end() || !Contains(g->second, customer)) continue;
      for (auto m = it->userIDList.begin(); m != it->userIDList.end(); ++m)
        users.insert(static_cast<int>(static_cast<long long>(*m)));
    }
  for (int u : users) rsp->userIDList.Append()->Set(u);
  FillResult(*rsp->result, static_cast<uint32_t>(rc));
}

// Shares its request and reply types with OnGetUserByCustom, but userIDList carries user group ids
// here. No token user is asked for, so a server process that passes the rights check is served
// too.
void OnGetUsergroupByCustom(AsnType* reqType, AsnType* rspType, ZetoGnlTask* task) {
  auto* req = dynamic_cast<asncustomer::AsnUsersForCustomerQueryReq*>(reqType);
  auto* rsp = dynamic_cast<asncustomer::AsnUsersForCustomerQueryRsp*>(rspType);
  if (req == nullptr || rsp == nullptr || task == nullptr) return;
  int user = 0;
  if (!Start("[OnGetUsergroupByCustom] CheckTokenUserValid failed.", *rsp->result, task, false, user)) return;
  std::map<int, std::list<int>> byGroup;
  if (int rc = TNCustomerMgr::GetAllCustomerAndUserGroup(byGroup)) {
    FillResult(*rsp->result, static_cast<uint32_t>(rc));
    orvane_store::ImplementError("[OnGetUsergroupByCustom]GetAllCustomerAndUserGroup failed", rc);
    return;
  }
  // The map is ordered by group id, so the groups come out ascending and once each.
  for (const auto& [g, customers] : byGroup)
    if (Contains(customers, static_cast<int>(req->customerId))) rsp->userIDList.Append()->Set(g);
  FillResult(*rsp->result, 0);
  Trace("[OnGetUsergroupByCustom]err=%d", 0);
}

void OnGetCustomByUser(AsnType* reqType, AsnType* rspType, ZetoGnlTask* task) {
  auto* req = dynamic_cast<asncustomer::AsnCustomersForUsersQueryReq*>(reqType);
  auto* rsp = dynamic_cast<asncustomer::AsnCustomersForUsersQueryRsp*>(rspType);
  if (req == nullptr || rsp == nullptr || task == nullptr) return;
  int user = 0;
  // The last argument puts the user check ahead of the rights check, and the begin trace is
  // written for any caller with a valid token, also one refused afterwards.
  if (!Start("[OnGetCustomByUser] CheckTokenUserValid failed.", *rsp->result, task, true, user,
             "[OnGetCustomByUser] begin.", true))
    return;
  std::list<int> asked;
  for (auto it = req->userIDList.begin(); it != req->userIDList.end(); ++it)
    asked.push_back(static_cast<int>(static_cast<long long>(*it)));
  // The target is the last user asked; another user's customers only for an
  // administrator.
  const int target = asked.empty() ? user : asked.back();
  // An administrator is looked up only when the target differs from the token's user; one's own
  // customers need no such standing.
  if (target != user && !IsAdmin(user)) {
    FillResult(*rsp->result, 0x42005079);
    return;
  }
  std::map<int, std::list<int>> byUser;
  if (int rc = TNCustomerMgr::GetAllCustomerAndUser(byUser)) {
    FillResult(*rsp->result, static_cast<uint32_t>(rc));
    orvane_store::ImplementError("[OnGetCustomByUser]GetAllCustomerAndUser failed", rc);
    return;
  }
  // The target's customers: direct and through its user groups.
  std::list<int>& mine = byUser[target];
  std::list<int> groups;
  TNCustomerMgr::GetAllUsergroupIdAndUser(target, groups);
  for (int g : groups) {
    std::list<int> gi;
    TNCustomerMgr::GetAllCustomerIDByUsergroup(gi, g);
    // Keeps a customer held both directly and through a group from being listed twice: direct 3
    // and 8 with group customers 8 and 9 give 3, 8, 9.
    for (int c : gi)
      if (!Contains(mine, c)) mine.push_back(c);
  }
  std::list<int> flags;
  for (size_t i = 0; i < asked.size(); ++i) {
    asncustomer::AsnCustomersForUserInfo* e = rsp->customersForUserList.Append();
    e->userId = target;
    QueryCustomersOfUser(target, mine, e->customerList, task);
  }
  for (int a : asked) TNCustomerMgr::GetIsAutoAuthorizeandUser(a, flags);
  // The last flag decides. Flags 0 then 2 leave autoAuthorize at 2, flags 1 then 0 leave it unset,
  // and with no flags at all it is not touched.
  for (int f : flags) {
    if (f == 1 || f == 2)
      *rsp->autoAuthorize = f;
    else
      rsp->autoAuthorize.reset();
  }
  FillResult(*rsp->result, 0);
  Trace("[OnGetCustomByUser] customers size: %d", static_cast<int>(rsp->customersForUserList.Count()));
}

// Here userIDList and the userId of the reply entries hold user group ids, though the message
// types are those of OnGetCustomByUser.
void OnGetCustomByUsergroup(AsnType* reqType, AsnType* rspType, ZetoGnlTask* task) {
  auto* req = dynamic_cast<asncustomer::AsnCustomersForUsersQueryReq*>(reqType);
  auto* rsp = dynamic_cast<asncustomer::AsnCustomersForUsersQueryRsp*>(rspType);
  if (req == nullptr || rsp == nullptr || task == nullptr) return;
  int user = 0;
  if (!Start("[OnGetCustomByUsergroup] CheckTokenUserValid failed.", *rsp->result, task, true, user)) return;
  std::list<int> asked;
  for (auto it = req->userIDList.begin(); it != req->userIDList.end(); ++it)
    asked.push_back(static_cast<int>(static_cast<long long>(*it)));
  // A user who is not an administrator may ask for own groups only. One foreign group refuses the
  // whole request before any entry is appended: asked 2 and 5 with own group 2 gives no entries,
  // just the code.
  if (!IsAdmin(user)) {
    std::list<int> own;
    TNCustomerMgr::GetAllUsergroupIdAndUser(user, own);
    for (int g : asked)
      if (!Contains(own, g)) {
        FillResult(*rsp->result, 0x42005079);
        return;
      }
  }
  std::map<int, std::list<int>> byGroup;
  if (int rc = TNCustomerMgr::GetAllCustomerAndUserGroup(byGroup)) {
    FillResult(*rsp->result, static_cast<uint32_t>(rc));
    orvane_store::ImplementError("[OnGetCustomByUsergroup]GetAllCustomerAndUserGroup failed", rc);
    // This failure is also put in the operation log for the token's user, besides the trace.
    WriteLog_subType(16, static_cast<uint32_t>(rc), task, Res("CMDCODE_GET_CUSTOM_FAIL"), user);
    return;
  }
  // One entry per asked id, in the order asked. A group without stored customers still gets its
  // entry, with no customers filled in, so the client can match entries to its request.
  for (int g : asked) {
    asncustomer::AsnCustomersForUserInfo* e = rsp->customersForUserList.Append();
    e->userId = g;
    auto f = byGroup.find(g);
    if (f != byGroup.end())
      QueryCustomersOfUserGroup(g, f->second, e->customerList, task);
    else
      Trace("[OnGetCustomByUsergroup]iuserGroupID %d nod found.", g);
  }
  FillResult(*rsp->result, 0);
  Trace("[OnGetCustomByUsergroup]err=%d", 0);
}

void QOnUserAuthorize(AsnType* reqType, AsnType* rspType, ZetoGnlTask* task) {
  auto* req = dynamic_cast<qcustomer::QAsnUserAuthorizeReq*>(reqType);
  auto* rsp = dynamic_cast<qcustomer::QAsnUserAuthorizeRsp*>(rspType);
  if (req == nullptr || rsp == nullptr || task == nullptr) return;
  const Checked c = CheckCaller("[QOnUserAuthorize] CheckTokenValid failed.", task, ns_satchel::CallerNeed::kToken);
  if (c.nobody) return;
  std::list<int> users, done;
  for (auto it = req->userIDList.begin(); it != req->userIDList.end(); ++it)
    users.push_back(static_cast<int>(static_cast<long long>(*it)));
  // A client registers (or removes) its process for its own user only; a
  // server process for any user.
  int self = 0;
  // The order of the tests matters: User must set self before the lambda copies it, which the ||
  // guarantees. For a client with user 5, the list 5, 5 passes and 5, 6 does not. For a server
  // process the first test already fails and self stays 0.
  const bool othersNamed =
      !c.IsServer() && (!c.User(self) || std::any_of(users.begin(), users.end(), [self](int u) { return u != self; }));
  if (c.refused != 0 || othersNamed) {
    Trace("[QOnUserAuthorize] refused: a client registers for its own user only");
    rsp->result->result = 0x42005079;
    return;
  }
  int rc = TNCustomerMgr::CheckUserAuthorize(static_cast<int>(static_cast<long long>(req->action)), users, task, done);
  Trace("[QOnUserAuthorize]err=%d", rc);
  // The users in done are appended whatever rc says, so the reply can name users next to an error
  // code.
  rsp->result->result = rc;
  for (int u : done) rsp->userIDList.Append()->Set(u);
}

void QOnGetCustomerAuthorize(AsnType* reqType, AsnType* rspType, ZetoGnlTask* task) {
  auto* req = dynamic_cast<qcustomer::QAsnGetCustomerAuthorizeReq*>(reqType);
  auto* rsp = dynamic_cast<qcustomer::QAsnGetCustomerAuthorizeRsp*>(rspType);
  if (req == nullptr || rsp == nullptr || task == nullptr) return;
  const Checked c = CheckCaller("[QOnGetCustomerAuthorize] CheckTokenValid failed.", task, ns_satchel::CallerNeed::kToken);
  if (c.nobody) return;
  // The request's user: a server process asks for any user, a client only
  // for its own.
  const int user = static_cast<int>(static_cast<long long>(req->userID));
  int self = 0;
  // User sets self for a client, which the comparison below relies on; a server process skips
  // both. A refused caller gets ORVANE_ERR_NO_TOKEN_USER here, while a client asking for somebody
  // else gets 0x42005079.
  if (c.refused != 0 || (!c.IsServer() && !c.User(self))) {
    rsp->result->result = static_cast<long long>(ORVANE_ERR_NO_TOKEN_USER);
    return;
  }
  if (!c.IsServer() && self != user) {
    rsp->result->result = 0x42005079;
    return;
  }
  Trace("[QOnGetCustomerAuthorize]userid=%d", user);
  std::list<int> ids;
  int rc = TNCustomerMgr::GetCustomerAuthorize(user, ids);
  Trace("[QOnGetCustomerAuthorize]err=%d", rc);
  rsp->result->result = rc;
  for (int id : ids) rsp->customerIDList.Append()->Set(id);
}
