// The customer reads of the client commands: every customer the token's
// user sees (with an optional filter), and their ids and names.
#include <algorithm>
#include <cerrno>
#include <array>
#include <map>
#include <string>

#include "CmdUtil.h"
#include "OperLog.h"
#include "OrvaneCmds.h"
#include "StoreUtil.h"
#include "TNCustomerMgr.h"
#include "VUDOCfgReturn.h"
#include "ZetoCommonDBUtility.h"
#include "ZetoTask.h"
#include "asncustomer.h"
#include "asnglobal.h"
#include "qcommon.h"
#include "qcustomer.h"

using orvane_store::Trace;
using namespace orvane_cmd;

namespace {

// Every condition has to hold for a customer to stay. For the VPN id and the VCN status, -1 in the
// query means no condition, so a query with vpnId -1 and vcn 2 filters on the status alone among
// the two numbers.
bool Matches(const TNCustomerInfo& c, const TEWaveQryCondition& q) {
  using M = TNCustomerMgr;
  return M::FiltrateCustomer(c.m_name, q.name) && M::FiltrateCustomer(c.m_linkman, q.linkman) &&
         M::FiltrateCustomer(c.m_phone, q.phone) && M::FiltrateCustomer(c.m_email, q.email) &&
         M::FiltrateCustomer(c.m_address, q.address) && M::FiltrateCustomer(c.m_zipcode, q.zipcode) &&
         M::FiltrateCustomer(c.m_memo, q.memo) && M::FiltrateCustomer(c.m_linkManJob, q.linkManJob) &&
         M::FiltrateCustomer(c.m_abbreviation, q.abbreviation) && (q.vpnId == -1 || c.m_iVpnID == q.vpnId) &&
         (q.vcn == -1 || c.m_vcn == q.vcn);
}

// Gives the text conditions as pointers into q, so that clearing and wildcard completion run over
// the same nine members. A new text condition has to be added here and in Matches; the array size
// changes with it.
std::array<std::string*, 9> Texts(TEWaveQryCondition& q) {
  return {&q.name, &q.linkman, &q.phone, &q.email, &q.address, &q.zipcode, &q.memo, &q.linkManJob, &q.abbreviation};
}

// Overwrites every character of the text conditions before emptying them.
void ClearQryCondition(TEWaveQryCondition& q) {
  for (std::string* s : Texts(q)) {
    std::fill(s->begin(), s->end(), static_cast<char>(0xCC));
    s->clear();
  }
  q.flag = 0;
}

// A text condition without wildcard matches every value that contains it.
void WildcardQryCondition(TEWaveQryCondition& q) {
  // Changes the conditions in place, so it has to run after they are filled from the request and
  // before Matches reads them.
  for (std::string* s : Texts(q)) TNCustomerMgr::initialReqString(*s);
}

}  // namespace

