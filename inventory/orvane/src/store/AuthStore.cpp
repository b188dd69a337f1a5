// Authorisations of customers to users and user groups, automatic
// authorisation flags and the process-registration rows.
#include <algorithm>
#include <vector>

#include "CmdMSG.h"
#include "DaoHelpers.h"
#include "DaoStatus.h"
#include "DaoTrace.h"
#include "PlinthDb.h"
#include "StoreUtil.h"
#include "TNCustomerMgr.h"
#include "ZetoCommonDBUtility.h"
#include "ZetoTask.h"
#include "asncustomer.h"
#include "qcustomer.h"
#include "quillet.h"

using namespace orvane_store;

namespace {

// The number of pending customer and user pairs at which BatchInsertCustomerAndUser writes them
// out before the walk of the customer list has ended. It bounds the length of the two bound lists
// in one insert.
constexpr size_t kBatch = 1000;

// Runs a read of one integer column with one bound value (or none) for the
// operation `func`; its text (`text`, or the statement's with its values)
// goes to the function trace. A row without a value gives none.
template <class P>
int ReadInts(OrigFuncTraceGuard& guard, const char* func, const char* stmt, const char* text, const P& param,
             std::vector<int>& out) {
  // The session is opened before the statements-off test because Joined needs it to make the
  // traced text. With statements off the text is therefore still traced, and the answer is 0 with
  // `out` unchanged.
  dao::CSqlSession s;
  guard.TraceSql(text != nullptr ? std::string(text) : Joined(s, stmt, param));
  if (!IsEnableXDAOCode()) return 0;
  dao::CExecResult r;
  // A failed select returns before any fetch, so `out` holds nothing new after an error. The
  // callers rely on this when they copy the vector without looking at the code first.
  int rc = Code(s.Select(G(stmt), param, r), func);
  if (rc != 0) return rc;
  while (r.FetchNextRow()) {
    // A process-registration row holds no customer: it authorises none.
    if (r.IsNull(0)) continue;
    int v = 0;
    r >> v;
    out.push_back(v);
  }
  return 0;
}

// The count a query answers; `rc` the query's code (ORVANE_ERR_DB when it
// answered no row). Its text goes to the function trace.
int Count(OrigFuncTraceGuard& guard, const char* func, dao::CSqlSession& s, const char* stmt, const dao::CParamSet& p,
          int& rc) {
  // There is no statements-off test here: the query is run whatever the setting. A caller has to
  // test IsEnableXDAOCode first and, when statements are off, trace the text by itself, as both
  // isCustomerAndUserExist methods do.
  guard.TraceSql(Joined(s, stmt, p));
  dao::CExecResult r;
  rc = Code(s.Select(G(stmt), p, r), func);
  // A count query answers one row even when it counts nothing, so a result without a row is an
  // error and not a zero. The returned number means something only while `rc` is 0.
  if (rc == 0 && !r.FetchNextRow()) rc = static_cast<int>(ORVANE_ERR_DB);
  int n = 0;
  if (rc == 0) r >> n;
  return n;
}

// A count of a join statement: its text is made by the data-access layer and
// run on the caller's session as a text of its own. Its text goes to the
// function trace.
int JoinCount(OrigFuncTraceGuard& guard, dao::CSqlSession& s, const char* stmt, const char* func,
              const dao::CParamSet& p, int& rc) {
  // Two steps, each with its own code: the layer first joins statement and values into `sql`, then
  // that text is run. If the joining fails there is no text, so nothing is traced or run. As in
  // Count, the caller has already made sure that statements are on.
  std::string sql;
  rc = Code(impl_dao::CSqlSession_Impl::JoinAnySql_Impl(s, G(stmt), p, sql), func);
  if (rc != 0) return 0;
  guard.TraceSql(sql);
  dao::CExecResult r;
  // The values are already part of the text, hence no_param. Running it on the session `s` passed
  // in, and not on a new one, is what lets the count see rows written earlier in the same
  // transaction.
  rc = Code(impl_dao::CSqlSession_Impl::ExecSql_OnlyForFrame_Impl(s, dao::AutoAssembleSqlID(__FILE__, func, __LINE__),
                                                                  dao::SQL_TYPE_SELECT, sql, dao::no_param, r),
            func);
  if (rc == 0 && !r.FetchNextRow()) rc = static_cast<int>(ORVANE_ERR_DB);
  int n = 0;
  if (rc == 0) r >> n;
  return n;
}

// Begins and commits through TransactionOper; `failed(begin, code)` traces a
// failed begin or commit. `body` rolls the session back at its first failure,
// before that failure's trace, and answers its code, which is returned (a
// failed commit has ended the transaction).
template <class F, class T>
int WithTransactionOper(dao::CSqlSession& s, F body, T failed) {
  // The three stages leave at the first non-zero code. A failed begin means `body` is never run; a
  // failed body means no commit is tried, since the body has rolled back already. `failed` is
  // called for begin and commit alone, so the body has to trace its own failures.
  if (int rc = TransactionOper(s, true)) {
    failed(true, rc);
    return rc;
  }
  if (int rc = body()) return rc;
  const int rc = TransactionOper(s, false);
  if (rc != 0) failed(false, rc);
  return rc;
}

// An operation's name and the texts of its failed begin and commit (a null
// commit text: the commit's code alone).
struct TxTexts {
  const char* func;
  const char* begin;
  const char* commit;
};

// Begin, run, commit; the body rolls back at its first failure and its code
// is returned. A failed begin or commit is traced with its text and code.
// With statements off the transaction is still begun and committed; the body
// runs none of its statements.
template <class F>
int InTransaction(const TxTexts& t, F body) {
  // The session lives as long as this call, so begin, the body's statements and commit share it. A
  // body that writes must use the session it is handed: a write made on another one would not be
  // covered by the body's call to Rollback on this session.
  dao::CSqlSession s;
  return WithTransactionOper(
      s, [&] { return body(s); },
      [&t](bool begin, int rc) {
        // The nested choice reads as: the begin text for a failed begin, otherwise the commit
        // text, or an empty text when the commit text is null. DeleteAutoAuthorizeAndUserByUserId
        // is the caller that passes null.
        ImplementError(begin ? t.begin : t.commit != nullptr ? t.commit : "", rc);
      });
}

// Begins as `InTransaction` does, runs `read` and answers 0 without a
// commit of its own (or the failed begin's code). The empty transaction is
// still ended: left open, its rollback at the session's end would roll back
// the caller's transaction too.
template <class F>
int BeginAndReturn(const TxTexts& t, F read) {
  dao::CSqlSession s;
  if (int rc = TransactionOper(s, true)) {
    ImplementError(t.begin, rc);
    return rc;
  }
  // `read` gets no session and its outcome is not looked at, so it can neither change the answer
  // nor stop the commit that follows.
  read();
  // Nothing was written: the empty transaction's commit (a failure traced by
  // TransactionOper) is not the answer.
  (void)TransactionOper(s, false);
  return 0;
}

// Runs one delete per id inside a single transaction, so the ids are removed together or not at
// all. With ids 4, 7 and 9 and a failure at 7, the delete of 4 is rolled back, 9 is not tried and
// the code for 7 is returned. An empty list just begins and commits. `fmt` must take two integers,
// the id first and the code second. `ids` may be any container whose elements convert to int;
// lists and vectors are passed here.
template <class L>
int DeleteEach(const TxTexts& t, const char* stmt, const char* fmt, const L& ids) {
  OrigFuncTraceGuard guard(__FILE__, __LINE__, t.func);
  return InTransaction(t, [&](dao::CSqlSession& s) {
    for (int id : ids) {
      if (!IsEnableXDAOCode()) continue;  // statements off: nothing deleted
      // The id is the statement's one bound value. The rollback has to come before the return,
      // because WithTransactionOper does nothing more with the session once the body answers a
      // non-zero code.
      if (int rc = Code(s.Delete(G(stmt), id), t.func)) {
        s.Rollback();
        Trace(fmt, id, rc);
        return rc;
      }
    }
    return 0;
  });
}

}  // namespace

