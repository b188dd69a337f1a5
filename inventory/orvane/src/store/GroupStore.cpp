// The customer-group tree.
#include <map>

#include "AsnInt.h"
#include "DaoHelpers.h"
#include "DaoTrace.h"
#include "OperLog.h"
#include "PlinthDb.h"
#include "SatchelUtil.h"
#include "StoreUtil.h"
#include "TNCustomerMgr.h"
#include "ZetoTask.h"
#include "asncustomer.h"
#include "quillet.h"

using namespace orvane_store;

namespace {

int ReadGroups(dao::CSqlSession& s, std::list<TNCustomerGroupInfo>& out) {
  dao::CExecResult r;
  int rc = Code(s.Select(G("GetAllGroupInfo__WrapSql"), dao::no_param, r));
  if (rc != 0) return rc;
  while (r.FetchNextRow()) {
    TNCustomerGroupInfo g;
    r >> g.m_iGroupID >> g.m_strGroupName >> g.m_iParentID >> g.m_iUserID;
    out.push_back(g);
  }
  return 0;
}

bool NameTaken(const std::list<TNCustomerGroupInfo>& groups, const std::string& name) {
  for (const TNCustomerGroupInfo& g : groups)
    if (g.m_strGroupName == name) return true;
  return false;
}

void Result(asncustomer::AsnCustomerOperationRetList& results, const std::string& name, int id, int code,
            bool setSuccess) {
  asncustomer::AsnCustomerOperationRet* r = results.Append();
  r->objName = name;
  r->objID = id;
  *r->result->retCode = code;
  if (setSuccess) r->result->isSuccess = code == 0;
}

// The task of the command being served, for its operation-log entries.
ZetoGnlTask* CurrentTask() { return dynamic_cast<ZetoGnlTask*>(ZetoGetCurrentTask()); }

// An operation-log detail: the resource text with its argument, at most 4095
// characters.
std::string Detail(const std::string& fmt, const std::string& arg) {
  return orvane_cmd::Format(fmt, {arg}, 4096, nullptr);
}

// Runs an insert join statement: its text is made by the data-access layer
// (every value a quoted, escaped literal) and run on the operation's session
// as a text of its own.
template <class P>
dao::CExecStatus RunJoinedInsert(dao::CSqlSession& s, const char* stmt, const char* func, const P& p) {
  std::string sql;
  dao::CExecStatus st = impl_dao::CSqlSession_Impl::JoinAnySql_Impl(s, G(stmt), p, sql);
  if (!st.IsOK()) return st;
  return impl_dao::CSqlSession_Impl::ExecSql_OnlyForFrame_Impl(s, dao::AutoAssembleSqlID(__FILE__, func, __LINE__),
                                                               dao::SQL_TYPE_INSERT, sql, dao::no_param);
}

}  // namespace

int TNCustomerMgr::GetAllGroupInfo(std::list<TNCustomerGroupInfo>& out) {
  out.clear();
  OrigFuncTraceGuard guard(__FILE__, __LINE__, "TNCustomerMgr::GetAllGroupInfo");
  if (!IsEnableXDAOCode()) return 0;
  dao::CSqlSession s;
  return ReadGroups(s, out);
}

std::string TNCustomerMgr::GetCustomerGroupNameByID(std::list<TNCustomerGroupInfo> groups, int groupId) {
  for (const TNCustomerGroupInfo& g : groups)
    if (g.m_iGroupID == groupId) return g.m_strGroupName;
  return std::string();
}

