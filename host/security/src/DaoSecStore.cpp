// The security store on the management-centre database through the
// data-access layer. Every value is a bound parameter of a catalogue
// statement (sql/zetosec.xml).

#include <map>
#include <mutex>
#include <set>
#include <vector>

#include "SysConfReader.h"
#include "ZETOAESCipher.h"
#include "ZetoHostLog.h"
#include "ZetoSecErrors.h"
#include "ZetoSecStore.h"
#include "udao.h"

namespace {

const char* const kComp = "sec";
const char* const kDb = "MCDB";
// Up to this many NEs of a rights check are looked up one by one.
constexpr size_t kPointLookups = 64;

// The object's own address is used in its initialiser, which the language allows because its
// storage already exists; the callee may use the address but not read the object, which is not
// constructed yet.
dao::CSpecifyPathOf_udao_xml_OnlyForPlugin_WhenLoadModule g_catalogue(
    dao::CataloguePathBesideModule(&g_catalogue, "sql/zetosec.xml"));

using Params = std::map<std::string, dao::CDbValue>;
// Every integer is bound as 64 bits, so an unsigned id above 2147483647, such as 4000000000, stays
// positive.
dao::CDbValue I(int64_t v) { return dao::CDbValue::Int(v); }
dao::CDbValue T(const std::string& v) { return dao::CDbValue::Text(v); }

// The columns of a log record: the statement's placeholder and the record's
// value, for one record's parameters and for a batch's lists alike.
template <class R>
struct CColumn {
  const char* name;
  // A plain function pointer is enough because the lambdas in the tables below capture nothing.
  dao::CDbValue (*value)(const R&);
};
// Values are bound by name, so the order of entries is free, but each name has to match a
// placeholder of the insert statement. The record's logId is absent here: it is only read back, in
// ReadAudit.
const CColumn<ZetoAuditRecord> kAuditColumns[] = {
    {"userName", [](const ZetoAuditRecord& r) { return T(r.userName); }},
    {"userType", [](const ZetoAuditRecord& r) { return I(r.userType); }},
    {"clientIP", [](const ZetoAuditRecord& r) { return T(r.clientIp); }},
    {"cmdName", [](const ZetoAuditRecord& r) { return T(r.cmdName); }},
    {"detail", [](const ZetoAuditRecord& r) { return T(r.detail); }},
    {"operateObject", [](const ZetoAuditRecord& r) { return T(r.operateObject); }},
    {"objTypeName", [](const ZetoAuditRecord& r) { return T(r.objTypeName); }},
    {"startTime", [](const ZetoAuditRecord& r) { return I(r.startTime); }},
    {"endTime", [](const ZetoAuditRecord& r) { return I(r.endTime); }},
    {"logLevel", [](const ZetoAuditRecord& r) { return I(r.logLevel); }},
    {"logType", [](const ZetoAuditRecord& r) { return I(r.logType); }},
    {"errCode", [](const ZetoAuditRecord& r) { return I(r.errCode); }},
    {"flag", [](const ZetoAuditRecord& r) { return I(r.flag); }},
    {"result", [](const ZetoAuditRecord& r) { return I(r.result); }},
};
const CColumn<ZetoSysLogRecord> kSysLogColumns[] = {
    {"logLevel", [](const ZetoSysLogRecord& r) { return I(r.logLevel); }},
    {"objTypeName", [](const ZetoSysLogRecord& r) { return T(r.objTypeName); }},
    {"cmdName", [](const ZetoSysLogRecord& r) { return T(r.cmdName); }},
    {"result", [](const ZetoSysLogRecord& r) { return I(r.result); }},
    {"description", [](const ZetoSysLogRecord& r) { return T(r.description); }},
    {"operateTime", [](const ZetoSysLogRecord& r) { return I(r.operateTime); }},
};

// One record's parameters.
template <class R, size_t N>
Params RecordParams(const CColumn<R> (&columns)[N], const R& r) {
  Params p;
  // emplace keeps the first of two equal names and drops the second silently, so names within a
  // column table must be unique.
  for (const CColumn<R>& c : columns) p.emplace(c.name, c.value(r));
  return p;
}

// The records' parameters as lists, one value per record.
template <class R, size_t N>
dao::CParamSet ListParams(const CColumn<R> (&columns)[N], const std::vector<R>& recs) {
  // Each list follows the order of recs, so position i in every list belongs to record i. Three
  // audit records give 14 lists of three values each. A column that skipped a record would shift
  // its later values onto the wrong rows.
  dao::CParamSet p;
  p.Reserve(N);
  for (const CColumn<R>& c : columns) {
    std::vector<dao::CDbValue> values;
    values.reserve(recs.size());
    for (const R& r : recs) values.push_back(c.value(r));
    p.Add(c.name, dao::CParamValue::List(std::move(values)));
  }
  return p;
}

// Public calls that need the database open a session of their own, and those that use tables pass
// through Ready before their first statement. The only state kept in the object is the set of
// databases already prepared, guarded by m_mutex, so no session or cursor is shared between calls.
class DaoSecStore : public ZetoSecStore {
 public:
  int GetUser(uint32_t userId, ZetoSecUser& user) override {
    // A remembered user is returned without opening a session; only a miss reads the database, and
    // ReadUser then remembers what it found.
    if (ZetoSecUserReads::Recall(userId, user)) return ZETO_SEC_OK;
    return ReadUser("ZetoSecDAO::GetUser__ExecSql", Params{{"userID", I(userId)}}, user);
  }