// Turns the status of a begin or commit into a code in two steps: first the code that Code
// derives, then, if that is 0 although the status is not OK, DAO_ERR_STATEMENT. Without the second
// step such a status would pass for success. A commit failing with code 5 is traced as
// "[TransactionOper]error. 5, isBegin=0".
int orvane_store::TransactionCode(const dao::CExecStatus& st, bool begin) {
  int rc = Code(st, "TransactionOper");
  if (rc == 0 && !st.IsOK()) rc = static_cast<int>(dao::DAO_ERR_STATEMENT);
  if (rc != 0) Trace("[TransactionOper]error. %d, isBegin=%d", rc, begin ? 1 : 0);
  return rc;
}

// Begins the transaction when `begin` is true and commits it otherwise. Rollback is not offered
// here; the bodies call it on the session directly. TransactionCode has already traced a failure
// when this returns, so the text a caller adds is a second entry that names the operation.
int TransactionOper(dao::CSqlSession& session, bool begin) {
  OrigFuncTraceGuard guard(__FILE__, __LINE__, "TransactionOper");
  return TransactionCode(begin ? session.BeginTransaction() : session.Commit(), begin);
}

// Appends to `out` without clearing it, so a caller can gather several users in one list, with
// repeats kept. After a failed read, or with statements off, `out` is as it was; the code tells
// the two apart.
int TNCustomerMgr::GetAllCustomerIDByUser(std::list<int>& out, int userId) {
  OrigFuncTraceGuard guard(__FILE__, __LINE__, "TNCustomerMgr::GetAllCustomerIDByUser");
  std::vector<int> v;
  int rc =
      ReadInts(guard, "TNCustomerMgr::GetAllCustomerIDByUser", "GetAllCustomerIDByUser__ExecSql", nullptr, userId, v);
  if (rc != 0) Trace("[GetAllCustomerByUser]executeSql error=%d", rc);
  out.insert(out.end(), v.begin(), v.end());
  return rc;
}

// Same read as the list overload, but the ids are merged into a set: an id that is already there,
// from the caller or from an earlier row, is kept once.
int TNCustomerMgr::GetAllCustomerIDByUser(std::set<int>& out, int userId) {
  OrigFuncTraceGuard guard(__FILE__, __LINE__, "TNCustomerMgr::GetAllCustomerIDByUser");
  std::vector<int> v;
  int rc =
      ReadInts(guard, "TNCustomerMgr::GetAllCustomerIDByUser", "GetAllCustomerIDByUser__ExecSql", nullptr, userId, v);
  if (rc != 0) Trace("[GetAllCustomerByUser]executeSql error=%d", rc);
  out.insert(v.begin(), v.end());
  return rc;
}

// Replaces the contents of `out`, unlike the reads by user, which append. The list is emptied
// before the read and assigned from the vector afterwards, so a failed read leaves it empty and no
// ids of a former call remain.
int TNCustomerMgr::GetAllCustomerIDByUsergroup(std::list<int>& out, int userGroupId) {
  OrigFuncTraceGuard guard(__FILE__, __LINE__, "TNCustomerMgr::GetAllCustomerIDByUsergroup");
  out.clear();
  std::vector<int> v;
  int rc = ReadInts(guard, "TNCustomerMgr::GetAllCustomerIDByUsergroup", "GetAllCustomerIDByUsergroup__ExecSql",
                    nullptr, userGroupId, v);
  if (rc != 0) Trace("[GetAllCustomerByUser]executeSql error=%d", rc);
  out.assign(v.begin(), v.end());
  return rc;
}

// Appends the integers read for this user to `out` and does not clear it. The user id is the one
// bound value, and the traced text is made from the statement with that value in it.
int TNCustomerMgr::GetIsAutoAuthorizeandUser(int userId, std::list<int>& out) {
  OrigFuncTraceGuard guard(__FILE__, __LINE__, "TNCustomerMgr::GetIsAutoAuthorizeandUser");
  std::vector<int> v;
  int rc = ReadInts(guard, "TNCustomerMgr::GetIsAutoAuthorizeandUser", "GetIsAutoAuthorizeandUser__ExecSql", nullptr,
                    userId, v);
  if (rc != 0) Trace("[GetIsAutoAuthorizeandUser]executeSql err=%d", rc);
  out.insert(out.end(), v.begin(), v.end());
  return rc;
}

// The statement has no values to bind, so its fixed text is handed over for the trace and no_param
// takes the place of the value. The text and the statement named by the key are separate: a change
// to one has to be made to the other as well. Ids are appended to `out`.
int TNCustomerMgr::GetAllUserIsAutoAuthorize(std::list<int>& out) {
  OrigFuncTraceGuard guard(__FILE__, __LINE__, "TNCustomerMgr::GetAllUserIsAutoAuthorize");
  std::vector<int> v;
  int rc =
      ReadInts(guard, "TNCustomerMgr::GetAllUserIsAutoAuthorize", "GetAllUserIsAutoAuthorize__ExecSql",
               "select distinct iUserID from tCustomerIsAutoAuthorize where isAutoAuthorize = 1", dao::no_param, v);
  if (rc != 0) Trace("[GetAllUserIsAutoAuthorize]executeSql err=%d", rc);
  out.insert(out.end(), v.begin(), v.end());
  return rc;
}

