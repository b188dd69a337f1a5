// Authorisations of customers to users and user groups, automatic
// authorisation flags and the process-registration rows.
#include <algorithm>
#include <vector>

#include "CmdMSG.h"
#include "DaoTrace.h"
#include "DaoTransaction.h"
#include "PlinthDb.h"
#include "StoreUtil.h"
#include "TNCustomerMgr.h"
#include "ZetoCommonDBUtility.h"
#include "asncustomer.h"
#include "qcustomer.h"
#include "quillet.h"

using namespace orvane_store;

namespace {

constexpr size_t kBatch = 1000;

// Runs a read of one integer column with one bound value (or none).
template <class P>
int ReadInts(const char* stmt, const P& param, std::vector<int>& out) {
  if (!IsEnableXDAOCode()) return 0;
  dao::CSqlSession s;
  dao::CExecResult r;
  int rc = Code(s.Select(G(stmt), param, r));
  if (rc != 0) return rc;
  while (r.FetchNextRow()) {
    int v = 0;
    r >> v;
    out.push_back(v);
  }
  return 0;
}

// The count a query answers; `rc` the query's code (ORVANE_ERR_DB when it
// answered no row).
int Count(dao::CSqlSession& s, const char* stmt, const dao::CParamSet& p, int& rc) {
  dao::CExecResult r;
  rc = Code(s.Select(G(stmt), p, r));
  if (rc == 0 && !r.FetchNextRow()) rc = static_cast<int>(ORVANE_ERR_DB);
  int n = 0;
  if (rc == 0) r >> n;
  return n;
}

// The code of a begin or commit, traced when it failed.
int TransactionCode(const dao::CExecStatus& st, bool begin) {
  int rc = Code(st);
  if (rc != 0) Trace("[TransactionOper]error. %d, isBegin=%d", rc, begin ? 1 : 0);
  return rc;
}

// Begin, run, commit; the first failure rolls back and is returned.
template <class F>
int InTransaction(const char* what, F body) {
  if (!IsEnableXDAOCode()) return 0;
  dao::CSqlSession s;
  return dao::RunInTransaction(s, body, [what](dao::TransactionStep step, const dao::CExecStatus& st) {
    const bool begin = step == dao::TransactionStep::kBegin;
    const int rc = TransactionCode(st, begin);
    ImplementError(std::string(what) + (begin ? "1 TransactionOper fail" : "2 TransactionOper fail"), rc);
    return rc;
  });
}

template <class L>
int DeleteEach(const char* what, const char* stmt, const char* fmt, const L& ids) {
  return InTransaction(what, [&](dao::CSqlSession& s) {
    for (int id : ids) {
      if (int rc = Code(s.Delete(G(stmt), id))) {
        Trace(fmt, id, rc);
        return rc;
      }
    }
    return 0;
  });
}

}  // namespace

int TNCustomerMgr::TransactionOper(dao::CSqlSession& session, bool begin) {
  return TransactionCode(begin ? session.BeginTransaction() : session.Commit(), begin);
}

int TNCustomerMgr::GetAllCustomerIDByUser(std::list<int>& out, int userId) {
  std::vector<int> v;
  int rc = ReadInts("GetAllCustomerIDByUser__ExecSql", userId, v);
  if (rc != 0) Trace("[GetAllCustomerByUser]executeSql error=%d", rc);
  out.insert(out.end(), v.begin(), v.end());
  return rc;
}

int TNCustomerMgr::GetAllCustomerIDByUser(std::set<int>& out, int userId) {
  std::vector<int> v;
  int rc = ReadInts("GetAllCustomerIDByUser__ExecSql", userId, v);
  if (rc != 0) Trace("[GetAllCustomerByUser]executeSql error=%d", rc);
  out.insert(v.begin(), v.end());
  return rc;
}

int TNCustomerMgr::GetAllCustomerIDByUsergroup(std::list<int>& out, int userGroupId) {
  out.clear();
  std::vector<int> v;
  int rc = ReadInts("GetAllCustomerIDByUsergroup__ExecSql", userGroupId, v);
  if (rc != 0) Trace("[GetAllCustomerByUser]executeSql error=%d", rc);
  out.assign(v.begin(), v.end());
  return rc;
}

