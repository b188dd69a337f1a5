// SQLite back end: the session's database is the main file
// "<data folder>/<name>.db"; every other database name is a file of its own
// in the same folder, attached under its name. WAL journal, busy time-out.
// Writers of one process to one data folder take turns on a lock of their
// own before SQLite's: "begin immediate" locks every attached file, and a
// writer waiting in SQLite's busy handler sleeps in steps of milliseconds,
// while one waiting here goes on the moment the other is done.

#include <dirent.h>
#include <sqlite3.h>
#include <strings.h>
#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <thread>

#include "DaoInternal.h"

namespace impl_dao {
namespace {

constexpr int kBusyTimeoutMs = 30000;
constexpr size_t kStatementCacheSize = 256;
// Ids of parsed statements pointing into the statement cache.
constexpr size_t kStatementIdsSize = 4 * kStatementCacheSize;
constexpr int kMaxAttachedAtOpen = 8;

bool MakeDirs(const std::string& path, std::string& error) {
  std::string cur;
  for (size_t i = 0; i <= path.size(); ++i) {
    if (i == path.size() || path[i] == '/') {
      if (!cur.empty() && mkdir(cur.c_str(), 0755) != 0 && errno != EEXIST) {
        error = "cannot create the data folder " + cur + ": " + strerror(errno);
        return false;
      }
    }
    if (i < path.size()) cur += path[i];
  }
  return true;
}

// The turn of the process's writers to one data folder. One thread holds it
// at a time, for as many of its connections as write (a thread's second
// connection is never made to wait for its first).
class CWriterTurn {
 public:
  // False when another thread kept it for the whole time-out.
  bool Take(std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> lock(m_mutex);
    const std::thread::id self = std::this_thread::get_id();
    if (m_holds > 0 && m_owner == self) {
      ++m_holds;
      return true;
    }
    if (!m_free.wait_for(lock, timeout, [this] { return m_holds == 0; })) return false;
    m_owner = self;
    m_holds = 1;
    return true;
  }
  void Give() {
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      if (m_holds == 0 || --m_holds > 0) return;
    }
    m_free.notify_one();
  }