// This overload returns whole rows, with process id and handle, and does no null test on the
// customer column. Rows that merely register a process are therefore part of the result, whereas
// the map overload leaves them out. InsertCustomerAndUser uses it to find the pairs that already
// exist.
int TNCustomerMgr::GetAllCustomerAndUser(std::list<strCustomAndUser>& out) {
  OrigFuncTraceGuard guard(__FILE__, __LINE__, "TNCustomerMgr::GetAllCustomerAndUser");
  guard.TraceSql("select distinct cCustomerID,iUserID,iProcID,iProcHandle from tCustomerAndNmsUser");
  if (!IsEnableXDAOCode()) return 0;
  dao::CSqlSession s;
  dao::CExecResult r;
  int rc =
      Code(s.Select(G("GetAllCustomerAndUser__ExecSql"), dao::no_param, r), "TNCustomerMgr::GetAllCustomerAndUser");
  if (rc != 0) {
    Trace("[GetAllCustomerAndUser]executeSql err=%d", rc);
    return rc;
  }
  while (r.FetchNextRow()) {
    strCustomAndUser row;
    // The extraction order must match the column order of the select: customer, user, process id,
    // process handle.
    r >> row.iCustomID >> row.iuserID >> row.iProcID >> row.iProcHandle;
    out.push_back(row);
  }
  return 0;
}

namespace {
// Reads two integer columns and groups the second under the first. Rows (3, 10), (3, 11) and (4,
// 10) give 3 with 10 and 11, and 4 with 10. `out` is not cleared, so a map that already holds
// entries is added to.
int ReadMap(OrigFuncTraceGuard& guard, const char* func, const char* stmt, const char* text,
            std::map<int, std::list<int>>& out) {
  guard.TraceSql(text);
  if (!IsEnableXDAOCode()) return 0;
  dao::CSqlSession s;
  dao::CExecResult r;
  int rc = Code(s.Select(G(stmt), dao::no_param, r), func);
  if (rc != 0) return rc;
  while (r.FetchNextRow()) {
    // A process-registration row holds no customer: it authorises none.
    if (r.IsNull(1)) continue;
    int k = 0, v = 0;
    r >> k >> v;
    // The entry is created here, after the null test, so a user whose rows all lack a customer
    // gets no key. Callers can thus take a missing key to mean that no customer is authorised.
    out[k].push_back(v);
  }
  return 0;
}
}  // namespace

// The map's key is the user and its value the list of that user's customers. The type of the
// argument picks this overload, so changing a caller's variable from map to list would silently
// change which rows come back. The end of the read is traced on success too, with code 0.
int TNCustomerMgr::GetAllCustomerAndUser(std::map<int, std::list<int>>& out) {
  OrigFuncTraceGuard guard(__FILE__, __LINE__, "TNCustomerMgr::GetAllCustomerAndUser");
  Trace("[TNCustomerMgr::GetAllCustomerAndUser]executeSql map begin");
  int rc = ReadMap(guard, "TNCustomerMgr::GetAllCustomerAndUser", "GetAllCustomerAndUser_2__ExecSql",
                   "select distinct iUserID, cCustomerID from tCustomerAndNmsUser order by iUserID", out);
  Trace("[TNCustomerMgr::GetAllCustomerAndUser]executeSql map end,err=%d", rc);
  return rc;
}

// The counterpart for user groups: the key is the user group and the value its customers.
// DeleteCustomerAndUserGroup takes from it the customers it reports.
int TNCustomerMgr::GetAllCustomerAndUserGroup(std::map<int, std::list<int>>& out) {
  OrigFuncTraceGuard guard(__FILE__, __LINE__, "TNCustomerMgr::GetAllCustomerAndUserGroup");
  int rc =
      ReadMap(guard, "TNCustomerMgr::GetAllCustomerAndUserGroup", "GetAllCustomerAndUserGroup__ExecSql",
              "select distinct iUserGroupID, cCustomerID from tCustomerAndNmsUserGroup order by iUserGroupID", out);
  Trace("[TNCustomerMgr::GetAllCustomerAndUserGroup]executeSql map end,err=%d", rc);
  return rc;
}

// The answer false has three sources: the count is 0, the count failed, or statements are off. A
// failure shows up in the trace alone, so a caller that must tell it from a plain absence cannot
// do so from the result.
bool TNCustomerMgr::isCustomerAndUserExist(int userId) {
  OrigFuncTraceGuard guard(__FILE__, __LINE__, "TNCustomerMgr::isCustomerAndUserExist");
  dao::CSqlSession s;
  dao::CParamSet p;
  p.Set("userId", V(userId));
  // Count would run the query, so this case is handled before it; the text is still traced, as it
  // would be with statements on.
  if (!IsEnableXDAOCode()) {
    guard.TraceSql(Joined(s, "isCustomerAndUserExist_3__ExecSql", p));
    return false;
  }
  int rc = 0;
  int n = Count(guard, "TNCustomerMgr::isCustomerAndUserExist", s, "isCustomerAndUserExist_3__ExecSql", p, rc);
  if (rc != 0) Trace("[isCustomerAndUserExist]query user %d there is an error", userId);
  return rc == 0 && n > 0;
}

// Asks for one customer and user pair instead of the user by itself. False again stands for no
// row, a failed count and statements off alike. The argument order is customer first, user second;
// both are plain integers, so a swap would compile.
bool TNCustomerMgr::isCustomerAndUserExist(int customerId, int userId) {
  OrigFuncTraceGuard guard(__FILE__, __LINE__, "TNCustomerMgr::isCustomerAndUserExist");
  dao::CSqlSession s;
  dao::CParamSet p;
  p.Set("iCustom", V(customerId));
  p.Set("iUser", V(userId));
  if (!IsEnableXDAOCode()) {
    guard.TraceSql(Joined(s, "isCustomerAndUserExist_2__ExecSql", p));
    return false;
  }
  int rc = 0;
  int n = Count(guard, "TNCustomerMgr::isCustomerAndUserExist", s, "isCustomerAndUserExist_2__ExecSql", p, rc);
  if (rc != 0) Trace("[isCustomerAndUserExist]query custom %d and user %d there is an error", customerId, userId);
  return rc == 0 && n > 0;
}

