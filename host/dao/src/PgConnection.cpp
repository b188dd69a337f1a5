// PostgreSQL back end over libpq: one connection to the configured database;
// every database name is a schema in it, created on first use. The session's
// own database comes first on the search path.

#include <libpq-fe.h>
#include <poll.h>
#include <strings.h>

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <list>
#include <unordered_set>

#include "DaoInternal.h"

namespace impl_dao {
namespace {

constexpr unsigned kOidInt8 = 20;
constexpr unsigned kOidFloat8 = 701;
constexpr unsigned kOidBytea = 17;
constexpr unsigned kOidBool = 16;
constexpr unsigned kOidInt2 = 21;
constexpr unsigned kOidInt4 = 23;
constexpr unsigned kOidOid = 26;
constexpr unsigned kOidFloat4 = 700;

std::string Trim(std::string s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
  return s;
}

int Hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return 0;
}

// The rows of a query read in place from libpq's result, which they keep.
class CPgRows : public dao::CRowSource {
 public:
  CPgRows(PGresult* res, std::vector<unsigned> oids) : m_res(res), m_oids(std::move(oids)) {}
  ~CPgRows() override { PQclear(m_res); }
  CPgRows(const CPgRows&) = delete;
  CPgRows& operator=(const CPgRows&) = delete;

  void ReadRow(size_t row, dao::CDbValue* out) const override {
    ReadCells(m_res, static_cast<int>(row), m_oids, out);
  }

  // The cells of a row of a result over whatever they held before.
  static void ReadCells(const PGresult* res, int r, const std::vector<unsigned>& oids, dao::CDbValue* out) {
    for (size_t c = 0; c < oids.size(); ++c) ReadCell(res, out[c], r, static_cast<int>(c), oids[c]);
  }

 private:
  // A cell over whatever the cell held before: numbers parsed, texts copied
  // into the cell's own room.
  static void ReadCell(const PGresult* m_res, dao::CDbValue& cell, int r, int c, unsigned oid) {
    // libpq gives NULL as an empty text: only an empty one needs asking.
    const char* v = PQgetvalue(m_res, r, c);
    if (*v == '\0' && PQgetisnull(m_res, r, c)) {
      cell.SetNull();
      return;
    }
    switch (oid) {
      case kOidInt2:
      case kOidInt4:
      case kOidInt8:
      case kOidOid:
        cell.SetNull();
        cell.SetInt(ParseInt(v));
        return;
      case kOidFloat4:
      case kOidFloat8:
      case kOidBool:
      case kOidBytea:
        ReadOther(m_res, cell, r, c, oid);
        return;
      default:
        cell.SetText(v, static_cast<size_t>(PQgetlength(m_res, r, c)));
    }
  }
  __attribute__((noinline)) static void ReadOther(const PGresult* res, dao::CDbValue& cell, int r, int c,
                                                  unsigned oid);

  // The server writes integers as an optional '-' and digits; anything else
  // is left to strtoll.
  static int64_t ParseInt(const char* v) {
    const char* p = v;
    const bool neg = *p == '-';
    if (neg) ++p;
    uint64_t n = 0;
    int digits = 0;
    for (; *p >= '0' && *p <= '9' && digits < 18; ++p, ++digits) n = n * 10 + static_cast<uint64_t>(*p - '0');
    if (*p != '\0' || digits == 0) return strtoll(v, nullptr, 10);
    return neg ? -static_cast<int64_t>(n) : static_cast<int64_t>(n);
  }

  PGresult* m_res;
  std::vector<unsigned> m_oids;
};

class CPgConnection;

// The rows of a query in libpq's single-row mode, each read from the
// connection when the cursor comes to it; the first is read already.
class CPgStream : public CConnStream {
 public:
  CPgStream(CPgConnection* conn, PGresult* first, std::vector<unsigned> oids);
  ~CPgStream() override;
  CPgStream(const CPgStream&) = delete;
  CPgStream& operator=(const CPgStream&) = delete;

  bool Next(dao::CDbValue* out) override;
  void Detach() override;

 private:
  void Drain(bool keep);
  void End(PGresult* r);

  CPgConnection* m_conn;  // null once the query ended or was read to the end
  PGresult* m_first;
  std::vector<PGresult*> m_held;  // rows read ahead when detached
  size_t m_heldAt = 0;
  std::vector<unsigned> m_oids;
};

class CPgConnection : public CConnection {
  friend class CPgRows;
  friend class CPgStream;

 public:
  explicit CPgConnection(const CDataSource& ds) : CConnection(ds) {}
  ~CPgConnection() override {
    StepAside();
    if (m_conn != nullptr) PQfinish(m_conn);
  }