int TNCustomerMgr::InsertCustomerGroup(const AsnInt& userId, const asncustomer::AsnCustomerGroupList& groups,
                                       asncustomer::AsnCustomerOperationRetList& results) {
  std::list<TNCustomerGroupInfo> existing;
  GetAllGroupInfo(existing);
  OrigFuncTraceGuard guard(__FILE__, __LINE__, "TNCustomerMgr::InsertCustomerGroup");
  const std::string fmt = orvane_cmd::Res("CMDCODE_CREATE_CUSTOMER_GROUP");
  dao::CSqlSession s;
  for (auto it = groups.begin(); it != groups.end(); ++it) {
    const asncustomer::AsnCustomerGroup& g = *it;
    const std::string name = g.customerGroupName.str();
    const int parent = static_cast<int>(g.parentId);
    if (NameTaken(existing, name)) {
      Result(results, name, 0, static_cast<int>(ORVANE_ERR_GROUP_NAME_EXISTS), true);
      continue;
    }
    int rc = 0, id = 0;
    if (IsEnableXDAOCode()) {
      dao::CParamSet p;
      p.Set("in__std_string_asnGrp_customerGroupName", V(name));
      p.Set("in__int_asnGrp_parentId", V(parent));
      p.Set("in__int_userId", V(static_cast<int32_t>(userId)));
      guard.TraceSql("insert into tCustomerGroup(cGroupName,iParentId,iUserID) values('" +
                     ns_satchel::EscapeSqlChar(name) + "'," + std::to_string(parent) + "," +
                     std::to_string(static_cast<long long>(userId)) + ")");
      // The unique index decides between concurrent adds of one name: the
      // list read above is only a first answer.
      dao::CExecStatus st = RunJoinedInsert(s, "InsertCustomerGroup__JoinSql", "TNCustomerMgr::InsertCustomerGroup", p);
      rc = IsDuplicateGroupName(st) ? static_cast<int>(ORVANE_ERR_GROUP_NAME_EXISTS) : Code(st);
      if (rc != 0) {
        Trace("[TNCustomerMgr::InsertCustomerGroup]executeSql error(%d)", rc);
      } else {
        // The id the database gave the new row.
        const std::string where =
            "cGroupName = '" + ns_satchel::EscapeSqlChar(name) + "' and iParentId = " + std::to_string(parent);
        id = static_cast<int>(GetMaxID("InventoryDB..tCustomerGroup", "iGroupID", where.c_str()));
      }
    }
    Result(results, name, rc == 0 ? id : 0, rc, true);
    orvane_cmd::WriteLog(static_cast<uint32_t>(rc), CurrentTask(), Detail(fmt, name), static_cast<int>(userId));
  }
  return 0;
}

int UpdateParentID(dao::CSqlSession& s, int groupId) {
  OrigFuncTraceGuard guard(__FILE__, __LINE__, "UpdateParentID");
  if (!IsEnableXDAOCode()) return 0;
  guard.TraceSql(Joined(s, "UpdateParentID__ExecSql", groupId));
  if (int rc = Code(s.Update(G("UpdateParentID__ExecSql"), groupId))) {
    Trace("[UpdateParentID]update Group %d an error %d occurred.", groupId, rc);
    return rc;
  }
  guard.TraceSql(Joined(s, "UpdateParentID__ExecSql_2", groupId));
  if (int rc = Code(s.Update(G("UpdateParentID__ExecSql_2"), groupId))) {
    Trace("[UpdateParentID]update tCustomer %d an error %d occurred.", groupId, rc);
    return rc;
  }
  return 0;
}

int TNCustomerMgr::DeleteCustomerGroup(const AsnInt& userId, const asncustomer::AsnCustomerGroupList& groups,
                                       asncustomer::AsnCustomerOperationRetList& results) {
  std::list<TNCustomerGroupInfo> before;  // the names of the operation log
  GetAllGroupInfo(before);
  const std::string fmt = orvane_cmd::Res("CMDCODE_DEL_CUSTOMER_GROUP");
  dao::CSqlSession s;
  for (auto it = groups.begin(); it != groups.end(); ++it) {
    const int id = static_cast<int>((*it).customerGroupId);
    asncustomer::AsnCustomerOperationRet* r = results.Append();
    r->objID = id;
    // With the statement switch off no statement runs: every group is
    // answered and logged with 0.
    int rc = UpdateParentID(s, id);
    if (rc != 0)
      Trace("[TNCustomerMgr::DeleteCustomerGroup] UpdateParentID return %d where process %d", rc, id);
    else if (IsEnableXDAOCode())
      rc = Code(s.Delete(G("DeleteCustomerGroup__WrapSql"), id));
    *r->result->retCode = rc;
    orvane_cmd::WriteLog(static_cast<uint32_t>(rc), CurrentTask(), Detail(fmt, GetCustomerGroupNameByID(before, id)),
                         static_cast<int>(userId));
    if (rc != 0) {
      Trace("[TNCustomerMgr::DeleteCustomerGroup]del: %d, an error occurred: %d.", id, rc);
      return rc;
    }
  }
  return 0;
}

