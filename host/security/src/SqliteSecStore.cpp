// The security store on an SQLite file. All values are bound parameters.

#include <mutex>
#include <sqlite3.h>

#include "SecFiles.h"
#include "ZetoHostLog.h"
#include "ZetoSecErrors.h"
#include "ZetoSecStore.h"

namespace {

const char* const kComp = "sec";

// Runs at each open. "if not exists" leaves present tables as they are, so a column changed here
// does not reach a database that already has the table. The compound primary keys keep a right or
// device from being stored twice for a user, and autoincrement keeps logID growing, so ordering by
// logID gives the order of writing.
const char* const kSchema =
    "create table if not exists tbl_SecUser (userID integer primary key, userName varchar(255) not null unique, "
    "enabled integer not null default 1);"
    "create table if not exists tbl_SecUserRight (userID integer not null, OTID integer not null, "
    "OSTID integer not null, OID integer not null, cmdID integer not null, "
    "primary key (userID, OTID, OSTID, OID, cmdID));"
    "create table if not exists tbl_SecUserDevice (userID integer not null, neID bigint not null, "
    "primary key (userID, neID));"
    "create table if not exists tbl_AuditLog (logID integer primary key autoincrement, userName varchar(255), "
    "userType integer, clientIP varchar(64), cmdName varchar(255), detail text, operateObject varchar(255), "
    "objTypeName varchar(255), startTime bigint, endTime bigint, logLevel integer, logType integer, "
    "errCode integer, flag integer, result integer);"
    "create table if not exists tbl_SysLog (logID integer primary key autoincrement, logLevel integer, "
    "objTypeName varchar(255), cmdName varchar(255), result integer, description text, operateTime bigint);";

// One prepared statement for the length of a scope. A failed prepare is not reported by the
// constructor: the binds then do nothing and Step returns SQLITE_ERROR, so the failure shows where
// the result of Step is checked.
class Stmt {
 public:
  Stmt(sqlite3* db, const char* sql) : m_db(db) {
    if (sqlite3_prepare_v2(db, sql, -1, &m_st, nullptr) != SQLITE_OK) m_st = nullptr;
  }
  // Finalizing a null statement does nothing. The methods below declare their Stmt after the lock
  // guard, so it is finalized while the mutex is still held.
  ~Stmt() { sqlite3_finalize(m_st); }
  bool ok() const { return m_st != nullptr; }
  // Parameter indexes start at 1, while the column indexes of ColInt and ColText start at 0.
  Stmt& Int(int i, int64_t v) {
    if (m_st) sqlite3_bind_int64(m_st, i, v);
    return *this;
  }
  Stmt& Text(int i, const std::string& v) {
    // SQLITE_TRANSIENT makes SQLite copy the bytes during the call, so v need not outlive it.
    if (m_st) sqlite3_bind_text(m_st, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
    return *this;
  }
  // SQLITE_ROW, SQLITE_DONE or an error.
  int Step() { return m_st ? sqlite3_step(m_st) : SQLITE_ERROR; }
  // Call this and ColText only after Step has returned SQLITE_ROW; unlike the binds they do not
  // test m_st.
  int64_t ColInt(int i) { return sqlite3_column_int64(m_st, i); }
  std::string ColText(int i) {
    // The text must be fetched before its byte count, since fetching may convert the value and
    // change its length. A NULL column becomes an empty string.
    const unsigned char* t = sqlite3_column_text(m_st, i);
    return t ? std::string(reinterpret_cast<const char*>(t), static_cast<size_t>(sqlite3_column_bytes(m_st, i)))
             : std::string();
  }
  // The message belongs to the connection, not the statement. After a failed prepare it is still
  // the prepare's message, because Step then makes no SQLite call.
  const char* Error() const { return sqlite3_errmsg(m_db); }

 private:
  sqlite3* m_db;
  sqlite3_stmt* m_st = nullptr;
};

// A store over one connection that is opened on first use. The public methods take m_mutex, call
// Open and run their statement; the private helpers take no lock and rely on the caller holding
// it, as m_mutex is not recursive.
class SqliteSecStore : public ZetoSecStore {
 public:
  explicit SqliteSecStore(const std::string& file) : m_file(file) {}
  ~SqliteSecStore() override {
    // sqlite3_close refuses while statements are open; here they live only inside the methods, so
    // none is left by now.
    if (m_db) sqlite3_close(m_db);
  }

  int GetUser(uint32_t userId, ZetoSecUser& user) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!Open()) return ZETO_SEC_ERR_STORE;
    Stmt s(m_db, "select userID, userName, enabled from tbl_SecUser where userID = ?");
    s.Int(1, userId);
    return ReadUser(s, user);
  }