  bool Open(std::string& error) override {
    m_unreachable = false;
    std::string password, user = m_ds.user;
    if (!FetchPassword(m_ds.dbName, password, user, error)) return false;
    std::string port = m_ds.port;
    const char* keys[] = {
        "host", "port", "user", "password", "dbname", "sslmode", "connect_timeout", "application_name", nullptr};
    const char* appName = getenv("PROCESS_NAME");
    const char* vals[] = {m_ds.host.c_str(),
                          port.c_str(),
                          user.c_str(),
                          password.c_str(),
                          m_ds.pgDatabase.c_str(),
                          m_ds.sslmode.c_str(),
                          "10",
                          appName != nullptr ? appName : "tolva",
                          nullptr};
    // Empty values are left to libpq's defaults.
    const char* k2[9];
    const char* v2[9];
    int n = 0;
    for (int i = 0; keys[i] != nullptr; ++i) {
      if (vals[i][0] == '\0') continue;
      k2[n] = keys[i];
      v2[n] = vals[i];
      ++n;
    }
    k2[n] = nullptr;
    v2[n] = nullptr;
    m_conn = PQconnectdbParams(k2, v2, 0);
    WipeString(password);
    if (m_conn == nullptr || PQstatus(m_conn) != CONNECTION_OK) {
      error = "cannot connect to PostgreSQL database \"" + m_ds.pgDatabase + "\" at " + m_ds.host + ":" + port + ": " +
              (m_conn != nullptr ? Trim(PQerrorMessage(m_conn)) : std::string("out of memory"));
      if (m_conn != nullptr) PQfinish(m_conn);
      m_conn = nullptr;
      m_unreachable = true;
      return false;
    }
    return Setup(error);
  }

  CExecOutcome ExecuteBound(const std::string& sql, uint64_t, const dao::CDbValue* const* params, size_t n,
                            dao::CResultSet* rows) override {
    NoteStatementRun();
    if (n == 0 && CreatesIfMissing(sql)) return CreateIfMissing(sql, rows);
    return Run(sql, params, n, rows);
  }