// Picks the source by the kind of user: one that isInAdmins accepts gets the ids of tCustomer as a
// whole, without needing authorisation rows; for another user the second statement is run with the
// user id bound. The ids are appended to `out`.
int TNCustomerMgr::GetCustomerAuthorize(int userId, std::list<int>& out) {
  OrigFuncTraceGuard guard(__FILE__, __LINE__, "TNCustomerMgr::GetCustomerAuthorize");
  // Without the utility object the kind of user is not asked for. The answer is then -1, nothing
  // is read or traced as SQL, and `out` is left alone.
  if (ZetoCommonDBUtility::Instance() == nullptr) return -1;
  std::vector<int> v;
  int rc = ZetoCommonDBUtility::isInAdmins(static_cast<unsigned int>(userId))
               ? ReadInts(guard, "TNCustomerMgr::GetCustomerAuthorize", "GetCustomerAuthorize__ExecSql__branch_0",
                          "select cCustomerID from tCustomer", dao::no_param, v)
               : ReadInts(guard, "TNCustomerMgr::GetCustomerAuthorize", "GetCustomerAuthorize__ExecSql__branch_1",
                          nullptr, userId, v);
  if (rc != 0) Trace("[GetCustomerAuthorize]executeSql err=%d", rc);
  out.insert(out.end(), v.begin(), v.end());
  return rc;
}

namespace {
// The common last step of the four InsertUserInfo overloads. Each call uses a session of its own
// and begins no transaction. The operation name handed to Code is the same for all four, so the
// letter A to D that opens `what` is what tells the overloads apart in the error trace.
int Insert(OrigFuncTraceGuard& guard, const char* stmt, const dao::CParamSet& p, const char* what) {
  dao::CSqlSession s;
  guard.TraceSql(Joined(s, stmt, p));
  if (!IsEnableXDAOCode()) return 0;
  int rc = Code(s.Insert(G(stmt), p), "TNCustomerMgr::InsertUserInfo");
  if (rc != 0) ImplementError(what, rc);
  return rc;
}
}  // namespace

// Writes a process-registration row: the user with the process id and handle of the message's
// sender, and no customer bound. Such rows are the ones that ReadInts and ReadMap skip for their
// missing customer. The process fields come from the message, so a null message is refused before
// anything is built.
int TNCustomerMgr::InsertUserInfo(int userId, const CmdMSG* msg) {
  OrigFuncTraceGuard guard(__FILE__, __LINE__, "TNCustomerMgr::InsertUserInfo");
  if (msg == nullptr) {
    Trace("[InsertUserInfo]pMsg is null");
    return static_cast<int>(ORVANE_ERR_NO_MESSAGE);
  }
  dao::CParamSet p;
  p.Set("iUserID", V(userId));
  p.Set("iProcID", V(static_cast<int32_t>(msg->m_usSrcProcId)));
  p.Set("iProcHandle", V(static_cast<int32_t>(msg->m_usSrcHandle)));
  return Insert(guard, "InsertUserInfo__ExecSql", p, "A [InsertUserInfo]executeSql failed");
}

// Like the registration above, with a customer bound as well, so the row both authorises the
// customer and names the sending process. A null message is refused with the same code.
int TNCustomerMgr::InsertUserInfo(int customerId, int userId, const CmdMSG* msg) {
  OrigFuncTraceGuard guard(__FILE__, __LINE__, "TNCustomerMgr::InsertUserInfo");
  if (msg == nullptr) {
    Trace("[InsertUserInfo]pMsg = null");
    return static_cast<int>(ORVANE_ERR_NO_MESSAGE);
  }
  dao::CParamSet p;
  p.Set("customerId", V(customerId));
  p.Set("iUserID", V(userId));
  p.Set("iProcID", V(static_cast<int32_t>(msg->m_usSrcProcId)));
  p.Set("iProcHandle", V(static_cast<int32_t>(msg->m_usSrcHandle)));
  return Insert(guard, "InsertUserInfo_2__ExecSql", p, "B [InsertUserInfo]executeSql failed");
}

// Takes the four values from the row as they are, so no message is needed and the process id and
// handle may be those of a process other than the sender.
int TNCustomerMgr::InsertUserInfo(const strCustomAndUser& row) {
  OrigFuncTraceGuard guard(__FILE__, __LINE__, "TNCustomerMgr::InsertUserInfo");
  dao::CParamSet p;
  p.Set("iCustomID", V(row.iCustomID));
  p.Set("iuserID", V(row.iuserID));
  p.Set("iProcID", V(row.iProcID));
  p.Set("iProcHandle", V(row.iProcHandle));
  return Insert(guard, "InsertUserInfo_4__ExecSql", p, "C [InsertUserInfo]executeSql failed");
}

// Binds a customer and a user alone; there is no process to name, and hence no message to check.
int TNCustomerMgr::InsertUserInfo(int customerId, int userId) {
  OrigFuncTraceGuard guard(__FILE__, __LINE__, "TNCustomerMgr::InsertUserInfo");
  dao::CParamSet p;
  p.Set("customerId", V(customerId));
  p.Set("iUserID", V(userId));
  return Insert(guard, "InsertUserInfo_3__ExecSql", p, "D [InsertUserInfo]executeSql failed");
}

// Writes one row per group and customer: a map entry 2 with customers 10 and 11 gives the pairs
// (10, 2) and (11, 2). There is no transaction around the loop and no rollback: a failed insert is
// traced and the loop goes on with the next pair. Pairs are not looked up beforehand.
int TNCustomerMgr::InsertCustomerUserGroup(const std::map<int, std::list<int>>& groupCustomers) {
  OrigFuncTraceGuard guard(__FILE__, __LINE__, "TNCustomerMgr::InsertCustomerUserGroup");
  int last = 0;
  for (const auto& g : groupCustomers)
    for (int c : g.second) {
      dao::CSqlSession s;  // each insert on a session of its own
      dao::CParamSet p;
      p.Set("in__iterList", V(c));
      p.Set("in_iterMap_first", V(g.first));
      guard.TraceSql(Joined(s, "InsertCustomerUserGroup__ExecSql", p));
      if (!IsEnableXDAOCode()) continue;
      last = Code(s.Insert(G("InsertCustomerUserGroup__ExecSql"), p), "TNCustomerMgr::InsertCustomerUserGroup");
      if (last != 0) Trace("[TNCustomerMgr::InsertCustomerUserGroup]executeSql error(%d)", last);
    }
  return last;
}

