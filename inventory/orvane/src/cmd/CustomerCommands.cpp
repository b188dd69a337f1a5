// The customer commands: add, modify, delete, the bulk addition of server
// processes, and the operation-log records clients ask for.
#include <algorithm>
#include <cstdio>
#include <map>

#include "CmdMSG.h"
#include "CmdUtil.h"
#include "CustomerReport.h"
#include "Notify.h"
#include "OperLog.h"
#include "OrvaneCmds.h"
#include "PlinthOperLog.h"
#include "PlinthSecurity.h"
#include "SatchelRight.h"
#include "StoreUtil.h"
#include "VUDOTrace.h"
#include "ZETOCheckAccess.h"
#include "ZetoCommonDBUtility.h"
#include "ZetoLogInfo.h"
#include "ZetoRes.h"
#include "ZetoTask.h"
#include "asncustomer.h"
#include "asnglobal.h"
#include "qcommon.h"
#include "qcustomer.h"

using orvane_store::Trace;
using namespace orvane_cmd;

namespace {

// Answered by the log commands when the write returns anything but 1.
constexpr uint32_t kLogFailed = 0x4101F011;

// Shared start of add, modify and delete: the caller needs the command's
// right, and these commands act for a user (the token's). False when the
// handler ends.
bool Prologue(const char* failTrace, AsnSingleReturn& result, ZetoGnlTask* task, int& user) {
  // When this returns true, retCode exists with 0 and user is the token's user, which the handlers
  // use for permissions and log records.
  const Checked c = CheckCaller(failTrace, task, ns_satchel::CallerNeed::kRight);
  if (c.nobody) return false;
  *result.retCode = 0;
  if (c.refused != 0) {
    *result.retCode = static_cast<long long>(c.refused);
    return false;
  }
  return c.User(user);
}

// Copies the plain fields. The VPN and the group are not among them; both callers follow up with
// SetVpnAndGroupFromAsn on the same record.
void ToRecord(const asncustomer::AsnCustomer& a, TNCustomerInfo& c) {
  c.m_customerId = static_cast<int>(a.customerId);
  c.m_name = a.name.str();
  c.m_abbreviation = a.abbreviation.str();
  c.m_linkman = a.linkman.str();
  c.m_phone = a.phone.str();
  c.m_email = a.email.str();
  c.m_address = a.address.str();
  c.m_zipcode = a.zipcode.str();
  c.m_memo = a.memo.str();
  c.m_linkManJob = a.linkManJob.str();
  c.m_vcn = static_cast<int>(a.vcnStatus);
}

}  // namespace

