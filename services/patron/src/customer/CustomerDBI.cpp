/*
 * Reads and writes the customer rows of tCustomer, mostly through named statements whose
 * parameters and columns are bound here. A typical method opens a session, takes the customerLock
 * shared through State(), checks whether named statements are enabled, runs its statement and
 * turns a failed status into a result code. Single records go through StoredValues and ReadRow,
 * bulk reads through Columns or ReadPairs, and these helpers rely on the column order of the
 * statements. Writes with a caller's callback, the batch and the import run inside
 * dao::RunInTransaction, with the lock taken before the transaction begins. The import alone falls
 * back to plain SQL when named statements are off.
 */
#include "CustomerDBI.h"

#include <cstring>
#include <map>

#include "DaoTrace.h"
#include "ReflClassInfor.h"
#include "DaoTransaction.h"
#include "PlinthDb.h"
#include "PlinthProcess.h"
#include "SatchelUtil.h"
#include "TESqlManager.h"
#include "VUDOTrace.h"
#include "ZetoProcess.h"
#include "quillet.h"
#include "udao.h"

namespace {

// Callback that InitClassInfor receives to list the fields. The import hands a whole
// TNCustomerInfo to its insert statement, so a field that the statement binds has to be registered
// here. m_groupName is listed too although no column holds it.
void RegisterCustomerInfo(refl::CClassInfor& ci, refl::Enum::AccessSpecifierEnum a) {
  REFL_FIELD(ci, a, TNCustomerInfo, m_customerId);
  REFL_FIELD(ci, a, TNCustomerInfo, m_name);
  REFL_FIELD(ci, a, TNCustomerInfo, m_abbreviation);
  REFL_FIELD(ci, a, TNCustomerInfo, m_linkman);
  REFL_FIELD(ci, a, TNCustomerInfo, m_phone);
  REFL_FIELD(ci, a, TNCustomerInfo, m_email);
  REFL_FIELD(ci, a, TNCustomerInfo, m_address);
  REFL_FIELD(ci, a, TNCustomerInfo, m_memo);
  REFL_FIELD(ci, a, TNCustomerInfo, m_zipcode);
  REFL_FIELD(ci, a, TNCustomerInfo, m_linkManJob);
  REFL_FIELD(ci, a, TNCustomerInfo, m_iVpnID);
  REFL_FIELD(ci, a, TNCustomerInfo, m_iGroupID);
  REFL_FIELD(ci, a, TNCustomerInfo, m_groupName);
  REFL_FIELD(ci, a, TNCustomerInfo, m_vcn);
}

}  // namespace

// The size and the create and destroy callbacks come from the type itself; the field list does
// not, so a member added to the class also needs its line in RegisterCustomerInfo.
refl::CClassInfor* TNCustomerInfo::ReflInitClassInfor(refl::CClassInfor*& slot) {
  return refl::CClassInfor::InitClassInfor(slot, "TNCustomerInfo", sizeof(TNCustomerInfo),
                                           refl::ReflCreateOf<TNCustomerInfo>, refl::ReflDestroyOf<TNCustomerInfo>,
                                           &RegisterCustomerInfo);
}