  int FindUser(const std::string& name, ZetoSecUser& user) override {
    if (ZetoSecUserReads::Recall(name, user)) return ZETO_SEC_OK;
    return ReadUser("ZetoSecDAO::FindUser__ExecSql", Params{{"userName", T(name)}}, user);
  }

  int AddUser(const std::string& name, uint32_t& userId) override {
    // The limit is 255 bytes, not characters, so a name in multi-byte text reaches it sooner. A
    // zero byte inside the name is refused as well.
    if (name.empty() || name.size() > 255 || name.find('\0') != std::string::npos) return ZETO_SEC_ERR_PARAM;
    ZetoSecUserReads::Forget();
    dao::CSqlSession s(kDb);
    int rc = Ready(s);
    if (rc != 0) return rc;
    int64_t n = 0;
    rc = Count(s, "ZetoSecDAO::CountUser__ExecSql", Params{{"userID", I(userId)}, {"userName", T(name)}}, n);
    if (rc != 0) return rc;
    if (n > 0) return ZETO_SEC_ERR_EXISTS;
    // userId is both input and output: zero asks for the next free number, any other value is used
    // as given. The caller's variable is written only after the insert succeeded, so a failed call
    // leaves it as it was.
    uint32_t id = userId;
    if (id == 0) {
      int64_t next = 0;
      rc = Count(s, "ZetoSecDAO::NextUserID__ExecSql", dao::no_param, next);
      if (rc != 0) return rc;
      // The new id must fit in 32 bits and must not be zero, which stands for "choose one". A next
      // value of 4294967296 would become 0 in the cast below, so it is refused first.
      if (next <= 0 || next > 0xFFFFFFFFLL) return ZETO_SEC_ERR_STORE;
      id = static_cast<uint32_t>(next);
    }
    rc = Check(s.Insert("ZetoSecDAO::AddUser__ExecSql", Params{{"userID", I(id)}, {"userName", T(name)}}), "add user");
    if (rc == 0) userId = id;
    return rc;
  }

  int SetUserEnabled(uint32_t userId, bool enabled) override {
    ZetoSecUserReads::Forget();
    // The last argument makes an unknown user ZETO_SEC_ERR_NOT_FOUND instead of a silent success.
    return Change("ZetoSecDAO::SetUserEnabled__ExecSql", Params{{"userID", I(userId)}, {"enabled", I(enabled)}},
                  "enable user", true);
  }

  int GetRights(uint32_t userId, std::vector<ZetoRight>& rights) override {
    // Emptied before the session is opened, so a caller that gets an error never sees rights left
    // over from an earlier call.
    rights.clear();
    dao::CSqlSession s(kDb);
    int rc = Ready(s);
    if (rc != 0) return rc;
    dao::CCursorTable c;
    rc = Check(s.Select("ZetoSecDAO::GetRights__ExecSql", Params{{"userID", I(userId)}}, c), "read rights");
    if (rc != 0) return rc;
    while (c.FetchNextRow()) {
      ZetoRight r{};
      // Columns are read by position, so the select list of the statement must stay in the order
      // OTID, OSTID, OID, cmdID.
      r.OTID = static_cast<int32_t>(c.GetValue(0).AsInt64());
      r.OSTID = static_cast<int32_t>(c.GetValue(1).AsInt64());
      r.OID = static_cast<int32_t>(c.GetValue(2).AsInt64());
      r.cmdID = static_cast<int32_t>(c.GetValue(3).AsInt64());
      rights.push_back(r);
    }
    return ZETO_SEC_OK;
  }