// Removes the registrations of these users for the sending process. User, process id and handle
// are bound together. No transaction is begun and the first failure ends the loop, so `done` tells
// the caller how far it got: with users 1, 2 and 3 and a failure at 2, `done` gains 1 only. A null
// message has its own code here, different from that of InsertUserInfo.
int DelUserInfoDB(const std::list<int>& users, const CmdMSG* msg, std::list<int>& done) {
  OrigFuncTraceGuard guard(__FILE__, __LINE__, "DelUserInfoDB");
  if (msg == nullptr) return static_cast<int>(ORVANE_ERR_NO_MESSAGE_DEL);
  dao::CSqlSession s;
  for (int u : users) {
    dao::CParamSet p;
    p.Set("iUserID", V(u));
    p.Set("iProcID", V(static_cast<int32_t>(msg->m_usSrcProcId)));
    p.Set("iProcHandle", V(static_cast<int32_t>(msg->m_usSrcHandle)));
    guard.TraceSql(Joined(s, "DelUserInfoDB__ExecSql", p));
    // Statements off: the delete is not run and the user counts as handled,
    // as a registration does.
    if (IsEnableXDAOCode())
      if (int rc = Code(s.Delete(G("DelUserInfoDB__ExecSql"), p), "DelUserInfoDB")) return rc;
    done.push_back(u);
  }
  return 0;
}