  CExecOutcome Run(const std::string& sql, const dao::CDbValue* const* params, size_t n, dao::CResultSet* rows) {
    CExecOutcome out;
    if (m_stream != nullptr) StepAside();
    if (m_conn == nullptr || PQstatus(m_conn) != CONNECTION_OK) {
      out.Fail("the connection to the database server is lost", "08006");
      return out;
    }
    // A table's columns may change with a statement of the schema.
    if (!m_copyTargets.empty() && n == 0 && ChangesSchema(sql)) m_copyTargets.clear();
    // Text goes to the server in text form, which ends at a NUL: a value with
    // one would be stored or compared cut short. PostgreSQL text cannot hold
    // NUL at all, so such a value is refused.
    for (size_t i = 0; i < n; ++i) {
      const auto& v = *params[i];
      if (v.GetKind() == dao::CDbValue::KIND_TEXT && v.Bytes().find('\0') != std::string::npos) {
        out.Fail("parameter " + std::to_string(i + 1) + ": text with a NUL byte, which PostgreSQL text cannot hold",
                 "22021");
        return out;
      }
      if ((v.GetKind() == dao::CDbValue::KIND_TEXT || v.GetKind() == dao::CDbValue::KIND_BLOB) &&
          v.Bytes().size() > static_cast<size_t>(INT_MAX)) {
        out.Fail("parameter " + std::to_string(i + 1) + ": value longer than the server accepts", "54000");
        return out;
      }
    }
    // Up to a few values the arrays live on the stack. Texts and blobs are
    // passed in place; numbers are written out as text.
    constexpr size_t kInline = 8;
    struct CArg {
      unsigned type = 0;
      const char* value = nullptr;
      int length = 0, format = 0;
      std::string text;
    };
    CArg inlineArgs[kInline];
    std::vector<CArg> moreArgs;
    CArg* args = inlineArgs;
    if (n > kInline) {
      moreArgs.resize(n);
      args = moreArgs.data();
    }
    unsigned inlineTypes[kInline];
    const char* inlineValues[kInline];
    int inlineLengths[kInline], inlineFormats[kInline];
    std::vector<unsigned> moreTypes;
    std::vector<const char*> moreValues;
    std::vector<int> moreLengths, moreFormats;
    unsigned* types = inlineTypes;
    const char** values = inlineValues;
    int* lengths = inlineLengths;
    int* formats = inlineFormats;
    if (n > kInline) {
      moreTypes.resize(n);
      moreValues.resize(n);
      moreLengths.resize(n);
      moreFormats.resize(n);
      types = moreTypes.data();
      values = moreValues.data();
      lengths = moreLengths.data();
      formats = moreFormats.data();
    }
    for (size_t i = 0; i < n; ++i) {
      const auto& v = *params[i];
      CArg& a = args[i];
      switch (v.GetKind()) {
        case dao::CDbValue::KIND_NULL:
          break;
        case dao::CDbValue::KIND_INT: {
          char buf[24];
          auto r = std::to_chars(buf, buf + sizeof buf, v.AsInt64());
          a.type = kOidInt8;
          a.text.assign(buf, r.ptr);
          a.value = a.text.c_str();
          a.length = static_cast<int>(a.text.size());
          break;
        }
        case dao::CDbValue::KIND_REAL:
          a.type = kOidFloat8;
          a.text = v.AsText();
          a.value = a.text.c_str();
          a.length = static_cast<int>(a.text.size());
          break;
        case dao::CDbValue::KIND_BLOB:
          a.type = kOidBytea;
          a.format = 1;
          a.value = v.Bytes().data();
          a.length = static_cast<int>(v.Bytes().size());
          break;
        default:  // text: type left to the server (unknown)
          a.value = v.Bytes().c_str();
          a.length = static_cast<int>(v.Bytes().size());
      }
      types[i] = a.type;
      values[i] = a.value;
      lengths[i] = a.length;
      formats[i] = a.format;
    }
    // A statement with values runs as a prepared statement of this
    // connection once its text came twice: the server parses and plans it
    // once. A cached one the server cannot run as it is any more (its result
    // changed with the schema, or it was deallocated) is prepared again and
    // run once more, when no transaction would be left aborted by the first
    // try.
    const bool idleBefore = PQtransactionStatus(m_conn) == PQTRANS_IDLE;
    PGresult* res = nullptr;
    for (int attempt = 0;; ++attempt) {
      const CPrepared* prepared = nullptr;
      if (n > 0 && PQtransactionStatus(m_conn) != PQTRANS_INERROR) {
        prepared = Prepared(sql, types, n, out);
        if (!out.ok) return out;
      }
      const bool stream = rows != nullptr && rows->m_streamWanted && rows->RowCount() == 0 &&
                          rows->Stream() == nullptr && IsQuery(sql);
      const int sent =
          !stream ? 0
          : prepared != nullptr
              ? PQsendQueryPrepared(m_conn, prepared->name.c_str(), static_cast<int>(n), values, lengths, formats, 0)
              : PQsendQueryParams(m_conn, sql.c_str(), static_cast<int>(n), n ? types : nullptr, n ? values : nullptr,
                                  n ? lengths : nullptr, n ? formats : nullptr, 0);
      if (sent == 1) {
        // Rows one by one: the first tells the columns; a query without rows,
        // or one that fails at once, ends here as an ordinary one does.
        PQsetSingleRowMode(m_conn);
        res = PQgetResult(m_conn);
        if (res != nullptr && PQresultStatus(res) == PGRES_SINGLE_TUPLE) {
          const int cols = PQnfields(res);
          rows->m_columns.clear();
          std::vector<unsigned> oids(cols);
          for (int c = 0; c < cols; ++c) {
            rows->m_columns.push_back(PQfname(res, c));
            oids[c] = PQftype(res, c);
          }
          auto stream = std::make_shared<CPgStream>(this, res, std::move(oids));
          m_stream = stream.get();
          rows->SetStream(std::move(stream), static_cast<size_t>(cols));
          out.hasRows = true;
          return out;
        }
        while (PGresult* more = PQgetResult(m_conn)) PQclear(more);
      } else if (prepared != nullptr) {
        res = PQexecPrepared(m_conn, prepared->name.c_str(), static_cast<int>(n), values, lengths, formats, 0);
      } else {
        res = PQexecParams(m_conn, sql.c_str(), static_cast<int>(n), n ? types : nullptr, n ? values : nullptr,
                           n ? lengths : nullptr, n ? formats : nullptr, 0);
      }
      if (prepared == nullptr || res == nullptr || PQresultStatus(res) != PGRES_FATAL_ERROR) break;
      const char* code = PQresultErrorField(res, PG_DIAG_SQLSTATE);
      const bool stale = code != nullptr && strcmp(code, "0A000") == 0;  // cached plan must not change result type
      const bool gone = code != nullptr && strcmp(code, "26000") == 0;    // no such prepared statement
      if (!stale && !gone) break;
      if (gone)
        ForgetPrepared(false);
      else
        DropPrepared(prepared);
      if (attempt > 0 || !idleBefore || PQstatus(m_conn) != CONNECTION_OK) break;
      PQclear(res);
      res = nullptr;
    }
    ExecStatusType st = res != nullptr ? PQresultStatus(res) : PGRES_FATAL_ERROR;
    if (st == PGRES_TUPLES_OK) {
      int cols = PQnfields(res), nrows = PQntuples(res);
      if (rows != nullptr) {
        out.hasRows = true;
        rows->m_columns.clear();
        std::vector<unsigned> oids(cols);
        for (int c = 0; c < cols; ++c) {
          rows->m_columns.push_back(PQfname(res, c));
          oids[c] = PQftype(res, c);
        }
        if (cols > 0 && nrows > 0 && rows->RowCount() == 0) {
          // The rows stay in the result libpq made: each is read from it
          // when the cursor comes to it.
          rows->SetSource(std::make_shared<CPgRows>(res, std::move(oids)), static_cast<size_t>(nrows),
                          static_cast<size_t>(cols));
          res = nullptr;
        } else if (cols > 0) {
          for (int r = 0; r < nrows; ++r) {
            dao::CDbValue* row = rows->AppendRow(static_cast<size_t>(cols));
            for (int c = 0; c < cols; ++c) SetCell(row[c], res, r, c, oids[c]);
          }
        }
      }
    } else if (st == PGRES_COMMAND_OK || st == PGRES_EMPTY_QUERY) {
      const char* t = PQcmdTuples(res);
      out.affected = (t != nullptr && *t) ? atoll(t) : 0;
    } else {
      const char* msg = res != nullptr ? PQresultErrorMessage(res) : nullptr;
      std::vector<dao::CDbValue> bound;
      for (size_t i = 0; i < n; ++i) bound.push_back(*params[i]);
      const char* code = res != nullptr ? PQresultErrorField(res, PG_DIAG_SQLSTATE) : nullptr;
      std::string serverCode = code != nullptr ? code : "";
      if (PQstatus(m_conn) != CONNECTION_OK && serverCode.empty()) serverCode = "08006";
      out.Fail(MaskBoundValues(Trim(msg != nullptr && *msg ? msg : PQerrorMessage(m_conn)), bound), serverCode);
    }
    if (res != nullptr) PQclear(res);
    return out;
  }

