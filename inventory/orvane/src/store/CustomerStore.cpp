// Customers: validation, the add/modify/update/delete paths and the reads,
// all through the database module's interface.
#include <cstring>
#include <vector>

#include "AsnOcts.h"
#include "CmdMSG.h"
#include "DaoTrace.h"
#include "DaoTransaction.h"
#include "PlinthDb.h"
#include "StoreUtil.h"
#include "TNCustomerMgr.h"
#include "ZetoCommonDBUtility.h"
#include "ZetoTask.h"
#include "asncustomer.h"
#include "VUDOTrace.h"
#include "quillet.h"
#include "securec.h"

using namespace orvane_store;

namespace {

// Refuses a customer of a request whose name an earlier one of the same
// request has: its id is cleared and ORVANE_ERR_NAME_EXISTS is its result.
bool RefusedAsNamedEarlier(std::list<TNCustomerInfo>& customers, std::list<TNCustomerInfo>::iterator it,
                           std::list<unsigned long>& results) {
  // The scan stops before the customer itself, so the first holder of a name goes on and the later
  // ones are refused: of A, B, A the third is. An earlier customer counts even if it was refused
  // itself, since it is still in the list. On true the result has been pushed already, so the
  // caller must go to the next customer without pushing another.
  for (auto p = customers.begin(); p != it; ++p)
    if (p->m_name == it->m_name) {
      it->m_customerId = 0;
      results.push_back(ORVANE_ERR_NAME_EXISTS);
      return true;
    }
  return false;
}

// The phone alphabet: the ten digits, the space, the parentheses, #, *, - and +.
const char kPhoneAlphabet[] = "012345 6789()#*- +";

// Chooses the lowest free VPN id and stores the customer in one transaction
// that holds the database's VPN-id lock row, so that no other process picks
// the same value before this insert is committed. The database module begins
// the transaction under its customer lock, as its other customer writes take
// that lock before the database's own.
uint32_t ChooseVpnIdUnderLockRow(TNCustomerInfo& chosen) {
  dao::CSqlSession s;  // this thread's connection: inside the transaction
  // The lock row is updated before the ids are read. In the reverse order two processes could both
  // read 7 as the lowest free id before either has stored it.
  if (int rc = Code(s.Update(G("LockVpnIds__ExecSql"), dao::no_param))) return static_cast<uint32_t>(rc);
  int vpn = -1;
  if (int rc = TNCustomerMgr::GetAssignedOVpnId("iVpnID", "InventoryDB..tCustomer", vpn))
    return static_cast<uint32_t>(rc);
  // The customer is written to after both steps have succeeded; until then it still carries
  // kAssignVpnId.
  chosen.m_iVpnID = vpn;
  return 0;
}

uint32_t AddWithNewVpnId(NMLDataBaseAccessIF* db, TNCustomerInfo& c) {
  uint32_t rc = db->AddCustomerInTransaction(c, ChooseVpnIdUnderLockRow);
  // A failed insert may leave the marker kAssignVpnId or a number that was chosen but not stored.
  // Setting -1 keeps both from being taken for the customer's id.
  if (rc != 0) c.m_iVpnID = -1;
  return rc;
}

// The same for a modified customer asking for a new VPN id: the choice and
// the update share the lock row, so that a concurrent add or modify cannot
// take the same value before this update is committed.
uint32_t UpdateWithNewVpnId(NMLDataBaseAccessIF* db, TNCustomerInfo& c) {
  uint32_t rc = db->UpdateCustomerInTransaction(c, ChooseVpnIdUnderLockRow);
  if (rc != 0) c.m_iVpnID = -1;
  return rc;
}

}  // namespace

// The search texts can hold people's names, phones and addresses, so they are wiped before their
// memory is released. A string member added to the condition has to be added to this list too, or
// it is released unwiped.
TEWaveQryCondition::~TEWaveQryCondition() {
  for (std::string* s : {&name, &linkman, &phone, &email, &address, &zipcode, &memo, &linkManJob, &abbreviation})
    SecureWipe(*s);
}