// Stores the customers, grants them to the caller and to the auto-authorised users, then answers,
// logs and notifies. The grants depend on the ids and result codes AddCustomer leaves behind, so
// nothing before that call may use a customer's id as final.
void OnAddCustomer(AsnType* reqType, AsnType* rspType, ZetoGnlTask* task) {
  auto* req = dynamic_cast<asncustomer::AsnAddCustomerReq*>(reqType);
  auto* rsp = dynamic_cast<asncustomer::AsnAddCustomerRsp*>(rspType);
  if (req == nullptr || rsp == nullptr || task == nullptr) return;
  int user = 0;
  if (!Prologue("[OnAddCustomer] CheckTokenUserValid failed.", *rsp->result, task, user)) return;

  std::map<int, std::pair<TNCustomerInfo, uint32_t>> failed;
  std::list<TNCustomerInfo> customers;
  for (auto it = req->customerList.begin(); it != req->customerList.end(); ++it) {
    TNCustomerInfo c;
    ToRecord(*it, c);
    if (it == req->customerList.begin()) Trace("[OnAddCustomer]req.customerID=%d", c.m_customerId);
    // A non-zero code keeps the customer out of AddCustomer; it is set aside with its code and
    // answered further down.
    if (uint32_t rc = TNCustomerMgr::SetVpnAndGroupFromAsn(*it, c))
      failed.emplace(c.m_customerId, std::make_pair(c, rc));
    else
      customers.push_back(c);
  }
  std::list<TNCustomerInfo> stored;
  std::list<unsigned long> results;
  // results runs parallel to customers, and both loops below walk the two in step. Reordering or
  // filtering customers after this call would pair codes with the wrong customers.
  TNCustomerMgr::AddCustomer(customers, stored, results);

  // Only the customers this request stored are authorised: a refused one
  // keeps the id the client sent (or 0), which must not be granted.
  std::list<int> added;
  {
    // The walk stops at the shorter list, so a customer without a result counts as not added. Ids
    // 21, 0, 22 with results 0, 5, 0 give added 21 and 22.
    auto r = results.begin();
    for (auto c = customers.begin(); c != customers.end() && r != results.end(); ++c, ++r)
      if (*r == 0 && c->m_customerId > 0) added.push_back(c->m_customerId);
  }
  const CmdMSG* msg = task->GetCurReqMsg();
  for (int id : added) TNCustomerMgr::InsertUserInfo(id, user, msg);
  // These users receive each new customer as well, next to the caller granted above.
  std::list<int> autoUsers;
  TNCustomerMgr::GetAllUserIsAutoAuthorize(autoUsers);
  qcustomer::QAsnCustomerAuthorizeRpt rpt;
  for (int u : autoUsers) {
    rpt.userIDList.Append()->Set(u);
    for (int id : added) TNCustomerMgr::InsertUserInfo(id, u, msg);
  }
  for (int id : added) rpt.customerIDList.Append()->Set(id);
  // The event pairs users with customers, so it is sent only when there is at least one of each.
  if (!autoUsers.empty() && !added.empty()) {
    rpt.action = 0;
    SendReliayEvent(kEventAuthorize, rpt);
    Trace("[OnAddCustomer] SendReliayEvent %d count", static_cast<int>(added.size()));
    VUDO_util::AsnTrace(&rpt, VUDO_util::GetDefaultDebugInterface());
  }

  const std::string fmt = Res("CMDCODE_CREATE_CUSTOMER", "%s");
  std::list<TNCustomerIDAndName> notice;
  // Appends id and code together, so equal positions in customerIdList and resultList belong to
  // the same customer. The log record and the notice entry are made in the same step.
  auto answer = [&](const TNCustomerInfo& c, uint32_t code) {
    rsp->customerIdList.Append()->Set(c.m_customerId);
    rsp->resultList.Append()->Set(static_cast<long long>(code));
    WriteLog(code, task, Format(fmt, {c.m_name}), user);
    TNCustomerIDAndName n;
    n.m_customerId = c.m_customerId;
    n.m_name = c.m_name;
    notice.push_back(n);
  };
  // The customers set aside are answered first, ascending by id, then those given to AddCustomer
  // in their order. The reply therefore need not follow the order of the request, and a client has
  // to match by id.
  for (const auto& [id, f] : failed) answer(f.first, f.second);
  {
    auto r = results.begin();
    for (auto c = customers.begin(); c != customers.end() && r != results.end(); ++c, ++r) {
      answer(*c, static_cast<uint32_t>(*r));
      Trace("[OnAddCustomer]rsp.customerID=%d", c->m_customerId);
    }
  }
  // unique removes adjacent repeats only, hence the sort. Auto-authorised users 7 and 3 with
  // caller 7 become 3, 7, 7 and then 3, 7, so the caller is notified once.
  std::list<int> users = autoUsers;
  users.push_back(user);
  users.sort();
  users.unique();
  NotifyAddCustomer(notice, users);
  // The overall result is success even when single customers failed; their codes are in
  // resultList.
  FillResult(*rsp->result, 0);
  // The report covers just the customers in added, in contrast to the reply, which also carries
  // the failed ones.
  std::list<TNCustomerInfo> reported;
  for (const TNCustomerInfo& c : customers)
    if (std::find(added.begin(), added.end(), c.m_customerId) != added.end()) reported.push_back(c);
  CustomerReport().SendCustomerAddEvent(reported);
}

// The bulk form answers with a message of the request's own type, filled with customers. It grants
// nothing to users and sends no notices itself.
void QOnAddCustomers(AsnType* reqType, AsnType* rspType, ZetoGnlTask* task) {
  auto* req = dynamic_cast<qcustomer::QAsnAddCustomersReq*>(reqType);
  auto* rsp = dynamic_cast<qcustomer::QAsnAddCustomersReq*>(rspType);
  if (req == nullptr || rsp == nullptr || task == nullptr) return;
  // A server process, or a user holding the right of the command's row.
  const Checked c = CheckCaller("[QOnAddCustomers] CheckTokenUserValid failed.", task, ns_satchel::CallerNeed::kRight);
  if (c.nobody) return;
  // The reply type has no result filled in here, so a refusal shows to the caller as a reply
  // without customers.
  if (c.refused != 0) {
    Trace("[QOnAddCustomers] refused: the caller holds no right to add customers");
    return;
  }
  std::list<TNCustomerInfo> customers;
  for (auto it = req->customerList.begin(); it != req->customerList.end(); ++it) {
    // The VPN and the group are not taken from the entry; the record keeps what a new
    // TNCustomerInfo holds for them.
    TNCustomerInfo c;
    c.m_customerId = static_cast<int>(it->customerId);
    c.m_name = it->name.str();
    c.m_abbreviation = it->abbreviation.str();
    c.m_linkman = it->linkman.str();
    c.m_phone = it->phone.str();
    c.m_email = it->email.str();
    c.m_address = it->address.str();
    c.m_zipcode = it->zipcode.str();
    c.m_memo = it->memo.str();
    c.m_linkManJob = it->linkManJob.str();
    c.m_vcn = -1;
    customers.push_back(c);
  }
  std::list<TNCustomerInfo> stored;
  std::list<unsigned long> results;
  TNCustomerMgr::AddCustomer(customers, stored, results);
  // The reply is built from stored, not from the customers sent, and the single result codes are
  // not passed on. A caller recognises a customer that was not stored by its absence.
  for (const TNCustomerInfo& c : stored) {
    qcustomer::QAsnCustomerInfo* e = rsp->customerList.Append();
    FillCustomer(c, *e);
    orvane_store::TraceLevel(3, "[OnAddCustomer]rsp.customerID=%d", c.m_customerId);
  }
}