  bool EnsureDatabase(const std::string& db, std::string& error) override {
    std::string schema = Lower(db);
    if (schema == "pg_temp" || schema == "public" || m_schemas.count(schema) != 0) return true;
    if (!IsBareName(schema)) {
      error = "invalid database name: " + db;
      return false;
    }
    // A failure leaves a transaction around it as it was.
    CExecOutcome o = CreateIfMissing("create schema if not exists " + schema, nullptr, true);
    if (!o.ok) {
      error = "cannot create schema " + schema + ": " + o.Message();
      return false;
    }
    m_schemas.insert(schema);
    return true;
  }

  bool Healthy(std::string& reason) override {
    StepAside();
    if (m_conn == nullptr) {
      reason = "no connection";
      return false;
    }
    if (PQstatus(m_conn) == CONNECTION_OK) {
      // Whatever the server sent meanwhile (a termination notice, the end of
      // the stream) is read without blocking.
      // A terminated backend first sends its notice, then closes: read until
      // nothing more is waiting.
      for (int i = 0; i < 4; ++i) {
        pollfd p{PQsocket(m_conn), POLLIN, 0};
        if (p.fd < 0 || poll(&p, 1, 0) <= 0) break;
        if (PQconsumeInput(m_conn) == 0 || PQstatus(m_conn) != CONNECTION_OK) {
          reason = Trim(PQerrorMessage(m_conn));
          return false;
        }
        PQisBusy(m_conn);  // parses what arrived; a fatal notice lands in m_fatal
        while (PGnotify* nt = PQnotifies(m_conn)) PQfreemem(nt);
        if (!m_fatal.empty()) {
          reason = m_fatal;
          return false;
        }
      }
      return true;
    }
    reason = Trim(PQerrorMessage(m_conn));
    return false;
  }

  bool Reconnect(std::string& error) override {
    StepAside();
    if (m_conn != nullptr) PQfinish(m_conn);
    m_conn = nullptr;
    m_schemas.clear();
    m_copyTargets.clear();
    ForgetPrepared(true);
    m_txDepth = 0;
    m_rollbackOnly = false;
    m_savepoints.clear();
    return Open(error);
  }

  void ForgetCaches() override {
    ForgetPrepared(false);
    m_copyTargets.clear();
  }