  int FindUser(const std::string& name, ZetoSecUser& user) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!Open()) return ZETO_SEC_ERR_STORE;
    // SQLite compares this text byte by byte by default, so "Admin" and "admin" are two users,
    // here and for the unique constraint.
    Stmt s(m_db, "select userID, userName, enabled from tbl_SecUser where userName = ?");
    s.Text(1, name);
    return ReadUser(s, user);
  }

  int AddUser(const std::string& name, uint32_t& userId) override {
    // The limit counts bytes, not characters, and has to be checked here because SQLite does not
    // enforce the length in varchar(255).
    if (name.empty() || name.size() > 255 || name.find('\0') != std::string::npos) return ZETO_SEC_ERR_PARAM;
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!Open()) return ZETO_SEC_ERR_STORE;
    {
      // One query covers both clashes, a taken name and a taken id. The inner block finalizes it
      // before the insert is prepared.
      Stmt q(m_db, "select 1 from tbl_SecUser where userName = ? or userID = ?");
      q.Text(1, name).Int(2, userId);
      int r = q.Step();
      if (r == SQLITE_ROW) return ZETO_SEC_ERR_EXISTS;
      if (r != SQLITE_DONE) return Fail(q, "find user");
    }
    // An id of 0 asks the store to choose: one above the highest in use, so 42 after 41, and 1 for
    // an empty table because coalesce turns the missing maximum into 0. The choice is handed back
    // through userId.
    if (userId == 0) {
      Stmt q(m_db, "select coalesce(max(userID), 0) + 1 from tbl_SecUser");
      if (q.Step() != SQLITE_ROW) return Fail(q, "next user id");
      int64_t next = q.ColInt(0);
      // Ids are 32 bits wide for the callers: after 4294967295 the next would be 4294967296, which
      // the cast would cut to 0.
      if (next <= 0 || next > 0xFFFFFFFFLL) return ZETO_SEC_ERR_STORE;
      userId = static_cast<uint32_t>(next);
    }
    Stmt s(m_db, "insert into tbl_SecUser (userID, userName, enabled) values (?, ?, 1)");
    s.Int(1, userId).Text(2, name);
    return Done(s, "add user");
  }

  int SetUserEnabled(uint32_t userId, bool enabled) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!Open()) return ZETO_SEC_ERR_STORE;
    Stmt s(m_db, "update tbl_SecUser set enabled = ? where userID = ?");
    s.Int(1, enabled ? 1 : 0).Int(2, userId);
    int rc = Done(s, "enable user");
    // An update that matches no row still ends in SQLITE_DONE, so the row count tells whether the
    // user exists. Matching rows count even when the value stays the same, so enabling an enabled
    // user succeeds. The count belongs to the connection and must be read before the mutex is
    // released.
    if (rc == 0 && sqlite3_changes(m_db) == 0) return ZETO_SEC_ERR_NOT_FOUND;
    return rc;
  }

  int GetRights(uint32_t userId, std::vector<ZetoRight>& rights) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    rights.clear();
    if (!Open()) return ZETO_SEC_ERR_STORE;
    Stmt s(m_db, "select OTID, OSTID, OID, cmdID from tbl_SecUserRight where userID = ? "
                 "order by OTID, OSTID, OID, cmdID");
    s.Int(1, userId);
    int r;
    while ((r = s.Step()) == SQLITE_ROW)
      rights.push_back(ZetoRight{static_cast<int32_t>(s.ColInt(0)), static_cast<int32_t>(s.ColInt(1)),
                                 static_cast<int32_t>(s.ColInt(2)), static_cast<int32_t>(s.ColInt(3))});
    // The list is complete only with ZETO_SEC_OK, since an error may come after some rows. A user
    // without rights, or an unknown one, gives an empty list and ZETO_SEC_OK.
    return r == SQLITE_DONE ? ZETO_SEC_OK : Fail(s, "read rights");
  }

  int AddRight(uint32_t userId, const ZetoRight& right) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!Open()) return ZETO_SEC_ERR_STORE;
    // Adding a right the user already holds is ignored by the primary key and reported as success.
    // The tables have no foreign keys, so userId is not checked against tbl_SecUser.
    Stmt s(m_db, "insert or ignore into tbl_SecUserRight (userID, OTID, OSTID, OID, cmdID) values (?, ?, ?, ?, ?)");
    s.Int(1, userId).Int(2, right.OTID).Int(3, right.OSTID).Int(4, right.OID).Int(5, right.cmdID);
    return Done(s, "add right");
  }

  int RemoveRight(uint32_t userId, const ZetoRight& right) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!Open()) return ZETO_SEC_ERR_STORE;
    Stmt s(m_db, "delete from tbl_SecUserRight where userID = ? and OTID = ? and OSTID = ? and OID = ? and cmdID = ?");
    s.Int(1, userId).Int(2, right.OTID).Int(3, right.OSTID).Int(4, right.OID).Int(5, right.cmdID);
    int rc = Done(s, "remove right");
    // Removing is stricter than adding: a right that was not there is ZETO_SEC_ERR_NOT_FOUND.
    if (rc == 0 && sqlite3_changes(m_db) == 0) return ZETO_SEC_ERR_NOT_FOUND;
    return rc;
  }

  int GetDevices(uint32_t userId, std::vector<uint32_t>& neIds) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Cleared before Open, so a caller's old entries do not survive a failure.
    neIds.clear();
    if (!Open()) return ZETO_SEC_ERR_STORE;
    Stmt s(m_db, "select neID from tbl_SecUserDevice where userID = ? order by neID");
    s.Int(1, userId);
    int r;
    while ((r = s.Step()) == SQLITE_ROW) neIds.push_back(static_cast<uint32_t>(s.ColInt(0)));
    return r == SQLITE_DONE ? ZETO_SEC_OK : Fail(s, "read devices");
  }

  int AddDevice(uint32_t userId, uint32_t neId) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!Open()) return ZETO_SEC_ERR_STORE;
    Stmt s(m_db, "insert or ignore into tbl_SecUserDevice (userID, neID) values (?, ?)");
    s.Int(1, userId).Int(2, neId);
    return Done(s, "add device");
  }

  int RemoveDevice(uint32_t userId, uint32_t neId) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!Open()) return ZETO_SEC_ERR_STORE;
    Stmt s(m_db, "delete from tbl_SecUserDevice where userID = ? and neID = ?");
    s.Int(1, userId).Int(2, neId);
    int rc = Done(s, "remove device");
    if (rc == 0 && sqlite3_changes(m_db) == 0) return ZETO_SEC_ERR_NOT_FOUND;
    return rc;
  }

  int WriteAudit(const ZetoAuditRecord& r) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!Open()) return ZETO_SEC_ERR_STORE;
    Stmt s(m_db,
           "insert into tbl_AuditLog (userName, userType, clientIP, cmdName, detail, operateObject, objTypeName, "
           "startTime, endTime, logLevel, logType, errCode, flag, result) "
           "values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    // Bind numbers follow the column list of the insert, so both must change together. The
    // database assigns logID and r.logId is not used. ReadAudit selects logID as column 0, which
    // makes its column numbers equal to the bind numbers here: errCode is 12 in both.
    s.Text(1, r.userName).Int(2, r.userType).Text(3, r.clientIp).Text(4, r.cmdName).Text(5, r.detail);
    s.Text(6, r.operateObject).Text(7, r.objTypeName).Int(8, r.startTime).Int(9, r.endTime).Int(10, r.logLevel);
    s.Int(11, r.logType).Int(12, r.errCode).Int(13, r.flag).Int(14, r.result);
    return Done(s, "write audit record");
  }

  int WriteSysLog(const ZetoSysLogRecord& r) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!Open()) return ZETO_SEC_ERR_STORE;
    Stmt s(m_db, "insert into tbl_SysLog (logLevel, objTypeName, cmdName, result, description, operateTime) "
                 "values (?, ?, ?, ?, ?, ?)");
    s.Int(1, r.logLevel).Text(2, r.objTypeName).Text(3, r.cmdName).Int(4, r.result).Text(5, r.description);
    s.Int(6, r.operateTime);
    return Done(s, "write system log record");
  }

  int ReadAudit(size_t limit, std::vector<ZetoAuditRecord>& out) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    out.clear();
    if (!Open()) return ZETO_SEC_ERR_STORE;
    // The inner query picks the newest records and the outer one puts them back in order of
    // writing: with ids 1 to 10 and a limit of 3 it takes 10, 9, 8 and returns 8, 9, 10.
    Stmt s(m_db,
           "select logID, userName, userType, clientIP, cmdName, detail, operateObject, objTypeName, startTime, "
           "endTime, logLevel, logType, errCode, flag, result from "
           "(select * from tbl_AuditLog order by logID desc limit ?) order by logID");
    // A limit of 0 returns nothing. One too large for int64_t, such as SIZE_MAX, turns negative,
    // which SQLite takes as no limit.
    s.Int(1, static_cast<int64_t>(limit));
    int rc;
    while ((rc = s.Step()) == SQLITE_ROW) {
      ZetoAuditRecord r;
      r.logId = s.ColInt(0);
      r.userName = s.ColText(1);
      r.userType = static_cast<int>(s.ColInt(2));
      r.clientIp = s.ColText(3);
      r.cmdName = s.ColText(4);
      r.detail = s.ColText(5);
      r.operateObject = s.ColText(6);
      r.objTypeName = s.ColText(7);
      r.startTime = static_cast<uint32_t>(s.ColInt(8));
      r.endTime = static_cast<uint32_t>(s.ColInt(9));
      r.logLevel = static_cast<int>(s.ColInt(10));
      r.logType = static_cast<int>(s.ColInt(11));
      r.errCode = static_cast<int>(s.ColInt(12));
      r.flag = static_cast<int>(s.ColInt(13));
      r.result = static_cast<int>(s.ColInt(14));
      out.push_back(r);
    }
    return rc == SQLITE_DONE ? ZETO_SEC_OK : Fail(s, "read audit records");
  }

  int ReadSysLog(size_t limit, std::vector<ZetoSysLogRecord>& out) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    out.clear();
    if (!Open()) return ZETO_SEC_ERR_STORE;
    Stmt s(m_db, "select logID, logLevel, objTypeName, cmdName, result, description, operateTime from "
                 "(select * from tbl_SysLog order by logID desc limit ?) order by logID");
    s.Int(1, static_cast<int64_t>(limit));
    int rc;
    while ((rc = s.Step()) == SQLITE_ROW) {
      ZetoSysLogRecord r;
      r.logId = s.ColInt(0);
      r.logLevel = static_cast<int>(s.ColInt(1));
      r.objTypeName = s.ColText(2);
      r.cmdName = s.ColText(3);
      r.result = static_cast<int>(s.ColInt(4));
      r.description = s.ColText(5);
      r.operateTime = s.ColInt(6);
      out.push_back(r);
    }
    return rc == SQLITE_DONE ? ZETO_SEC_OK : Fail(s, "read system log records");
  }

 private:
  // m_db is set only after the schema is in place, so a failed attempt leaves it null and the next
  // call of a method tries again.
  bool Open() {
    if (m_db) return true;
    zeto_sec::MakeDirs(zeto_sec::DirName(m_file), 0755);
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(m_file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                        nullptr) != SQLITE_OK) {
      ZetoHostLog(ZETO_HLOG_ERROR, kComp, "cannot open security database %s: %s", m_file.c_str(),
                  db ? sqlite3_errmsg(db) : "out of memory");
      // SQLite usually hands out a handle even when opening fails, and it must be closed; closing
      // null does nothing. The message has to be read before this.
      sqlite3_close(db);
      return false;
    }
    // Waits up to 10 seconds for a lock held by another connection before a statement fails as
    // busy.
    sqlite3_busy_timeout(db, 10000);
    char* err = nullptr;
    // Write-ahead logging lets readers go on beside a writer, but the store works without it, so a
    // refusal only frees the message.
    if (sqlite3_exec(db, "pragma journal_mode=wal;", nullptr, nullptr, &err) != SQLITE_OK) sqlite3_free(err);
    err = nullptr;
    if (sqlite3_exec(db, kSchema, nullptr, nullptr, &err) != SQLITE_OK) {
      ZetoHostLog(ZETO_HLOG_ERROR, kComp, "cannot make security tables in %s: %s", m_file.c_str(),
                  err ? err : "?");
      sqlite3_free(err);
      sqlite3_close(db);
      return false;
    }
    m_db = db;
    return true;
  }

  // Both queries that end here select by a unique column, so one step is enough. user is changed
  // only when a row was found.
  int ReadUser(Stmt& s, ZetoSecUser& user) {
    int r = s.Step();
    if (r == SQLITE_DONE) return ZETO_SEC_ERR_NOT_FOUND;
    if (r != SQLITE_ROW) return Fail(s, "read user");
    user.userId = static_cast<uint32_t>(s.ColInt(0));
    user.name = s.ColText(1);
    user.enabled = s.ColInt(2) != 0;
    return ZETO_SEC_OK;
  }

  // For statements that return no rows; a SQLITE_ROW here would count as a failure.
  int Done(Stmt& s, const char* what) { return s.Step() == SQLITE_DONE ? ZETO_SEC_OK : Fail(s, what); }

  int Fail(Stmt& s, const char* what) {
    ZetoHostLog(ZETO_HLOG_ERROR, kComp, "security database %s: %s failed: %s", m_file.c_str(), what, s.Error());
    return ZETO_SEC_ERR_STORE;
  }

  std::string m_file;
  std::mutex m_mutex;
  sqlite3* m_db = nullptr;
};

}  // namespace

// Does not touch the file. A path that cannot be opened shows up as ZETO_SEC_ERR_STORE from the
// first method called on the store.
std::unique_ptr<ZetoSecStore> ZetoOpenSqliteSecStore(const std::string& dbFile) {
  return std::unique_ptr<ZetoSecStore>(new SqliteSecStore(dbFile));
}