// Registers users for the sending process (action 0) or removes their registrations (action 1);
// other values are refused. `done` collects the users handled before a failure, and those
// registered so far stay registered. A null task counts as a null message, which the called
// functions refuse. With an empty user list, action 0 still answers 0, as no insert is reached,
// while action 1 refuses the null message at once.
int TNCustomerMgr::CheckUserAuthorize(int action, const std::list<int>& users, ZetoGnlTask* task,
                                      std::list<int>& done) {
  OrigFuncTraceGuard guard(__FILE__, __LINE__, "TNCustomerMgr::CheckUserAuthorize");
  const CmdMSG* msg = task != nullptr ? task->GetCurReqMsg() : nullptr;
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

// Whether the user group holds the customer, counted on the caller's
// session (so the pairs its transaction wrote count); false after a failed
// count.
bool isCustomerAndUserGroupExist(dao::CSqlSession& s, int group, int customer) {
  OrigFuncTraceGuard guard(__FILE__, __LINE__, "isCustomerAndUserGroupExist");
  dao::CParamSet q;
  q.Set("iCustom", V(customer));
  q.Set("iUserGroup", V(group));
  if (!IsEnableXDAOCode()) {
    guard.TraceSql(Joined(s, "isCustomerAndUserGroupExist__JoinSql", q));
    return false;
  }
  int rc = 0;
  const int n = JoinCount(guard, s, "isCustomerAndUserGroupExist__JoinSql", "isCustomerAndUserGroupExist", q, rc);
  // A failed count reads as "not there", so InsertCustomerAndUserGroup goes on to its insert. The
  // insert's own code then decides whether the transaction is rolled back.
  if (rc != 0) {
    Trace("[isCustomerAndUserGroupExist]query usergroup %d and custom %d there is an error", group, customer);
    return false;
  }
  return n > 0;
}

// Whether the user has a row with the flag value, counted on the caller's
// session; false after a failed count.
bool isCustomerAutoAuthorizeAndUserExist(dao::CSqlSession& s, int user, int flag) {
  OrigFuncTraceGuard guard(__FILE__, __LINE__, "isCustomerAutoAuthorizeAndUserExist");
  dao::CParamSet q;
  q.Set("iUserid", V(user));
  q.Set("isAutoAuthorize", V(flag));
  // The same pattern as the user-group check: the text is traced and the answer is false. The
  // caller therefore needs its own statements-off test before it writes.
  if (!IsEnableXDAOCode()) {
    guard.TraceSql(Joined(s, "isCustomerAutoAuthorizeAndUserExist__JoinSql", q));
    return false;
  }
  int rc = 0;
  const int n =
      JoinCount(guard, s, "isCustomerAutoAuthorizeAndUserExist__JoinSql", "isCustomerAutoAuthorizeAndUserExist", q, rc);
  if (rc != 0) {
    Trace("[isCustomerAutoAuthorizeAndUserExist]query userid %d and isAutoAuthorize %d there is an error", user, flag);
    return false;
  }
  return n > 0;
}

// Writes the pending pairs when there are enough of them or the walk is over, and otherwise leaves
// them for a later call. With 2500 new customers it writes 1000, 1000 and, at the last node, 500.
// `customers` and `users` are parallel: entry i of both makes one pair, so they must always be
// filled and cleared together. The cursor of `list` is read but not moved.
int TNCustomerMgr::BatchInsertCustomerAndUser(dao::CSqlSession& s, const asncustomer::AsnCustomerIDList& list,
                                              std::vector<int>& customers, std::vector<int>& users,
                                              qcustomer::QAsnCustomerAuthorizeRpt& rpt) {
  OrigFuncTraceGuard guard(__FILE__, __LINE__, "TNCustomerMgr::BatchInsertCustomerAndUser");
  // The walk is exhausted when its current element is the last or none.
  const bool exhausted = list.CurrNode() == nullptr || list.CurrNode() == list.LastNode();
  if (customers.size() < kBatch && !exhausted) return 0;
  // Reached at the end of the walk with nothing pending, for example when the last customer was
  // written by the previous call or all customers were skipped. An insert with empty lists must
  // not be sent.
  if (customers.empty()) return 0;
  if (!IsEnableXDAOCode()) {  // statements off: nothing written, so nothing reported
    customers.clear();
    users.clear();
    return 0;
  }
  // The pending pairs in one statement with both vectors, inside the
  // caller's transaction.
  std::vector<dao::CDbValue> c, u;
  for (size_t i = 0; i < customers.size(); ++i) {
    c.push_back(dao::ToDbValue(customers[i]));
    u.push_back(dao::ToDbValue(users[i]));
  }
  dao::CParamSet p;
  p.Set("varvecCustomID", dao::CParamValue::List(std::move(c)));
  p.Set("varvecUserID", dao::CParamValue::List(std::move(u)));
  const int rc =
      Code(s.Insert(G("BatchInsertCustomerAndUser__WrapSql"), p), "TNCustomerMgr::BatchInsertCustomerAndUser");
  // On failure the caller's whole transaction is undone, including batches written earlier for
  // other users. The callers above just pass the code up and must not commit or roll back again.
  if (rc != 0) {
    s.Rollback();
    ImplementError("[BatchInsertCustomerAndUser__WrapSql]execute fail", rc);
    return rc;
  }
  // Customers enter the report after their batch was written, one entry per written pair. A
  // customer given to two users by the same request is therefore listed twice.
  for (int id : customers) rpt.customerIDList.Append()->Set(id);
  // The vectors are reused for the next batch of the same user. Left filled, the pairs just
  // written would be sent again.
  customers.clear();
  users.clear();
  return 0;
}

// Queues the customers of the request that this user does not have yet and lets the batch step
// decide after each one whether to write. It runs inside the transaction InsertCustomerAndUser
// began and neither begins nor commits one. The vectors are local, so no pair is carried over from
// one user to the next.
int TNCustomerMgr::InsertCustomerAndUserWrap(const std::set<strCustomAndUser>& existing, int& userId,
                                             dao::CSqlSession& s, const asncustomer::AsnCustomerAuthorizeReq& req,
                                             qcustomer::QAsnCustomerAuthorizeRpt& rpt) {
  OrigFuncTraceGuard guard(__FILE__, __LINE__, "TNCustomerMgr::InsertCustomerAndUserWrap");
  // The customer list is walked with its own cursor, which tells the batch
  // step where the walk is; the cursor is no part of the request's value.
  auto& list = const_cast<asncustomer::AsnCustomerIDList&>(req.customerList);
  std::vector<int> customers, users;
  // The loop has to use the list's own cursor and not an iterator: BatchInsertCustomerAndUser
  // compares CurrNode with LastNode to see whether more customers follow.
  for (list.SetCurrToFirst(); list.Curr() != nullptr; list.GoNext()) {
    strCustomAndUser key;
    key.iCustomID = static_cast<int>(*list.Curr());
    key.iuserID = userId;
    // The key has just its customer and user set here; whether it matches a stored row is decided
    // by the ordering of strCustomAndUser. A skipped customer also skips the batch step, which is
    // why one more call is needed after the loop.
    if (existing.count(key) != 0) continue;
    customers.push_back(key.iCustomID);
    users.push_back(userId);
    if (int rc = BatchInsertCustomerAndUser(s, list, customers, users, rpt)) return rc;
  }
  // Exhausted: what the skipped last customers left pending.
  return BatchInsertCustomerAndUser(s, list, customers, users, rpt);
}

// Gives every user of the request the customers of the request, leaving out the pairs already
// stored. The stored rows are read once, before the transaction begins, and shared by all users.
// InsertCustomerAndUserWrap does the work for one user, and the first failure ends the loop with
// nothing kept.
int TNCustomerMgr::InsertCustomerAndUser(const asncustomer::AsnCustomerAuthorizeReq& req,
                                         qcustomer::QAsnCustomerAuthorizeRpt& rpt) {
  OrigFuncTraceGuard guard(__FILE__, __LINE__, "TNCustomerMgr::InsertCustomerAndUser");
  std::list<strCustomAndUser> rows;
  if (int rc = GetAllCustomerAndUser(rows)) {
    ImplementErrorFmt(rc, "[InsertCustomerAndUser]GetAllCustomerAndUser failed: %d", rc);
    return rc;
  }
  // The set replaces a scan of the list for each user and customer with a lookup. It is not
  // updated while the pairs are written.
  std::set<strCustomAndUser> existing(rows.begin(), rows.end());
  dao::CSqlSession s;
  return WithTransactionOper(
      s,
      [&] {
        for (auto it = req.userList.begin(); it != req.userList.end(); ++it) {
          int user = static_cast<int>(*it);
          // The user is reported before any pair is written, so one who already had all the
          // customers still appears in the report.
          rpt.userIDList.Append()->Set(user);
          // The batch step has rolled back by the time a code arrives here. This level just adds
          // its trace and passes the code on, which keeps WithTransactionOper from committing.
          if (int rc = InsertCustomerAndUserWrap(existing, user, s, req, rpt)) {
            ImplementErrorFmt(rc, "[InsertCustomerAndUserWrap] failed: %d", rc);
            return rc;
          }
        }
        return 0;
      },
      [](bool begin, int rc) {
        if (begin)
          ImplementErrorFmt(rc, "[InsertCustomerAndUser]1 TransactionOper failed: %d", rc);
        else
          ImplementError("[InsertCustomerAndUser]2 TransactionOper failed: ", rc);
      });
}

// Walks the user groups and, for each, the customers of the request, writing one row per missing
// pair in a single transaction. Unlike the insert for users there is no batching and no snapshot:
// each pair is looked up on the same session just before its insert, so a pair repeated in the
// request is found the second time and skipped.
int TNCustomerMgr::InsertCustomerAndUserGroup(const asncustomer::AsnCustomerAuthorizeReq& req,
                                              qcustomer::QAsnCustomerAuthorizeRpt& rpt) {
  OrigFuncTraceGuard guard(__FILE__, __LINE__, "TNCustomerMgr::InsertCustomerAndUserGroup");
  auto body = [&](dao::CSqlSession& s) {
    // The list is optional in the request and is dereferenced without a test here. That holds
    // because `body` is run only after the test for a missing list further down.
    for (auto g = req.userGroupList.get()->begin(); g != req.userGroupList.get()->end(); ++g) {
      // The element's field is called customerId, but the value is used as the user group's id
      // throughout.
      int group = static_cast<int>((*g).customerId);
      for (auto c = req.customerList.begin(); c != req.customerList.end(); ++c) {
        int customer = static_cast<int>(*c);
        if (isCustomerAndUserGroupExist(s, group, customer)) {
          Trace("[isCustomerAndUserGroupExist] usergroup %d and custom %d is exist", group, customer);
          continue;
        }
        if (!IsEnableXDAOCode()) continue;  // statements off: the count's text traced, nothing written
        dao::CParamSet p;
        p.Set("iCustomID", V(customer));
        p.Set("iUserGroupId", V(group));
        if (int rc = Code(s.Insert(G("InsertCustomerAndUserGroup__WrapSql"), p),
                          "TNCustomerMgr::InsertCustomerAndUserGroup")) {
          s.Rollback();
          ImplementError("[TNCustomerMgr::InsertCustomerAndUserGroup]execute fail", rc);
          return rc;
        }
        // Follows a successful insert, so pairs that existed before are not reported. A customer
        // added to several groups gets one entry for each.
        rpt.customerIDList.Append()->Set(customer);
      }
    }
    return 0;
  };
  const TxTexts texts = {"TNCustomerMgr::InsertCustomerAndUserGroup",
                         "[TNCustomerMgr::InsertCustomerAndUserGroup]1 TransactionOper fail",
                         "[TNCustomerMgr::InsertCustomerAndUserGroup]2 TransactionOper fail"};
  // Without user groups: begun, and 0 without writing.
  if (!req.userGroupList) return BeginAndReturn(texts, [] {});
  return InTransaction(texts, body);
}

// Stores the request's automatic-authorisation flag for each of its users, unless that user
// already has a row with the same flag value. The whole list is one transaction. There is no
// report, so the code is the caller's sole answer.
int TNCustomerMgr::InsertisAutoAuthorizeAndUser(const asncustomer::AsnCustomerAuthorizeReq& req) {
  OrigFuncTraceGuard guard(__FILE__, __LINE__, "TNCustomerMgr::InsertisAutoAuthorizeAndUser");
  // The flag is optional in the request; a missing one is stored as 0, not left out.
  int flag = req.autoAuthorize ? static_cast<int>(*req.autoAuthorize.get()) : 0;
  auto body = [&](dao::CSqlSession& s) {
    for (auto it = req.userList.begin(); it != req.userList.end(); ++it) {
      int user = static_cast<int>(*it);
      dao::CParamSet q;
      q.Set("iUserid", V(user));
      q.Set("isAutoAuthorize", V(flag));
      // The same parameter set serves the insert below. The check is made on the transaction's
      // session, so a user listed twice is found the second time.
      if (isCustomerAutoAuthorizeAndUserExist(s, user, flag)) {
        Trace("[[TNCustomerMgr::InsertisAutoAuthorizeAndUser]the iUserid %d and isAutoAuthorize %d is exist", user,
              flag);
        continue;
      }
      if (!IsEnableXDAOCode()) continue;  // statements off: the count's text traced, nothing written
      if (int rc = Code(s.Insert(G("InsertisAutoAuthorizeAndUser__WrapSql"), q),
                        "TNCustomerMgr::InsertisAutoAuthorizeAndUser")) {
        s.Rollback();
        ImplementError("[TNCustomerMgr::InsertisAutoAuthorizeAndUser]execute fail", rc);
        return rc;
      }
    }
    return 0;
  };
  return InTransaction({"TNCustomerMgr::InsertisAutoAuthorizeAndUser",
                        "[TNCustomerMgr::InsertisAutoAuthorizeAndUser]1 TransactionOper fail",
                        "[TNCustomerMgr::InsertisAutoAuthorizeAndUser]2 TransactionOper fail"},
                       body);
}

// Withdraws the customers of each user in the request. The delete is bound with the user alone and
// the request's customer list is not consulted, which is why the report is built from what the
// users hold. The order matters: the holdings are read first, then reported, then deleted, since
// after the deletes they could no longer be read.
int TNCustomerMgr::DeleteCustomerAndUser(const asncustomer::AsnCustomerAuthorizeReq& req,
                                         qcustomer::QAsnCustomerAuthorizeRpt& rpt) {
  OrigFuncTraceGuard guard(__FILE__, __LINE__, "TNCustomerMgr::DeleteCustomerAndUser");
  return InTransaction(
      {"TNCustomerMgr::DeleteCustomerAndUser", "[TNCustomerMgr::DeleteCustomerAndUser]1 TransactionOper fail",
       "[TNCustomerMgr::DeleteCustomerAndUser]2 TransactionOper fail"},
      [&](dao::CSqlSession& s) {
        // The report names every customer withdrawn: without it nothing is.
        std::map<int, std::list<int>> all;
        if (int rc = GetAllCustomerAndUser(all)) {
          s.Rollback();
          Trace(
              "[TNCustomerMgr::DeleteCustomerAndUser]read of the users' customers (GetAllCustomerAndUser) failed, "
              "error(%d): nothing withdrawn",
              rc);
          return rc;
        }
        // Keeps a customer shared by several users from being reported twice. If user 3 holds 10
        // and 11 and user 4 holds 10 and 12, the report lists 10, 11 and 12.
        std::set<int> reported;
        for (auto it = req.userList.begin(); it != req.userList.end(); ++it) {
          auto f = all.find(static_cast<int>(*it));
          // A user without customers adds nothing to the customer report, but is still reported
          // and has the delete run in the next loop, which also matters for one who has
          // registration rows alone.
          if (f == all.end()) continue;
          for (int c : f->second)
            if (reported.insert(c).second) rpt.customerIDList.Append()->Set(c);
        }
        for (auto it = req.userList.begin(); it != req.userList.end(); ++it) {
          int user = static_cast<int>(*it);
          rpt.userIDList.Append()->Set(user);
          if (!IsEnableXDAOCode()) continue;  // statements off: nothing withdrawn
          // A failure undoes the deletes of the users before this one. The report has been filled
          // by then, so the returned code, not the report, tells whether anything was withdrawn.
          if (int rc =
                  Code(s.Delete(G("DeleteCustomerAndUser__WrapSql"), user), "TNCustomerMgr::DeleteCustomerAndUser")) {
            s.Rollback();
            Trace("[TNCustomerMgr::DeleteCustomerAndUser]1 execute del user(%d) fail,error(%d)", user, rc);
            return rc;
          }
        }
        return 0;
      });
}

// The counterpart of DeleteCustomerAndUser for user groups: read the holdings, report the
// customers without repeats, then delete group by group in the same transaction. The groups
// themselves are not added to the report; only the trace names them.
int TNCustomerMgr::DeleteCustomerAndUserGroup(const asncustomer::AsnCustomerAuthorizeReq& req,
                                              qcustomer::QAsnCustomerAuthorizeRpt& rpt) {
  OrigFuncTraceGuard guard(__FILE__, __LINE__, "TNCustomerMgr::DeleteCustomerAndUserGroup");
  const TxTexts texts = {"TNCustomerMgr::DeleteCustomerAndUserGroup",
                         "[TNCustomerMgr::DeleteCustomerAndUserGroup]1 TransactionOper fail",
                         "[TNCustomerMgr::DeleteCustomerAndUserGroup]2 TransactionOper fail"};
  // Without user groups: begun, the groups' customers read (none of them
  // reported), and 0 without writing.
  if (!req.userGroupList)
    return BeginAndReturn(texts, [] {
      std::map<int, std::list<int>> all;
      // The result is not used, and a failure does not change the answer: the read traces its own
      // code and BeginAndReturn answers 0 once the begin has succeeded.
      GetAllCustomerAndUserGroup(all);
    });
  return InTransaction(texts, [&](dao::CSqlSession& s) {
    std::map<int, std::list<int>> all;
    // Without the holdings the report could not name the withdrawn customers, so a failed read
    // ends the operation before the first delete.
    if (int rc = GetAllCustomerAndUserGroup(all)) {
      s.Rollback();
      Trace(
          "[TNCustomerMgr::DeleteCustomerAndUserGroup]read of the groups' customers (GetAllCustomerAndUserGroup) "
          "failed, error(%d): nothing withdrawn",
          rc);
      return rc;
    }
    // Customers shared by several groups are reported once, in the order in which they are first
    // met.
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
      if (!IsEnableXDAOCode()) continue;  // statements off: nothing withdrawn
      // The group's id is the one bound value; as with users, the request's customer list plays no
      // part. The first failure undoes the groups deleted before it.
      if (int rc = Code(s.Delete(G("DeleteCustomerAndUserGroup__WrapSql"), group),
                        "TNCustomerMgr::DeleteCustomerAndUserGroup")) {
        s.Rollback();
        Trace("[TNCustomerMgr::DeleteCustomerAndUserGroup]1 execute del user(%d) fail,error(%d)", group, rc);
        return rc;
      }
    }
    return 0;
  });
}

