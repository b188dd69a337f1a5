// Authorising customers to users and to user groups, adding to or replacing
// what they were authorised to, and the automatic authorisation of users.
#include <list>
#include <map>
#include <set>

#include "CmdUtil.h"
#include "Notify.h"
#include "OperLog.h"
#include "OrvaneCmds.h"
#include "StoreUtil.h"
#include "VUDOTrace.h"
#include "ZetoCommonDBUtility.h"
#include "ZetoRes.h"
#include "ZetoTask.h"
#include "asncustomer.h"
#include "asnglobal.h"
#include "qcustomer.h"
#include "udao.h"

using orvane_store::ImplementError;
using orvane_store::Trace;
using namespace orvane_cmd;

namespace {

// Authorisations are the security administrators' to change. The user is
// the token's; a request without one (or whose token names none) is no
// administrator's, whatever its userId says.
bool IsUserInSMAdmins(int user) {
  return ZetoCommonDBUtility::Instance() != nullptr &&
         ZetoCommonDBUtility::isInSMAdmins(static_cast<unsigned int>(user));
}

// One line per named customer: the format applied to (customer, target).
std::string FormatAuthorizeLines(const asncustomer::AsnCustomerIDList& ids, const std::string& target,
                                 const std::string& fmt) {
  if (fmt.empty()) return "";
  std::list<int> l;
  for (auto it = ids.begin(); it != ids.end(); ++it) l.push_back(static_cast<int>(static_cast<long long>(*it)));
  std::list<TNCustomerIDAndName> names;
  TNCustomerMgr::GetCustomerNameByID(names, l);
  std::string out;
  // Each line in a 4097-byte buffer: a longer one is cut, with the trace.
  for (const TNCustomerIDAndName& n : names)
    out += Format(fmt, {n.m_name, target}, 4097, "sprintf_s failed at line 2066") + "\n";
  return out;
}

std::string DescAddAuthorizeToUser(const asncustomer::AsnCustomerAuthorizeReq& req) {
  std::string d;
  for (auto it = req.userList.begin(); it != req.userList.end(); ++it)
    d += FormatAuthorizeLines(req.customerList, getOneUserNameByID(static_cast<int>(static_cast<long long>(*it))),
                              Res("CMDCODE_ADD_AUTHORIZE_TO_USER"));
  return d;
}

std::string DescAddAuthorizeToUserGroup(const asncustomer::AsnCustomerAuthorizeReq& req) {
  std::string d;
  if (req.userGroupList)
    for (auto it = req.userGroupList->begin(); it != req.userGroupList->end(); ++it)
      d += FormatAuthorizeLines(req.customerList, it->name.str(), Res("CMDCODE_ADD_AUTHORIZE_TO_USER"));
  return d;
}

// The customers of `ids` that `in` does not hold, in list order.
asncustomer::AsnCustomerIDList Missing(const asncustomer::AsnCustomerIDList& ids, const std::set<int>& in) {
  asncustomer::AsnCustomerIDList out;
  for (auto it = ids.begin(); it != ids.end(); ++it) {
    const int id = static_cast<int>(static_cast<long long>(*it));
    if (in.count(id) == 0) out.Append()->Set(id);
  }
  return out;
}

// The lines of a replacement for one target: without former customers the
// requested ones as added; otherwise the requested customers it lacked as
// added and the former ones not requested as removed.
std::string DescReplace(const asncustomer::AsnCustomerIDList& requested, const std::string& target,
                        const std::map<int, std::list<int>>& current, int key) {
  const std::string add = Res("CMDCODE_ADD_AUTHORIZE_TO_USER"), del = Res("CMDCODE_DEL_AUTHORIZE_TO_USER");
  const auto entry = current.find(key);
  if (entry == current.end()) return FormatAuthorizeLines(requested, target, add);
  const std::set<int> former(entry->second.begin(), entry->second.end());
  std::set<int> asked;
  for (auto it = requested.begin(); it != requested.end(); ++it)
    asked.insert(static_cast<int>(static_cast<long long>(*it)));
  asncustomer::AsnCustomerIDList formerList;
  for (int id : entry->second) formerList.Append()->Set(id);
  const asncustomer::AsnCustomerIDList added = Missing(requested, former);
  const asncustomer::AsnCustomerIDList removed = Missing(formerList, asked);
  std::string d;
  if (added.Count() > 0) d += FormatAuthorizeLines(added, target, add);
  if (removed.Count() > 0) d += FormatAuthorizeLines(removed, target, del);
  return d;
}

// The lines of a replacement for the users of the request, read before the
// rows change.
std::string DescReplaceAuthorizeOfUser(const asncustomer::AsnCustomerAuthorizeReq& req) {
  std::map<int, std::list<int>> current;
  TNCustomerMgr::GetAllCustomerAndUser(current);
  std::string d;
  for (auto it = req.userList.begin(); it != req.userList.end(); ++it) {
    const int user = static_cast<int>(static_cast<long long>(*it));
    d += DescReplace(req.customerList, getOneUserNameByID(user), current, user);
  }
  return d;
}

// The same for the user groups of the request, named as the request names them.
std::string DescReplaceAuthorizeOfUserGroup(const asncustomer::AsnCustomerAuthorizeReq& req) {
  if (!req.userGroupList) return "";
  std::map<int, std::list<int>> current;
  TNCustomerMgr::GetAllCustomerAndUserGroup(current);
  std::string d;
  for (auto it = req.userGroupList->begin(); it != req.userGroupList->end(); ++it)
    d += DescReplace(req.customerList, it->name.str(), current,
                     static_cast<int>(static_cast<long long>(it->customerId)));
  return d;
}

// Which report of which command was sent (the trace line after it).
enum class Sent { kUserRemoval, kUserAdded, kGroupRemoval, kGroupAdded, kGroupCmdRemoval, kGroupCmdAdded };

void TraceSent(Sent which, int count) {
  switch (which) {
    case Sent::kUserRemoval:
      Trace("[OnAuthorizeCustomToUser]SendReliayEvent %d count", count);
      break;
    case Sent::kUserAdded:
      Trace("[OnAuthorizeCustomToUser]2 SendReliayEvent %d count", count);
      break;
    case Sent::kGroupRemoval:
      Trace("[OnAuthorizeCustomToUserGroup]3 SendReliayEvent %d count", count);
      break;
    case Sent::kGroupAdded:
      Trace("[OnAuthorizeCustomToUserGroup]4 SendReliayEvent %d count", count);
      break;
    case Sent::kGroupCmdRemoval:
      break;
    case Sent::kGroupCmdAdded:
      Trace("[OnAuthorizeCustomToUserGroup]2 SendReliayEvent %d count", count);
      break;
  }
}

// The reliable events and notifications of one command, sent once its
// writes are committed: a command that fails sends none, so no removal is
// reported that did not happen.
class Reports {
 public:
  // A report is sent as it stands now, when it holds a customer (an
  // addition also a user); a withdrawal given `always` is sent whatever it
  // holds.
  void Add(const qcustomer::QAsnCustomerAuthorizeRpt& r, int action, bool notifyRemoval, Sent which,
           bool always = false) {
    if (!always && (r.customerIDList.Count() == 0 || (action == 0 && r.userIDList.Count() == 0))) return;
    m_items.push_back(Item{r, action, notifyRemoval, which});
  }
  void Send() {
    for (Item& i : m_items) {
      i.rpt.action = i.action;
      SendReliayEvent(kEventAuthorize, i.rpt);
      if (i.notifyRemoval) NotifyDeleteCustomer(i.rpt);
      TraceSent(i.which, static_cast<int>(i.rpt.customerIDList.Count()));
      if (i.which == Sent::kGroupAdded || i.which == Sent::kGroupCmdRemoval || i.which == Sent::kGroupCmdAdded)
        VUDO_util::AsnTrace(&i.rpt, VUDO_util::GetDefaultDebugInterface());
    }
    m_items.clear();
  }