int TNCustomerMgr::GetIsAutoAuthorizeandUser(int userId, std::list<int>& out) {
  std::vector<int> v;
  int rc = ReadInts("GetIsAutoAuthorizeandUser__ExecSql", userId, v);
  if (rc != 0) Trace("[GetIsAutoAuthorizeandUser]executeSql err=%d", rc);
  out.insert(out.end(), v.begin(), v.end());
  return rc;
}

int TNCustomerMgr::GetAllUserIsAutoAuthorize(std::list<int>& out) {
  std::vector<int> v;
  int rc = ReadInts("GetAllUserIsAutoAuthorize__ExecSql", dao::no_param, v);
  if (rc != 0) Trace("[GetAllUserIsAutoAuthorize]executeSql err=%d", rc);
  out.insert(out.end(), v.begin(), v.end());
  return rc;
}

int TNCustomerMgr::GetAllCustomerAndUser(std::list<strCustomAndUser>& out) {
  if (!IsEnableXDAOCode()) return 0;
  dao::CSqlSession s;
  dao::CExecResult r;
  int rc = Code(s.Select(G("GetAllCustomerAndUser__ExecSql"), dao::no_param, r));
  if (rc != 0) {
    Trace("[GetAllCustomerAndUser]executeSql err=%d", rc);
    return rc;
  }
  while (r.FetchNextRow()) {
    strCustomAndUser row;
    r >> row.iCustomID >> row.iuserID >> row.iProcID >> row.iProcHandle;
    out.push_back(row);
  }
  return 0;
}

namespace {
int ReadMap(const char* stmt, std::map<int, std::list<int>>& out) {
  if (!IsEnableXDAOCode()) return 0;
  dao::CSqlSession s;
  dao::CExecResult r;
  int rc = Code(s.Select(G(stmt), dao::no_param, r));
  if (rc != 0) return rc;
  while (r.FetchNextRow()) {
    int k = 0, v = 0;
    r >> k >> v;
    out[k].push_back(v);
  }
  return 0;
}
}  // namespace

int TNCustomerMgr::GetAllCustomerAndUser(std::map<int, std::list<int>>& out) {
  Trace("[TNCustomerMgr::GetAllCustomerAndUser]executeSql map begin");
  int rc = ReadMap("GetAllCustomerAndUser_2__ExecSql", out);
  Trace("[TNCustomerMgr::GetAllCustomerAndUser]executeSql map end,err=%d", rc);
  return rc;
}

int TNCustomerMgr::GetAllCustomerAndUserGroup(std::map<int, std::list<int>>& out) {
  int rc = ReadMap("GetAllCustomerAndUserGroup__ExecSql", out);
  Trace("[TNCustomerMgr::GetAllCustomerAndUserGroup]executeSql map end,err=%d", rc);
  return rc;
}

bool TNCustomerMgr::isCustomerAndUserExist(int userId) {
  if (!IsEnableXDAOCode()) return false;
  dao::CSqlSession s;
  dao::CParamSet p;
  p.Set("userId", V(userId));
  int rc = 0;
  int n = Count(s, "isCustomerAndUserExist_3__ExecSql", p, rc);
  if (rc != 0) Trace("[isCustomerAndUserExist]query user %d there is an error", userId);
  return rc == 0 && n > 0;
}

bool TNCustomerMgr::isCustomerAndUserExist(int customerId, int userId) {
  if (!IsEnableXDAOCode()) return false;
  dao::CSqlSession s;
  dao::CParamSet p;
  p.Set("iCustom", V(customerId));
  p.Set("iUser", V(userId));
  int rc = 0;
  int n = Count(s, "isCustomerAndUserExist_2__ExecSql", p, rc);
  if (rc != 0) Trace("[isCustomerAndUserExist]query custom %d and user %d there is an error", customerId, userId);
  return rc == 0 && n > 0;
}

int TNCustomerMgr::GetCustomerAuthorize(int userId, std::list<int>& out) {
  if (ZetoCommonDBUtility::Instance() == nullptr) return -1;
  std::vector<int> v;
  int rc = ZetoCommonDBUtility::isInAdmins(static_cast<unsigned int>(userId))
               ? ReadInts("GetCustomerAuthorize__ExecSql__branch_0", dao::no_param, v)
               : ReadInts("GetCustomerAuthorize__ExecSql__branch_1", userId, v);
  out.insert(out.end(), v.begin(), v.end());
  return rc;
}