namespace {
// Copies the message's list into a vector of int, keeping order and repeats, so that DeleteEach
// can walk it with a range-based loop. The vector is a temporary of the call and lives until
// DeleteEach has returned.
std::vector<int> Ids(const qcustomer::QAsnCustomerIDList& l) {
  std::vector<int> v;
  for (auto it = l.begin(); it != l.end(); ++it) v.push_back(static_cast<int>(*it));
  return v;
}
}  // namespace

// Here the report is input: it names the customers whose deletion it reports, and the user
// authorisations of each are removed. The group authorisations are removed by the next method in a
// transaction of its own, so one may succeed while the other fails.
int TNCustomerMgr::DeleteCustomerAndNmsUserByCustomer(const qcustomer::QAsnDeleteCustomerRpt& rpt) {
  return DeleteEach({"TNCustomerMgr::DeleteCustomerAndNmsUserByCustomer",
                     "[TNCustomerMgr::DeleteCustomerAndNmsUserByCustomer]1 TransactionOper fail",
                     "[TNCustomerMgr::DeleteCustomerAndNmsUserByCustomer]2 TransactionOper fail"},
                    "DeleteCustomerAndNmsUserByCustomer__WrapSql",
                    "[TNCustomerMgr::DeleteCustomerAndNmsUserByCustomer]1 execute del customer(%d) fail,error(%d)",
                    Ids(rpt.customerIDList));
}