  int AddRight(uint32_t userId, const ZetoRight& right) override {
    return AddOnce("ZetoSecDAO::CountRight__ExecSql", "ZetoSecDAO::AddRight__ExecSql", RightParams(userId, right),
                   "add right");
  }

  int RemoveRight(uint32_t userId, const ZetoRight& right) override {
    // Removing a right that is not there is ZETO_SEC_ERR_NOT_FOUND, whereas adding one that is
    // already there succeeds.
    return Change("ZetoSecDAO::RemoveRight__ExecSql", RightParams(userId, right), "remove right", true);
  }

  int GetDevices(uint32_t userId, std::vector<uint32_t>& neIds) override {
    neIds.clear();
    dao::CSqlSession s(kDb);
    int rc = Ready(s);
    if (rc != 0) return rc;
    dao::CCursorTable c;
    rc = Check(s.Select("ZetoSecDAO::GetDevices__ExecSql", Params{{"userID", I(userId)}}, c), "read devices");
    if (rc != 0) return rc;
    while (c.FetchNextRow()) neIds.push_back(static_cast<uint32_t>(c.GetValue(0).AsInt64()));
    return ZETO_SEC_OK;
  }

  // A few NEs are looked up together on the (userID, neID) key; many are
  // read with the user's whole list.
  int GetDevicesAmong(uint32_t userId, const std::set<uint32_t>& wanted, std::vector<uint32_t>& neIds) override {
    // Exactly 64 wanted NEs still take the lookup below; 65 go to the base class.
    if (wanted.size() > kPointLookups) return ZetoSecStore::GetDevicesAmong(userId, wanted, neIds);
    neIds.clear();
    // Nothing wanted means nothing found, so no statement is run with an empty list.
    if (wanted.empty()) return ZETO_SEC_OK;
    dao::CSqlSession s(kDb);
    int rc = Ready(s);
    if (rc != 0) return rc;
    std::vector<dao::CDbValue> ids;
    ids.reserve(wanted.size());
    // The set holds each NE once, so no id is bound twice.
    for (uint32_t ne : wanted) ids.push_back(I(ne));
    dao::CCursorTable c;
    const std::map<std::string, dao::CParamValue> p{{"userID", dao::CParamValue(I(userId))},
                                                    {"neIDs", dao::CParamValue::List(std::move(ids))}};
    rc = Check(s.Select("ZetoSecDAO::GetDevicesAmong__ExecSql", p, c), "read devices");
    if (rc != 0) return rc;
    while (c.FetchNextRow()) neIds.push_back(static_cast<uint32_t>(c.GetValue(0).AsInt64()));
    return ZETO_SEC_OK;
  }

  int AddDevice(uint32_t userId, uint32_t neId) override {
    return AddOnce("ZetoSecDAO::CountDevice__ExecSql", "ZetoSecDAO::AddDevice__ExecSql",
                   Params{{"userID", I(userId)}, {"neID", I(neId)}}, "add device");
  }

  int RemoveDevice(uint32_t userId, uint32_t neId) override {
    return Change("ZetoSecDAO::RemoveDevice__ExecSql", Params{{"userID", I(userId)}, {"neID", I(neId)}},
                  "remove device", true);
  }

  int IsAdministrator(uint32_t userId, bool& member) override {
    // Cleared first, so that on any error the caller is left with "not an administrator".
    member = false;
    dao::CSqlSession s(kDb);
    int rc = Ready(s);
    if (rc != 0) return rc;
    int64_t n = 0;
    rc = Count(s, "ZetoSecDAO::CountAdmin__ExecSql", Params{{"userID", I(userId)}}, n);
    if (rc == 0) member = n > 0;
    return rc;
  }

  int AddAdministrator(uint32_t userId) override {
    return AddOnce("ZetoSecDAO::CountAdmin__ExecSql", "ZetoSecDAO::AddAdmin__ExecSql", Params{{"userID", I(userId)}},
                   "add administrator");
  }

  int RemoveAdministrator(uint32_t userId) override {
    return Change("ZetoSecDAO::RemoveAdmin__ExecSql", Params{{"userID", I(userId)}}, "remove administrator", true);
  }

  int WriteAudit(const ZetoAuditRecord& r) override {
    // Inserts pass false for mustHit: the statement's status alone decides the outcome, not the
    // number of rows.
    return Change("ZetoSecDAO::WriteAudit__ExecSql", RecordParams(kAuditColumns, r), "write audit record", false);
  }