namespace {
int Insert(const char* stmt, const dao::CParamSet& p, const char* what) {
  if (!IsEnableXDAOCode()) return 0;
  dao::CSqlSession s;
  int rc = Code(s.Insert(G(stmt), p));
  if (rc != 0) ImplementError(what, rc);
  return rc;
}
}  // namespace

int TNCustomerMgr::InsertUserInfo(int userId, const CmdMSG* msg) {
  if (msg == nullptr) {
    Trace("[InsertUserInfo]pMsg is null");
    return static_cast<int>(ORVANE_ERR_NO_MESSAGE);
  }
  dao::CParamSet p;
  p.Set("iUserID", V(userId));
  p.Set("iProcID", V(static_cast<int32_t>(msg->m_usSrcProcId)));
  p.Set("iProcHandle", V(static_cast<int32_t>(msg->m_usSrcHandle)));
  return Insert("InsertUserInfo__ExecSql", p, "A [InsertUserInfo]executeSql failed");
}

int TNCustomerMgr::InsertUserInfo(int customerId, int userId, const CmdMSG* msg) {
  if (msg == nullptr) {
    Trace("[InsertUserInfo]pMsg = null");
    return static_cast<int>(ORVANE_ERR_NO_MESSAGE);
  }
  dao::CParamSet p;
  p.Set("customerId", V(customerId));
  p.Set("iUserID", V(userId));
  p.Set("iProcID", V(static_cast<int32_t>(msg->m_usSrcProcId)));
  p.Set("iProcHandle", V(static_cast<int32_t>(msg->m_usSrcHandle)));
  return Insert("InsertUserInfo_2__ExecSql", p, "B [InsertUserInfo]executeSql failed");
}

int TNCustomerMgr::InsertUserInfo(const strCustomAndUser& row) {
  dao::CParamSet p;
  p.Set("iCustomID", V(row.iCustomID));
  p.Set("iuserID", V(row.iuserID));
  p.Set("iProcID", V(row.iProcID));
  p.Set("iProcHandle", V(row.iProcHandle));
  return Insert("InsertUserInfo_4__ExecSql", p, "C [InsertUserInfo]executeSql failed");
}

int TNCustomerMgr::InsertUserInfo(int customerId, int userId) {
  dao::CParamSet p;
  p.Set("customerId", V(customerId));
  p.Set("iUserID", V(userId));
  return Insert("InsertUserInfo_3__ExecSql", p, "D [InsertUserInfo]executeSql failed");
}

int TNCustomerMgr::InsertCustomerUserGroup(const std::map<int, std::list<int>>& groupCustomers) {
  if (!IsEnableXDAOCode()) return 0;
  int last = 0;
  dao::CSqlSession s;
  for (const auto& g : groupCustomers)
    for (int c : g.second) {
      dao::CParamSet p;
      p.Set("in__iterList", V(c));
      p.Set("in_iterMap_first", V(g.first));
      last = Code(s.Insert(G("InsertCustomerUserGroup__ExecSql"), p));
      if (last != 0) Trace("[TNCustomerMgr::InsertCustomerUserGroup]executeSql error(%d)", last);
    }
  return last;
}

int TNCustomerMgr::DelUserInfoDB(const std::list<int>& users, const CmdMSG* msg, std::list<int>& done) {
  if (msg == nullptr) return static_cast<int>(ORVANE_ERR_NO_MESSAGE_DEL);
  if (!IsEnableXDAOCode()) return 0;
  dao::CSqlSession s;
  for (int u : users) {
    dao::CParamSet p;
    p.Set("iUserID", V(u));
    p.Set("iProcID", V(static_cast<int32_t>(msg->m_usSrcProcId)));
    p.Set("iProcHandle", V(static_cast<int32_t>(msg->m_usSrcHandle)));
    if (int rc = Code(s.Delete(G("DelUserInfoDB__ExecSql"), p))) return rc;
    done.push_back(u);
  }
  return 0;
}

int TNCustomerMgr::CheckUserAuthorize(int action, const std::list<int>& users, const CmdMSG* msg,
                                      std::list<int>& done) {
  if (action == 0) {
    for (int u : users) {
      if (int rc = InsertUserInfo(u, msg)) return rc;
      done.push_back(u);
    }
    return 0;
  }
  if (action == 1) return DelUserInfoDB(users, msg, done);
  return static_cast<int>(ORVANE_ERR_BAD_ACTION);
}