// Removes the user-group authorisations of the customers named in the report. An empty report
// begins and commits without a delete and answers 0.
int TNCustomerMgr::DeleteCustomerAndNmsUsergroupByCustomer(const qcustomer::QAsnDeleteCustomerRpt& rpt) {
  return DeleteEach({"TNCustomerMgr::DeleteCustomerAndNmsUsergroupByCustomer",
                     "[TNCustomerMgr::DeleteCustomerAndNmsUsergroupByCustomer]1 TransactionOper fail",
                     "[TNCustomerMgr::DeleteCustomerAndNmsUsergroupByCustomer]2 TransactionOper fail"},
                    "DeleteCustomerAndNmsUsergroupByCustomer__WrapSql",
                    "[TNCustomerMgr::DeleteCustomerAndNmsUsergroupByCustomer]1 execute del customer(%d) fail,error(%d)",
                    Ids(rpt.customerIDList));
}

// Goes by user id instead of customer. If one delete fails, none of the users in the list loses
// rows through this call.
int TNCustomerMgr::DeleteCustomerAndNmsUserByUserId(const std::list<int>& users) {
  return DeleteEach({"TNCustomerMgr::DeleteCustomerAndNmsUserByUserId",
                     "[TNCustomerMgr::DeleteCustomerAndNmsUserByUserId]1 TransactionOper fail",
                     "[TNCustomerMgr::DeleteCustomerAndNmsUserByUserId]2 TransactionOper fail"},
                    "DeleteCustomerAndNmsUserByUserId__WrapSql",
                    "[TNCustomerMgr::DeleteCustomerAndNmsUserByUserId]1 execute del iUserID(%d) fail,error(%d)", users);
}

// The same for user groups: the ids are bound one at a time and share one transaction.
int TNCustomerMgr::DeleteCustomerAndNmsUsergroupByUserGroupId(const std::list<int>& groups) {
  return DeleteEach(
      {"TNCustomerMgr::DeleteCustomerAndNmsUsergroupByUserGroupId",
       "[TNCustomerMgr::DeleteCustomerAndNmsUsergroupByUserGroupId]1 TransactionOper fail",
       "[TNCustomerMgr::DeleteCustomerAndNmsUsergroupByUserGroupId]2 TransactionOper fail"},
      "DeleteCustomerAndNmsUsergroupByUserGroupId__WrapSql",
      "[TNCustomerMgr::DeleteCustomerAndNmsUsergroupByUserGroupId]1 execute del iUserGroupID(%d) fail,error(%d)",
      groups);
}

// The null commit text is allowed: InTransaction replaces it with an empty one, so a failed commit
// is traced by its code with no text of this method.
int TNCustomerMgr::DeleteAutoAuthorizeAndUserByUserId(const std::list<int>& users) {
  return DeleteEach({"TNCustomerMgr::DeleteAutoAuthorizeAndUserByUserId",
                     "[TNCustomerMgr::DeleteAutoAuthorizeAndUserByUserId]1 TransactionOper fail", nullptr},
                    "DeleteAutoAuthorizeAndUserByUserId__WrapSql",
                    "[TNCustomerMgr::DeleteAutoAuthorizeAndUserByUserId]user(%d) error(%d)", users);
}

// Takes its users from an authorisation request and not from a list of ids; they are copied to int
// first because DeleteEach walks plain integers. The request's flag is not looked at: the delete
// is bound with the user id alone.
int TNCustomerMgr::DeleteAutoAuthorizeAndUser(const asncustomer::AsnCustomerAuthorizeReq& req) {
  std::vector<int> users;
  for (auto it = req.userList.begin(); it != req.userList.end(); ++it) users.push_back(static_cast<int>(*it));
  return DeleteEach(
      {"TNCustomerMgr::DeleteAutoAuthorizeAndUser", "[TNCustomerMgr::DeleteAutoAuthorizeAndUser]1 TransactionOper fail",
       "[TNCustomerMgr::DeleteAutoAuthorizeAndUser]2 TransactionOper fail"},
      "DeleteAutoAuthorizeAndUser__WrapSql",
      "[TNCustomerMgr::DeleteAutoAuthorizeAndUser]1 execute del user(%d) fail,error(%d)", users);
}