 private:
  struct Item {
    qcustomer::QAsnCustomerAuthorizeRpt rpt;
    int action;
    bool notifyRemoval;
    Sent which;
  };
  std::list<Item> m_items;
};

// The members of the request's user groups, as the client knows them.
void AddMembers(const asncustomer::AsnCustomerAuthorizeReq& req, qcustomer::QAsnCustomerAuthorizeRpt& rpt) {
  if (!req.groupanduserList) return;
  for (auto g = req.groupanduserList->begin(); g != req.groupanduserList->end(); ++g)
    for (auto m = g->userIDList.begin(); m != g->userIDList.end(); ++m)
      rpt.userIDList.Append()->Set(static_cast<long long>(*m));
}

// The writes of one part of a command in one transaction: the removals of
// the replace mode stand only with the additions that follow them.
class PartTransaction {
 public:
  int Begin() {
    int rc = TransactionOper(m_session, true);
    m_open = rc == 0;
    return rc;
  }
  // The part's code, or the commit's when the part succeeded and the commit
  // failed; a failed part is rolled back.
  int End(int code) {
    if (!m_open) return code;
    m_open = false;
    if (code != 0) {
      m_session.Rollback();
      return code;
    }
    return TransactionOper(m_session, false);
  }
  ~PartTransaction() {
    if (m_open) m_session.Rollback();
  }