// SQLite's unique or primary-key constraint, PostgreSQL's unique violation.
bool IsDuplicateGroupName(const dao::CExecStatus& st) {
  const std::string& c = st.GetServerCode();
  return !st.IsOK() && (c == "23505" || c == "2067" || c == "1555");
}

dao::CExecStatus UpdateCustomerGroupRow(dao::CSqlSession& s, bool changeName, bool changeParent,
                                        const std::string& name, int groupId, int parentId, int userId) {
  dao::CParamSet p;
  p.Set("in__int_asnUpdt_customerGroupId", V(groupId));
  p.Set("in__int_iUserId", V(userId));
  if (changeParent) p.Set("in__int_asnUpdt_parentId", V(parentId));
  if (changeName) p.Set("in__char_asnUpdt_customerGroupName", V(name));
  static const char* const kBranch[] = {
      "UpdateCustomerGroup__WrapSql__branch_0", "UpdateCustomerGroup__WrapSql__branch_1",
      "UpdateCustomerGroup__WrapSql__branch_2", "UpdateCustomerGroup__WrapSql__branch_3"};
  return s.Update(G(kBranch[(changeName ? 2 : 0) + (changeParent ? 1 : 0)]), p);
}

int TNCustomerMgr::InsertCustomerGroup(const std::vector<TNCustomerGroupInfo>& groups) {
  std::list<TNCustomerGroupInfo> existing;
  if (int rc = GetAllGroupInfo(existing)) return rc;
  if (!IsEnableXDAOCode()) return 0;
  OrigFuncTraceGuard guard(__FILE__, __LINE__, "TNCustomerMgr::InsertCustomerGroup");
  dao::CSqlSession s;
  // Every group is tried; the first refused insert is answered, so that an
  // import whose groups were not all stored does not report success.
  int first = 0;
  for (const TNCustomerGroupInfo& g : groups) {
    if (NameTaken(existing, g.m_strGroupName)) continue;
    guard.TraceSql("insert into tCustomerGroup(cGroupName,iParentId,iUserID) values('" +
                   ns_satchel::EscapeSqlChar(g.m_strGroupName) + "',-1," + std::to_string(g.m_iUserID) + ")");
    dao::CExecStatus st = RunJoinedInsert(s, "InsertCustomerGroup_2__JoinSql", "TNCustomerMgr::InsertCustomerGroup", g);
    if (int rc = Code(st)) {
      Trace("[TNCustomerMgr::InsertCustomerGroup]executeSql error(%d)", rc);
      // A name stored meanwhile (by another caller or earlier in the list)
      // lost nothing: it is not answered.
      if (first == 0 && !IsDuplicateGroupName(st)) first = rc;
    }
  }
  return first;
}

int TNCustomerMgr::UpdateCustomerGroup(const std::vector<TNCustomerGroupInfo>& groups) {
  std::list<TNCustomerGroupInfo> existing;
  if (int rc = GetAllGroupInfo(existing)) return rc;
  if (!IsEnableXDAOCode()) return 0;
  dao::CSqlSession s;
  // Every group is tried; the first failure is answered, so that an import
  // whose parents were not all set does not report success.
  int first = 0;
  for (const TNCustomerGroupInfo& g : groups) {
    if (!NameTaken(existing, g.m_strGroupName)) continue;
    dao::CParamSet p;
    p.Set("in_beginIt_m_iParentID", V(g.m_iParentID));
    p.Set("in_beginIt_m_strGroupName", V(g.m_strGroupName));
    const int rc = static_cast<int>(
        Plinth::GetDBErrCode(s.Update(G("UpdateCustomerGroup_2__WrapSql"), p), "TNCustomerMgr::UpdateCustomerGroup"));
    if (first == 0) first = rc;
  }
  return first;
}