namespace patron {

namespace {

// Prefix of the statement names: Stmt("AddCustomer__WrapSql") gives
// "CustomerDBIDAO::AddCustomer__WrapSql". A name changed here must change in the statement
// definitions as well.
const char* const kDao = "CustomerDBIDAO::";
std::string Stmt(const char* name) { return std::string(kDao) + name; }

// Reports the failed status and reduces it to PATRON_ERR_DB. The caller does not get the
// database's own code, so call this before the status is lost.
uint32_t Banner(const dao::CExecStatus& st) {
  NoteError(st);
  PrintLastError("Database error messages");
  return PATRON_ERR_DB;
}

// A text up to its first zero byte.
std::string Cut(const std::string& s) { return std::string(s.c_str(), std::strlen(s.c_str())); }

// Two overloads, so that texts and numbers enter a parameter set through the same ToDbValue
// conversion.
dao::CParamValue V(const std::string& s) { return dao::CParamValue(dao::ToDbValue(s)); }
dao::CParamValue V(int32_t i) { return dao::CParamValue(dao::ToDbValue(i)); }

// Binds the twelve stored columns other than the id. The prefix lets the insert and the update
// share this list: "in_customerInfo_m_" yields in_customerInfo_m_name, "in_customer_m_" yields
// in_customer_m_name. m_customerId is left out, since the insert does not send one and the update
// adds it itself; m_groupName is not stored.
void StoredValues(const std::string& prefix, const TNCustomerInfo& c, dao::CParamSet& p) {
  p.Set(prefix + "abbreviation", V(c.m_abbreviation));
  p.Set(prefix + "address", V(c.m_address));
  p.Set(prefix + "email", V(c.m_email));
  p.Set(prefix + "iGroupID", V(c.m_iGroupID));
  p.Set(prefix + "iVpnID", V(c.m_iVpnID));
  p.Set(prefix + "linkManJob", V(c.m_linkManJob));
  p.Set(prefix + "linkman", V(c.m_linkman));
  p.Set(prefix + "memo", V(c.m_memo));
  p.Set(prefix + "name", V(c.m_name));
  p.Set(prefix + "phone", V(c.m_phone));
  p.Set(prefix + "vcn", V(c.m_vcn));
  p.Set(prefix + "zipcode", V(c.m_zipcode));
}

// Reads by position, so the select must return its thirteen columns in exactly this order. Two
// swapped text columns would still convert and would only show as mixed-up values. m_groupName
// keeps what the caller had in it.
void ReadRow(dao::CExecResult& r, TNCustomerInfo& c) {
  r >> c.m_customerId >> c.m_address >> c.m_email >> c.m_linkman >> c.m_memo >> c.m_name >> c.m_phone >> c.m_zipcode >>
      c.m_linkManJob >> c.m_abbreviation >> c.m_iVpnID >> c.m_iGroupID >> c.m_vcn;
}

// The thirteen column buffers of a bulk read.
struct Columns {
  // The select fills these vectors through the bound table, so the object must stay alive and
  // unmoved from Bind until Append has copied the rows out.
  std::vector<int32_t> id, vpn, group, vcn;
  std::vector<std::string> address, email, linkman, memo, name, phone, zipcode, job, abbreviation;
  // Binding is by position as well: the id, nine texts, then vpn, group and vcn, the same order as
  // in ReadRow. Reordering the texts in this loop changes which column lands in which vector.
  void Bind(dao::CColumnTable& t) {
    t.BindColumn(id, 100);
    for (auto* v : {&address, &email, &linkman, &memo, &name, &phone, &zipcode, &job, &abbreviation})
      t.BindColumn(*v, 100);
    t.BindColumn(vpn, 100);
    t.BindColumn(group, 100);
    t.BindColumn(vcn, 100);
  }
  // Element i of every vector belongs to row i. The indexes are not checked, so `rows` must be the
  // row count of the table these vectors were bound to. Rows are added behind whatever `out`
  // already holds; clearing it is the caller's choice.
  void Append(size_t rows, std::list<TNCustomerInfo>& out) const {
    for (size_t i = 0; i < rows; ++i) {
      TNCustomerInfo c;
      c.m_customerId = id[i];
      c.m_address = address[i];
      c.m_email = email[i];
      c.m_linkman = linkman[i];
      c.m_memo = memo[i];
      c.m_name = name[i];
      c.m_phone = phone[i];
      c.m_zipcode = zipcode[i];
      c.m_linkManJob = job[i];
      c.m_abbreviation = abbreviation[i];
      c.m_iVpnID = vpn[i];
      c.m_iGroupID = group[i];
      c.m_vcn = vcn[i];
      out.push_back(c);
    }
  }
};

// Common body of the three id-and-name reads. P is dao::no_param or a vector of ids or names, and
// the statement must return the id first and the name second. It takes no lock itself.
template <class P>
uint32_t ReadPairs(dao::CSqlSession& session, const char* stmt, const P& param, std::list<TNCustomerIDAndName>& pairs) {
  // With named statements off the answer is an empty list and success, not an error.
  if (!IsEnableXDAOCode()) {
    pairs.clear();
    return 0;
  }
  std::vector<int32_t> ids;
  std::vector<std::string> names;
  dao::CColumnTable t;
  t.BindColumn(ids, 100);
  t.BindColumn(names, 100);
  dao::CExecStatus st = session.Select(Stmt(stmt), param, t);
  if (st.GetErrCode() != 0) return Banner(st);
  // Cleared only after the select succeeded, so on a database error the caller's list is
  // unchanged.
  pairs.clear();
  for (size_t i = 0; i < t.GetRowNum(); ++i) {
    TNCustomerIDAndName p;
    p.m_customerId = ids[i];
    p.m_name = names[i];
    pairs.push_back(p);
  }
  return 0;
}

// Expects the caller to hold customerLock, and runs in whatever transaction the session is in. The
// record's m_customerId is not sent, and no new id is written back into the record.
uint32_t InsertCustomer(dao::CSqlSession& session, const TNCustomerInfo& customer) {
  dao::CParamSet p;
  StoredValues("in_customerInfo_m_", customer, p);
  dao::CExecStatus st = session.Insert(Stmt("AddCustomer__WrapSql"), p);
  return st.GetErrCode() != 0 ? Banner(st) : 0;
}

}  // namespace

uint32_t CustomerDBI::AddCustomer(const TNCustomerInfo& customer) {
  dao::CSqlSession session;
  std::lock_guard<std::mutex> lock(State().customerLock);
  OrigFuncTraceGuard guard(__FILE__, __LINE__, "CustomerDBI::AddCustomer");
  // Asked after the lock is held, so a writer that waited for its turn acts on the current answer
  // and not on one from before the wait.
  if (ZetoIsExit()) return PATRON_ERR_DB;
  if (!IsEnableXDAOCode()) return PATRON_ERR_DB;
  return InsertCustomer(session, customer);
}

// The lock before the transaction, as for every other customer write: on
// SQLite the transaction holds the process's writer turn, which a writer
// holding the lock would otherwise wait for while this one waits for the lock.
uint32_t CustomerDBI::AddCustomerInTransaction(TNCustomerInfo& customer,
                                               const std::function<uint32_t(TNCustomerInfo&)>& prepare) {
  dao::CSqlSession session;
  std::lock_guard<std::mutex> lock(State().customerLock);
  OrigFuncTraceGuard guard(__FILE__, __LINE__, "CustomerDBI::AddCustomerInTransaction");
  if (ZetoIsExit()) return PATRON_ERR_DB;
  if (!IsEnableXDAOCode()) return PATRON_ERR_DB;
  // The codes pass through int and back because the transaction helper works with int; the casts
  // keep all 32 bits, so a code above 0x7fffffff comes back unchanged.
  return static_cast<uint32_t>(dao::RunInTransaction(
      session,
      [&](dao::CSqlSession& s) -> int {
        // `prepare` must run before the insert binds the record, or the values it sets would not
        // be stored. It runs with customerLock held, a plain std::mutex, so a call back into a
        // locking method would block on itself. Its changes to `customer` stay in the caller's
        // object even when the transaction rolls back.
        if (uint32_t rc = prepare(customer)) return static_cast<int>(rc);
        return static_cast<int>(InsertCustomer(s, customer));
      },
      [](dao::TransactionStep, const dao::CExecStatus& st) { return static_cast<int>(Banner(st)); }));
}

// Turns the list of records into twelve parallel arrays for one array insert: position i in every
// array is the i-th customer. As in InsertCustomer, the ids of the records are not sent.
uint32_t CustomerDBI::BatchAddCustomer(const std::list<TNCustomerInfo>& customers) {
  dao::CSqlSession session;
  std::lock_guard<std::mutex> lock(State().customerLock);
  OrigFuncTraceGuard guard(__FILE__, __LINE__, "CustomerDBI::BatchAddCustomer");
  if (ZetoIsExit()) return PATRON_ERR_DB;
  if (!IsEnableXDAOCode()) return PATRON_ERR_DB;
  std::vector<std::string> abbreviation, address, email, linkman, job, memo, name, phone, zipcode;
  std::vector<int32_t> group, vcn, vpn;
  for (const TNCustomerInfo& c : customers) {
    // The batch sends each text only up to its first zero byte: "ab", a zero byte and "cd" go out
    // as "ab". AddCustomer binds its texts without this cut.
    abbreviation.push_back(Cut(c.m_abbreviation));
    address.push_back(Cut(c.m_address));
    email.push_back(Cut(c.m_email));
    linkman.push_back(Cut(c.m_linkman));
    job.push_back(Cut(c.m_linkManJob));
    memo.push_back(Cut(c.m_memo));
    name.push_back(Cut(c.m_name));
    phone.push_back(Cut(c.m_phone));
    zipcode.push_back(Cut(c.m_zipcode));
    group.push_back(c.m_iGroupID);
    vcn.push_back(c.m_vcn);
    vpn.push_back(c.m_iVpnID);
  }
  dao::CParamSet p;
  using dao::detail::ToParamValue;
  // These parameter names belong to the batch statement and differ from those that StoredValues
  // builds, so a new stored column has to be added in both places.
  p.Set("varveccAbbreviation", ToParamValue(abbreviation));
  p.Set("varveccAddress", ToParamValue(address));
  p.Set("varveccEmail", ToParamValue(email));
  p.Set("varveccLinkMan", ToParamValue(linkman));
  p.Set("varveccLinkManJob", ToParamValue(job));
  p.Set("varveccMemo", ToParamValue(memo));
  p.Set("varveccName", ToParamValue(name));
  p.Set("varveccPhone", ToParamValue(phone));
  p.Set("varveccZipCode", ToParamValue(zipcode));
  p.Set("varvecGroupID", ToParamValue(group));
  p.Set("varvecVcn", ToParamValue(vcn));
  p.Set("varvecVpnID", ToParamValue(vpn));
  // The rows of one batch stand or fall together.
  auto code = [](const dao::CExecStatus& st) {
    // The batch answers the code that GetDBErrCode derives from the status, not the fixed
    // PATRON_ERR_DB of the other adds. The same lambda serves the insert and the transaction
    // steps.
    return static_cast<int>(Plinth::GetDBErrCode(st, "Execute Batch insert CustomerInfos to tCustomer table"));
  };
  return static_cast<uint32_t>(dao::RunInTransaction(
      session, [&](dao::CSqlSession& s) { return code(s.Insert(Stmt("BatchAddCustomer__WrapSql"), p)); },
      [&](dao::TransactionStep, const dao::CExecStatus& st) { return code(st); }));
}

// Builds the plain insert for one imported customer, including its own id. It is run only with
// named statements off, but is traced in both cases. For id 7 and otherwise default fields the
// values are 7, nine empty quoted texts and -1,-1,-1.
std::string CustomerDBI::ImportInsertText(const std::string& table, const TNCustomerInfo& c) {
  std::string sql = "insert into " + table +
                    "(cCustomerID,cAddress,cEmail,cLinkMan,cMemo,cName,cPhone,"
                    "cZipCode,cLinkManJob,cAbbreviation,iVpnID,iGroupID,iVcn)values(" +
                    std::to_string(c.m_customerId);
  // The order must follow the column list above. Each text is escaped before it is put between
  // quotes, since a quote inside a name would otherwise end the literal.
  for (const std::string* t : {&c.m_address, &c.m_email, &c.m_linkman, &c.m_memo, &c.m_name, &c.m_phone, &c.m_zipcode,
                               &c.m_linkManJob, &c.m_abbreviation})
    sql += ",'" + ns_satchel::EscapeSqlChar(*t) + "'";
  for (int32_t n : {c.m_iVpnID, c.m_iGroupID, c.m_vcn}) sql += "," + std::to_string(n);
  return sql + ")";
}

// Switches identity_insert on, inserts the rows with their own ids and switches it off again.
// Nothing is put into `result`; only its size is traced.
uint32_t CustomerDBI::ImportCustomerInfo(const std::list<TNCustomerInfo>& customers,
                                         std::list<TNCustomerInfo>& result) {
  dao::CSqlSession session;
  std::lock_guard<std::mutex> lock(State().customerLock);
  OrigFuncTraceGuard guard(__FILE__, __LINE__, "CustomerDBI::ImportCustomerInfo");
  if (ZetoIsExit()) return PATRON_ERR_DB;
  VUDO_util::TETrace("CustomerDBI::ImportCustomerInfo para listCustomerResult is : %d",
                     static_cast<int>(result.size()));
  // onText and offText serve the traces only. What is executed is chosen in identity(), so
  // changing these texts changes the log and not the import.
  const bool dbType2 = Plinth::GetDbType() == 2;
  const std::string onText = dbType2 ? "ALTER TRIGGER InventoryDB.identity_tCustomer ENABLE"
                                     : "SET IDENTITY_INSERT InventoryDB..tCustomer ON \n";
  const std::string offText = dbType2 ? "ALTER TRIGGER InventoryDB.identity_tCustomer DISABLE"
                                      : "SET IDENTITY_INSERT InventoryDB..tCustomer OFF";
  const std::string table = Plinth::CombineDbNameObject("InventoryDB", "tCustomer");
  // Read once, so that one import does not change between named statements and plain SQL halfway.
  // Unlike the other writes, the import goes on when they are off: `raw` works on the same session
  // and so inside the same transaction.
  const bool named = IsEnableXDAOCode();

  // The whole import is one transaction on one session: the first row that
  // fails rolls back every row, and the failure is answered.
  Plinth::TESqlManager raw(&session);
  // identity_insert: "off" also moves the id sequence past the imported ids.
  auto identity = [&](bool on) -> int64_t {
    guard.TraceSql(on ? onText : offText);
    CDAFuncTraceGuard g(__FILE__, __LINE__, on ? "ImportCustomerInfo__ExecSql" : "ImportCustomerInfo__ExecSql_3");
    if (named)
      return Plinth::GetDBErrCode(
          session.ExecAnySql(Stmt(on ? "ImportCustomerInfo__ExecSql" : "ImportCustomerInfo__ExecSql_3"), dao::no_param),
          nullptr);
    return raw.ExecSql(std::string(on ? "SET IDENTITY_INSERT InventoryDB..tCustomer ON \n"
                                      : "SET IDENTITY_INSERT InventoryDB..tCustomer OFF"));
  };
  // Stays true unless the transaction fails to begin. It decides after a failure whether
  // identity_insert may have been switched on and has to be switched off.
  bool begun = true;
  // The codes as answered: their low 32 bits.
  auto answer = [](int64_t rc) { return static_cast<int>(static_cast<uint32_t>(rc)); };
  const uint32_t rc = static_cast<uint32_t>(dao::RunInTransaction(
      session,
      [&]() -> int {
        // Must come before the first row, because the rows carry explicit ids for the identity
        // column.
        int64_t rc = identity(true);
        if (rc != 0) {
          VUDO_util::TETrace("alter identity off error,the sql is:%s", onText.c_str());
          return answer(rc);
        }
        for (const TNCustomerInfo& c : customers) {
          // Built for the trace even when the named statement does the insert, so the log shows
          // the row's values in either mode.
          const std::string sql = ImportInsertText(table, c);
          guard.TraceSql(sql);
          CDAFuncTraceGuard g(__FILE__, __LINE__, "ImportCustomerInfo__ExecSql_2");
          int64_t rowRc = 0;
          if (named) {
            // Binds the whole record through its reflected fields, not through StoredValues,
            // because here the customer id has to be stored too.
            dao::CExecStatus st = session.Insert(Stmt("ImportCustomerInfo__ExecSql_2"), c);
            rowRc = Plinth::GetDBErrCode(st, nullptr);
            if (rowRc != 0) NoteError(st);
          } else {
            rowRc = raw.ExecSql(sql);
          }
          if (rowRc != 0) {
            VUDO_util::TETrace("insert into InventoryDB..tCustomer error");
            VUDO_util::TETrace("customer %d not imported, code 0x%llx; no customer of the import is stored",
                               c.m_customerId, static_cast<unsigned long long>(rowRc));
            // A non-zero return leaves the loop and makes RunInTransaction roll back, so the rows
            // inserted before this one are gone as well. With three customers and a failure on the
            // second, none is stored and the third is not tried.
            return answer(rowRc);
          }
        }
        // Still inside the transaction: if switching off fails, its code is returned and the
        // inserted rows are rolled back too.
        rc = identity(false);
        if (rc != 0) VUDO_util::TETrace("alter identity on error,the sql is:%s", offText.c_str());
        return answer(rc);
      },
      [&](dao::TransactionStep step, const dao::CExecStatus& st) {
        const int64_t rc = Plinth::GetDBErrCode(st, nullptr);
        // A failed begin means the body never ran, so there is no identity_insert to undo. A
        // failure at a later step, such as the commit, leaves `begun` true.
        begun = step != dao::TransactionStep::kBegin;
        VUDO_util::TETrace(begun ? "the import of customers cannot be committed, code 0x%llx"
                                 : "the import of customers cannot begin its transaction, code 0x%llx",
                           static_cast<unsigned long long>(rc));
        return answer(rc);
      }));
  if (rc != 0) {
    // identity_insert goes back off outside the rolled-back transaction.
    if (begun) identity(false);
    // The code of the failure that stopped the import is what the caller gets, not that of the
    // clean-up.
    return rc;
  }
  VUDO_util::TETrace("listCustomerResult para is unused");
  return 0;
}

// Success means that the statement ran without an error code; the number of deleted rows is not
// looked at here.
uint32_t CustomerDBI::DeleteCustomer(int32_t customerId) {
  dao::CSqlSession session;
  std::lock_guard<std::mutex> lock(State().customerLock);
  OrigFuncTraceGuard guard(__FILE__, __LINE__, "CustomerDBI::DeleteCustomer");
  if (!IsEnableXDAOCode()) return PATRON_ERR_DB;
  dao::CExecStatus st = session.Delete(Stmt("DeleteCustomer__WrapSql"), customerId);
  return st.GetErrCode() != 0 ? Banner(st) : 0;
}

namespace {

// Shared by both updates; the caller holds customerLock. All twelve stored columns are sent, so a
// record filled only in part overwrites the rest with its defaults, for instance m_iVpnID with -1.
// Load the customer first when only some fields are to change.
uint32_t StoreUpdate(dao::CSqlSession& session, const TNCustomerInfo& customer) {
  dao::CParamSet p;
  StoredValues("in_customer_m_", customer, p);
  // The one parameter that StoredValues does not set; it names the customer to update.
  p.Set("in_customer_m_customerId", V(customer.m_customerId));
  dao::CExecStatus st = session.Update(Stmt("UpdateCustomer__WrapSql"), p);
  return st.GetErrCode() != 0 ? Banner(st) : 0;
}

}  // namespace

uint32_t CustomerDBI::UpdateCustomer(const TNCustomerInfo& customer) {
  dao::CSqlSession session;
  std::lock_guard<std::mutex> lock(State().customerLock);
  OrigFuncTraceGuard guard(__FILE__, __LINE__, "CustomerDBI::UpdateCustomer");
  if (!IsEnableXDAOCode()) return PATRON_ERR_DB;
  return StoreUpdate(session, customer);
}

// The lock before the transaction, as in AddCustomerInTransaction.
uint32_t CustomerDBI::UpdateCustomerInTransaction(TNCustomerInfo& customer,
                                                  const std::function<uint32_t(TNCustomerInfo&)>& prepare) {
  dao::CSqlSession session;
  std::lock_guard<std::mutex> lock(State().customerLock);
  OrigFuncTraceGuard guard(__FILE__, __LINE__, "CustomerDBI::UpdateCustomerInTransaction");
  if (!IsEnableXDAOCode()) return PATRON_ERR_DB;
  return static_cast<uint32_t>(dao::RunInTransaction(
      session,
      [&](dao::CSqlSession& s) -> int {
        // As in the add, the record is bound only after `prepare` has returned 0, so the values it
        // sets are the ones stored. Any other code skips the update and is returned as it is.
        if (uint32_t rc = prepare(customer)) return static_cast<int>(rc);
        return static_cast<int>(StoreUpdate(s, customer));
      },
      [](dao::TransactionStep, const dao::CExecStatus& st) { return static_cast<int>(Banner(st)); }));
}

// Fills `customer` only when a row was fetched; on every error path the caller's record is left as
// it was.
uint32_t CustomerDBI::GetCustomerByID(int32_t customerId, TNCustomerInfo& customer) {
  dao::CSqlSession session;
  std::lock_guard<std::mutex> lock(State().customerLock);
  OrigFuncTraceGuard guard(__FILE__, __LINE__, "CustomerDBI::GetCustomerByID");
  // With named statements off this looks the same to the caller as an unknown id.
  if (!IsEnableXDAOCode()) return PATRON_ERR_NO_ROW;
  dao::CExecResult r;
  dao::CExecStatus st = session.Select(Stmt("GetCustomerByID__WrapSql"), customerId, r);
  if (st.GetErrCode() != 0) return Banner(st);
  if (!r.FetchNextRow()) return PATRON_ERR_NO_ROW;
  ReadRow(r, customer);
  return 0;
}

uint32_t CustomerDBI::GetCustomerByName(const std::string& name, TNCustomerInfo& customer) {
  dao::CSqlSession session;
  std::lock_guard<std::mutex> lock(State().customerLock);
  OrigFuncTraceGuard guard(__FILE__, __LINE__, "CustomerDBI::GetCustomerByName");
  if (!IsEnableXDAOCode()) return PATRON_ERR_NO_ROW;
  dao::CExecResult r;
  dao::CExecStatus st = session.Select(Stmt("GetCustomerByName__WrapSql"), name, r);
  if (st.GetErrCode() != 0) return Banner(st);
  // Only the first row is read. Should the statement return several customers for a name, the
  // others are ignored without notice.
  if (!r.FetchNextRow()) return PATRON_ERR_NO_ROW;
  ReadRow(r, customer);
  return 0;
}

uint32_t CustomerDBI::GetAllCustomer(std::list<TNCustomerInfo>& customers) {
  // Emptied before anything can fail, so after an error the list is empty. ReadPairs differs: it
  // keeps the old content on an error.
  customers.clear();
  dao::CSqlSession session;
  std::lock_guard<std::mutex> lock(State().customerLock);
  OrigFuncTraceGuard guard(__FILE__, __LINE__, "CustomerDBI::GetAllCustomer");
  if (!IsEnableXDAOCode()) return 0;
  Columns cols;
  dao::CColumnTable t;
  cols.Bind(t);
  dao::CExecStatus st = session.Select(Stmt("GetAllCustomer__WrapSql"), dao::no_param, t);
  if (st.GetErrCode() != 0) return Banner(st);
  cols.Append(t.GetRowNum(), customers);
  return 0;
}

// Bulk form: rows are appended and `customers` is not cleared, so a caller reusing a list keeps
// its earlier entries. Finding no row is success here, while the single-id form answers
// PATRON_ERR_NO_ROW.
uint32_t CustomerDBI::GetCustomerByID(const std::vector<int32_t>& ids, std::list<TNCustomerInfo>& customers) {
  dao::CSqlSession session;
  std::lock_guard<std::mutex> lock(State().customerLock);
  if (!IsEnableXDAOCode()) return 0;
  Columns cols;
  dao::CColumnTable t;
  cols.Bind(t);
  dao::CExecStatus st = session.Select(Stmt("GetCustomerByID__WrapSql_1"), ids, t);
  if (st.GetErrCode() != 0) return Banner(st);
  cols.Append(t.GetRowNum(), customers);
  return 0;
}

// The check for named statements and the clearing of `pairs` happen in ReadPairs, here with
// customerLock held.
uint32_t CustomerDBI::GetAllCustomerName(std::list<TNCustomerIDAndName>& pairs) {
  dao::CSqlSession session;
  std::lock_guard<std::mutex> lock(State().customerLock);
  OrigFuncTraceGuard guard(__FILE__, __LINE__, "CustomerDBI::GetAllCustomerName");
  return ReadPairs(session, "GetAllCustomerName__WrapSql", dao::no_param, pairs);
}

// Takes no customerLock, so it can run while another thread of the process is writing customers.
// The list is copied into a vector, the form in which a set of ids is bound.
uint32_t CustomerDBI::GetCustomerNameByID(std::list<TNCustomerIDAndName>& pairs, const std::list<int32_t>& ids) {
  dao::CSqlSession session;
  OrigFuncTraceGuard guard(__FILE__, __LINE__, "CustomerDBI::GetCustomerNameByID");
  return ReadPairs(session, "GetCustomerNameByID__WrapSql", std::vector<int32_t>(ids.begin(), ids.end()), pairs);
}

// Also runs without customerLock. The pairs come in the order of the returned rows, not of
// `names`, so match them by m_name and not by position.
uint32_t CustomerDBI::GetCustomerIDByName(std::list<TNCustomerIDAndName>& pairs, const std::list<std::string>& names) {
  dao::CSqlSession session;
  OrigFuncTraceGuard guard(__FILE__, __LINE__, "CustomerDBI::GetCustomerIDByName");
  return ReadPairs(session, "GetCustomerIDByName__WrapSql", std::vector<std::string>(names.begin(), names.end()),
                   pairs);
}

}  // namespace patron