 private:
  dao::CSqlSession m_session;
  bool m_open = false;
};

// The group part of both commands, with the result filled; the code of the
// part. The user-group command (`groupCommand`) reports one withdrawal
// naming every member of the groups; the user command tells apart the
// members who keep no customer at all from those who lose only what they do
// not hold directly. `added` is the command's report R: the user command's
// holds the users and customers of its users part already. The removal and
// the additions are one transaction; their reports go out once it is
// committed, so that a part that fails reports nothing.
int AuthoriseGroups(const asncustomer::AsnCustomerAuthorizeReq& req, asncustomer::AsnCustomerAuthorizeRsp& rsp,
                    std::string& desc, bool groupCommand, qcustomer::QAsnCustomerAuthorizeRpt& added) {
  const bool replace = static_cast<long long>(req.isCancelExistedCustomer) >= 1;
  desc = replace ? DescReplaceAuthorizeOfUserGroup(req) : DescAddAuthorizeToUserGroup(req);
  Reports reports;
  PartTransaction tx;
  int rc = tx.Begin();
  if (rc == 0 && replace) {
    qcustomer::QAsnCustomerAuthorizeRpt removed, lostDirect;
    rc = TNCustomerMgr::DeleteCustomerAndUserGroup(req, removed);
    if (rc != 0) {
      if (groupCommand)
        ImplementError("[OnAuthorizeCustomToUserGroup]DeleteCustomerAndUserGroup failed", rc);
      else
        Trace("[OnAuthorizeCustomToUser]DeleteCustomerAndUserGroup failed");
    } else if (groupCommand) {
      AddMembers(req, removed);
      reports.Add(removed, 1, true, Sent::kGroupCmdRemoval, true);
    } else {
      // Members lose the removed customers unless authorised to them directly.
      if (req.groupanduserList)
        for (auto g = req.groupanduserList->begin(); g != req.groupanduserList->end(); ++g)
          for (auto m = g->userIDList.begin(); m != g->userIDList.end(); ++m) {
            const int member = static_cast<int>(static_cast<long long>(*m));
            if (!TNCustomerMgr::isCustomerAndUserExist(member)) {
              removed.userIDList.Append()->Set(member);
              continue;
            }
            for (auto c = removed.customerIDList.begin(); c != removed.customerIDList.end(); ++c)
              if (!TNCustomerMgr::isCustomerAndUserExist(static_cast<int>(static_cast<long long>(*c)), member))
                lostDirect.customerIDList.Append()->Set(static_cast<long long>(*c));
            lostDirect.userIDList.Append()->Set(member);
          }
      reports.Add(removed, 1, true, Sent::kGroupRemoval);
      reports.Add(lostDirect, 1, true, Sent::kGroupRemoval);
    }
  }
  if (rc == 0) {
    rc = TNCustomerMgr::InsertCustomerAndUserGroup(req, added);
    if (rc != 0) ImplementError("[OnAuthorizeCustomToUserGroup]InsertCustomerAndUserGroup fail", rc);
  }
  rc = tx.End(rc);
  FillResult(*rsp.result, static_cast<uint32_t>(rc));
  if (rc != 0) return rc;
  reports.Send();
  AddMembers(req, added);
  reports.Add(added, 0, false, groupCommand ? Sent::kGroupCmdAdded : Sent::kGroupAdded);
  reports.Send();
  return 0;
}

bool Start(const char* failTrace, asncustomer::AsnCustomerAuthorizeRsp& rsp, ZetoGnlTask* task, int& user) {
  const Checked c = CheckCaller(failTrace, task, ns_satchel::CallerNeed::kRight);
  if (c.nobody) return false;
  *rsp.result->retCode = 0;
  if (c.refused != 0) {
    *rsp.result->retCode = static_cast<long long>(c.refused);
    return false;
  }
  if (!c.User(user) || !IsUserInSMAdmins(user)) {
    *rsp.result->retCode = 0x42005079;
    return false;
  }
  return true;
}

}  // namespace