  int WriteSysLog(const ZetoSysLogRecord& r) override {
    return Change("ZetoSecDAO::WriteSysLog__ExecSql", RecordParams(kSysLogColumns, r), "write system log record",
                  false);
  }

  // Many records in one transaction: one wait for the database's writer and
  // one commit instead of one each. When the transaction fails, each record
  // is written on its own, with its own outcome.
  int WriteAudits(const std::vector<ZetoAuditRecord>& recs) override {
    // A single record goes straight to the base class, since a batch of one saves nothing. The
    // fallback after a failed batch relies on false meaning that none of the records was kept;
    // otherwise they would be written twice.
    if (recs.size() > 1 && WriteLogsTogether(recs, {})) return ZETO_SEC_OK;
    return ZetoSecStore::WriteAudits(recs);
  }
  int WriteSysLogs(const std::vector<ZetoSysLogRecord>& recs) override {
    if (recs.size() > 1 && WriteLogsTogether({}, recs)) return ZETO_SEC_OK;
    return ZetoSecStore::WriteSysLogs(recs);
  }

  // Each table's records as one list-bound insert: one statement of many
  // rows on PostgreSQL (one round trip), one prepared statement run per row
  // on SQLite. The records of one table need no transaction of their own
  // here: the insert of a list is one unit by itself.
  bool WriteLogsTogether(const std::vector<ZetoAuditRecord>& audits,
                         const std::vector<ZetoSysLogRecord>& sysLogs) override {
    // Two empty lists count as written, without opening a session.
    if (audits.empty() && sysLogs.empty()) return true;
    dao::CSqlSession s(kDb);
    if (Ready(s) != 0) return false;
    // An empty list counts as done, and the system log insert is not tried once the audit insert
    // has failed. The lambda only runs the inserts; opening and ending a transaction is left to
    // the code below.
    auto write = [&] {
      return (audits.empty() ||
              Check(s.ExecAnySql("ZetoSecDAO::WriteAudit__ExecSql", ListParams(kAuditColumns, audits)),
                    "write audit records") == 0) &&
             (sysLogs.empty() ||
              Check(s.ExecAnySql("ZetoSecDAO::WriteSysLog__ExecSql", ListParams(kSysLogColumns, sysLogs)),
                    "write system log records") == 0);
    };
    // Only when both kinds are present do two statements have to succeed or fail together, which
    // is what the transaction is for.
    if (audits.empty() || sysLogs.empty()) return write();
    if (!s.BeginTransaction().IsOK()) return false;
    const bool ok = write();
    if (ok && s.Commit().IsOK()) return true;
    // Reached when an insert or the commit failed. The transaction may already have ended by then,
    // so it is rolled back only if it is still open.
    if (s.InTransaction()) s.Rollback();
    return false;
  }

  // SQLite: the writers of a data folder take turns; PostgreSQL writes the
  // units of several connections at once.
  bool WritersTakeTurns() override {
    // Only the server type is asked for, so the tables need not exist and Ready is not called.
    dao::CSqlSession s(kDb);
    return s.GetDBServerType() == dao::DB_SERVER_SQLITE;
  }

  int ReadAudit(size_t limit, std::vector<ZetoAuditRecord>& out) override {
    out.clear();
    dao::CSqlSession s(kDb);
    int rc = Ready(s);
    if (rc != 0) return rc;
    dao::CCursorTable c;
    rc = Check(s.Select("ZetoSecDAO::ReadAudit__ExecSql", Params{{"limit", I(static_cast<int64_t>(limit))}}, c),
               "read audit records");
    if (rc != 0) return rc;
    while (c.FetchNextRow()) {
      ZetoAuditRecord r;
      // Positions 0 to 14 must match the select list of the statement. A column inserted in the
      // middle would shift all later fields without an error, because each value is converted to
      // the type asked for here.
      r.logId = c.GetValue(0).AsInt64();
      r.userName = c.GetValue(1).AsText();
      r.userType = static_cast<int>(c.GetValue(2).AsInt64());
      r.clientIp = c.GetValue(3).AsText();
      r.cmdName = c.GetValue(4).AsText();
      r.detail = c.GetValue(5).AsText();
      r.operateObject = c.GetValue(6).AsText();
      r.objTypeName = c.GetValue(7).AsText();
      r.startTime = static_cast<uint32_t>(c.GetValue(8).AsInt64());
      r.endTime = static_cast<uint32_t>(c.GetValue(9).AsInt64());
      r.logLevel = static_cast<int>(c.GetValue(10).AsInt64());
      r.logType = static_cast<int>(c.GetValue(11).AsInt64());
      r.errCode = static_cast<int>(c.GetValue(12).AsInt64());
      r.flag = static_cast<int>(c.GetValue(13).AsInt64());
      r.result = static_cast<int>(c.GetValue(14).AsInt64());
      out.push_back(r);
    }
    return ZETO_SEC_OK;
  }