namespace {

int BatchInsertCustomerAndUser(dao::CSqlSession& s, std::vector<int>& customers, std::vector<int>& users,
                               qcustomer::QAsnCustomerAuthorizeRpt& rpt) {
  if (customers.empty()) return 0;
  // One statement per pending pair, all inside the caller's transaction.
  int rc = 0;
  for (size_t i = 0; i < customers.size() && rc == 0; ++i) {
    dao::CParamSet p;
    p.Set("varvecCustomID", V(customers[i]));
    p.Set("varvecUserID", V(users[i]));
    rc = Code(s.Insert(G("BatchInsertCustomerAndUser__WrapSql"), p));
  }
  if (rc != 0) {
    ImplementError("[BatchInsertCustomerAndUser__WrapSql]execute fail", rc);
    return rc;
  }
  for (int id : customers) rpt.customerIDList.Append()->Set(id);
  customers.clear();
  users.clear();
  return 0;
}

int InsertCustomerAndUserWrap(const std::set<strCustomAndUser>& existing, int userId, dao::CSqlSession& s,
                              const asncustomer::AsnCustomerAuthorizeReq& req,
                              qcustomer::QAsnCustomerAuthorizeRpt& rpt) {
  std::vector<int> customers, users;
  for (auto it = req.customerList.begin(); it != req.customerList.end(); ++it) {
    strCustomAndUser key;
    key.iCustomID = static_cast<int>(*it);
    key.iuserID = userId;
    if (existing.count(key) != 0) continue;
    customers.push_back(key.iCustomID);
    users.push_back(userId);
    if (customers.size() >= kBatch)
      if (int rc = BatchInsertCustomerAndUser(s, customers, users, rpt)) return rc;
  }
  return BatchInsertCustomerAndUser(s, customers, users, rpt);
}

}  // namespace

int TNCustomerMgr::InsertCustomerAndUser(const asncustomer::AsnCustomerAuthorizeReq& req,
                                         qcustomer::QAsnCustomerAuthorizeRpt& rpt) {
  std::list<strCustomAndUser> rows;
  if (int rc = GetAllCustomerAndUser(rows)) {
    ImplementErrorFmt(rc, "[InsertCustomerAndUser]GetAllCustomerAndUser failed: %d", rc);
    return rc;
  }
  std::set<strCustomAndUser> existing(rows.begin(), rows.end());
  if (!IsEnableXDAOCode()) return 0;
  dao::CSqlSession s;
  return dao::RunInTransaction(
      s,
      [&] {
        for (auto it = req.userList.begin(); it != req.userList.end(); ++it) {
          int user = static_cast<int>(*it);
          rpt.userIDList.Append()->Set(user);
          if (int rc = InsertCustomerAndUserWrap(existing, user, s, req, rpt)) {
            Trace("[InsertCustomerAndUserWrap] failed: %d", rc);
            return rc;
          }
        }
        return 0;
      },
      [](dao::TransactionStep step, const dao::CExecStatus& st) {
        const bool begin = step == dao::TransactionStep::kBegin;
        const int rc = TransactionCode(st, begin);
        if (begin)
          ImplementErrorFmt(rc, "[InsertCustomerAndUser]1 TransactionOper failed: %d", rc);
        else
          ImplementError("[InsertCustomerAndUser]2 TransactionOper failed: ", rc);
        return rc;
      });
}

int TNCustomerMgr::InsertCustomerAndUserGroup(const asncustomer::AsnCustomerAuthorizeReq& req,
                                              qcustomer::QAsnCustomerAuthorizeRpt& rpt) {
  if (!req.userGroupList) return 0;
  return InTransaction("[TNCustomerMgr::InsertCustomerAndUserGroup]", [&](dao::CSqlSession& s) {
    for (auto g = req.userGroupList.get()->begin(); g != req.userGroupList.get()->end(); ++g) {
      int group = static_cast<int>((*g).customerId);
      for (auto c = req.customerList.begin(); c != req.customerList.end(); ++c) {
        int customer = static_cast<int>(*c);
        dao::CParamSet q;
        q.Set("iCustom", V(customer));
        q.Set("iUserGroup", V(group));
        // A pair whose presence is unknown is not written: the whole
        // authorisation fails and rolls back.
        int rc = 0;
        int n = Count(s, "isCustomerAndUserGroupExist__JoinSql", q, rc);
        if (rc != 0) {
          Trace("[isCustomerAndUserGroupExist]query usergroup %d and custom %d there is an error(%d)", group, customer,
                rc);
          return rc;
        }
        if (n > 0) {
          Trace("[isCustomerAndUserGroupExist] usergroup %d and custom %d is exist", group, customer);
          continue;
        }
        dao::CParamSet p;
        p.Set("iCustomID", V(customer));
        p.Set("iUserGroupId", V(group));
        if (int rc = Code(s.Insert(G("InsertCustomerAndUserGroup__WrapSql"), p))) {
          ImplementError("[TNCustomerMgr::InsertCustomerAndUserGroup]execute fail", rc);
          return rc;
        }
        rpt.customerIDList.Append()->Set(customer);
      }
    }
    return 0;
  });
}