void OnAuthorizeCustomToUser(AsnType* reqType, AsnType* rspType, ZetoGnlTask* task) {
  auto* req = dynamic_cast<asncustomer::AsnCustomerAuthorizeReq*>(reqType);
  auto* rsp = dynamic_cast<asncustomer::AsnCustomerAuthorizeRsp*>(rspType);
  if (req == nullptr || rsp == nullptr || task == nullptr) return;
  int user = 0;
  if (!Start("[OnAuthorizeCustomToUser] CheckTokenUserValid failed.", *rsp, task, user)) return;
  std::string desc;
  int code = 0;
  qcustomer::QAsnCustomerAuthorizeRpt added;
  if (req->userList.Count() > 0) {
    const bool replace = static_cast<long long>(req->isCancelExistedCustomer) >= 1;
    desc = replace ? DescReplaceAuthorizeOfUser(*req) : DescAddAuthorizeToUser(*req);
    // The removal and the additions are one transaction, reported once
    // committed.
    Reports reports;
    PartTransaction tx;
    code = tx.Begin();
    if (code == 0 && replace) {
      qcustomer::QAsnCustomerAuthorizeRpt removed;
      code = TNCustomerMgr::DeleteCustomerAndUser(*req, removed);
      if (code != 0)
        Trace("[OnAuthorizeCustomToUser]DeleteCustomerAndUser failed");
      else
        reports.Add(removed, 1, true, Sent::kUserRemoval, true);
    }
    if (code == 0) {
      code = TNCustomerMgr::InsertCustomerAndUser(*req, added);
      if (code != 0) ImplementError("[OnAuthorizeCustomToUser]InsertCustomerAndUser fail", code);
    }
    code = tx.End(code);
    FillResult(*rsp->result, static_cast<uint32_t>(code));
    // A failed step of the store ends the command: the result and the log
    // carry its code.
    if (code != 0) {
      WriteLog_subType(16, static_cast<uint32_t>(code), task, desc, user);
      return;
    }
    reports.Send();
    // The automatic authorisation: its failure is the command's code, the
    // result stays.
    if (req->autoAuthorize) {
      if (static_cast<long long>(*req->autoAuthorize.get()) > 0)
        if (int rc = TNCustomerMgr::DeleteAutoAuthorizeAndUser(*req))
          ImplementError("[OnAuthorizeCustomToUser]DeleteAutoAuthorizeAndUser fail", rc);
      code = TNCustomerMgr::InsertisAutoAuthorizeAndUser(*req);
      if (code != 0) ImplementError("[OnAuthorizeCustomToUser]InsertisAutoAuthorizeAndUser fail", code);
    }
    reports.Add(added, 0, false, Sent::kUserAdded);
    reports.Send();
    Trace("[OnAuthorizeCustomToUser]rsp.result=%d", code);
  }
  if (req->userGroupList) {
    code = AuthoriseGroups(*req, *rsp, desc, false, added);
    if (code != 0) {
      WriteLog_subType(16, static_cast<uint32_t>(code), task, desc, user);
      return;
    }
    Trace("[OnAuthorizeCustomToUserGroup]rsp.result=%d", 0);
  }
  VUDO_util::AsnTrace(rsp, VUDO_util::GetDefaultDebugInterface());
  WriteLog_subType(16, static_cast<uint32_t>(code), task, desc, user);
}

void OnAuthorizeCustomToUserGroup(AsnType* reqType, AsnType* rspType, ZetoGnlTask* task) {
  auto* req = dynamic_cast<asncustomer::AsnCustomerAuthorizeReq*>(reqType);
  auto* rsp = dynamic_cast<asncustomer::AsnCustomerAuthorizeRsp*>(rspType);
  if (req == nullptr || rsp == nullptr || task == nullptr) return;
  int user = 0;
  if (!Start("[OnAuthorizeCustomToUserGroup] CheckTokenUserValid failed.", *rsp, task, user)) return;
  std::string desc;
  qcustomer::QAsnCustomerAuthorizeRpt added;
  const int code = AuthoriseGroups(*req, *rsp, desc, true, added);
  WriteLog_subType(16, static_cast<uint32_t>(code), task, desc, user);
  if (code == 0) Trace("[OnAuthorizeCustomToUserGroup]rsp.result=%d", 0);
}