void OnGetAllCustomer(AsnType* reqType, AsnType* rspType, ZetoGnlTask* task) {
  auto* req = dynamic_cast<asncustomer::AsnGetAllCustomerReq*>(reqType);
  auto* rsp = dynamic_cast<asncustomer::AsnGetAllCustomerRsp*>(rspType);
  if (req == nullptr || rsp == nullptr || task == nullptr) {
    Trace("[OnGetAllCustomer]Input para invalid");
    return;
  }
  // The read needs more than a token here: the caller is checked for kRight, while the name-only
  // read below asks for kToken.
  const Checked c = CheckCaller("[OnGetAllCustomer] CheckTokenUserValid failed.", task, ns_satchel::CallerNeed::kRight);
  if (!c.Admits(*rsp->result)) return;
  *rsp->result->retCode = 0;
  int user = 0;
  // Without a token user the handler ends: retCode 0, isSuccess false.
  if (!c.User(user)) return;
  std::list<TNCustomerInfo> all;
  int rc = TNCustomerMgr::GetAllCustomer(all, user);
  // A missing store interface is answered as success with the customers read so far, not as an
  // error.
  if (static_cast<uint32_t>(rc) == ORVANE_ERR_NO_INTERFACE) rc = 0;
  if (req->customerInfo) {
    TEWaveQryCondition q;
    // Both numbers start as "no condition"; ClearQryCondition resets only the texts and the flag
    // and leaves them alone.
    q.vpnId = -1;
    q.vcn = -1;
    ClearQryCondition(q);
    TNCustomerMgr::Asn2EmsQryCondition(req, q);
    WildcardQryCondition(q);
    // Filtering comes before the loop below, so the reply and the log text name the same
    // customers.
    all.remove_if([&q](const TNCustomerInfo& c) { return !Matches(c, q); });
  }
  std::string log = Res("CMDCODE_GET_CUSTOM_INFO");
  // The text and its terminator must fit the 4096-byte log buffer.
  if (log.size() > 4095) {
    Trace("memcpy_s failed at line 396 errno: %d", ERANGE);
    log.resize(4095);
  }
  bool first = true;
  for (const TNCustomerInfo& c : all) {
    FillCustomer(c, *rsp->customerList.Append());
    // The length limit concerns the log text only: once it is full, customers are still added to
    // the reply.
    AppendNameToLogText(first, log, c.m_name);
    first = false;
  }
  VUDO_util::CfgFillRspRslt(static_cast<uint32_t>(rc), *rsp->result);
  Trace("[OnGetAllCustomer]err=%d", rc);
  // The record is written for a failed read too, with the store's code as its error code.
  WriteLog_subType(16, static_cast<uint32_t>(rc), task, log, user);
}

void OnGetAllCustomerName(AsnType* reqType, AsnType* rspType, ZetoGnlTask* task) {
  auto* rsp = dynamic_cast<asncustomer::AsnGetAllCustomerNameRsp*>(rspType);
  if (reqType == nullptr || rsp == nullptr || task == nullptr) return;
  // A token is enough for ids and names, and this handler writes no operation-log record.
  const Checked c = CheckCaller("[OnGetAllCustomerName] CheckTokenUserValid failed.", task, ns_satchel::CallerNeed::kToken);
  if (c.nobody) return;
  int user = 0;
  // Without a token user the handler ends, the reply untouched.
  if (c.refused != 0 || !c.User(user)) return;
  std::list<TNCustomerInfo> all;
  int rc = TNCustomerMgr::GetAllCustomer(all, user);
  // The missing interface becomes 0 before the result is filled, so the client sees success and
  // the trace at the end shows 0 as well.
  if (static_cast<uint32_t>(rc) == ORVANE_ERR_NO_INTERFACE) rc = 0;
  FillResult(*rsp->result, static_cast<uint32_t>(rc));
  for (const TNCustomerInfo& c : all) {
    asncustomer::AsnCustomerIdAndName* e = rsp->customerIdAndNameList.Append();
    e->customerId = c.m_customerId;
    e->name = c.m_name;
  }
  Trace("[OnGetAllCustomerName]rsp.result=%d", rc);
}

namespace {

// The pattern of the id/name look-ups: the store's code (0x42008126 as 0)
// and every (id, name) pair; `errTrace` ("[<handler>]err=%d") is traced with
// the store's code.
template <class Rsp, class Pair>
void AnswerPairs(Rsp& rsp, int rc, const std::list<TNCustomerIDAndName>& out, const char* errTrace) {
  // Traced before the code is changed, so the trace still shows a missing interface that the reply
  // answers as 0. The text is used as a printf format and has to take exactly one int.
  Trace(errTrace, rc);
  if (static_cast<uint32_t>(rc) == ORVANE_ERR_NO_INTERFACE) rc = 0;
  FillResult(*rsp.result, static_cast<uint32_t>(rc));
  for (const TNCustomerIDAndName& p : out) {
    Pair* e = rsp.customerIdAndNameList.Append();
    e->customerId = p.m_customerId;
    e->name = p.m_name;
  }
}

// Copies the ids of a request list into plain ints, keeping order and duplicates; Pick relies on
// both to answer per requested id.
template <class List>
std::list<int> Ids(const List& l) {
  std::list<int> ids;
  // The element is converted to long long first and then narrowed, so an id is expected to fit an
  // int.
  for (auto it = l.begin(); it != l.end(); ++it) ids.push_back(static_cast<int>(static_cast<long long>(*it)));
  return ids;
}

}  // namespace