  bool CopyRows(const std::string& table, const std::vector<std::string>& columns, const dao::CDbValue* const* values,
                size_t rows, CExecOutcome& out) override {
    if (m_stream != nullptr) StepAside();
    if (m_conn == nullptr || PQstatus(m_conn) != CONNECTION_OK || PQtransactionStatus(m_conn) == PQTRANS_INERROR)
      return false;
    const CCopyTarget* target = CopyTarget(table);
    if (target == nullptr) return false;
    std::vector<unsigned> types;
    types.reserve(columns.size());
    for (const std::string& c : columns) {
      auto it = target->types.find(c);
      if (it == target->types.end()) return false;
      types.push_back(it->second);
    }
    std::string data;
    const size_t cols = columns.size();
    for (size_t r = 0; r < rows; ++r) {
      for (size_t c = 0; c < cols; ++c) {
        const dao::CDbValue& v = *values[r * cols + c];
        if (c > 0) data += '\t';
        if (!CopyText(v, types[c], data)) return false;
      }
      data += '\n';
    }
    if (data.size() > static_cast<size_t>(INT_MAX)) return false;
    std::string list;
    for (size_t c = 0; c < cols; ++c) list += (c ? "," : "") + columns[c];
    NoteStatementRun();
    PGresult* res = PQexec(m_conn, ("copy " + table + " (" + list + ") from stdin").c_str());
    if (res != nullptr && PQresultStatus(res) == PGRES_COPY_IN) {
      PQclear(res);
      if (PQputCopyData(m_conn, data.data(), static_cast<int>(data.size())) != 1 || PQputCopyEnd(m_conn, nullptr) != 1) {
        out.Fail(Trim(PQerrorMessage(m_conn)), "08006");
        while ((res = PQgetResult(m_conn)) != nullptr) PQclear(res);
        return true;
      }
      res = PQgetResult(m_conn);
    }
    if (res != nullptr && PQresultStatus(res) == PGRES_COMMAND_OK) {
      const char* t = PQcmdTuples(res);
      out.affected = (t != nullptr && *t) ? atoll(t) : 0;
    } else {
      // The message without its context, which would quote the rows.
      const char* primary = res != nullptr ? PQresultErrorField(res, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
      const char* detail = res != nullptr ? PQresultErrorField(res, PG_DIAG_MESSAGE_DETAIL) : nullptr;
      const char* code = res != nullptr ? PQresultErrorField(res, PG_DIAG_SQLSTATE) : nullptr;
      std::string msg = primary != nullptr ? std::string("ERROR:  ") + primary : Trim(PQerrorMessage(m_conn));
      if (detail != nullptr) msg += std::string("\nDETAIL:  ") + detail;
      std::vector<dao::CDbValue> bound;
      for (size_t i = 0; i < rows * cols; ++i) bound.push_back(*values[i]);
      std::string serverCode = code != nullptr ? code : "";
      if (PQstatus(m_conn) != CONNECTION_OK && serverCode.empty()) serverCode = "08006";
      out.Fail(MaskBoundValues(msg, bound), serverCode);
    }
    if (res != nullptr) PQclear(res);
    while ((res = PQgetResult(m_conn)) != nullptr) PQclear(res);
    return true;
  }

  bool Unreachable() const override { return m_unreachable; }
  bool Broken() const override { return m_conn == nullptr || PQstatus(m_conn) != CONNECTION_OK || !m_fatal.empty(); }
  std::string BeginText() const override { return "begin"; }

  CExecOutcome ResyncIdentity(const std::string& table) override {
    dao::CResultSet rs;
    CExecOutcome o = Execute(
        "select a.attname from pg_attribute a where a.attrelid = to_regclass($1) and a.attidentity <> '' "
        "and not a.attisdropped",
        {dao::CDbValue::Text(table)}, &rs);
    if (!o.ok) return o;
    for (size_t r = 0; r < rs.RowCount(); ++r) {
      std::string col = rs.Cell(r, 0).AsText();
      std::string quoted = "\"" + col + "\"";
      for (size_t i = 1; i + 1 < quoted.size(); ++i)
        if (quoted[i] == '"') return CExecOutcome();  // a name we would not quote safely
      o = Execute("select setval(pg_get_serial_sequence($1, $2), coalesce((select max(" + quoted + ") from " + table +
                      "), 0) + 1, false)",
                  {dao::CDbValue::Text(table), dao::CDbValue::Text(col)}, nullptr);
      if (!o.ok) return o;
    }
    return CExecOutcome();
  }

  CExecOutcome TableExists(const std::string& qualified, bool& exists) override {
    dao::CResultSet rs;
    CExecOutcome o = Execute("select to_regclass($1) is not null", {dao::CDbValue::Text(qualified)}, &rs);
    exists = o.ok && rs.RowCount() > 0 && rs.Cell(0, 0).AsInt64() != 0;
    return o;
  }

 private:
  bool Setup(std::string& error) {
    m_fatal.clear();
    PQsetNoticeReceiver(m_conn, OnNotice, this);
    std::string schema = Lower(m_ds.dbName);
    if (!EnsureDatabase(schema, error)) return false;
    CExecOutcome o = Execute("set search_path to " + schema + ", public", {}, nullptr);
    if (!o.ok) {
      error = o.Message();
      return false;
    }
    // A statement waits for another session's lock at most this long, then
    // fails with the server's lock time-out: a transaction left open
    // elsewhere cannot hold a caller (and the locks it holds) for ever.
    o = Execute("set lock_timeout to '" + std::to_string(kLockWaitSeconds) + "s'", {}, nullptr);
    if (!o.ok) {
      error = o.Message();
      return false;
    }
    return true;
  }
  static constexpr int kLockWaitSeconds = 120;

  // A query whose rows may be streamed: a "select" (a write would be cut
  // short by a failure after its first rows).
  static bool IsQuery(const std::string& sql) {
    size_t i = 0;
    while (i < sql.size() && isspace(static_cast<unsigned char>(sql[i]))) ++i;
    return sql.size() - i >= 6 && strncasecmp(sql.c_str() + i, "select", 6) == 0;
  }

  // A cell of a result in place (it is NULL until set).
  static void SetCell(dao::CDbValue& cell, const PGresult* res, int r, int c, unsigned oid) {
    if (PQgetisnull(res, r, c)) return;
    const char* v = PQgetvalue(res, r, c);
    switch (oid) {
      case kOidInt2:
      case kOidInt4:
      case kOidInt8:
      case kOidOid:
        cell.SetInt(strtoll(v, nullptr, 10));
        return;
      case kOidFloat4:
      case kOidFloat8:
        cell.SetReal(strtod(v, nullptr));
        return;
      case kOidBool:
        cell.SetInt(v[0] == 't' ? 1 : 0);
        return;
      case kOidBytea: {
        const int len = PQgetlength(res, r, c);
        std::string bytes;
        if (len >= 2 && v[0] == '\\' && v[1] == 'x') {
          for (int i = 2; i + 1 < len; i += 2) bytes += static_cast<char>(Hex(v[i]) * 16 + Hex(v[i + 1]));
        } else {
          size_t n = 0;
          unsigned char* u = PQunescapeBytea(reinterpret_cast<const unsigned char*>(v), &n);
          if (u != nullptr) {
            bytes.assign(reinterpret_cast<char*>(u), n);
            PQfreemem(u);
          }
        }
        cell = dao::CDbValue::Blob(std::move(bytes));
        return;
      }
      default:
        // The cell is new: its text is made, not assigned over.
        cell.SetText(std::string(v, static_cast<size_t>(PQgetlength(res, r, c))));
    }
  }

  // Notices are not logged; a fatal one (the server ends the connection
  // while it is idle) marks the connection as lost.
  static void OnNotice(void* arg, const PGresult* res) {
    const char* sev = PQresultErrorField(res, PG_DIAG_SEVERITY_NONLOCALIZED);
    if (sev != nullptr && (strcmp(sev, "FATAL") == 0 || strcmp(sev, "PANIC") == 0))
      static_cast<CPgConnection*>(arg)->m_fatal = Trim(PQresultErrorMessage(res));
  }

  // ---- prepared statements ----------------------------------------------

  struct CPrepared {
    std::string key;   // the text and its parameters' types
    std::string name;  // on the server
  };
  using CPreparedList = std::list<CPrepared>;

  // The prepared statement of a text run with values of given types, made
  // when the text comes the second time; null: run it unprepared. A failure
  // to prepare is the statement's failure (out).
  const CPrepared* Prepared(const std::string& sql, const unsigned* types, size_t n, CExecOutcome& out) {
    std::string key;
    key.reserve(sql.size() + 1 + n * sizeof(unsigned));
    key.append(sql).push_back('\0');
    key.append(reinterpret_cast<const char*>(types), n * sizeof(unsigned));
    auto found = m_preparedByKey.find(key);
    if (found != m_preparedByKey.end()) {
      m_prepared.splice(m_prepared.begin(), m_prepared, found->second);
      return &*found->second;
    }
    // First sight: only remembered. A text seen once (a list of values
    // written into it, a one-off query) never costs a prepare.
    const size_t hash = std::hash<std::string>()(key);
    if (m_seen.insert(hash).second) {
      if (m_seen.size() > kSeenCap) {
        m_seen.clear();
        m_seen.insert(hash);
      }
      return nullptr;
    }
    m_seen.erase(hash);
    if (m_prepared.size() >= kPreparedCap && !MakeRoom()) return nullptr;
    std::string name = "tolva_p" + std::to_string(++m_preparedSerial);
    PGresult* res = PQprepare(m_conn, name.c_str(), sql.c_str(), static_cast<int>(n), types);
    if (res == nullptr || PQresultStatus(res) != PGRES_COMMAND_OK) {
      const char* msg = res != nullptr ? PQresultErrorMessage(res) : nullptr;
      const char* code = res != nullptr ? PQresultErrorField(res, PG_DIAG_SQLSTATE) : nullptr;
      std::string serverCode = code != nullptr ? code : "";
      if (PQstatus(m_conn) != CONNECTION_OK && serverCode.empty()) serverCode = "08006";
      out.Fail(Trim(msg != nullptr && *msg ? msg : PQerrorMessage(m_conn)), serverCode);
      if (res != nullptr) PQclear(res);
      return nullptr;
    }
    PQclear(res);
    m_prepared.push_front(CPrepared{std::move(key), std::move(name)});
    m_preparedByKey.emplace(m_prepared.front().key, m_prepared.begin());
    return &m_prepared.front();
  }

  // Deallocates the least used statements, a few in one round trip, so that
  // the server never holds more than the cap. False when the server would
  // not (the statement then runs unprepared).
  bool MakeRoom() {
    std::string sql;
    std::vector<CPreparedList::iterator> gone;
    for (auto it = std::prev(m_prepared.end()); gone.size() < kEvictBatch; --it) {
      gone.push_back(it);
      sql += "deallocate " + it->name + ";";
      if (it == m_prepared.begin()) break;
    }
    PGresult* res = PQexec(m_conn, sql.c_str());
    const bool ok = res != nullptr && PQresultStatus(res) == PGRES_COMMAND_OK;
    if (res != nullptr) PQclear(res);
    if (!ok) return false;
    for (auto it : gone) {
      m_preparedByKey.erase(it->key);
      m_prepared.erase(it);
    }
    return true;
  }

  // One statement the server cannot run any more: deallocated when it can
  // be (else the name stays taken on the server, under the cap's count
  // until the next reconnect), and forgotten.
  void DropPrepared(const CPrepared* p) {
    auto found = m_preparedByKey.find(p->key);
    if (found == m_preparedByKey.end()) return;
    if (PQtransactionStatus(m_conn) != PQTRANS_INERROR) {
      PGresult* res = PQexec(m_conn, ("deallocate " + p->name).c_str());
      if (res != nullptr) PQclear(res);
    }
    m_prepared.erase(found->second);
    m_preparedByKey.erase(found);
  }

  // Every statement forgotten: the connection is new (fresh) or the server
  // lost them.
  void ForgetPrepared(bool fresh) {
    if (!fresh && m_conn != nullptr && !m_prepared.empty() && PQstatus(m_conn) == CONNECTION_OK &&
        PQtransactionStatus(m_conn) != PQTRANS_INERROR) {
      PGresult* res = PQexec(m_conn, "deallocate all");
      if (res != nullptr) PQclear(res);
    }
    m_preparedByKey.clear();
    m_prepared.clear();
    m_seen.clear();
  }

  // What the bulk load of a table needs to know of it: the type of each
  // column, by its name.
  struct CCopyTarget {
    std::unordered_map<std::string, unsigned> types;
  };

  // The table's columns when a plain insert into it and its bulk load do the
  // same (an ordinary or partitioned table without rules or row security;
  // a column that is an identity always made by the server is left out, as
  // the load would write it): read once per connection and table, null when
  // the table is not such a one or not there.
  const CCopyTarget* CopyTarget(const std::string& table) {
    auto found = m_copyTargets.find(table);
    if (found != m_copyTargets.end()) return &found->second;
    if (m_copyTargets.size() >= kCopyTargetsCap) m_copyTargets.clear();
    const char* sql =
        "select c.relkind::text, c.relhasrules, c.relrowsecurity, a.attname::text, a.atttypid::int8, "
        "a.attidentity::text, a.attgenerated::text "
        "from pg_class c join pg_attribute a on a.attrelid = c.oid "
        "where c.oid = to_regclass($1) and a.attnum > 0 and not a.attisdropped";
    const char* arg = table.c_str();
    PGresult* res = PQexecParams(m_conn, sql, 1, nullptr, &arg, nullptr, nullptr, 0);
    if (res == nullptr || PQresultStatus(res) != PGRES_TUPLES_OK || PQntuples(res) == 0) {
      if (res != nullptr) PQclear(res);
      return nullptr;
    }
    CCopyTarget t;
    bool usable = true;
    for (int r = 0; r < PQntuples(res); ++r) {
      const std::string kind = PQgetvalue(res, r, 0);
      if ((kind != "r" && kind != "p") || PQgetvalue(res, r, 1)[0] == 't' || PQgetvalue(res, r, 2)[0] == 't')
        usable = false;
      if (std::string(PQgetvalue(res, r, 5)) == "a" || PQgetvalue(res, r, 6)[0] != '\0') continue;
      t.types[PQgetvalue(res, r, 3)] = static_cast<unsigned>(atoll(PQgetvalue(res, r, 4)));
    }
    PQclear(res);
    if (!usable) return nullptr;
    return &m_copyTargets.emplace(table, std::move(t)).first->second;
  }

  // A value in the load's text form, when the column's input gives what the
  // bound value would: numbers into number and text columns, reals into
  // floating columns, bytes into bytea, text and NULL anywhere.
  static bool CopyText(const dao::CDbValue& v, unsigned type, std::string& out) {
    constexpr unsigned kBytea = 17, kInt8 = 20, kInt2 = 21, kInt4 = 23, kText = 25, kFloat4 = 700, kFloat8 = 701,
                       kVarchar = 1043, kNumeric = 1700;
    switch (v.GetKind()) {
      case dao::CDbValue::KIND_NULL:
        out += "\\N";
        return true;
      case dao::CDbValue::KIND_INT: {
        if (type != kInt2 && type != kInt4 && type != kInt8 && type != kNumeric && type != kFloat4 && type != kFloat8 &&
            type != kText && type != kVarchar)
          return false;
        char buf[24];
        auto r = std::to_chars(buf, buf + sizeof buf, v.AsInt64());
        out.append(buf, r.ptr);
        return true;
      }
      case dao::CDbValue::KIND_REAL:
        if (type != kFloat4 && type != kFloat8) return false;
        out += v.AsText();
        return true;
      case dao::CDbValue::KIND_BLOB: {
        if (type != kBytea) return false;
        static const char kHex[] = "0123456789abcdef";
        out += "\\\\x";
        for (unsigned char b : v.Bytes()) {
          out += kHex[b >> 4];
          out += kHex[b & 15];
        }
        return true;
      }
      default: {
        const std::string& t = v.Bytes();
        if (t.find('\0') != std::string::npos) return false;
        for (char c : t) {
          switch (c) {
            case '\\':
              out += "\\\\";
              break;
            case '\n':
              out += "\\n";
              break;
            case '\r':
              out += "\\r";
              break;
            case '\t':
              out += "\\t";
              break;
            default:
              out += c;
          }
        }
        return true;
      }
    }
  }

  // "create ... if not exists" of a lasting object: two connections running
  // it at once both find the object missing, and the one that loses the race
  // on the catalogue fails on a duplicate key. A table of the session is no
  // one else's.
  static bool CreatesIfMissing(const std::string& sql) {
    const size_t p = sql.find_first_not_of(" \t\r\n");
    if (p == std::string::npos || strncasecmp(sql.c_str() + p, "create", 6) != 0) return false;
    const size_t w = sql.find_first_not_of(" \t\r\n", p + 6);
    if (w == std::string::npos || strncasecmp(sql.c_str() + w, "temp", 4) == 0 ||
        strncasecmp(sql.c_str() + w, "local", 5) == 0)
      return false;
    const std::string_view head(sql.data() + p, std::min<size_t>(sql.size() - p, 200));
    bool ifNotExists = false;
    for (size_t i = 0; i + 13 <= head.size() && !ifNotExists; ++i)
      ifNotExists = strncasecmp(head.data() + i, "if not exists", 13) == 0;
    return ifNotExists && head.find("pg_temp.") == std::string_view::npos;
  }

  // The loser of such a race fails once the winner has committed, and the
  // object is there then: the statement runs again and finds it. Inside a
  // transaction it runs from a savepoint taken before it, so that the retry
  // does not find the transaction aborted; with `keepTx` any other failure
  // goes back to it too. No lock is taken: one held while the caller goes on
  // could make it wait for itself through another thread.
  CExecOutcome CreateIfMissing(const std::string& sql, dao::CResultSet* rows, bool keepTx = false) {
    for (int attempt = 0;; ++attempt) {
      if (m_conn == nullptr || PQstatus(m_conn) != CONNECTION_OK) return Run(sql, nullptr, 0, rows);
      const bool inTx = PQtransactionStatus(m_conn) == PQTRANS_INTRANS;
      if (inTx) {
        CExecOutcome mark = Run("savepoint tolva_create", nullptr, 0, nullptr);
        if (!mark.ok) return mark;
      }
      CExecOutcome o = Run(sql, nullptr, 0, rows);
      const std::string& code = o.ServerCode();
      const bool lostRace =
          !o.ok && attempt < 2 && (code == "23505" || code == "42P07" || code == "42710" || code == "42P06");
      // Any other failure leaves the transaction as a failed statement does,
      // unless it is to be kept.
      if (inTx && (o.ok || lostRace || keepTx)) {
        CExecOutcome end =
            Run(o.ok ? "release savepoint tolva_create" : "rollback to savepoint tolva_create", nullptr, 0, nullptr);
        if (!end.ok) return end;
      }
      if (!lostRace) return o;
    }
  }

  static bool ChangesSchema(const std::string& sql) {
    const size_t p = sql.find_first_not_of(" \t\r\n");
    if (p == std::string::npos) return false;
    for (const char* w : {"alter", "drop", "create"})
      if (strncasecmp(sql.c_str() + p, w, strlen(w)) == 0) return true;
    return false;
  }

  static constexpr size_t kCopyTargetsCap = 256;
  std::unordered_map<std::string, CCopyTarget> m_copyTargets;

  static constexpr size_t kPreparedCap = 128;
  static constexpr size_t kEvictBatch = 8;
  static constexpr size_t kSeenCap = 1024;

  PGconn* m_conn = nullptr;
  bool m_unreachable = false;  // see Unreachable()
  std::set<std::string> m_schemas;
  std::string m_fatal;
  CPreparedList m_prepared;  // most recently used first
  std::unordered_map<std::string_view, CPreparedList::iterator> m_preparedByKey;
  std::unordered_set<size_t> m_seen;  // hashes of the keys seen once
  uint64_t m_preparedSerial = 0;
};

void CPgRows::ReadOther(const PGresult* res, dao::CDbValue& cell, int r, int c, unsigned oid) {
  cell.SetNull();
  CPgConnection::SetCell(cell, res, r, c, oid);
}

CPgStream::CPgStream(CPgConnection* conn, PGresult* first, std::vector<unsigned> oids)
    : CConnStream(conn), m_conn(conn), m_first(first), m_oids(std::move(oids)) {}

CPgStream::~CPgStream() {
  if (m_first != nullptr) PQclear(m_first);
  for (PGresult* r : m_held) PQclear(r);
  if (m_conn != nullptr) {
    // Abandoned before its end: the rest of the query is read and dropped,
    // so that the connection serves the next statement.
    Drain(false);
  }
}

bool CPgStream::Next(dao::CDbValue* out) {
  PGresult* r = nullptr;
  if (m_first != nullptr) {
    r = m_first;
    m_first = nullptr;
  } else if (m_heldAt < m_held.size()) {
    r = m_held[m_heldAt];
    m_held[m_heldAt++] = nullptr;
  } else if (m_conn != nullptr) {
    r = PQgetResult(m_conn->m_conn);
    if (r != nullptr && PQresultStatus(r) != PGRES_SINGLE_TUPLE) {
      End(r);
      r = nullptr;
    } else if (r == nullptr) {
      End(nullptr);
    }
  }
  if (r == nullptr) return false;
  CPgRows::ReadCells(r, 0, m_oids, out);
  PQclear(r);
  return true;
}

void CPgStream::Detach() { Drain(true); }

// Reads what the query still sends: its rows kept (keep) or dropped, its end
// taken, and the connection let go of.
void CPgStream::Drain(bool keep) {
  while (m_conn != nullptr) {
    PGresult* r = PQgetResult(m_conn->m_conn);
    if (r != nullptr && PQresultStatus(r) == PGRES_SINGLE_TUPLE) {
      if (keep)
        m_held.push_back(r);
      else
        PQclear(r);
      continue;
    }
    End(r);
  }
}

// The query's last result (null: none): a failure is kept; every result up
// to the end is read and the connection let go of.
void CPgStream::End(PGresult* r) {
  if (r != nullptr && PQresultStatus(r) != PGRES_TUPLES_OK) {
    const char* msg = PQresultErrorMessage(r);
    const char* code = PQresultErrorField(r, PG_DIAG_SQLSTATE);
    Fail(Trim(msg != nullptr && *msg ? msg : PQerrorMessage(m_conn->m_conn)), code != nullptr ? code : "08006");
  }
  if (r == nullptr && PQstatus(m_conn->m_conn) != CONNECTION_OK)
    Fail(Trim(PQerrorMessage(m_conn->m_conn)), "08006");
  if (r != nullptr) {
    PQclear(r);
    while (PGresult* more = PQgetResult(m_conn->m_conn)) PQclear(more);
  }
  if (m_conn->m_stream == this) m_conn->m_stream = nullptr;
  m_conn = nullptr;
  LetGo();
}

}  // namespace

std::unique_ptr<CConnection> MakePgConnection(const CDataSource& ds) { return std::make_unique<CPgConnection>(ds); }

}  // namespace impl_dao