// The first rule broken decides the code, so a customer with several faults gets one answer. Only
// the name is mandatory; the other texts may be empty. The limits count bytes, not characters: 192
// bytes hold 64 characters of three bytes each.
uint32_t TNCustomerMgr::VerifyCustomer(const TNCustomerInfo& c) {
  if (c.m_name.empty()) return ORVANE_ERR_NAME_EMPTY;
  if (c.m_name.size() > 192) return ORVANE_ERR_NAME_LONG;
  if (c.m_abbreviation.size() > 96) return ORVANE_ERR_ABBREVIATION_LONG;
  if (c.m_linkman.size() > 48) return ORVANE_ERR_LINKMAN_LONG;
  if (c.m_linkManJob.size() > 48) return ORVANE_ERR_LINKMANJOB_LONG;
  if (c.m_phone.size() > 96) return ORVANE_ERR_PHONE_LONG;
  // strchr also finds the terminator of the alphabet, so a zero byte inside the phone would count
  // as allowed if it were not tested first. An empty phone passes, as the loop has nothing to look
  // at.
  for (char ch : c.m_phone)
    if (ch == '\0' || std::strchr(kPhoneAlphabet, ch) == nullptr) return ORVANE_ERR_PHONE_CHAR;
  if (c.m_email.size() > 48) return ORVANE_ERR_EMAIL_LONG;
  if (c.m_address.size() > 150) return ORVANE_ERR_ADDRESS_LONG;
  if (c.m_memo.size() > 255) return ORVANE_ERR_MEMO_LONG;
  if (c.m_zipcode.size() > 96) return ORVANE_ERR_ZIPCODE_LONG;
  return 0;
}

// The values -1 and 0 pass without a query, so several customers may carry them. The comparison
// does not ask whose row holds an id: a customer already stored would find its own id in use. The
// check therefore fits AddCustomer, where the customer has no row yet, and not the modify path.
uint32_t TNCustomerMgr::VerifyVPNID(const TNCustomerInfo& c) {
  if (c.m_iVpnID == -1 || c.m_iVpnID == 0) return 0;
  OrigFuncTraceGuard guard(__FILE__, __LINE__, "TNCustomerMgr::VerifyVPNID");
  guard.TraceSql("select iVpnID from tCustomer");
  if (!IsEnableXDAOCode()) return 0;
  dao::CSqlSession s;
  dao::CExecResult r;
  dao::CExecStatus st = s.Select(G("VerifyVPNID__ExecSql"), dao::no_param, r);
  if (int rc = Code(st)) return static_cast<uint32_t>(rc);
  while (r.FetchNextRow()) {
    int v = 0;
    r >> v;
    if (v == c.m_iVpnID) return ORVANE_ERR_VPN_USED;
  }
  return 0;
}

// The number -1 has two meanings here. In the request it asks for a new VPN id and becomes
// kAssignVpnId; in the customer it means that no id was given, which is what an absent field
// leaves. Another number, say 12, is taken as it stands. The add and modify paths test for
// kAssignVpnId to choose the locked transaction.
uint32_t TNCustomerMgr::SetVpnAndGroupFromAsn(const asncustomer::AsnCustomer& asn, TNCustomerInfo& c) {
  c.m_iVpnID = -1;
  c.m_iGroupID = -1;
  if (asn.ovpnID) {
    int v = static_cast<int>(*asn.ovpnID.get());
    if (v == -1) {
      // A free value must exist now; the one stored is chosen at the insert.
      int found = -1;
      // The number found is dropped, as another process may take it before the insert. A failure
      // ends the call with the VPN id still -1 and the group not yet read.
      if (int rc = GetAssignedOVpnId("iVpnID", "InventoryDB..tCustomer", found)) return static_cast<uint32_t>(rc);
      c.m_iVpnID = kAssignVpnId;
    } else {
      c.m_iVpnID = v;
    }
  }
  if (asn.customerGroupID) c.m_iGroupID = static_cast<int>(*asn.customerGroupID.get());
  return 0;
}