void OnGetCustomerName(AsnType* reqType, AsnType* rspType, ZetoGnlTask* task) {
  auto* req = dynamic_cast<asncustomer::AsnGetCustomerNameReq*>(reqType);
  auto* rsp = dynamic_cast<asncustomer::AsnGetCustomerNameRsp*>(rspType);
  if (req == nullptr || rsp == nullptr || task == nullptr) return;
  const Checked c = CheckCaller("[OnGetCustomerName] CheckTokenUserValid failed.", task, ns_satchel::CallerNeed::kRight);
  if (!c.Admits(*rsp->result)) return;
  *rsp->result->retCode = 0;
  std::list<int> ids = Ids(req->customerIdList);
  std::list<TNCustomerIDAndName> out;
  // The ids go to the store as the client sent them. Unlike OnGetCustomer, this look-up does not
  // go through the list of customers visible to the user.
  int rc = TNCustomerMgr::GetCustomerNameByID(out, ids);
  AnswerPairs<asncustomer::AsnGetCustomerNameRsp, asncustomer::AsnCustomerIdAndName>(*rsp, rc, out,
                                                                                     "[OnGetCustomerName]err=%d");
}

// The same look-up as OnGetCustomerName with the qcustomer message types, and with a token as the
// only need. AnswerPairs is a template because the two message families have separate pair types.
void OnGetCustomerNameEx(AsnType* reqType, AsnType* rspType, ZetoGnlTask* task) {
  auto* req = dynamic_cast<qcustomer::QAsnGetCustomersNameReq*>(reqType);
  auto* rsp = dynamic_cast<qcustomer::QAsnGetCustomersNameRsp*>(rspType);
  if (req == nullptr || rsp == nullptr || task == nullptr) return;
  const Checked c = CheckCaller("[OnGetCustomerNameEx] CheckTokenValid failed.", task, ns_satchel::CallerNeed::kToken);
  if (!c.Admits(*rsp->result)) return;
  std::list<int> ids = Ids(req->customerIdList);
  std::list<TNCustomerIDAndName> out;
  int rc = TNCustomerMgr::GetCustomerNameByID(out, ids);
  AnswerPairs<qcustomer::QAsnGetCustomersNameRsp, qcustomer::QAsnCustomerIdAndName>(*rsp, rc, out,
                                                                                    "[OnGetCustomerNameEx]err=%d");
}

// The reverse look-up, from names to ids. The answer uses the same id and name pairs, so the
// client can match each id to the name it asked for.
void QOnGetCustomerID(AsnType* reqType, AsnType* rspType, ZetoGnlTask* task) {
  auto* req = dynamic_cast<qcustomer::QAsnGetCustomersIDReq*>(reqType);
  auto* rsp = dynamic_cast<qcustomer::QAsnGetCustomersIDRsp*>(rspType);
  if (req == nullptr || rsp == nullptr || task == nullptr) return;
  const Checked c = CheckCaller("[QOnGetCustomerID] CheckTokenUserValid failed.", task, ns_satchel::CallerNeed::kToken);
  if (!c.Admits(*rsp->result)) return;
  std::list<std::string> names;
  for (auto it = req->customerNameList.begin(); it != req->customerNameList.end(); ++it) names.push_back(it->str());
  std::list<TNCustomerIDAndName> out;
  int rc = TNCustomerMgr::GetCustomerIDByName(out, names);
  AnswerPairs<qcustomer::QAsnGetCustomersIDRsp, qcustomer::QAsnCustomerIdAndName>(*rsp, rc, out,
                                                                                  "[QOnGetCustomerID]err=%d");
}

namespace {

// Customers of the visible list, per requested id in request order (an id
// asked twice answers twice; an id not visible is left out).
std::list<TNCustomerInfo> Pick(const std::list<TNCustomerInfo>& visible, const std::list<int>& ids) {
  std::map<int, const TNCustomerInfo*> byId;
  // emplace keeps the first customer when an id occurs twice. The map holds pointers into the
  // visible list, which stays unchanged until the copies are made.
  for (const TNCustomerInfo& c : visible) byId.emplace(c.m_customerId, &c);
  std::list<TNCustomerInfo> out;
  for (int id : ids) {
    auto f = byId.find(id);
    if (f != byId.end()) out.push_back(*f->second);
  }
  return out;
}

}  // namespace

