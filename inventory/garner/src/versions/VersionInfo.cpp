// Type and version lists. Each list fills a shared work table from the views
// registered in tbl_RegInvTypeVersionView and reads the list from it; our
// databases have no stored procedures to answer the lists, so this road
// serves every back end.
//
// The work tables are shared by every user: a list runs its delete, fill
// and read in one transaction on the engine's session (on PostgreSQL with
// the table locked for it), so two users' calls cannot mix their rows.
#include <algorithm>
#include <vector>

#include "DaoHelpers.h"
#include "DaoTrace.h"
#include "DaoTransaction.h"
#include "GarnerInternal.h"
#include "InventoryDbEngine.h"
#include "InventoryVersionInfoDBEngineImpl.h"
#include "ManagerDevTempTableGuard.h"
#include "PlinthDb.h"
#include "TESqlManager.h"
#include "ZetoCommonDBUtility.h"

namespace VUDO_invda {

namespace {

// Common front part of the statement ids of this class; the two free KLD functions below write out
// a GlobalDAO id instead.
const char* const kDao = "VUDO_invda::CInventoryVersionInfoDBEngineImplDAO::";

std::string Id(const char* suffix) { return std::string(kDao) + suffix; }

// Table, view and field names handed in by callers or read from the
// registry end up in SQL text: letters, digits, underscore and the dots of a
// qualified name only.
bool SafeTableName(const std::string& name) {
  // An empty name is refused as well, which is how TypeList turns away a user without
  // administrator rights who passes no filter table.
  if (name.empty()) return false;
  // "KLDDB.view_inv" passes, while a blank, quote, semicolon or comma fails the whole name. Since
  // the comma is refused, lists of fields have to go through SafeFieldList.
  for (char ch : name) {
    bool ok =
        (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') || ch == '_' || ch == '.';
    if (!ok) return false;
  }
  return true;
}

// A comma list of such names ("strHardVersion,strOSVersion").
bool SafeFieldList(const std::string& fields) {
  // "strHardVersion,strOSVersion" is split in two and each part is checked alone. One bad part
  // rejects the list, and so does a list with no parts.
  std::vector<std::string> parts;
  SplitCommaList(fields, parts);
  if (parts.empty()) return false;
  for (const std::string& p : parts)
    if (!SafeTableName(p)) return false;
  return true;
}

using Views = std::list<std::pair<std::string, std::string>>;

// The registered (database, view) pairs; the read's code.
uint64_t ReadRegistry(dao::CSqlSession* session, const std::string& id, const dao::CParamSet& params,
                      const std::string& text, Views& out) {
  // Rows are appended to out, not put in place of what it holds, so callers pass an empty list.
  // When the read fails, out is left as it was.
  dao::CExecResult r;
  const uint64_t rc = detail::Run(session, id, params, text, &r);
  if (rc != 0) {
    Plinth::GetDBErrCode(r, text.c_str());
    return rc;
  }
  while (r.FetchNextRow()) out.emplace_back(r.GetValue(0).AsText(), r.GetValue(1).AsText());
  return 0;
}

// For type 7 with kld set this yields the same condition as kPortRegistryText: ResourceType 7 and
// DbName 'KLDDB'. Without kld the views of every registered database are read.
std::string TypeRegistryText(int resourceType, bool kld) {
  std::string text =
      "select DbName, ViewName from tbl_RegInvTypeVersionView  where ResourceType =  " + std::to_string(resourceType);
  if (kld) text += " and DbName = 'KLDDB'";
  return text;
}

// The two forms have separate statement ids, and only the general one carries the resource type as
// a parameter. Callers set kld for type 7 alone.
uint64_t ReadTypeRegistry(dao::CSqlSession* session, int resourceType, bool kld, Views& out) {
  dao::CParamSet p;
  if (!kld) p.SetUnnamed(detail::Num(resourceType));
  return ReadRegistry(session,
                      Id(kld ? "GetTypeTmpTable__JoinSql_2__branch_1" : "GetTypeTmpTable__JoinSql_2__branch_0"), p,
                      TypeRegistryText(resourceType, kld), out);
}

const char* const kPortRegistryText =
    "select DbName, ViewName from tbl_RegInvTypeVersionView  where ResourceType =  7 and DbName = 'KLDDB'";

// One copy into a work table. Inside a transaction on PostgreSQL a failed
// statement would end the transaction: the copy runs from a savepoint, so a
// view that cannot be read is left out and the fill goes on, as outside one.
void RunCopy(dao::CSqlSession* session, const std::string& id, const dao::CParamSet& p, const std::string& text) {
  // PostgreSQL accepts a savepoint only inside a transaction, hence the second test.
  const bool guard = detail::DbKind() == 4 && session->InTransaction();
  if (guard) detail::Run(session, "", dao::CParamSet(), "savepoint garner_copy", nullptr);
  // The code decides between release and rollback and goes no further. A caller cannot tell that a
  // view was left out; its list is simply shorter.
  const uint64_t rc = detail::Run(session, id, p, text, nullptr);
  // A rollback to the savepoint makes the transaction usable again and undoes this copy alone;
  // rows from earlier views stay. The savepoint itself survives the rollback, and the next copy
  // sets a new one of the same name over it.
  if (guard)
    detail::Run(session, "", dao::CParamSet(),
                rc == 0 ? "release savepoint garner_copy" : "rollback to savepoint garner_copy", nullptr);
}

// Database and view name are both checked because the fills join them into the statement as text.
// A bad pair is logged and skipped, so one odd registry row does not stop the list.
bool RegisteredNamesOk(const std::pair<std::string, std::string>& v) {
  if (SafeTableName(v.first) && SafeTableName(v.second)) return true;
  detail::Dbg(1, "registered view '%s'.'%s' left out: not a plain name", v.first.c_str(), v.second.c_str());
  return false;
}

}  // namespace

// The session is borrowed, not owned: the caller must keep it alive as long as this object.
CInventoryVersionInfoDBEngineImpl::CInventoryVersionInfoDBEngineImpl(uint64_t userId, dao::CSqlSession& session)
    : m_pSession(&session), m_ullUserID(userId) {}

// Runs a list's delete, fill and read as one transaction. SQLite attaches a
// database only outside a transaction: the databases of the objects the fill
// reads are opened before it begins.
template <class Work>
uint64_t CInventoryVersionInfoDBEngineImpl::InWorkTable(const char* workTable, const std::list<std::string>& objects,
                                                        Work&& work) {
  const int kind = detail::DbKind();
  // The condition 1 = 0 returns no row, yet the name must still be resolved, which is what opens
  // its database. A failure is ignored here, because the fill meets the same object again and
  // deals with it there.
  if (kind == 3)
    for (const std::string& o : objects)
      if (SafeTableName(o))
        detail::Run(m_pSession, "", dao::CParamSet(), "select 1 from " + o + " where 1 = 0", nullptr);
  // Two codes are kept apart: rc from the lock or the work, txCode from a step of the transaction
  // itself. The lambdas return only an int that says go on or stop, so the full 64-bit codes are
  // carried out through these captured variables.
  uint64_t rc = 0, txCode = 0;
  const int trc = dao::RunInTransaction(
      *m_pSession,
      [&]() -> int {
        // The lock must come before the delete inside work. Exclusive mode shuts out other writers
        // and other holders of this lock until the transaction ends, so a second list waits here;
        // plain reads are still let through.
        if (kind == 4) {
          rc = detail::Run(m_pSession, "", dao::CParamSet(),
                           std::string("lock table ") + workTable + " in exclusive mode", nullptr);
          // Without the lock the work must not start, or its rows could mix with those of another
          // call.
          if (rc != 0) return 1;
        }
        rc = work();
        return rc == 0 ? 0 : 1;
      },
      [&](dao::TransactionStep, const dao::CExecStatus& st) {
        int64_t code = Plinth::GetDBErrCode(st, workTable);
        // A step that failed without a usable code is reported as a general error, so that it
        // cannot pass for success.
        txCode = code != 0 ? static_cast<uint64_t>(code) : INVDA_ERR_GENERAL;
        return 1;
      });
  if (trc == 0) return 0;
  // The cause comes first: if the work failed with 5, then 5 is returned even when a later
  // transaction step fails too. If the work succeeded and the commit failed, rc is 0 and txCode is
  // returned.
  return rc != 0 ? rc : txCode;
}

// Empties tbl_getresourcetypelist, reads the registry and copies ids and names from each
// registered view. It opens no transaction of its own; TypeList calls it inside InWorkTable. Views
// that could not be copied do not change the return value, so 0 means that the fill ran to its
// end, not that each view was read.
uint64_t CInventoryVersionInfoDBEngineImpl::GetTypeTmpTable(int resourceType, std::string idField,
                                                            std::string nameField, std::string& filterTable,
                                                            dao::CSqlSession& session, int forKLD) {
  OrigFuncTraceGuard trace(__FILE__, "GetTypeTmpTable");
  if (ZetoCommonDBUtility::Instance() == nullptr) return INVDA_ERR_MISSING;
  const bool admin = detail::IsAdminUser(m_ullUserID);
  // A user who is not an administrator must bring a filter table, since the join below is what
  // limits the list to the managed devices.
  if (!SafeTableName(idField) || !SafeTableName(nameField) || (!admin && !SafeTableName(filterTable))) {
    detail::ImplError(1, "the fields or the filter table of the managed devices are missing or malformed",
                      static_cast<int64_t>(INVDA_ERR_GENERAL), __LINE__);
    return INVDA_ERR_GENERAL;
  }
  // ID1 is the single column of the device tables made in this program, iDevId the device column a
  // registered view must have. With filter table F the text is ", F where iDevId = ID1"; for an
  // administrator it is empty and the whole view is copied.
  const std::string join = admin ? std::string() : ", " + filterTable + " where iDevId = ID1";
  // The inserts below only add rows, so what the previous list left in the shared table has to go
  // first.
  detail::Run(&session, Id("GetTypeTmpTable__JoinSql"), dao::CParamSet(), "delete from tbl_getresourcetypelist",
              nullptr);
  Views views;
  // The restriction to KLDDB applies to ports alone; for any other type forKLD has no effect.
  const uint64_t rc = ReadTypeRegistry(&session, resourceType, resourceType == 7 && forKLD == 1, views);
  if (rc != 0) return rc;
  // Each view is copied by its own statement, so "distinct" works within one view only. A type
  // found in two views is stored twice and merged by the "distinct" of the final read.
  for (const auto& v : views) {
    if (!RegisteredNamesOk(v)) continue;
    dao::CParamSet p;
    p.Set("varName", detail::Txt(v.first));
    p.Set("varViewName", detail::Txt(v.second));
    p.Set("strTypeIdNm", detail::Txt(idField));
    p.Set("strTypeNmFiled", detail::Txt(nameField));
    if (!admin) p.Set("strFiltTableNam", detail::Txt(filterTable));
    RunCopy(&session, Id(admin ? "GetTypeTmpTable__JoinSql_3__branch_0" : "GetTypeTmpTable__JoinSql_3__branch_1"), p,
            "insert into tbl_getresourcetypelist  select distinct " + idField + "," + nameField + " from " + v.first +
                "." + v.second + join);
  }
  return 0;
}

// An empty filterTable means no filter, whoever the user is; administrator rights are not
// consulted. ID1 is compared with keyField, which the version lists set to a type column such as
// iDevType. The filter table therefore holds type ids here, whereas GetTypeTmpTable expects device
// ids.
uint64_t CInventoryVersionInfoDBEngineImpl::GetVersionTmpTable(int resourceType, std::string keyField,
                                                               std::string filterTable, std::string versionFields) {
  OrigFuncTraceGuard trace(__FILE__, "GetVersionTmpTable");
  const bool filtered = !filterTable.empty();
  if (!SafeTableName(keyField) || !SafeFieldList(versionFields) || (filtered && !SafeTableName(filterTable))) {
    detail::ImplError(1, "the fields or the filter table are malformed", static_cast<int64_t>(INVDA_ERR_GENERAL),
                      __LINE__);
    return INVDA_ERR_GENERAL;
  }
  // As in the type fill, old rows are removed first because the inserts only add.
  detail::Run(m_pSession, Id("GetVersionTmpTable__JoinSql"), dao::CParamSet(), "delete from tbl_getresourceverlist",
              nullptr);
  Views views;
  dao::CParamSet rp;
  rp.SetUnnamed(detail::Num(resourceType));
  const uint64_t rc =
      ReadRegistry(m_pSession, Id("GetVersionTmpTable__JoinSql_2"), rp, TypeRegistryText(resourceType, false), views);
  if (rc != 0) return rc;
  // NEs, shelves and ports have no hardware version.
  const bool noHardware = resourceType == 3 || resourceType == 4 || resourceType == 7;
  // The index is built from two choices: add 2 when there is no hardware version and 1 when there
  // is no filter. Type 3 with a filter gives 2, type 5 without one gives 1. The order of the
  // entries must match this sum.
  static const char* const kBranch[] = {
      "GetVersionTmpTable__JoinSql_3__branch_0", "GetVersionTmpTable__JoinSql_3__branch_1",
      "GetVersionTmpTable__JoinSql_3__branch_2", "GetVersionTmpTable__JoinSql_3__branch_3"};
  for (const auto& v : views) {
    if (!RegisteredNamesOk(v)) continue;
    dao::CParamSet p;
    p.Set("varName", detail::Txt(v.first));
    p.Set("varViewName", detail::Txt(v.second));
    p.Set("strFieldName", detail::Txt(versionFields));
    // The insert goes by position, and the leading null keeps the columns in line. Type 3 supplies
    // "null, strDevVersion" and type 5 "strHardVersion,strOSVersion": two values either way.
    // Without the null a device version would land in the first column.
    std::string text = std::string("insert into tbl_getresourceverlist  select  ") + (noHardware ? "null, " : "") +
                       versionFields + " from " + v.first + "." + v.second;
    if (filtered) {
      p.Set("strKeyFieldName", detail::Txt(keyField));
      p.Set("strTbName", detail::Txt(filterTable));
      text += ", " + filterTable + " where " + keyField + " = ID1";
    }
    RunCopy(m_pSession, Id(kBranch[(noHardware ? 2 : 0) + (filtered ? 0 : 1)]), p, text);
  }
  return 0;
}

// Fills tbl_portver with the device types that carry one port service type, taken from the KLDDB
// port views. No user filter is applied. GetPortVersionList calls it inside its transaction.
uint64_t CInventoryVersionInfoDBEngineImpl::GetNETypeOfPortTmpTable(int portServiceType) {
  OrigFuncTraceGuard trace(__FILE__, "GetNETypeOfPortTmpTable");
  detail::Run(m_pSession, Id("GetNETypeOfPortTmpTable__JoinSql"), dao::CParamSet(), "delete from tbl_portver", nullptr);
  Views views;
  // The parameter set is empty because the registry text is constant.
  const uint64_t rc =
      ReadRegistry(m_pSession, Id("GetNETypeOfPortTmpTable__JoinSql_2"), dao::CParamSet(), kPortRegistryText, views);
  if (rc != 0) return rc;
  for (const auto& v : views) {
    if (!RegisteredNamesOk(v)) continue;
    dao::CParamSet p;
    p.Set("iPortType", detail::Num(portServiceType));
    p.Set("varName", detail::Txt(v.first));
    p.Set("varViewName", detail::Txt(v.second));
    // The four values go in by position, so the order of the select must follow the columns of
    // tbl_portver; their names may differ, as GetPortVersionList shows by reading iNeType and
    // strNeType.
    RunCopy(m_pSession, Id("GetNETypeOfPortTmpTable__JoinSql_3"), p,
            "insert into tbl_portver  select iPortServiceTypeID, strPortServiceTypeName, iDevTypeID, strDevTypeName "
            "from " +
                v.first + "." + v.second + " where iPortServiceTypeID =" + std::to_string(portServiceType));
  }
  return 0;
}

// Shared road of the type lists: checks the filter, then fills and reads tbl_getresourcetypelist
// in one transaction. The caller supplies the two field names of its views and the final select.
uint64_t CInventoryVersionInfoDBEngineImpl::TypeList(int resourceType, const char* idField, const char* nameField,
                                                     std::string& filterTable, int forKLD, const char* readText,
                                                     dao::CExecResult& result) {
  if (ZetoCommonDBUtility::Instance() == nullptr) return INVDA_ERR_MISSING;
  const bool admin = detail::IsAdminUser(m_ullUserID);
  // GetTypeTmpTable makes the same check, but doing it here refuses a bad name before a
  // transaction is begun or a table locked.
  if (!admin && !SafeTableName(filterTable)) {
    detail::ImplError(1, "the filter table of the managed devices is missing or malformed",
                      static_cast<int64_t>(INVDA_ERR_GENERAL), __LINE__);
    return INVDA_ERR_GENERAL;
  }
  std::list<std::string> objects;
  // On SQLite the registry is read twice: here, outside the transaction, to learn which databases
  // to open, and again by the fill. If this first read fails, the list merely lacks the views, and
  // the fill still does its own read.
  if (detail::DbKind() == 3) {
    Views views;
    ReadTypeRegistry(m_pSession, resourceType, resourceType == 7 && forKLD == 1, views);
    for (const auto& v : views) objects.push_back(v.first + "." + v.second);
    if (!admin) objects.push_back(filterTable);
  }
  return InWorkTable("tbl_getresourcetypelist", objects, [&]() -> uint64_t {
    const uint64_t fill = GetTypeTmpTable(resourceType, idField, nameField, filterTable, *m_pSession, forKLD);
    // Of the codes the fill can give, only INVDA_ERR_MISSING ends the list here. After any other
    // the select still runs, and its code is the one returned.
    if (fill == INVDA_ERR_MISSING) return fill;
    return detail::Run(m_pSession, "", dao::CParamSet(), readText, &result);
  });
}

// Counterpart of TypeList for tbl_getresourceverlist. An empty filter table is allowed and gives
// the versions of all types; a name that is not empty must be a plain one.
uint64_t CInventoryVersionInfoDBEngineImpl::VersionList(int resourceType, const char* keyField,
                                                        const char* versionFields, std::string& filterTable,
                                                        const char* readText, dao::CExecResult& result) {
  if (!filterTable.empty() && !SafeTableName(filterTable)) {
    detail::ImplError(1, "malformed filter table name", static_cast<int64_t>(INVDA_ERR_GENERAL), __LINE__);
    return INVDA_ERR_GENERAL;
  }
  std::list<std::string> objects;
  if (detail::DbKind() == 3) {
    Views views;
    // The KLD restriction is off, matching the registry text that GetVersionTmpTable uses, so the
    // databases opened are those the fill will read.
    ReadTypeRegistry(m_pSession, resourceType, false, views);
    for (const auto& v : views) objects.push_back(v.first + "." + v.second);
    if (!filterTable.empty()) objects.push_back(filterTable);
  }
  return InWorkTable("tbl_getresourceverlist", objects, [&]() -> uint64_t {
    // The outcome of the list is that of the select below; the code of the fill is not used.
    GetVersionTmpTable(resourceType, keyField, filterTable, versionFields);
    return detail::Run(m_pSession, "", dao::CParamSet(), readText, &result);
  });
}

// The join with vw_NEType keeps only type ids that view knows and takes the result's names from
// the work table and the view joined by id.
uint64_t CInventoryVersionInfoDBEngineImpl::GetNETypeList(std::string& f, dao::CExecResult& r, int /*forPort*/) {
  OrigFuncTraceGuard trace(__FILE__, "GetNETypeList");
  // The NEs that carry ports are the same list here: the work table holds
  // the types of every registered NE view.
  return TypeList(3, "iDevType", "strDevTypeName", f, 0,
                  "select distinct typeID as iDevType,typeName as strDevTypeName from "
                  "tbl_getresourcetypelist,vw_NEType where vw_NEType.typeID = tbl_getresourcetypelist.iresourcetype",
                  r);
}
uint64_t CInventoryVersionInfoDBEngineImpl::GetShelfTypeList(std::string& f, dao::CExecResult& r) {
  OrigFuncTraceGuard trace(__FILE__, "GetShelfTypeList");
  return TypeList(4, "iShelfType", "strShelfTypeName", f, 0, "select distinct * from tbl_getresourcetypelist", r);
}
// The inner join drops board types that vw_CPType_for_inv does not list, so a type can be in the
// work table and still be missing from the result.
uint64_t CInventoryVersionInfoDBEngineImpl::GetBoardTypeList(std::string& f, dao::CExecResult& r) {
  OrigFuncTraceGuard trace(__FILE__, "GetBoardTypeList");
  return TypeList(5, "iBoardType", "strBoardTypeName", f, 0,
                  "select distinct typeID,typeName from tbl_getresourcetypelist "
                  "inner join vw_CPType_for_inv on  iresourcetype = typeID",
                  r);
}
// The field names are column names of the registered views and go into the SQL as they stand;
// correcting the spelling here alone would make the copies fail.
uint64_t CInventoryVersionInfoDBEngineImpl::GetSubBoardTypeList(std::string& f, dao::CExecResult& r) {
  OrigFuncTraceGuard trace(__FILE__, "GetSubBoardTypeList");
  return TypeList(6, "iDaughercardType", "strDaughercardTypeName", f, 0,
                  "select distinct * from tbl_getresourcetypelist", r);
}
// With forKLD equal to 1 only the port views of KLDDB are read; with another value all registered
// port views are.
uint64_t CInventoryVersionInfoDBEngineImpl::GetPortTypeList(int forKLD, std::string& f, dao::CExecResult& r) {
  OrigFuncTraceGuard trace(__FILE__, "GetPortTypeList");
  return TypeList(7, "iPortServiceTypeID", "strPortServiceTypeName", f, forKLD,
                  "select distinct * from tbl_getresourcetypelist", r);
}
// Reads one column only: for type 3 the fill stores null as the hardware version, so the other
// column has nothing to tell.
uint64_t CInventoryVersionInfoDBEngineImpl::GetNETypeVersionList(std::string& f, dao::CExecResult& r) {
  OrigFuncTraceGuard trace(__FILE__, "GetNETypeVersionList");
  return VersionList(3, "iDevType", "strDevVersion", f, "select distinct fieldnamesoftver from tbl_getresourceverlist",
                     r);
}
uint64_t CInventoryVersionInfoDBEngineImpl::GetShelfVersionList(std::string& f, dao::CExecResult& r) {
  OrigFuncTraceGuard trace(__FILE__, "GetShelfVersionList");
  return VersionList(4, "iShelfType", "strShelfVersion", f,
                     "select distinct fieldnamesoftver from tbl_getresourceverlist", r);
}
// "distinct" applies to the pair of hardware and software version: A with 1 and A with 2 stay two
// rows, while A with 1 found in two views becomes one.
uint64_t CInventoryVersionInfoDBEngineImpl::GetBoardVersionList(std::string& f, dao::CExecResult& r) {
  OrigFuncTraceGuard trace(__FILE__, "GetBoardVersionList");
  return VersionList(5, "iBoardType", "strHardVersion,strOSVersion", f, "select distinct * from tbl_getresourceverlist",
                     r);
}
uint64_t CInventoryVersionInfoDBEngineImpl::GetSubBoardVersionList(std::string& f, dao::CExecResult& r) {
  OrigFuncTraceGuard trace(__FILE__, "GetSubBoardVersionList");
  return VersionList(6, "iDaughercardType", "strHardVersion,strOSVersion", f,
                     "select distinct * from tbl_getresourceverlist", r);
}

// The rows are device types and their names for one port service type, not version numbers. Unlike
// the other version lists it takes no filter table.
uint64_t CInventoryVersionInfoDBEngineImpl::GetPortVersionList(int portType, dao::CExecResult& r) {
  OrigFuncTraceGuard trace(__FILE__, "GetPortVersionList");
  std::list<std::string> objects;
  // Uses the same registry statement as the fill, so that the databases opened beforehand are the
  // ones it copies from.
  if (detail::DbKind() == 3) {
    Views views;
    ReadRegistry(m_pSession, Id("GetNETypeOfPortTmpTable__JoinSql_2"), dao::CParamSet(), kPortRegistryText, views);
    for (const auto& v : views) objects.push_back(v.first + "." + v.second);
  }
  return InWorkTable("tbl_portver", objects, [&]() -> uint64_t {
    GetNETypeOfPortTmpTable(portType);
    return detail::Run(m_pSession, "", dao::CParamSet(), "select distinct iNeType,strNeType from tbl_portver", &r);
  });
}

// Queries the KLDDB view directly, without a work table, so no transaction or lock is needed. The
// condition is SQL text, not a value; a leading "where" is taken off because the statement already
// ends with one.
uint64_t GetPortTypeForKLD(Plinth::TESqlManager& mgr, std::string& condition, dao::CExecResult& result) {
  OrigFuncTraceGuard trace(__FILE__, "GetPortTypeForKLD");
  const std::string where = dao::Del_where_FromHead(static_cast<const std::string&>(condition), " 1=1 ");
  dao::CParamSet p;
  p.SetUnnamed(detail::Txt(where));
  return detail::Run(
      mgr.Session(), "VUDO_invda::GlobalDAO::GetPortTypeForKLD__JoinSql", p,
      "select distinct iPortServiceTypeID, strPortServiceTypeName from KLDDB..view_inv_porttype  where " + where,
      &result);
}

// Answers the same kind of question as GetPortVersionList, but straight from one KLDDB view
// instead of through tbl_portver.
uint64_t GetNeTypeByPortTypeForKLD(Plinth::TESqlManager& mgr, int portServiceType, dao::CExecResult& result) {
  OrigFuncTraceGuard trace(__FILE__, "GetNeTypeByPortTypeForKLD");
  dao::CParamSet p;
  p.SetUnnamed(detail::Num(portServiceType));
  return detail::Run(mgr.Session(), "VUDO_invda::GlobalDAO::GetNeTypeByPortTypeForKLD__JoinSql", p,
                     "select distinct iDevTypeID,strDevTypeName from KLDDB..view_inv_portnetype where "
                     "iPortServiceTypeID = " +
                         std::to_string(portServiceType),
                     &result);
}

// Makes a one-column table of ids for use as a filter and hands its name back in tableName. The
// caller owns the table from then on and passes the name to DelTempTable. The name is set before
// any statement runs, so it is filled in even when an error is returned.
uint64_t CInventoryVersionInfoDBEngineImpl::CreateTempTable(std::list<int> ids, std::string& tableName) {
  OrigFuncTraceGuard trace(__FILE__, "CreateTempTable");
  const int kind = detail::DbKind();
  tableName = kind == 2
                  ? getRandTmpName("t", static_cast<int32_t>(m_ullUserID), 3)
                  : getRandTmpName(CombineDbNameObject(kind, "tempdb", "t"), static_cast<int32_t>(m_ullUserID), 3);
  // The rewrite has to come before the first statement, so that drop, create, inserts and the name
  // the caller receives all agree.
  dao::CorrectGrammar_ForTableName(tableName);
  dao::CParamSet dp;
  dp.SetUnnamed(detail::Txt(tableName));
  uint64_t rc = detail::Run(m_pSession, std::string(kDao) + "CreateTempTable__JoinSql", dp,
                            "drop table if exists " + tableName, nullptr);
  if (rc != 0) {
    detail::ImplError(1, "drop temp table failed", static_cast<int64_t>(rc), __LINE__);
    return rc;
  }
  rc = detail::Run(m_pSession, std::string(kDao) + "CreateTempTable__ExecSql_2", dp,
                   "create table " + tableName + " (ID1 int)\n", nullptr);
  if (rc != 0) {
    detail::ImplError(1, "create temp table failed", static_cast<int64_t>(rc), __LINE__);
    return rc;
  }
  // ID1 has no key here, so a repeated id would not be refused but would double the rows of every
  // join. For example 5, 2, 5 becomes 2, 5.
  std::vector<int> sorted(ids.begin(), ids.end());
  std::sort(sorted.begin(), sorted.end());
  sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
  // An empty list still leaves a table, one without rows, and a filter on it matches nothing. That
  // differs from passing an empty table name to a version list, which means no filter at all.
  if (sorted.empty()) return 0;
  dao::CParamSet p;
  p.Set("strTbName", detail::Txt(tableName));
  std::string text;
  for (int id : sorted)
    text +=
        (text.empty() ? "" : ";\n") + std::string(" insert into ") + tableName + " values (" + std::to_string(id) + ")";
  // One id goes as a scalar, several as a list, each with its own statement id and parameter name.
  if (sorted.size() == 1) {
    p.Set("iDevID", detail::Num(sorted[0]));
    rc = detail::Run(m_pSession, std::string(kDao) + "CreateTempTable__ExecSql_3", p, text, nullptr);
    if (rc != 0) detail::ImplError(1, "insert managerdevid temp table", static_cast<int64_t>(rc), __LINE__);
  } else {
    std::vector<dao::CDbValue> v;
    for (int id : sorted) v.push_back(dao::CDbValue::Int(id));
    p.Set("varDevID__6888___", dao::CParamValue::List(v));
    rc = detail::Run(m_pSession, std::string(kDao) + "CreateTempTable__WrapSql", p, text, nullptr);
    if (rc != 0) detail::ImplError(1, "bulkinsert managerdevid temp table", static_cast<int64_t>(rc), __LINE__);
  }
  return rc;
}

// The name comes back from the caller and is put into the statement as text, so it is checked
// first. This is a plain drop without "if exists": a table that is already gone gives an error
// code.
uint64_t CInventoryVersionInfoDBEngineImpl::DelTempTable(std::string& tableName) {
  OrigFuncTraceGuard trace(__FILE__, "DelTempTable");
  if (!SafeTableName(tableName)) {
    detail::ImplError(1, "Drop temp table failed", static_cast<int64_t>(INVDA_ERR_GENERAL), __LINE__);
    return INVDA_ERR_GENERAL;
  }
  dao::CParamSet p;
  p.SetUnnamed(detail::Txt(tableName));
  uint64_t rc = detail::Run(m_pSession, std::string(kDao) + "DelTempTable__JoinSql", p,
                            "drop table " + tableName + "\n", nullptr);
  if (rc != 0) detail::ImplError(1, "Drop temp table failed", static_cast<int64_t>(rc), __LINE__);
  return rc;
}

// The outer class owns the implementation object and deletes it in the destructor; the session
// still belongs to the caller and must outlive both.
CInventoryVersionInfoDBEngine::CInventoryVersionInfoDBEngine(uint64_t userId, dao::CSqlSession& session)
    : m_pImpl(new CInventoryVersionInfoDBEngineImpl(userId, session)) {}

CInventoryVersionInfoDBEngine::~CInventoryVersionInfoDBEngine() { delete m_pImpl; }

// Expands to a whole return statement that lacks only its semicolon. The argument must be a method
// call, as it is pasted behind the arrow; its inner commas do no harm because they stand within
// parentheses. Without an implementation object the caller gets INVDA_ERR_NO_IMPL.
#define VFORWARD(call) return m_pImpl != nullptr ? m_pImpl->call : INVDA_ERR_NO_IMPL

// The last argument is passed on but has no effect: the implementation ignores it.
uint64_t CInventoryVersionInfoDBEngine::GetNETypeList(std::string& f, dao::CExecResult& r, int p) {
  VFORWARD(GetNETypeList(f, r, p));
}
uint64_t CInventoryVersionInfoDBEngine::GetNETypeVersionList(std::string& f, dao::CExecResult& r) {
  VFORWARD(GetNETypeVersionList(f, r));
}
uint64_t CInventoryVersionInfoDBEngine::GetShelfTypeList(std::string& f, dao::CExecResult& r) {
  VFORWARD(GetShelfTypeList(f, r));
}
uint64_t CInventoryVersionInfoDBEngine::GetShelfVersionList(std::string& f, dao::CExecResult& r) {
  VFORWARD(GetShelfVersionList(f, r));
}
uint64_t CInventoryVersionInfoDBEngine::GetBoardTypeList(std::string& f, dao::CExecResult& r) {
  VFORWARD(GetBoardTypeList(f, r));
}
uint64_t CInventoryVersionInfoDBEngine::GetBoardVersionList(std::string& f, dao::CExecResult& r) {
  VFORWARD(GetBoardVersionList(f, r));
}
uint64_t CInventoryVersionInfoDBEngine::GetSubBoardTypeList(std::string& f, dao::CExecResult& r) {
  VFORWARD(GetSubBoardTypeList(f, r));
}
uint64_t CInventoryVersionInfoDBEngine::GetSubBoardVersionList(std::string& f, dao::CExecResult& r) {
  VFORWARD(GetSubBoardVersionList(f, r));
}
uint64_t CInventoryVersionInfoDBEngine::GetPortTypeList(int k, std::string& f, dao::CExecResult& r) {
  VFORWARD(GetPortTypeList(k, f, r));
}
uint64_t CInventoryVersionInfoDBEngine::GetPortVersionList(int t, dao::CExecResult& r) {
  VFORWARD(GetPortVersionList(t, r));
}
// The list was already copied for this call, so it is moved on instead of being copied again.
uint64_t CInventoryVersionInfoDBEngine::CreateTempTable(std::list<int> ids, std::string& name) {
  VFORWARD(CreateTempTable(std::move(ids), name));
}
uint64_t CInventoryVersionInfoDBEngine::DelTempTable(std::string& name) { VFORWARD(DelTempTable(name)); }

}  // namespace VUDO_invda