namespace {

// The records of a deletion, each for the user of the current message's
// token (which replaces `userId`).
void WriteOperationLog(int userId, std::list<ZetoLogInfo>& records) {
  // The user is read again from the token instead of relying on the records. If either step fails,
  // none of the records is written.
  std::string token;
  const unsigned int checked = Plinth::CheckTokenValid(nullptr, token);
  if (checked != 0) {
    Trace("[WriteOperationLog] CheckTokenValid failed(%d).", static_cast<int>(checked));
    return;
  }
  unsigned int tokenUser = 0;
  const int rc = ZETOCheckAccess::getUserIDfromToken(token, tokenUser);
  if (rc != 0) {
    Trace("[WriteOperationLog] getUserIDfromToken failed(%d).", rc);
    return;
  }
  userId = static_cast<int>(tokenUser);
  for (ZetoLogInfo& info : records) {
    // A record made for user 12 under a token of user 15 is traced and then written for 15.
    if (info.m_uiUserID != static_cast<unsigned int>(userId)) {
      Trace("[WriteOperationLog]cmdcode %d change userid from %d to %d", info.m_iCmdID,
            static_cast<int>(info.m_uiUserID), userId);
      info.m_uiUserID = static_cast<unsigned int>(userId);
    }
    Plinth::WriteOperationLog(&info, 0);
  }
  Trace("writeDeleteCustomerOpLog finish.");
}

}  // namespace

// Uses the request type of the addition and the reply type of the deletion. The reply has no ids,
// just one code per customer in the order of the request, so a client matches by position.
void OnModifyCustomer(AsnType* reqType, AsnType* rspType, ZetoGnlTask* task) {
  auto* req = dynamic_cast<asncustomer::AsnAddCustomerReq*>(reqType);
  auto* rsp = dynamic_cast<asncustomer::AsnDeleteCustomerRsp*>(rspType);
  if (req == nullptr || rsp == nullptr || task == nullptr) return;
  int user = 0;
  if (!Prologue("[OnModifyCustomer] CheckTokenUserValid failed.", *rsp->result, task, user)) return;
  // As for a deletion, a user who is not the administrator changes only the
  // customers authorised to the user directly; one other customer in the
  // request refuses the whole request and nothing is changed.
  {
    std::list<int> ids, kept;
    for (auto it = req->customerList.begin(); it != req->customerList.end(); ++it)
      ids.push_back(static_cast<int>(it->customerId));
    // Either code ends the handler, and kept is not used. A request for customers 4 and 9 from a
    // user with direct customer 4 changes neither, whereas OnDeleteCustomer goes on with 4.
    if (uint32_t rc = ChangeableCustomers(user, ids, kept)) {
      Trace("[OnModifyCustomer] refused: customers not authorised to user %d", user);
      FillResult(*rsp->result, rc);
      return;
    }
  }
  std::list<TNCustomerInfo> customers;
  for (auto it = req->customerList.begin(); it != req->customerList.end(); ++it) {
    TNCustomerInfo c;
    ToRecord(*it, c);
    TNCustomerMgr::SetVpnAndGroupFromAsn(*it, c);
    // True for the first customer only, so a long request leaves one trace line.
    if (customers.empty()) {
      char line[64];
      std::snprintf(line, sizeof line, "[OnModifyCustomer]req.customerId=%d", c.m_customerId);
      orvane_store::TraceAtLevel(3, line);
    }
    customers.push_back(c);
  }
  std::list<unsigned long> results;
  TNCustomerMgr::ModifyCustomer(customers, results);
  const std::string fmt = Res("CMDCODE_MODIFY_CUSTOMER", "");
  std::list<TNCustomerIDAndName> notice;
  // ModifyCustomer's codes are taken in the order of customers; the loop ends with the shorter
  // list.
  auto r = results.begin();
  for (auto c = customers.begin(); c != customers.end() && r != results.end(); ++c, ++r) {
    rsp->resultList.Append()->Set(static_cast<long long>(*r));
    // Format gets the values as a plain list, so their order is part of the log text. The job
    // stands before the phone here, other than in ToRecord.
    WriteLog(static_cast<uint32_t>(*r), task,
             Format(fmt,
                    {c->m_name, c->m_abbreviation, c->m_linkman, c->m_linkManJob, c->m_phone, c->m_email, c->m_address,
                     c->m_zipcode, c->m_memo},
                    ZetoLogInfo::DESC_LEN, "sprintf_s failed at line 984"),
             user);
    TNCustomerIDAndName n;
    n.m_customerId = c->m_customerId;
    n.m_name = c->m_name;
    notice.push_back(n);
  }
  NotifyModifyCustomer(notice);
  Trace("[OnModifyCustomer]NotifyModifyCustomer %d customers", static_cast<int>(notice.size()));
  FillResult(*rsp->result, 0);
  CustomerReport().SendCustomerUpdateEvent(customers);
}