namespace {
// Declared ahead because OnGetCustomer uses it before its definition; both unnamed namespace
// blocks are the same namespace within one source.
void GetCustomerCommon(const asncustomer::AsnGetCustomerReq& req, asncustomer::AsnGetCustomerRsp& rsp,
                       ZetoGnlTask* task, bool byGroup, int owner, int logUser);
}  // namespace

void OnGetCustomer(AsnType* reqType, AsnType* rspType, ZetoGnlTask* task) {
  auto* req = dynamic_cast<asncustomer::AsnGetCustomerReq*>(reqType);
  auto* rsp = dynamic_cast<asncustomer::AsnGetCustomerRsp*>(rspType);
  if (req == nullptr || rsp == nullptr || task == nullptr) return;
  const Checked c = CheckCaller("[OnGetCustomer] CheckTokenUserValid failed.", task, ns_satchel::CallerNeed::kRight);
  if (c.nobody) return;
  Trace("[OnGetCustomer]begin");
  if (!c.Admits(*rsp->result)) return;
  *rsp->result->retCode = 0;
  // A client reads the customers its token's user sees: the request's
  // userId is the client's word only. A verified server process reads for
  // the user its request names, and there is no token user to log.
  int user = 0;
  // The token's user is tried first, so the userId of the request counts only when there is no
  // token user and the caller is a server process. In that case -1 as the log user suppresses the
  // operation-log record.
  if (c.User(user))
    GetCustomerCommon(*req, *rsp, task, false, user, user);
  else if (c.IsServer())
    GetCustomerCommon(*req, *rsp, task, false, static_cast<int>(req->userId), -1);
  Trace("[OnGetCustomer]end");
}

namespace {

// The customers of `owner` (a user, or with `byGroup` a user group) of
// those the request names; logged for `logUser` unless it is negative.
void GetCustomerCommon(const asncustomer::AsnGetCustomerReq& req, asncustomer::AsnGetCustomerRsp& rsp,
                       ZetoGnlTask* task, bool byGroup, int owner, int logUser) {
  std::list<TNCustomerInfo> visible;
  // With byGroup the owner is a user group id and the Ex read is used; otherwise it is a user id.
  // Mixing them up would read the customers of an unrelated owner.
  int rc = byGroup ? TNCustomerMgr::GetAllCustomerEx(visible, owner) : TNCustomerMgr::GetAllCustomer(visible, owner);
  // A failed read does not end the function: the reply carries the code with whatever customers
  // were read, and the log record gets the code too.
  if (rc != 0)
    Trace(byGroup ? "[OnGetCustomerandUsergroup]GetAllCustomerEx failed ,error(%d)"
                  : "[OnGetCustomer]GetAllCustomer failed ,error(%d)",
          rc);
  std::string log = Res("CMDCODE_GET_CUSTOM_INFO");
  bool first = true;
  // Pick returns copies, so the id list, a temporary that is gone before the loop body runs, is no
  // longer needed.
  for (const TNCustomerInfo& c : Pick(visible, Ids(req.customerIdList))) {
    FillCustomer(c, *rsp.customerList.Append());
    // The names are not limited here as in OnGetAllCustomer; the copy in Record cuts the text to
    // the description field.
    if (!first) log += ", ";
    log += c.m_name;
    first = false;
  }
  VUDO_util::CfgFillRspRslt(static_cast<uint32_t>(rc), *rsp.result);
  if (logUser >= 0) WriteLog_subType(16, static_cast<uint32_t>(rc), task, log, logUser);
}

}  // namespace