  int ReadSysLog(size_t limit, std::vector<ZetoSysLogRecord>& out) override {
    out.clear();
    dao::CSqlSession s(kDb);
    int rc = Ready(s);
    if (rc != 0) return rc;
    dao::CCursorTable c;
    rc = Check(s.Select("ZetoSecDAO::ReadSysLog__ExecSql", Params{{"limit", I(static_cast<int64_t>(limit))}}, c),
               "read system log records");
    if (rc != 0) return rc;
    while (c.FetchNextRow()) {
      ZetoSysLogRecord r;
      // The same rule holds for the seven columns here: the fields are filled by position, not by
      // name.
      r.logId = c.GetValue(0).AsInt64();
      r.logLevel = static_cast<int>(c.GetValue(1).AsInt64());
      r.objTypeName = c.GetValue(2).AsText();
      r.cmdName = c.GetValue(3).AsText();
      r.result = static_cast<int>(c.GetValue(4).AsInt64());
      r.description = c.GetValue(5).AsText();
      r.operateTime = c.GetValue(6).AsInt64();
      out.push_back(r);
    }
    return ZETO_SEC_OK;
  }

 private:
  // Counting, adding and removing a right bind the same five values. AddOnce depends on this, as
  // its count must look for the very row that its insert would write.
  static Params RightParams(uint32_t userId, const ZetoRight& r) {
    return Params{
        {"userID", I(userId)}, {"OTID", I(r.OTID)}, {"OSTID", I(r.OSTID)}, {"OID", I(r.OID)}, {"cmdID", I(r.cmdID)}};
  }

  // The database that the deployment names for MCDB, as one text.
  static std::string SourceId() {
    // The settings are read again at each call. If any of the five parts changes, the text changes
    // too, and Ready then makes the tables in the database now named instead of relying on the
    // earlier one.
    auto* c = ZETOcommon::SysConfReader::Instance();
    return c->getDBType(kDb, 0) + "|" + c->getDataDir() + "|" + c->getDBAccessHost(kDb, 0) + "|" +
           std::to_string(c->getDBAccessPort(kDb, 0)) + "|" + c->getDBServiceName(kDb, 0);
  }

  // Connected, with the tables made (once per database).
  int Ready(dao::CSqlSession& s) {
    // The connection is checked before anything else, because a database known to be prepared can
    // still be out of reach now.
    if (!s.GetConnectStatus().IsOK()) {
      // A server that is away is logged by the data access, once.
      if (!s.ServerAway())
        ZetoHostLog(ZETO_HLOG_ERROR, kComp, "cannot reach the management-centre database: %s",
                    s.GetConnectStatus().GetErrMsg().c_str());
      return ZETO_SEC_ERR_STORE;
    }
    const std::string id = SourceId();
    {
      // The lock covers only the lookup and is released before the statement runs, so a slow
      // database does not hold up other threads. Two threads may therefore both find the id absent
      // and both run CreateTables, as does each new process, so that statement has to accept
      // tables that already exist.
      std::lock_guard<std::mutex> lock(m_mutex);
      if (m_ready.count(id) != 0) return ZETO_SEC_OK;
    }
    int rc = Check(s.ExecAnySql("ZetoSecDAO::CreateTables__ExecSql", dao::no_param), "make tables");
    if (rc == 0) {
      std::lock_guard<std::mutex> lock(m_mutex);
      // Recorded only after success; after a failure the next call tries to make the tables again.
      m_ready.insert(id);
    }
    return rc;
  }

  static int Check(const dao::CExecStatus& st, const char* what) {
    // Callers see every database failure as the one code ZETO_SEC_ERR_STORE; the database's own
    // code and text go only to the log.
    if (st.IsOK()) return ZETO_SEC_OK;
    ZetoHostLog(ZETO_HLOG_ERROR, kComp, "management-centre database: %s failed (0x%llX): %s", what,
                static_cast<unsigned long long>(st.GetErrCode()), st.GetErrMsg().c_str());
    return ZETO_SEC_ERR_STORE;
  }