// Narrows the request to the ids the user may delete, deletes them, and then logs, notifies and
// reports with that narrowed list.
void OnDeleteCustomer(AsnType* reqType, AsnType* rspType, ZetoGnlTask* task) {
  auto* req = dynamic_cast<asncustomer::AsnDeleteCustomerReq*>(reqType);
  auto* rsp = dynamic_cast<asncustomer::AsnDeleteCustomerRsp*>(rspType);
  if (req == nullptr || rsp == nullptr || task == nullptr) return;
  int user = 0;
  if (!Prologue("[OnDeleteCustomer] CheckTokenUserValid failed.", *rsp->result, task, user)) return;
  std::map<int, std::string> names;
  std::list<int> ids;
  for (auto it = req->customerIdList.begin(); it != req->customerIdList.end(); ++it) {
    int id = static_cast<int>(static_cast<long long>(*it));
    TNCustomerInfo c;
    // The name has to be read before the deletion, for the log text written afterwards. An id that
    // cannot be read still stays in the request, just without a name.
    if (TNCustomerMgr::GetCustomerById(id, c) == 0) names[id] = c.m_name;
    ids.push_back(id);
  }
  // A user who is not the administrator deletes only the customers
  // authorised to the user directly; the others of the request are left.
  {
    std::list<int> kept;
    // ORVANE_ERR_READ_ONE alone ends the handler. The code 0x42005079 means that some ids were
    // dropped, and the work goes on with the rest: ids 4 and 9 with direct customer 4 leave 4.
    if (ChangeableCustomers(user, ids, kept) == ORVANE_ERR_READ_ONE) {
      FillResult(*rsp->result, ORVANE_ERR_READ_ONE);
      return;
    }
    // From here on ids holds the permitted customers only. The result codes below are parallel to
    // this list, not to the one the client sent.
    ids.swap(kept);
  }
  // Reached when none of the ids was permitted, and also when the request named none, even for an
  // administrator.
  if (ids.empty()) {
    FillResult(*rsp->result, 0x42005079);
    return;
  }
  std::list<unsigned long> results;
  TNCustomerMgr::DeleteCustomerList(ids, results);
  const std::string fmt = Res("CMDCODE_DEL_CUSTOMER", "%s");
  qcustomer::QAsnDeleteCustomerRpt rpt;
  std::list<ZetoLogInfo> records;
  auto r = results.begin();
  for (auto id = ids.begin(); id != ids.end() && r != results.end(); ++id, ++r) {
    rsp->resultList.Append()->Set(static_cast<long long>(*r));
    rpt.customerIDList.Append()->Set(*id);
    auto n = names.find(*id);
    // Customers whose name could not be read above appear in the log as two dashes.
    std::string text = Format(fmt, {n != names.end() ? n->second : "--"});
    // The same text serves as object and description. The records are collected here and written
    // together after the loop, so the token is checked once for all of them.
    records.push_back(Record(static_cast<uint32_t>(*r), 16, text, text, user,
                             "OnDeleteCustomer sprintf_s OperateObject failed: %d",
                             "OnDeleteCustomer sprintf_s OperateDesc failed: %d"));
  }
  WriteOperationLog(user, records);
  NotifyDeleteCustomer(ids);
  SendReliayEvent(kEventDelete, rpt);
  Trace("[OnDeleteCustomer]SendReliayEvent %d customers", static_cast<int>(rpt.customerIDList.Count()));
  // Both calls take the report that was just sent, so its id list must stay unchanged until they
  // are done.
  if (rpt.customerIDList.Count() > 0) {
    TNCustomerMgr::DeleteCustomerAndNmsUserByCustomer(rpt);
    TNCustomerMgr::DeleteCustomerAndNmsUsergroupByCustomer(rpt);
  }
  FillResult(*rsp->result, 0);
  CustomerReport().SendCustomerDeleteEvent(ids);
}