// Passes the request's userId as a user group id. It has no row in the command table and is
// reached by direct calls.
void OnGetCustomerandUsergroup(AsnType* reqType, AsnType* rspType, ZetoGnlTask* task) {
  auto* req = dynamic_cast<asncustomer::AsnGetCustomerReq*>(reqType);
  auto* rsp = dynamic_cast<asncustomer::AsnGetCustomerRsp*>(rspType);
  if (req == nullptr || rsp == nullptr || task == nullptr) return;
  Trace("[OnGetCustomerandUsergroup]begin");
  // The log names the user of the command that asks (when it has one).
  int logUser = -1;
  // The check only serves to find a user for the log; its outcome is not written to the reply, and
  // no trace text is given for a failure.
  const Checked c = CheckCaller(nullptr, task, ns_satchel::CallerNeed::kToken);
  // After a failed User call the value is set back to -1, which GetCustomerCommon takes as "no log
  // record".
  if (!c.nobody && !c.User(logUser)) logUser = -1;
  GetCustomerCommon(*req, *rsp, task, true, static_cast<int>(req->userId), logUser);
  Trace("[OnGetCustomerandUsergroup]end");
}

void OnGetCustomerEx(AsnType* reqType, AsnType* rspType, ZetoGnlTask* task) {
  auto* req = dynamic_cast<qcustomer::QAsnGetCustomersInfoReq*>(reqType);
  auto* rsp = dynamic_cast<qcustomer::QAsnGetCustomersInfoRsp*>(rspType);
  if (req == nullptr || rsp == nullptr || task == nullptr) return;
  // Server processes name the user in the request and without ids read
  // every customer: server processes only.
  const Checked c = CheckCaller("[OnGetCustomerEx] CheckTokenUserValid failed.", task, ns_satchel::CallerNeed::kServer);
  if (!c.Admits(*rsp->result)) return;
  // Used only when the request names ids; without ids the administrator's view is read instead.
  int user = static_cast<int>(static_cast<long long>(req->userId));
  std::list<int> ids = Ids(req->customerIdList);
  std::list<TNCustomerInfo> customers;
  int rc = 0;
  if (ids.empty()) {
    if (ZetoCommonDBUtility::Instance() == nullptr) return;
    // The administrator's id stands in for the user, so the answer does not depend on the userId
    // in the request.
    rc = TNCustomerMgr::GetAllCustomer(customers, static_cast<int>(ZetoCommonDBUtility::GetAdminID()));
    if (rc != 0) {
      orvane_store::TraceLevel(3, "[OnGetCustomerEx]IDList GetAllCustomer failed,error=%d", rc);
      // A failed read of the whole list answers its code with no customers, even if some had been
      // read.
      customers.clear();
    }
  } else {
    // Per requested id, in request order, the first customer of that id: an
    // id asked twice is answered twice.
    std::list<TNCustomerInfo> visible;
    rc = TNCustomerMgr::GetAllCustomer(visible, user);
    if (rc != 0)
      orvane_store::TraceLevel(3, "[OnGetCustomerEx]GetAllCustomer failed,error=%d", rc);
    customers = Pick(visible, ids);
  }
  // The two filters add up: with both on, a customer stays only with a VPN id other than -1 and
  // the VCN status 2. They run after Pick, so a requested id can still drop out here.
  if (req->ovpn) customers.remove_if([](const TNCustomerInfo& c) { return c.m_iVpnID == -1; });
  if (req->vcn) customers.remove_if([](const TNCustomerInfo& c) { return c.m_vcn != 2; });
  for (const TNCustomerInfo& c : customers) {
    qcustomer::QAsnCustomerInfo* e = rsp->customerList.Append();
    FillCustomer(c, *e);
    // The two fields are written here only from 1 upwards, so a customer with VPN id -1 or VCN
    // status 0 leaves them as they were.
    if (c.m_iVpnID >= 1) *e->ovpnID = c.m_iVpnID;
    if (c.m_vcn >= 1) *e->vcn = c.m_vcn;
  }
  // The store's code goes out unchanged here; a missing interface is not turned into 0 as in the
  // other reads.
  VUDO_util::CfgFillRspRslt(static_cast<uint32_t>(rc), *rsp->result);
  orvane_store::TraceLevel(3, "[OnGetCustomerEx]rsp.result=%d", rc);
}