// The copy ends at the first zero byte or at the length, whichever comes first: the five bytes
// "ab", zero, "cd" give "ab". The length bound is needed for octets that carry no terminator.
void TNCustomerMgr::GetStdString(const AsnOcts& octs, std::string& out) {
  const char* d = octs.data();
  size_t n = 0;
  while (n < octs.Len() && d[n] != '\0') ++n;
  out.assign(d, n);
}

// Fields that are empty or absent in the request leave the condition as it was, so the caller's
// initial values stand for "not asked". A null request or one without customer data changes
// nothing.
void TNCustomerMgr::Asn2EmsQryCondition(const asncustomer::AsnGetAllCustomerReq* req, TEWaveQryCondition& cond) {
  if (req == nullptr || !req->customerInfo) return;
  const asncustomer::AsnCustomer& c = *req->customerInfo.get();
  struct Pair {
    const AsnOcts* from;
    std::string* to;
  } pairs[] = {{&c.name, &cond.name},   {&c.linkman, &cond.linkman},       {&c.phone, &cond.phone},
               {&c.email, &cond.email}, {&c.address, &cond.address},       {&c.zipcode, &cond.zipcode},
               {&c.memo, &cond.memo},   {&c.linkManJob, &cond.linkManJob}, {&c.abbreviation, &cond.abbreviation}};
  for (const Pair& p : pairs)
    if (!p.from->empty()) GetStdString(*p.from, *p.to);
  if (c.ovpnID) cond.vpnId = static_cast<int>(*c.ovpnID.get());
  int vcn = static_cast<int>(c.vcnStatus);
  // A status outside -1 to 2, for instance 5, is ignored, and the condition keeps its earlier
  // value.
  if (vcn >= -1 && vcn <= 2) cond.vcn = vcn;
}