  // A template because callers pass either a parameter map or dao::no_param.
  template <class P>
  static int Count(dao::CSqlSession& s, const char* stmt, const P& p, int64_t& n) {
    dao::CCursorTable c;
    int rc = Check(s.Select(stmt, p, c), stmt);
    if (rc != 0) return rc;
    // A result without rows counts as 0. On an error n is left untouched, so the return code has
    // to be looked at first.
    n = c.FetchNextRow() ? c.GetValue(0).AsInt64() : 0;
    return ZETO_SEC_OK;
  }

  int ReadUser(const char* stmt, const Params& p, ZetoSecUser& user) {
    dao::CSqlSession s(kDb);
    int rc = Ready(s);
    if (rc != 0) return rc;
    dao::CCursorTable c;
    rc = Check(s.Select(stmt, p, c), "read user");
    if (rc != 0) return rc;
    // user is not written when no row comes back, and a missing user is not remembered, so a later
    // call asks the database again.
    if (!c.FetchNextRow()) return ZETO_SEC_ERR_NOT_FOUND;
    user.userId = static_cast<uint32_t>(c.GetValue(0).AsInt64());
    user.name = c.GetValue(1).AsText();
    user.enabled = c.GetValue(2).AsInt64() != 0;
    ZetoSecUserReads::Remember(user);
    return ZETO_SEC_OK;
  }

  // Runs an insert, update or delete; with mustHit, no row touched is
  // ZETO_SEC_ERR_NOT_FOUND.
  int Change(const char* stmt, const Params& p, const char* what, bool mustHit) {
    dao::CSqlSession s(kDb);
    int rc = Ready(s);
    if (rc != 0) return rc;
    dao::CExecStatus st = s.ExecAnySql(stmt, p);
    rc = Check(st, what);
    // The row count is looked at only after the statement succeeded, so a database error is
    // reported as such and not as a missing row.
    if (rc == 0 && mustHit && st.GetAffectedRows() == 0) return ZETO_SEC_ERR_NOT_FOUND;
    return rc;
  }

  // Inserts a row unless it is there already (adding twice is not an error).
  int AddOnce(const char* countStmt, const char* insertStmt, const Params& p, const char* what) {
    dao::CSqlSession s(kDb);
    int rc = Ready(s);
    if (rc != 0) return rc;
    int64_t n = 0;
    rc = Count(s, countStmt, p, n);
    // One return serves two cases: an error from the count, or rc still 0 because the row is
    // already there.
    if (rc != 0 || n > 0) return rc;
    // The insert's status is kept rather than logged at once. If the second count finds the row,
    // the call succeeds and no error is logged; only otherwise does Check report the insert's
    // failure.
    dao::CExecStatus st = s.Insert(insertStmt, p);
    if (st.IsOK()) return ZETO_SEC_OK;
    // Another writer may have added the same row in between.
    if (Count(s, countStmt, p, n) == 0 && n > 0) return ZETO_SEC_OK;
    return Check(st, what);
  }

  // Guards m_ready and nothing else; it is not held while a statement runs.
  std::mutex m_mutex;
  // The SourceId texts of databases whose tables this object has made or found in place.
  std::set<std::string> m_ready;
};

}  // namespace

// Only creates the object, which the caller then owns; the first connection is made by the first
// call that needs one.
std::unique_ptr<ZetoSecStore> ZetoOpenMcdbSecStore() { return std::unique_ptr<ZetoSecStore>(new DaoSecStore); }

// Database passwords in the deployment file are enciphered with this
// install's cipher; the data-access layer asks for them through this hook.
namespace {

int DecipherDbPassword(const std::string& enciphered, std::string& plain) {
  // The order matters: GCM verifies an authentication tag and so rejects text enciphered another
  // way, while ECB has no such check and could accept text that is not its own. When both attempts
  // fail, the caller gets the code of the second.
  int rc = ZETOAESCipher::decryptEx(enciphered, plain, ZETOAESCipher::ALGID_AES256_GCM);
  if (rc != 0) rc = ZETOAESCipher::decryptEx(enciphered, plain, ZETOAESCipher::ALGID_AES128_ECB);
  return rc;
}

struct InstallDecipher {
  InstallDecipher() {
    // Runs during static initialisation, so the hook is in place when the module has loaded,
    // without any call from elsewhere. A hook that is already set is kept.
    if (dao::GetPasswordDecipher() == nullptr) dao::SetPasswordDecipher(&DecipherDbPassword);
  }
} g_installDecipher;

}  // namespace