  // The turn of a data folder, made on first use and kept for the process.
  static CWriterTurn& Of(const std::string& dataDir) {
    static std::mutex mutex;
    static std::map<std::string, std::unique_ptr<CWriterTurn>> turns;
    std::lock_guard<std::mutex> lock(mutex);
    auto& t = turns[dataDir];
    if (!t) t.reset(new CWriterTurn());
    return *t;
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_free;
  std::thread::id m_owner;
  int m_holds = 0;
};

// version(): the server's version text, as PostgreSQL's version() gives it,
// so that statements asking for it serve both back ends.
void SqlVersion(sqlite3_context* ctx, int, sqlite3_value**) {
  std::string text = std::string("SQLite ") + sqlite3_libversion();
  sqlite3_result_text(ctx, text.c_str(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

// The rows of a query as SQLite gave them, packed one after the other (a
// kind byte and the value per cell), each row made into cells when it is
// read: a few bytes a cell instead of a value object each.
class CPackedRows : public dao::CRowSource {
 public:
  explicit CPackedRows(size_t width) : m_width(width) {}

  // Appends the current row of a statement.
  void Add(sqlite3_stmt* st) {
    m_starts.push_back(m_used);
    for (size_t c = 0; c < m_width; ++c) {
      sqlite3_value* v = sqlite3_column_value(st, static_cast<int>(c));
      const int type = sqlite3_value_type(v);
      if (type == SQLITE_INTEGER) {
        const int64_t n = sqlite3_value_int64(v);
        char* p = Room(1 + sizeof n);
        *p = static_cast<char>(dao::CDbValue::KIND_INT);
        memcpy(p + 1, &n, sizeof n);
      } else if (type == SQLITE_TEXT || type == SQLITE_BLOB) {
        const char* bytes = type == SQLITE_TEXT ? reinterpret_cast<const char*>(sqlite3_value_text(v))
                                                : static_cast<const char*>(sqlite3_value_blob(v));
        const uint32_t n = bytes != nullptr ? static_cast<uint32_t>(sqlite3_value_bytes(v)) : 0;
        char* p = Room(1 + sizeof n + n);
        *p = static_cast<char>(type == SQLITE_TEXT ? dao::CDbValue::KIND_TEXT : dao::CDbValue::KIND_BLOB);
        memcpy(p + 1, &n, sizeof n);
        dao::CDbValue::CopyBytes(p + 1 + sizeof n, bytes, n);
      } else if (type == SQLITE_FLOAT) {
        const double d = sqlite3_value_double(v);
        char* p = Room(1 + sizeof d);
        *p = static_cast<char>(dao::CDbValue::KIND_REAL);
        memcpy(p + 1, &d, sizeof d);
      } else {
        *Room(1) = static_cast<char>(dao::CDbValue::KIND_NULL);
      }
    }
  }
  size_t Rows() const { return m_starts.size(); }

  void ReadRow(size_t row, dao::CDbValue* out) const override {
    const char* p = m_bytes.get() + m_starts[row];
    for (size_t c = 0; c < m_width; ++c) {
      dao::CDbValue& cell = out[c];
      switch (*p++) {
        case dao::CDbValue::KIND_INT: {
          int64_t n;
          memcpy(&n, p, sizeof n);
          p += sizeof n;
          cell.SetNull();
          cell.SetInt(n);
          break;
        }
        case dao::CDbValue::KIND_TEXT:
        case dao::CDbValue::KIND_BLOB: {
          const bool text = p[-1] == dao::CDbValue::KIND_TEXT;
          uint32_t n;
          memcpy(&n, p, sizeof n);
          p += sizeof n;
          if (text)
            cell.SetText(p, n);
          else
            cell.SetBlob(p, n);
          p += n;
          break;
        }
        case dao::CDbValue::KIND_REAL: {
          double d;
          memcpy(&d, p, sizeof d);
          p += sizeof d;
          cell.SetNull();
          cell.SetReal(d);
          break;
        }
        default:
          cell.SetNull();
      }
    }
  }

 private:
  // n bytes at the end, the room doubled when full.
  char* Room(size_t n) {
    if (m_used + n > m_size) Grow(n);
    char* p = m_bytes.get() + m_used;
    m_used += n;
    return p;
  }
  // Grown by realloc: a large block is mostly extended or remapped in place
  // instead of copied.
  __attribute__((noinline)) void Grow(size_t n) {
    const size_t size = std::max(2 * m_size, std::max<size_t>(m_used + n, 4096));
    void* bytes = std::realloc(m_bytes.get(), size);
    if (bytes == nullptr) throw std::bad_alloc();
    m_bytes.release();
    m_bytes.reset(static_cast<char*>(bytes));
    m_size = size;
  }
  struct CFree {
    void operator()(char* p) const { std::free(p); }
  };

  size_t m_width;
  std::unique_ptr<char, CFree> m_bytes;
  size_t m_size = 0, m_used = 0;
  std::vector<size_t> m_starts;  // of each row in m_bytes
};

// The cells of a statement's current row over what they held.
void ReadCells(sqlite3_stmt* st, size_t width, dao::CDbValue* out) {
  for (size_t c = 0; c < width; ++c) {
    sqlite3_value* v = sqlite3_column_value(st, static_cast<int>(c));
    dao::CDbValue& cell = out[c];
    switch (sqlite3_value_type(v)) {
      case SQLITE_INTEGER:
        cell.SetNull();
        cell.SetInt(sqlite3_value_int64(v));
        break;
      case SQLITE_FLOAT:
        cell.SetNull();
        cell.SetReal(sqlite3_value_double(v));
        break;
      case SQLITE_TEXT: {
        const char* p = reinterpret_cast<const char*>(sqlite3_value_text(v));
        cell.SetText(p != nullptr ? p : "", p != nullptr ? static_cast<size_t>(sqlite3_value_bytes(v)) : 0);
        break;
      }
      case SQLITE_BLOB: {
        const char* p = static_cast<const char*>(sqlite3_value_blob(v));
        cell.SetBlob(p != nullptr ? p : "", p != nullptr ? static_cast<size_t>(sqlite3_value_bytes(v)) : 0);
        break;
      }
      default:
        cell.SetNull();
    }
  }
}

// The rows of a read-only statement of its own (never one of the cache),
// stepped as they are read; its first row is stepped already.
class CSqliteStream : public CConnStream {
 public:
  CSqliteStream(CConnection* conn, sqlite3* db, sqlite3_stmt* st, size_t width)
      : CConnStream(conn), m_conn(conn), m_db(db), m_st(st), m_width(width) {}
  ~CSqliteStream() override { Finish(); }
  CSqliteStream(const CSqliteStream&) = delete;
  CSqliteStream& operator=(const CSqliteStream&) = delete;

  bool Next(dao::CDbValue* out) override {
    if (m_held) {
      if (m_heldRow >= m_held->Rows()) return false;
      m_held->ReadRow(m_heldRow++, out);
      return true;
    }
    if (m_st == nullptr) return false;
    if (!m_rowReady) {
      const int rc = sqlite3_step(m_st);
      if (rc != SQLITE_ROW) {
        if (rc != SQLITE_DONE) StepFailed();
        Finish();
        return false;
      }
    }
    m_rowReady = false;
    ReadCells(m_st, m_width, out);
    return true;
  }

  void Detach() override {
    m_conn = nullptr;  // the connection let go of it already
    m_held = std::make_unique<CPackedRows>(m_width);
    if (m_st != nullptr) {
      if (m_rowReady) m_held->Add(m_st);
      m_rowReady = false;
      int rc;
      while ((rc = sqlite3_step(m_st)) == SQLITE_ROW) m_held->Add(m_st);
      if (rc != SQLITE_DONE) StepFailed();
    }
    Finish();
  }

 private:
  void StepFailed() { Fail(sqlite3_errmsg(m_db), std::to_string(sqlite3_extended_errcode(m_db))); }
  void Finish() {
    if (m_st != nullptr) sqlite3_finalize(m_st);
    m_st = nullptr;
    if (m_conn != nullptr && m_conn->m_stream == this) m_conn->m_stream = nullptr;
    m_conn = nullptr;
    LetGo();
  }

  CConnection* m_conn;
  sqlite3* m_db;
  sqlite3_stmt* m_st;
  size_t m_width;
  bool m_rowReady = true;
  std::unique_ptr<CPackedRows> m_held;  // the rows left when detached
  size_t m_heldRow = 0;
};

// The placeholders of one run bound to the caller's memory (texts and blobs
// bound in place). A statement mostly has one or two: those are set to NULL
// one by one, which costs less than clearing every binding.
class CBorrowed {
 public:
  void Add(int idx) {
    if (m_count < kFew) m_idx[m_count] = idx;
    ++m_count;
  }
  void Undo(sqlite3_stmt* st) const {
    if (m_count == 0) return;
    if (m_count > kFew) {
      sqlite3_clear_bindings(st);
      return;
    }
    for (int i = 0; i < m_count; ++i) sqlite3_bind_null(st, m_idx[i]);
  }

 private:
  static constexpr int kFew = 2;
  int m_idx[kFew];
  int m_count = 0;
};

class CSqliteConnection : public CConnection {
 public:
  explicit CSqliteConnection(const CDataSource& ds) : CConnection(ds), m_turn(CWriterTurn::Of(ds.dataDir)) {}
  ~CSqliteConnection() override {
    StepAside();
    Close();
  }

  bool Open(std::string& error) override {
    // No process-wide count of SQLite's memory: it takes a global lock on
    // every allocation of every connection. Only possible before the library
    // starts; later it is a no-op.
    static std::once_flag noMemStatus;
    std::call_once(noMemStatus, [] { sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0); });
    if (!MakeDirs(m_ds.dataDir, error)) return false;
    std::string file = FileOf(m_ds.dbName);
    int rc =
        sqlite3_open_v2(file.c_str(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
      error = "cannot open " + file + ": " + (m_db != nullptr ? sqlite3_errmsg(m_db) : sqlite3_errstr(rc));
      Close();
      return false;
    }
    sqlite3_busy_timeout(m_db, kBusyTimeoutMs);
    sqlite3_extended_result_codes(m_db, 1);
    sqlite3_create_function(m_db, "version", 0, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, &SqlVersion, nullptr,
                            nullptr);
    // LIKE compares case as PostgreSQL's does: a case-insensitive match says
    // so (UPPER on both sides), on either server.
    for (const char* p : {"pragma journal_mode=wal", "pragma synchronous=normal", "pragma temp_store=memory",
                          "pragma case_sensitive_like=on"}) {
      CExecOutcome o = Execute(p, {}, nullptr);
      if (!o.ok) {
        error = o.Message();
        Close();
        return false;
      }
    }
    AttachExisting();
    return true;
  }

  // The common case (a cached statement, values that fit, no rows or rows
  // read in a helper) runs straight through; every rarer step is a call of
  // its own, so the code a statement runs stays small.
  CExecOutcome ExecuteBound(const std::string& sql, uint64_t stmtId, const dao::CDbValue* const* params, size_t count,
                            dao::CResultSet* rows) override {
    // Every way out returns this one object (built in the caller's place).
    CExecOutcome out;
    NoteStatementRun();
    if (m_stream != nullptr) StepAside();
    if (rows != nullptr && rows->m_streamWanted && rows->RowCount() == 0 && rows->Stream() == nullptr &&
        Stream(sql, params, count, *rows, out))
      return out;
    sqlite3_stmt* st;
    int placeholders;
    bool givesRows;
    if (stmtId != 0 && stmtId == m_last.id) {
      st = m_last.stmt;
      placeholders = m_last.placeholders;
      givesRows = m_last.givesRows;
    } else {
      st = Prepare(sql, stmtId, out);
      if (st == nullptr) return out;
      placeholders = sqlite3_bind_parameter_count(st);
      givesRows = sqlite3_column_count(st) > 0;
    }
    // A statement that may write, or begins a transaction, waits for the
    // process's other writers first; the turn is kept until the connection
    // is back out of every transaction.
    if (!m_hasTurn && !TakeTurnFor(st, sql, out)) return out;
    // Given back on every way out, a throw from reading the rows included.
    struct GiveBack {
      CSqliteConnection& c;
      ~GiveBack() { c.GiveTurnWhenDone(); }
    } giveBack{*this};
    // A placeholder this call gives no value reads as NULL, never as a value
    // left from an earlier run of the cached statement.
    if (static_cast<int>(count) < placeholders) sqlite3_clear_bindings(st);
    // Texts and blobs are bound in place: the caller's values outlive the
    // step, and those bindings are undone before this returns.
    CBorrowed borrowed;
    for (size_t i = 0; i < count; ++i) {
      const auto& v = *params[i];
      const int idx = static_cast<int>(i + 1);
      switch (v.GetKind()) {
        case dao::CDbValue::KIND_INT:
          sqlite3_bind_int64(st, idx, v.AsInt64());
          break;
        case dao::CDbValue::KIND_TEXT:
          if (v.Bytes().size() > static_cast<size_t>(INT_MAX)) {
            TooLong(st, idx, out);
            return out;
          }
          sqlite3_bind_text(st, idx, v.Bytes().data(), static_cast<int>(v.Bytes().size()), SQLITE_STATIC);
          borrowed.Add(idx);
          break;
        default:
          BindOther(st, idx, v, borrowed, out);
          if (!out.ok) return out;
      }
    }
    int rc;
    if (givesRows && rows != nullptr) {
      rc = ReadRows(st, *rows);
      out.hasRows = true;
    } else {
      while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
      }
    }
    if (rc != SQLITE_DONE)
      StepFailed(params, count, rows, out);
    else if (!givesRows)
      out.affected = sqlite3_changes(m_db);
    sqlite3_reset(st);
    // No binding may point at the caller's memory once this returns.
    borrowed.Undo(st);
    return out;
  }

  bool EnsureDatabase(const std::string& db, std::string& error) override {
    std::string l = Lower(db);
    if (l == "main" || l == "temp" || m_attached.count(l) != 0) return true;
    if (!IsBareName(db)) {
      error = "invalid database name: " + db;
      return false;
    }
    if (!sqlite3_get_autocommit(m_db)) {
      error = "database " + db + " is first used inside a transaction; use it once before the transaction begins";
      return false;
    }
    CExecOutcome o = Execute("attach database ?1 as " + l, {dao::CDbValue::Text(FileOf(db))}, nullptr);
    if (!o.ok) {
      error = "cannot attach database " + db + ": " + o.Message();
      return false;
    }
    // The same journal and sync settings as the connection's own database:
    // an attached file would otherwise sync on every commit.
    Execute("pragma " + l + ".journal_mode=wal", {}, nullptr);
    Execute("pragma " + l + ".synchronous=normal", {}, nullptr);
    m_attached.insert(l);
    return true;
  }

  bool Healthy(std::string&) override { return m_db != nullptr; }
  bool Reconnect(std::string& error) override {
    Close();
    return Open(error);
  }
  bool Broken() const override { return m_db == nullptr; }
  std::string BeginText() const override { return "begin immediate"; }

  CExecOutcome ResyncIdentity(const std::string&) override { return CExecOutcome(); }

  CExecOutcome TableExists(const std::string& qualified, bool& exists) override {
    std::string schema, table = qualified;
    size_t dot = qualified.find('.');
    if (dot != std::string::npos) {
      schema = Lower(qualified.substr(0, dot));
      table = qualified.substr(dot + 1);
    }
    exists = false;
    std::vector<std::string> schemas;
    if (schema.empty()) {
      schemas = {"temp", "main"};
    } else {
      schemas = {schema};
    }
    for (const auto& s : schemas) {
      std::string master = s == "temp" ? "sqlite_temp_master" : s + ".sqlite_master";
      dao::CResultSet rs;
      CExecOutcome o =
          Execute("select count(*) from " + master + " where type in ('table','view') and name = ?1 collate nocase",
                  {dao::CDbValue::Text(table)}, &rs);
      if (!o.ok) return o;
      if (rs.RowCount() > 0 && rs.Cell(0, 0).AsInt64() > 0) exists = true;
    }
    return CExecOutcome();
  }

  void ForgetCaches() override { ClearStatements(); }

 private:
  // Runs a read-only query on a statement of its own, its rows streamed into
  // rows (none when it gives none). False, with nothing run, for a statement
  // that may write: the ordinary way takes it.
  __attribute__((noinline)) bool Stream(const std::string& sql, const dao::CDbValue* const* params, size_t count,
                                        dao::CResultSet& rows, CExecOutcome& out) {
    if (m_db == nullptr || IsBegin(sql)) return false;
    sqlite3_stmt* st = nullptr;
    const char* tail = nullptr;
    if (sqlite3_prepare_v2(m_db, sql.c_str(), static_cast<int>(sql.size()), &st, &tail) != SQLITE_OK || st == nullptr)
      return false;  // the ordinary way reports it
    if (!sqlite3_stmt_readonly(st) || sqlite3_column_count(st) == 0) {
      sqlite3_finalize(st);
      return false;
    }
    // The values are copied: the stream outlives the call.
    for (size_t i = 0; i < count; ++i) {
      const auto& v = *params[i];
      const int idx = static_cast<int>(i + 1);
      int rc = SQLITE_OK;
      switch (v.GetKind()) {
        case dao::CDbValue::KIND_INT:
          rc = sqlite3_bind_int64(st, idx, v.AsInt64());
          break;
        case dao::CDbValue::KIND_REAL:
          rc = sqlite3_bind_double(st, idx, v.AsDouble());
          break;
        case dao::CDbValue::KIND_TEXT:
          rc = v.Bytes().size() > static_cast<size_t>(INT_MAX)
                   ? SQLITE_TOOBIG
                   : sqlite3_bind_text(st, idx, v.Bytes().data(), static_cast<int>(v.Bytes().size()), SQLITE_TRANSIENT);
          break;
        case dao::CDbValue::KIND_BLOB:
          rc = v.Bytes().size() > static_cast<size_t>(INT_MAX)
                   ? SQLITE_TOOBIG
                   : sqlite3_bind_blob(st, idx, v.Bytes().data(), static_cast<int>(v.Bytes().size()), SQLITE_TRANSIENT);
          break;
        default:
          rc = sqlite3_bind_null(st, idx);
      }
      if (rc != SQLITE_OK) {
        sqlite3_finalize(st);
        return false;
      }
    }
    const int cols = sqlite3_column_count(st);
    rows.m_columns.clear();
    for (int c = 0; c < cols; ++c) {
      const char* name = sqlite3_column_name(st, c);
      rows.m_columns.push_back(name != nullptr ? name : "");
    }
    out.hasRows = true;
    const int rc = sqlite3_step(st);
    if (rc == SQLITE_ROW) {
      auto stream = std::make_shared<CSqliteStream>(this, m_db, st, static_cast<size_t>(cols));
      m_stream = stream.get();
      rows.SetStream(std::move(stream), static_cast<size_t>(cols));
      return true;
    }
    if (rc != SQLITE_DONE) StepFailed(params, count, &rows, out);
    sqlite3_finalize(st);
    return true;
  }

  // Takes the writers' turn when the statement needs it; false (out says
  // why) when another writer kept it for the whole time-out.
  __attribute__((noinline)) bool TakeTurnFor(sqlite3_stmt* st, const std::string& sql, CExecOutcome& out) {
    if (sqlite3_stmt_readonly(st) && !IsBegin(sql)) return true;
    if (!m_turn.Take(std::chrono::milliseconds(kBusyTimeoutMs))) {
      out.Fail("database is locked: another writer of this process kept it for " +
                   std::to_string(kBusyTimeoutMs / 1000) + " s",
               std::to_string(SQLITE_BUSY));
      return false;
    }
    m_hasTurn = true;
    return true;
  }

  // A value longer than SQLite takes: nothing runs, no binding is left.
  __attribute__((noinline, cold)) void TooLong(sqlite3_stmt* st, int idx, CExecOutcome& out) {
    sqlite3_reset(st);
    sqlite3_clear_bindings(st);
    out.Fail("parameter " + std::to_string(idx) + ": value longer than the server accepts",
             std::to_string(SQLITE_TOOBIG));
  }

  // Binds a value that is not an integer or a text.
  __attribute__((noinline)) void BindOther(sqlite3_stmt* st, int idx, const dao::CDbValue& v, CBorrowed& borrowed,
                                           CExecOutcome& out) {
    switch (v.GetKind()) {
      case dao::CDbValue::KIND_REAL:
        sqlite3_bind_double(st, idx, v.AsDouble());
        break;
      case dao::CDbValue::KIND_BLOB:
        if (v.Bytes().size() > static_cast<size_t>(INT_MAX)) {
          TooLong(st, idx, out);
          return;
        }
        sqlite3_bind_blob(st, idx, v.Bytes().data(), static_cast<int>(v.Bytes().size()), SQLITE_STATIC);
        borrowed.Add(idx);
        break;
      default:
        sqlite3_bind_null(st, idx);
    }
  }

  // Steps through the rows into the result; the last step's code.
  // Each cell is read through its value object: one call of the library's
  // per cell instead of one per property (the connection is this thread's
  // alone, so the value needs no lock of its own).
  __attribute__((noinline)) int ReadRows(sqlite3_stmt* st, dao::CResultSet& rows) {
    // Counted anew after the first step: a statement prepared again there,
    // after another connection changed its tables, may give other columns.
    int rc = sqlite3_step(st);
    const int cols = sqlite3_column_count(st);
    rows.m_columns.clear();
    for (int c = 0; c < cols; ++c) {
      const char* name = sqlite3_column_name(st, c);
      rows.m_columns.push_back(name != nullptr ? name : "");
    }
    if (rows.RowCount() == 0) {
      auto packed = std::make_shared<CPackedRows>(static_cast<size_t>(cols));
      for (; rc == SQLITE_ROW; rc = sqlite3_step(st)) packed->Add(st);
      const size_t n = packed->Rows();
      if (n != 0) rows.SetSource(std::move(packed), n, static_cast<size_t>(cols));
      return rc;
    }
    // Rows of another run of the statement follow the first's.
    for (; rc == SQLITE_ROW; rc = sqlite3_step(st)) {
      dao::CDbValue* row = rows.AppendRow(static_cast<size_t>(cols));
      for (int c = 0; c < cols; ++c) {
        sqlite3_value* v = sqlite3_column_value(st, c);
        dao::CDbValue& cell = row[c];
        switch (sqlite3_value_type(v)) {
          case SQLITE_INTEGER:
            cell.SetInt(sqlite3_value_int64(v));
            break;
          case SQLITE_FLOAT:
            cell.SetReal(sqlite3_value_double(v));
            break;
          case SQLITE_TEXT: {
            const char* p = reinterpret_cast<const char*>(sqlite3_value_text(v));
            const size_t n = static_cast<size_t>(sqlite3_value_bytes(v));
            // The cell is new: its text is made, not assigned over.
            cell.SetText(p != nullptr ? std::string(p, n) : std::string());
            break;
          }
          case SQLITE_BLOB: {
            const char* p = static_cast<const char*>(sqlite3_value_blob(v));
            const int len = sqlite3_value_bytes(v);
            cell.SetBlob(p != nullptr ? p : "", p != nullptr ? static_cast<size_t>(len) : 0);
            break;
          }
          default:
            break;  // NULL
        }
      }
    }
    return rc;
  }

  __attribute__((noinline, cold)) void StepFailed(const dao::CDbValue* const* params, size_t count,
                                                  dao::CResultSet* rows, CExecOutcome& out) {
    out.Fail(MaskBoundValues(sqlite3_errmsg(m_db), Copies(params, count)),
             std::to_string(sqlite3_extended_errcode(m_db)));
    if (rows != nullptr) rows->ClearRows();
  }

  static bool IsBegin(const std::string& sql) {
    size_t i = 0;
    while (i < sql.size() && isspace(static_cast<unsigned char>(sql[i]))) ++i;
    return sql.size() - i >= 5 && strncasecmp(sql.c_str() + i, "begin", 5) == 0;
  }

  // Out of every transaction: the other writers may go on.
  void GiveTurnWhenDone() {
    if (m_hasTurn && (m_db == nullptr || sqlite3_get_autocommit(m_db))) {
      m_hasTurn = false;
      m_turn.Give();
    }
  }

  std::string FileOf(const std::string& db) const { return m_ds.dataDir + "/" + Lower(db) + ".db"; }

  // Databases already present in the folder are attached at once, so that a
  // transaction can use them without attaching inside it.
  void AttachExisting() {
    DIR* d = opendir(m_ds.dataDir.c_str());
    if (d == nullptr) return;
    std::string self = Lower(m_ds.dbName) + ".db", error;
    int count = 0;
    while (struct dirent* e = readdir(d)) {
      std::string f = e->d_name;
      if (f.size() < 4 || f.compare(f.size() - 3, 3, ".db") != 0 || f == self) continue;
      std::string name = f.substr(0, f.size() - 3);
      if (!IsPlainName(name) || name.find('.') != std::string::npos || ++count > kMaxAttachedAtOpen) continue;
      EnsureDatabase(name, error);
    }
    closedir(d);
  }

  static std::vector<dao::CDbValue> Copies(const dao::CDbValue* const* params, size_t count) {
    std::vector<dao::CDbValue> v;
    v.reserve(count);
    for (size_t i = 0; i < count; ++i) v.push_back(*params[i]);
    return v;
  }

  __attribute__((noinline)) sqlite3_stmt* Prepare(const std::string& sql, uint64_t stmtId, CExecOutcome& out) {
    if (stmtId != 0) {
      auto byId = m_byId.find(stmtId);
      if (byId != m_byId.end()) return Remember(stmtId, byId->second);
    }
    sqlite3_stmt* st = PrepareText(sql, out);
    if (st != nullptr && stmtId != 0) {
      if (m_byId.size() >= kStatementIdsSize) m_byId.clear();
      m_byId.emplace(stmtId, st);
      Remember(stmtId, st);
    }
    return st;
  }
  // The statement found last by its id, found again without a look-up.
  sqlite3_stmt* Remember(uint64_t stmtId, sqlite3_stmt* st) {
    m_last.id = stmtId;
    m_last.stmt = st;
    m_last.placeholders = sqlite3_bind_parameter_count(st);
    m_last.givesRows = sqlite3_column_count(st) > 0;
    return st;
  }

  sqlite3_stmt* PrepareText(const std::string& sql, CExecOutcome& out) {
    auto it = m_stmts.find(sql);
    if (it != m_stmts.end()) return it->second;
    sqlite3_stmt* st = nullptr;
    const char* tail = nullptr;
    int rc = sqlite3_prepare_v2(m_db, sql.c_str(), static_cast<int>(sql.size()), &st, &tail);
    if (rc != SQLITE_OK) {
      out.Fail(sqlite3_errmsg(m_db), std::to_string(sqlite3_extended_errcode(m_db)));
      return nullptr;
    }
    if (st == nullptr) {  // only blanks or comments
      out.ok = true;
      return nullptr;
    }
    if (m_stmts.size() >= kStatementCacheSize) ClearStatements();
    m_stmts.emplace(sql, st);
    return st;
  }

  void ClearStatements() {
    m_last = CLastStatement();
    m_byId.clear();
    for (auto& kv : m_stmts) sqlite3_finalize(kv.second);
    m_stmts.clear();
  }

  void Close() {
    StepAside();
    ClearStatements();
    if (m_db != nullptr) sqlite3_close_v2(m_db);
    m_db = nullptr;
    m_attached.clear();
    GiveTurnWhenDone();
  }

  CWriterTurn& m_turn;
  bool m_hasTurn = false;
  sqlite3* m_db = nullptr;
  std::unordered_map<std::string, sqlite3_stmt*> m_stmts;
  std::unordered_map<uint64_t, sqlite3_stmt*> m_byId;  // into m_stmts
  // The statement found last by its id, with what a run asks of it: the
  // number of its placeholders (fixed by its text) and whether it gives rows.
  struct CLastStatement {
    uint64_t id = 0;  // 0: none
    sqlite3_stmt* stmt = nullptr;
    int placeholders = 0;
    bool givesRows = false;
  };
  CLastStatement m_last;
  std::set<std::string> m_attached;
};

}  // namespace

std::unique_ptr<CConnection> MakeSqliteConnection(const CDataSource& ds) {
  return std::make_unique<CSqliteConnection>(ds);
}

}  // namespace impl_dao