int TNCustomerMgr::InsertisAutoAuthorizeAndUser(const asncustomer::AsnCustomerAuthorizeReq& req) {
  int flag = req.autoAuthorize ? static_cast<int>(*req.autoAuthorize.get()) : 0;
  return InTransaction("[TNCustomerMgr::InsertisAutoAuthorizeAndUser]", [&](dao::CSqlSession& s) {
    for (auto it = req.userList.begin(); it != req.userList.end(); ++it) {
      int user = static_cast<int>(*it);
      dao::CParamSet q;
      q.Set("iUserid", V(user));
      q.Set("isAutoAuthorize", V(flag));
      int rc = 0;
      int n = Count(s, "isCustomerAutoAuthorizeAndUserExist__JoinSql", q, rc);
      if (rc != 0) {
        Trace("[isCustomerAutoAuthorizeAndUserExist]query userid %d and isAutoAuthorize %d there is an error(%d)", user,
              flag, rc);
        return rc;
      }
      if (n > 0) {
        Trace("[[TNCustomerMgr::InsertisAutoAuthorizeAndUser]the iUserid %d and isAutoAuthorize %d is exist", user,
              flag);
        continue;
      }
      if (int rc = Code(s.Insert(G("InsertisAutoAuthorizeAndUser__WrapSql"), q))) {
        ImplementError("[TNCustomerMgr::InsertisAutoAuthorizeAndUser]execute fail", rc);
        return rc;
      }
    }
    return 0;
  });
}

int TNCustomerMgr::DeleteCustomerAndUser(const asncustomer::AsnCustomerAuthorizeReq& req,
                                         qcustomer::QAsnCustomerAuthorizeRpt& rpt) {
  return InTransaction("[TNCustomerMgr::DeleteCustomerAndUser]", [&](dao::CSqlSession& s) {
    // The report names every customer withdrawn: without it nothing is.
    std::map<int, std::list<int>> all;
    if (int rc = GetAllCustomerAndUser(all)) {
      Trace(
          "[TNCustomerMgr::DeleteCustomerAndUser]read of the users' customers (GetAllCustomerAndUser) failed, "
          "error(%d): nothing withdrawn",
          rc);
      return rc;
    }
    std::set<int> reported;
    for (auto it = req.userList.begin(); it != req.userList.end(); ++it) {
      auto f = all.find(static_cast<int>(*it));
      if (f == all.end()) continue;
      for (int c : f->second)
        if (reported.insert(c).second) rpt.customerIDList.Append()->Set(c);
    }
    for (auto it = req.userList.begin(); it != req.userList.end(); ++it) {
      int user = static_cast<int>(*it);
      rpt.userIDList.Append()->Set(user);
      if (int rc = Code(s.Delete(G("DeleteCustomerAndUser__WrapSql"), user))) {
        Trace("[TNCustomerMgr::DeleteCustomerAndUser]1 execute del user(%d) fail,error(%d)", user, rc);
        return rc;
      }
    }
    return 0;
  });
}