// Matches the whole text against a pattern in which * stands for any run of bytes, also an empty
// one, and ? for exactly one. It works without recursion by returning to the latest star on a
// mismatch. With "abcbd" and "a*bd" the star first takes nothing, b matches and d fails on c; the
// star then takes "b", then "bc", after which "bd" fits and the result is true.
bool TNCustomerMgr::IsNameMeetingRequire(const std::string& text, const std::string& pattern) {
  if (pattern.empty()) return true;
  size_t t = 0, p = 0, star = std::string::npos, mark = 0;
  while (t < text.size()) {
    // A star in the pattern is kept out of the literal comparison. Otherwise a text beginning with
    // * would use up the star as a plain character, and "*x" would fail against "*".
    if (p < pattern.size() && (pattern[p] == '?' || (pattern[p] != '*' && pattern[p] == text[t]))) {
      ++t;
      ++p;
    } else if (p < pattern.size() && pattern[p] == '*') {
      // The star starts with an empty run, with mark as the place in the text where the rest of
      // the pattern is tried. Remembering the latest star is enough, because it can absorb
      // whatever an earlier one would have taken by growing.
      star = p++;
      mark = t;
    } else if (star != std::string::npos) {
      // The run of the star grows by one byte, and the pattern is tried again from just behind the
      // star.
      p = star + 1;
      t = ++mark;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  // Stars left over match the empty rest. Anything else left means the text was too short, as with
  // "ab" against "abc".
  return p == pattern.size();
}

bool TNCustomerMgr::FiltrateCustomer(const std::string& text, const std::string& pattern) {
  return pattern.empty() || IsNameMeetingRequire(text, pattern);
}

void TNCustomerMgr::initialReqString(std::string& text) {
  // A plain word becomes a search for a part of the text: "north" turns into "*north*". A text
  // with a wildcard of its own is kept, so "nor*" still has to match from the beginning. An empty
  // text stays empty, which the filter accepts for all customers.
  if (!text.empty() && text.find_first_of("*?") == std::string::npos) text = "*" + text + "*";
}

// The comparison is exact and case-sensitive. When nothing matches, the found customer is left
// untouched.
bool TNCustomerMgr::FindCustomerInListByName(const std::list<TNCustomerInfo>& customers, const std::string& name,
                                             TNCustomerInfo& found) {
  for (const TNCustomerInfo& c : customers)
    if (c.m_name == name) {
      found = c;
      return true;
    }
  return false;
}

// Once the stored customers are read, each customer gets exactly one result, in request order, so
// the caller can pair them by position. The stored list does not line up with the results: it
// receives the existing row for a name already taken and the row read back after an insert, and
// nothing for the other refusals. Without a database module the results stay empty.
void TNCustomerMgr::AddCustomer(std::list<TNCustomerInfo>& customers, std::list<TNCustomerInfo>& stored,
                                std::list<unsigned long>& results) {
  results.clear();
  NMLDataBaseAccessIF* db = DbInterface();
  if (db == nullptr) return;
  std::list<TNCustomerInfo> all;
  uint32_t rc = db->GetAllCustomer(all);
  // ORVANE_ERR_NO_INTERFACE from this read stands for an empty table and must not stop the loop,
  // or the first customer could never be added.
  if (rc != 0 && rc != ORVANE_ERR_NO_INTERFACE) {
    for (size_t i = 0; i < customers.size(); ++i) results.push_back(rc);
    Trace("[TNCustomerMgr::GetAllCustomer] failed.error=%d,", static_cast<int>(rc));
    return;
  }
  for (auto it = customers.begin(); it != customers.end(); ++it) {
    TNCustomerInfo& c = *it;
    TNCustomerInfo existing;
    // The list of stored customers was read before the loop and does not grow with the inserts
    // below. A name repeated within the request is therefore caught by RefusedAsNamedEarlier and
    // not here.
    if (FindCustomerInListByName(all, c.m_name, existing)) {
      c.m_customerId = 0;
      results.push_back(ORVANE_ERR_NAME_EXISTS);
      stored.push_back(existing);
      Trace("[FindCustomerInListByName] name is exist.");
      continue;
    }
    if (RefusedAsNamedEarlier(customers, it, results)) continue;
    if (uint32_t v = VerifyCustomer(c)) {
      c.m_customerId = 0;
      results.push_back(v);
      Trace("[VerifyCustomer] failed.");
      continue;
    }
    if (uint32_t v = VerifyVPNID(c)) {
      results.push_back(v);
      Trace("[VerifyVPNID] failed.");
      continue;
    }
    // The module's own code goes to the trace, while the caller gets the general
    // ORVANE_ERR_ADD_REFUSED.
    if (uint32_t a = c.m_iVpnID == kAssignVpnId ? AddWithNewVpnId(db, c) : db->AddCustomer(c)) {
      c.m_customerId = 0;
      Trace("[AddCustomer] failed. error=%d", static_cast<int>(a));
      results.push_back(ORVANE_ERR_ADD_REFUSED);
      continue;
    }
    TNCustomerInfo back;
    // The row is read back for the id it has in the database. The insert has already succeeded, so
    // the result is 0 even if this read finds nothing; the customer then keeps the id it came
    // with.
    if (db->GetCustomerByName(c.m_name, back) == 0) {
      c.m_customerId = back.m_customerId;
      stored.push_back(back);
    }
    results.push_back(0);
  }
}

// Results are appended to what the list already holds, unlike in AddCustomer, which clears it.
// Here an empty table also ends the call, its code being given to each customer, since there is
// nothing to modify.
void TNCustomerMgr::ModifyCustomer(std::list<TNCustomerInfo>& customers, std::list<unsigned long>& results) {
  NMLDataBaseAccessIF* db = DbInterface();
  if (db == nullptr) return;
  std::list<TNCustomerInfo> all;
  uint32_t rc = db->GetAllCustomer(all);
  if (rc != 0) {
    for (size_t i = 0; i < customers.size(); ++i) results.push_back(rc);
    return;
  }
  for (auto it = customers.begin(); it != customers.end(); ++it) {
    TNCustomerInfo& c = *it;
    TNCustomerInfo existing;
    // The name may belong to the customer itself. If id 5 holds "North", id 5 may keep the name
    // while id 6 may not take it.
    if (FindCustomerInListByName(all, c.m_name, existing) && existing.m_customerId != c.m_customerId) {
      results.push_back(ORVANE_ERR_NAME_EXISTS);
      continue;
    }
    if (RefusedAsNamedEarlier(customers, it, results)) continue;
    if (uint32_t v = VerifyCustomer(c)) {
      results.push_back(v);
      continue;
    }
    // A customer asking for a new VPN id gets the lowest free one with its
    // update, under the lock row.
    if ((c.m_iVpnID == kAssignVpnId ? UpdateWithNewVpnId(db, c) : db->UpdateCustomer(c)) != 0) {
      results.push_back(ORVANE_ERR_UPDATE_REFUSED);
      continue;
    }
    TNCustomerInfo back;
    if (db->GetCustomerByName(c.m_name, back) == 0) c.m_customerId = back.m_customerId;
    results.push_back(0);
  }
}

// Updates or adds by name, looking among the customers the user may see. The return value is 0
// even when the first read fails, so the outcome has to be taken from the results. The names list
// gets an entry for each success alone and can be shorter than the results.
int TNCustomerMgr::UpdateCustomer(std::list<TNCustomerInfo>& customers, std::list<unsigned long>& results,
                                  std::list<TNCustomerIDAndName>& names, int userId, ZetoGnlTask* task) {
  std::list<TNCustomerInfo> visible;
  int rc = GetAllCustomer(visible, userId);
  if (rc != 0) {
    for (size_t i = 0; i < customers.size(); ++i) results.push_back(static_cast<unsigned long>(rc));
    return 0;
  }
  NMLDataBaseAccessIF* db = DbInterface();
  if (db == nullptr) return 0;
  for (auto it = customers.begin(); it != customers.end(); ++it) {
    TNCustomerInfo& c = *it;
    if (RefusedAsNamedEarlier(customers, it, results)) continue;
    if (uint32_t v = VerifyCustomer(c)) {
      results.push_back(v);
      continue;
    }
    TNCustomerInfo seen;
    if (FindCustomerInListByName(visible, c.m_name, seen)) {
      // The id of the stored row goes into a copy, so a refused update leaves the id in the
      // caller's customer unchanged.
      TNCustomerInfo update = c;
      update.m_customerId = seen.m_customerId;
      // The database module's refusal is the customer's result, not 0.
      if (db->UpdateCustomer(update) != 0) {
        results.push_back(ORVANE_ERR_UPDATE_REFUSED);
        continue;
      }
    } else {
      if (db->AddCustomer(c) != 0) {
        results.push_back(ORVANE_ERR_ADD_REFUSED);
        continue;
      }
      // User 0 sees all customers in GetAllCustomer and needs no tie to the new one. For another
      // user the id must first be read back, as InsertUserInfo takes it together with the user and
      // the request message of the task.
      if (task != nullptr && userId != 0) {
        TNCustomerInfo back;
        if (db->GetCustomerByName(c.m_name, back) == 0)
          InsertUserInfo(back.m_customerId, userId, task->GetCurReqMsg());
      }
    }
    TNCustomerInfo back;
    if (db->GetCustomerByName(c.m_name, back) == 0) c.m_customerId = back.m_customerId;
    results.push_back(0);
    TNCustomerIDAndName n;
    n.m_customerId = c.m_customerId;
    n.m_name = c.m_name;
    names.push_back(n);
  }
  return 0;
}

// The import is handed over as a whole and answered with one code; the list of single results is
// not filled.
int TNCustomerMgr::ImportCustomer(std::list<TNCustomerInfo>& customers, std::list<TNCustomerInfo>& stored,
                                  std::list<unsigned long>&) {
  NMLDataBaseAccessIF* db = DbInterface();
  if (db == nullptr) return static_cast<int>(ORVANE_ERR_NO_INTERFACE);
  uint32_t rc = db->ImportCustomerInfo(customers, stored);
  if (rc != 0) ImplementError("[dbIf->ImportCustomerInfo]executeSql failed", rc);
  return static_cast<int>(rc);
}

void TNCustomerMgr::DeleteCustomerList(std::list<int>& ids, std::list<unsigned long>& results) {
  NMLDataBaseAccessIF* db = DbInterface();
  if (db == nullptr) return;
  // The results tell about the customer rows alone. A failure in the removal of the user links
  // that follows is reported through ImplementError and does not change them.
  for (int id : ids) results.push_back(db->DeleteCustomer(id) == 0 ? 0 : ORVANE_ERR_DELETE_REFUSED);
  DeleteCustomerRelated(ids);
}

void DeleteCustomerRelated(std::list<int>& ids) {
  OrigFuncTraceGuard guard(__FILE__, __LINE__, "DeleteCustomerRelated");
  if (!IsEnableXDAOCode()) return;
  dao::CSqlSession s;
  for (int id : ids) {
    dao::CParamSet p;
    // The id is bound as a parameter to the statement that runs; the text formatted below serves
    // the trace. A failed delete is reported and the loop goes on with the next id.
    p.Set("customerId", V(id));
    // The statement for the trace, in a buffer of 1024 bytes.
    char text[1024] = {0};
    if (sprintf_s(text, sizeof(text), "delete from tCustomerAndNmsUser where cCustomerID = %d", id) < 0)
      VUDO_util::TETrace("sprintf_s failed at line 326");
    guard.TraceSql(text);
    if (int rc = Code(s.Delete(G("DeleteCustomerRelated__ExecSql"), p)))
      ImplementError("[DeleteCustomerRelated]executeSql failed", rc);
  }
}

// With the XDAO code switched off nothing is written and the answer is 0.
int TNCustomerMgr::SetVcnStatus(const std::list<TNCustomerInfo>& customers) {
  OrigFuncTraceGuard guard(__FILE__, __LINE__, "TNCustomerMgr::SetVcnStatus");
  if (!IsEnableXDAOCode()) return 0;
  auto code = [](const dao::CExecStatus& st) {
    return static_cast<int>(Plinth::GetDBErrCode(st, "TNCustomerMgr::SetVcnStatus"));
  };
  dao::CSqlSession s;
  // The customers' states are set together or not at all.
  return dao::RunInTransaction(
      s,
      [&] {
        for (const TNCustomerInfo& c : customers) {
          dao::CParamSet p;
          p.Set("in_it_m_customerId", V(c.m_customerId));
          p.Set("in_it_m_vcn", V(c.m_vcn));
          guard.TraceSql(Joined(s, "SetVcnStatus__WrapSql", p));
          int rc = code(s.Update(G("SetVcnStatus__WrapSql"), p));
          // The first failure ends the loop, and its code is handed to RunInTransaction. If the
          // second of three customers fails, the third is not tried and the first does not keep
          // its new state.
          if (rc != 0) {
            Trace("[TNCustomerMgr::SetVcnStatus]Update cunstonmer ID(%d),error(%d)", c.m_customerId, rc);
            return rc;
          }
        }
        return 0;
      },
      [&](dao::TransactionStep, const dao::CExecStatus& st) { return code(st); });
}

// Any code of the module other than 0 becomes ORVANE_ERR_READ_ONE, so a caller cannot tell a
// missing customer from a failed read. The lookups that fill lists do the same with
// ORVANE_ERR_READ.
int TNCustomerMgr::GetCustomerById(int id, TNCustomerInfo& customer) {
  NMLDataBaseAccessIF* db = DbInterface();
  if (db == nullptr) return static_cast<int>(ORVANE_ERR_NO_INTERFACE);
  return db->GetCustomerByID(id, customer) == 0 ? 0 : static_cast<int>(ORVANE_ERR_READ_ONE);
}

int TNCustomerMgr::GetCustomerByName(const std::string& name, TNCustomerInfo& customer) {
  NMLDataBaseAccessIF* db = DbInterface();
  if (db == nullptr) return static_cast<int>(ORVANE_ERR_NO_INTERFACE);
  return db->GetCustomerByName(name, customer) == 0 ? 0 : static_cast<int>(ORVANE_ERR_READ_ONE);
}

int TNCustomerMgr::GetCustomerNameByID(std::list<TNCustomerIDAndName>& out, std::list<int>& ids) {
  NMLDataBaseAccessIF* db = DbInterface();
  if (db == nullptr) return static_cast<int>(ORVANE_ERR_NO_INTERFACE);
  return db->GetCustomerNameByID(out, ids) == 0 ? 0 : static_cast<int>(ORVANE_ERR_READ);
}

int TNCustomerMgr::GetCustomerIDByName(std::list<TNCustomerIDAndName>& out, const std::list<std::string>& names) {
  NMLDataBaseAccessIF* db = DbInterface();
  if (db == nullptr) return static_cast<int>(ORVANE_ERR_NO_INTERFACE);
  return db->GetCustomerIDByName(out, names) == 0 ? 0 : static_cast<int>(ORVANE_ERR_READ);
}

int TNCustomerMgr::GetAllCustomerName(std::list<TNCustomerIDAndName>& out) {
  NMLDataBaseAccessIF* db = DbInterface();
  if (db == nullptr) return static_cast<int>(ORVANE_ERR_NO_INTERFACE);
  return db->GetAllCustomerName(out) == 0 ? 0 : static_cast<int>(ORVANE_ERR_READ);
}

// Reads without regard to a user. ORVANE_ERR_NO_INTERFACE is passed on unchanged, so that an empty
// table is not reported as a failed read.
int TNCustomerMgr::GetAllDBCustomer(std::list<TNCustomerInfo>& out) {
  out.clear();
  NMLDataBaseAccessIF* db = DbInterface();
  if (db == nullptr) return static_cast<int>(ORVANE_ERR_NO_INTERFACE);
  uint32_t rc = db->GetAllCustomer(out);
  if (rc != 0 && rc != ORVANE_ERR_NO_INTERFACE) {
    Trace("[TNCustomerMgr::GetAllDBCustomer] error, errCode=%d", static_cast<int>(rc));
    return static_cast<int>(ORVANE_ERR_READ);
  }
  return static_cast<int>(rc);
}

namespace {
// Every stored customer: the module's code as it answered.
int ReadAll(NMLDataBaseAccessIF* db, std::list<TNCustomerInfo>& out) { return static_cast<int>(db->GetAllCustomer(out)); }
// A read's code as the readers answer it: a failure other than "nothing
// found" is a failed read.
int AsRead(int rc) {
  return rc != 0 && static_cast<uint32_t>(rc) != ORVANE_ERR_NO_INTERFACE ? static_cast<int>(ORVANE_ERR_READ) : rc;
}
}  // namespace

// User 0 and the members of the administrators get all customers. Another user gets those assigned
// directly or through one of the user's groups.
int TNCustomerMgr::GetAllCustomer(std::list<TNCustomerInfo>& out, int userId) {
  out.clear();
  NMLDataBaseAccessIF* db = DbInterface();
  if (db == nullptr) return static_cast<int>(ORVANE_ERR_NO_INTERFACE);
  if (userId == 0) {
    const int rc = ReadAll(db, out);
    // AsRead changes a code just when the read has failed, so a difference is the sign to trace
    // it, with the module's own code.
    if (AsRead(rc) != rc) Trace("[TNCustomerMgr::GetAllCustomer] failed.error=%d,", rc);
    return AsRead(rc);
  }
  Trace("[TNCustomerMgr::GetAllCustomer]check begin");
  if (ZetoCommonDBUtility::Instance() == nullptr) return -1;
  if (ZetoCommonDBUtility::isInAdmins(static_cast<unsigned int>(userId))) {
    const int rc = ReadAll(db, out);
    Trace("[TNCustomerMgr::GetAllCustomer] get all.errCode=%d", rc);
    return AsRead(rc);
  }
  // The set removes doubles: 3 and 5 assigned directly and 5 and 8 through a group give 3, 5 and
  // 8, so that customer 5 is asked for once.
  std::set<int> ids;
  int direct = GetAllCustomerIDByUser(ids, userId);
  std::list<int> groups;
  GetAllUsergroupIdAndUser(userId, groups);
  for (int g : groups) {
    std::list<int> gi;
    GetAllCustomerIDByUsergroup(gi, g);
    ids.insert(gi.begin(), gi.end());
  }
  if (ids.empty()) {
    Trace("[TNCustomerMgr::GetAllCustomer]GetAllCustomerAndUser null ,errCode=%d", direct);
    // Without ids no customer is read, and the code of the direct lookup is the answer. If that is
    // 0, the caller gets success with an empty list.
    return direct;
  }
  int rc = GetCustomerInfoByIDBatch(ids, out);
  if (rc != 0 && static_cast<uint32_t>(rc) != ORVANE_ERR_NO_INTERFACE) {
    Trace("[TNCustomerMgr::GetAllCustomer] get failed,errCode=%d", rc);
    return static_cast<int>(ORVANE_ERR_READ);
  }
  return rc;
}

// Asks for the customers in batches of at most 1000 ids: 2500 ids make reads of 1000, 1000 and
// 500. The output list is not cleared here, so the caller has to start with an empty one. An empty
// set causes no read and returns 0.
int TNCustomerMgr::GetCustomerInfoByIDBatch(const std::set<int>& ids, std::list<TNCustomerInfo>& out) {
  NMLDataBaseAccessIF* db = DbInterface();
  if (db == nullptr) return static_cast<int>(ORVANE_ERR_NO_INTERFACE);
  int last = 0;
  std::vector<int32_t> batch;
  auto flush = [&]() {
    uint32_t rc = db->GetCustomerByID(batch, out);
    if (rc != 0)
      Trace("[TNCustomerMgr::GetCustomerInfoByIDBatch] one batch customer size: %d, result: %d",
            static_cast<int>(batch.size()), static_cast<int>(rc));
    last = static_cast<int>(rc);
    batch.clear();
  };
  for (int id : ids) {
    batch.push_back(id);
    if (batch.size() == 1000) flush();
  }
  // Reads the rest. After exactly 1000 or 2000 ids the batch is already empty, and the test avoids
  // a read without ids.
  if (!batch.empty()) flush();
  Trace("[TNCustomerMgr::GetCustomerInfoByIDBatch] listCustomerInfo size: %d", static_cast<int>(out.size()));
  return last;
}

// Takes the customer ids of one user group, then reads all customers and picks the wanted ones in
// memory. If the group has no ids, the code of that lookup is returned and the customers are not
// read.
int TNCustomerMgr::GetAllCustomerEx(std::list<TNCustomerInfo>& out, int userGroupId) {
  out.clear();
  NMLDataBaseAccessIF* db = DbInterface();
  if (db == nullptr) return static_cast<int>(ORVANE_ERR_NO_INTERFACE);
  std::list<int> ids;
  int rc = GetAllCustomerIDByUsergroup(ids, userGroupId);
  if (ids.empty()) {
    Trace("[TNCustomerMgr::GetAllCustomerEx]GetAllCustomerAndUsergroup null ,errCode=%d", rc);
    return rc;
  }
  std::list<TNCustomerInfo> all;
  rc = ReadAll(db, all);
  if (AsRead(rc) != rc) Trace("[TNCustomerMgr::GetAllCustomerEx] get failed,errCode=%d", rc);
  rc = AsRead(rc);
  // Erasing an id when it is met puts a customer into the output at most once, in the order of the
  // full read. An id of the group that has no stored customer simply stays in the set.
  std::set<int> want(ids.begin(), ids.end());
  for (const TNCustomerInfo& c : all)
    if (want.erase(c.m_customerId) != 0) out.push_back(c);
  return rc;
}