namespace {

// Shared body of the save and print records: key selects the log text, and dumpReply adds a trace
// of the reply. CheckCaller gets no trace text because the missing token is traced here in another
// way.
void OperLog(AsnType* reqType, AsnType* rspType, ZetoGnlTask* task, const char* key, bool dumpReply) {
  const Checked c = CheckCaller(nullptr, task, ns_satchel::CallerNeed::kRight);
  if (c.nobody) {
    VUDO_util::TETrace("CheckTokenValid failed\n");
    return;
  }
  // Traced before the casts, so a request of an unexpected type is still visible in the trace. The
  // null check is needed because the pointer has not been tested yet.
  if (reqType != nullptr) VUDO_util::AsnTrace(reqType, VUDO_util::GetDefaultDebugInterface());
  auto* req = dynamic_cast<asncustomer::AsnCustomerOperLogReq*>(reqType);
  auto* rsp = dynamic_cast<AsnSingleReturn*>(rspType);
  if (req == nullptr || rsp == nullptr || task == nullptr) return;
  *rsp->retCode = 0;
  if (c.refused != 0) {
    *rsp->retCode = static_cast<long long>(c.refused);
    return;
  }
  // An errorCode of 1 is answered with retCode 0 and leaves no record.
  if (static_cast<long long>(req->errorCode) == 1) return;
  int user = 0;
  if (!c.User(user)) return;
  // The client's errorCode becomes the code of the record. A return of 1 counts as written and is
  // answered as 0; any other value, 0 included, is answered as kLogFailed.
  int rc = WriteLog(static_cast<uint32_t>(static_cast<long long>(req->errorCode)), task, Res(key, ""), user);
  *rsp->retCode = rc == 1 ? 0 : static_cast<long long>(kLogFailed);
  if (dumpReply) VUDO_util::AsnTrace(rsp, VUDO_util::GetDefaultDebugInterface());
}

}  // namespace

void OnSaveCustomer(AsnType* req, AsnType* rsp, ZetoGnlTask* task) {
  OperLog(req, rsp, task, "CMDCODE_SAVE_CUSTOMER", true);
}

void OnPrintCustomer(AsnType* req, AsnType* rsp, ZetoGnlTask* task) {
  OperLog(req, rsp, task, "CMDCODE_PRINT_CUSTOMER", false);
}

void OnSaveAsOperLog(AsnType* reqType, AsnType* rspType, ZetoGnlTask* task) {
  // A client records its own "save as": any known caller, the record the
  // token user's.
  const Checked c = CheckCaller(nullptr, task, ns_satchel::CallerNeed::kToken);
  if (c.nobody) {
    VUDO_util::TETrace("CheckTokenValid failed\n");
    return;
  }
  auto* req = dynamic_cast<asncustomer::AsnSaveAsOperLogReq*>(reqType);
  auto* rsp = dynamic_cast<AsnSingleReturn*>(rspType);
  if (req == nullptr || rsp == nullptr || task == nullptr) return;
  if (c.refused != 0) {
    *rsp->retCode = static_cast<long long>(c.refused);
    return;
  }
  // The record is the token user's; only a server process names the user
  // it records for.
  int user = static_cast<int>(static_cast<long long>(req->userId));
  if (!c.IsServer() && !c.User(user)) return;
  const uint32_t code = static_cast<uint32_t>(static_cast<long long>(req->errorCode));
  // Object and description come from the request instead of a resource text, and an errorCode of 1
  // is recorded like any other, unlike in OperLog.
  ZetoLogInfo info = Record(code, 110, req->operateObject.str(), req->operateDesc.str(), user,
                            "sprintf_s failed at line 3466", "sprintf_s failed at line 3467");
  int rc = static_cast<int>(Plinth::WriteOperationLog(&info, 0));
  Trace("OnSaveAsOperLog [WriteLog]err=%d", rc);
  *rsp->retCode = rc == 1 ? 0 : static_cast<long long>(kLogFailed);
  VUDO_util::AsnTrace(rsp, VUDO_util::GetDefaultDebugInterface());
}