int TNCustomerMgr::DeleteCustomerAndUserGroup(const asncustomer::AsnCustomerAuthorizeReq& req,
                                              qcustomer::QAsnCustomerAuthorizeRpt& rpt) {
  return InTransaction("[TNCustomerMgr::DeleteCustomerAndUserGroup]", [&](dao::CSqlSession& s) {
    if (!req.userGroupList) return 0;
    std::map<int, std::list<int>> all;
    if (int rc = GetAllCustomerAndUserGroup(all)) {
      Trace(
          "[TNCustomerMgr::DeleteCustomerAndUserGroup]read of the groups' customers (GetAllCustomerAndUserGroup) "
          "failed, error(%d): nothing withdrawn",
          rc);
      return rc;
    }
    std::set<int> reported;
    for (auto g = req.userGroupList.get()->begin(); g != req.userGroupList.get()->end(); ++g) {
      auto f = all.find(static_cast<int>((*g).customerId));
      if (f == all.end()) continue;
      for (int c : f->second)
        if (reported.insert(c).second) rpt.customerIDList.Append()->Set(c);
    }
    for (auto g = req.userGroupList.get()->begin(); g != req.userGroupList.get()->end(); ++g) {
      int group = static_cast<int>((*g).customerId);
      Trace("[TNCustomerMgr::DeleteCustomerAndUserGroup]1 execute del user(%d)", group);
      if (int rc = Code(s.Delete(G("DeleteCustomerAndUserGroup__WrapSql"), group))) {
        Trace("[TNCustomerMgr::DeleteCustomerAndUserGroup]1 execute del user(%d) fail,error(%d)", group, rc);
        return rc;
      }
    }
    return 0;
  });
}

namespace {
std::vector<int> Ids(const qcustomer::QAsnCustomerIDList& l) {
  std::vector<int> v;
  for (auto it = l.begin(); it != l.end(); ++it) v.push_back(static_cast<int>(*it));
  return v;
}
}  // namespace

int TNCustomerMgr::DeleteCustomerAndNmsUserByCustomer(const qcustomer::QAsnDeleteCustomerRpt& rpt) {
  return DeleteEach("[TNCustomerMgr::DeleteCustomerAndNmsUserByCustomer]", "DeleteCustomerAndNmsUserByCustomer__WrapSql",
                    "[TNCustomerMgr::DeleteCustomerAndNmsUserByCustomer]1 execute del customer(%d) fail,error(%d)",
                    Ids(rpt.customerIDList));
}

int TNCustomerMgr::DeleteCustomerAndNmsUsergroupByCustomer(const qcustomer::QAsnDeleteCustomerRpt& rpt) {
  return DeleteEach("[TNCustomerMgr::DeleteCustomerAndNmsUsergroupByCustomer]", "DeleteCustomerAndNmsUsergroupByCustomer__WrapSql",
                    "[TNCustomerMgr::DeleteCustomerAndNmsUsergroupByCustomer]1 execute del customer(%d) fail,error(%d)",
                    Ids(rpt.customerIDList));
}

int TNCustomerMgr::DeleteCustomerAndNmsUserByUserId(const std::list<int>& users) {
  return DeleteEach("[TNCustomerMgr::DeleteCustomerAndNmsUserByUserId]", "DeleteCustomerAndNmsUserByUserId__WrapSql",
                    "[TNCustomerMgr::DeleteCustomerAndNmsUserByUserId]1 execute del iUserID(%d) fail,error(%d)", users);
}

int TNCustomerMgr::DeleteCustomerAndNmsUsergroupByUserGroupId(const std::list<int>& groups) {
  return DeleteEach(
      "[DeleteCustomerAndNmsUsergroupByUserGroupId]", "DeleteCustomerAndNmsUsergroupByUserGroupId__WrapSql",
      "[TNCustomerMgr::DeleteCustomerAndNmsUsergroupByUserGroupId]1 execute del iUserGroupID(%d) fail,error(%d)",
      groups);
}

int TNCustomerMgr::DeleteAutoAuthorizeAndUserByUserId(const std::list<int>& users) {
  return DeleteEach("[TNCustomerMgr::DeleteAutoAuthorizeAndUserByUserId]", "DeleteAutoAuthorizeAndUserByUserId__WrapSql",
                    "[TNCustomerMgr::DeleteAutoAuthorizeAndUserByUserId]user(%d) error(%d)", users);
}

int TNCustomerMgr::DeleteAutoAuthorizeAndUser(const asncustomer::AsnCustomerAuthorizeReq& req) {
  std::vector<int> users;
  for (auto it = req.userList.begin(); it != req.userList.end(); ++it) users.push_back(static_cast<int>(*it));
  return DeleteEach("[TNCustomerMgr::DeleteAutoAuthorizeAndUser]", "DeleteAutoAuthorizeAndUser__WrapSql",
                    "[TNCustomerMgr::DeleteAutoAuthorizeAndUser]1 execute del user(%d) fail,error(%d)", users);
}
