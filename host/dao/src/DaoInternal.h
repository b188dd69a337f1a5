#pragma once
// Internal declarations of the data-access layer shared by its sources.

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "DaoCursor.h"
#include "DaoParam.h"
#include "DaoStatus.h"

namespace impl_dao {

enum class Dialect { Sqlite, Postgres };

// ---- SQL text --------------------------------------------------------------

// One segment of a parsed statement.
struct CSegment {
  enum Kind { TEXT, PARAM, IDENT, FRAGMENT };
  Kind kind = TEXT;
  std::string text;     // TEXT: SQL; otherwise the parameter name
  bool inList = false;  // PARAM directly inside "in ( )"
};

struct CParsedStatement {
  std::vector<CSegment> segments;
  bool empty = true;  // only blanks and comments
  // "set identity_insert <table> on|off"
  bool identityInsert = false;
  bool identityOn = false;
  std::string identityTable;  // as rewritten for the dialect
  // When no parameter expands (no list inside "in ()", no name): the text with
  // the server's markers, and the parameter of each marker in order.
  bool fixed = false;
  std::string fixedSql;
  std::vector<std::string> fixedParams;
  // Names fixedSql for a connection's statement cache: unique to this parse,
  // so a cached statement is found without hashing its text.
  uint64_t fixedId = 0;
};

struct CParsedText {
  std::vector<CParsedStatement> statements;
  std::set<std::string> databases;        // database names the text refers to
  std::vector<std::string> createdTemps;  // temporary tables it creates
  // Tables of the connection named like shared ones ("create temporary
  // table db..t"), as "db.t" in lower case: created and dropped; and every
  // database-qualified name the text refers to, in the same form.
  std::vector<std::string> createdPrivate, droppedPrivate;
  std::set<std::string> qualifiedRefs;
};

// Splits a text into statements and rewrites it for a dialect (rewrite=true),
// or only finds its placeholders (rewrite=false, for joining).
// privateNames: the connection's own tables named like shared ones; their
// names go to the connection's temporary schema.
std::shared_ptr<const CParsedText> ParseSql(const std::string& text, Dialect dialect, bool rewrite,
                                            const std::string& defaultDb,
                                            const std::set<std::string>* privateNames = nullptr);
// Whether a word names a database when it qualifies an object with one dot.
bool IsDatabaseName(const std::string& word);
// A literal of the value for the dialect.
std::string SqlLiteral(const dao::CDbValue& v, Dialect dialect);
bool IsPlainName(const std::string& s);
// A plain name of one part: letters, digits and '_' only (no '.', no '#').
bool IsBareName(const std::string& s);
std::string Lower(const std::string& s);

// ---- connections -------------------------------------------------------------

struct CDataSource {
  std::string dbName;  // the session's database name
  Dialect dialect = Dialect::Sqlite;
  std::string key;  // identifies the connection target (no secret in it)
  // SQLite
  std::string dataDir;
  // PostgreSQL
  std::string host, port, user, pgDatabase, sslmode;
};

bool ResolveDataSource(const std::string& dbName, CDataSource& ds, std::string& error);
std::string DefaultDbName();
// The plain password of a database, or an error.
bool FetchPassword(const std::string& dbName, std::string& password, std::string& user, std::string& error);
void WipeString(std::string& s);
// A server's message with every bound value it quotes replaced by "***":
// values may be secrets, and messages end up in logs.
std::string MaskBoundValues(const std::string& message, const std::vector<dao::CDbValue>& params);

// What one run of a statement did. The texts of a failure are made only when
// it fails: a run that succeeds carries none, cheap to return and end.
struct CExecOutcome {
  bool ok = true;
  bool hasRows = false;
  int64_t affected = 0;

  // The run failed: why, and the server's code for it.
  void Fail(std::string message, std::string serverCode) {
    ok = false;
    m_texts = std::make_unique<CTexts>(CTexts{std::move(message), std::move(serverCode)});
  }
  const std::string& Message() const { return m_texts ? m_texts->message : NoText(); }
  const std::string& ServerCode() const { return m_texts ? m_texts->serverCode : NoText(); }

 private:
  struct CTexts {
    std::string message;
    std::string serverCode;
  };
  static const std::string& NoText() {
    static const std::string none;
    return none;
  }
  std::unique_ptr<CTexts> m_texts;
};

struct CStatementDef;

class CConnection;

// A query's rows read from its connection as the cursor comes to them. While
// it reads, the connection does nothing else: whatever else the connection is
// asked to do first detaches the stream, which reads the remaining rows into
// memory and goes on from there.
class CConnStream : public dao::CRowStream {
 public:
  // Reads the remaining rows into memory; the connection is free again.
  virtual void Detach() = 0;
  const dao::CExecStatus* Failure() const override { return m_failed ? &m_failure : nullptr; }

 protected:
  // Keeps the connection it reads from out of the idle ones (see
  // ThreadConnection) until the query ends or is detached.
  explicit CConnStream(CConnection* conn);
  void LetGo() { m_lease.reset(); }
  void Fail(const std::string& message, const std::string& serverCode);

  bool m_failed = false;
  dao::CExecStatus m_failure;

 private:
  std::shared_ptr<CConnection> m_lease;
};

class CConnection : public std::enable_shared_from_this<CConnection> {
 public:
  explicit CConnection(const CDataSource& ds) : m_ds(ds) {}
  virtual ~CConnection() = default;
  const CDataSource& Source() const { return m_ds; }
  Dialect GetDialect() const { return m_ds.dialect; }

  virtual bool Open(std::string& error) = 0;
  // Runs sql with the values bound in order (ExecuteBound, uncached).
  CExecOutcome Execute(const std::string& sql, const std::vector<dao::CDbValue>& params, dao::CResultSet* rows) {
    std::vector<const dao::CDbValue*> ptrs;
    ptrs.reserve(params.size());
    for (const auto& v : params) ptrs.push_back(&v);
    return ExecuteBound(sql, 0, ptrs.data(), ptrs.size(), rows);
  }
  // The same with the values pointed at (they outlive the call). stmtId, when
  // not 0, stands for sql in the connection's statement cache: one id is
  // always given with the same text.
  virtual CExecOutcome ExecuteBound(const std::string& sql, uint64_t stmtId, const dao::CDbValue* const* params,
                                    size_t count, dao::CResultSet* rows) = 0;
  // Makes a database name usable (attached file or schema).
  virtual bool EnsureDatabase(const std::string& db, std::string& error) = 0;
  // A cheap check that the server still holds the connection.
  virtual bool Healthy(std::string& reason) = 0;
  virtual bool Reconnect(std::string& error) = 0;
  // Whether the last Open or Reconnect failed because the server could not
  // be reached or refused the connection (not for a setting or a login).
  virtual bool Unreachable() const { return false; }
  virtual bool Broken() const = 0;
  virtual std::string BeginText() const = 0;
  // Re-numbers an identity column after rows with given ids were written.
  virtual CExecOutcome ResyncIdentity(const std::string& table) = 0;
  virtual CExecOutcome TableExists(const std::string& qualified, bool& exists) = 0;
  // Writes rows (values row after row, one per column) into the columns of
  // a table the way a plain insert of them would, by the server's bulk
  // load: false, with nothing sent, when that road cannot give the insert's
  // result for these values (the caller inserts them); true when it ran,
  // out telling how.
  virtual bool CopyRows(const std::string& /*table*/, const std::vector<std::string>& /*columns*/,
                        const dao::CDbValue* const* /*values*/, size_t /*rows*/, CExecOutcome& /*out*/) {
    return false;
  }
  virtual void ForgetCaches() {}

  // The stream reading from this connection, if any; StepAside detaches it.
  CConnStream* m_stream = nullptr;
  void StepAside() {
    if (m_stream == nullptr) return;
    CConnStream* s = m_stream;
    m_stream = nullptr;
    s->Detach();
  }

  int m_txDepth = 0;
  bool m_rollbackOnly = false;
  // The savepoints of the open transaction, oldest first, each with the
  // rollback-only mark as it was when the savepoint was set (a rollback to
  // it takes back an inner level's rollback too).
  std::vector<std::pair<std::string, bool>> m_savepoints;
  std::unordered_map<std::string, std::shared_ptr<const CParsedText>> m_parseCache;
  // Catalogue statements by name, parsed for this connection: a statement's
  // text never changes once it is in the catalogue.
  // Keyed by a view of the entry's own copy of the name, so that a caller's
  // name is looked up without a copy of it.
  struct CNamedParse {
    std::unique_ptr<const std::string> name;
    std::shared_ptr<const CStatementDef> def;
    std::shared_ptr<const CParsedText> parsed;
    // Set once the text ran through the full path and is one fixed
    // statement that needs nothing of a run but its values (its databases
    // in use, no temporary or private table made or dropped): later runs
    // bind and execute it at once. The entry goes with every state it
    // relies on (a reconnect, a changed private table).
    mutable const CParsedStatement* direct = nullptr;
  };
  std::unordered_map<std::string_view, CNamedParse> m_namedCache;
  // The entry found last: a caller running one statement row after row finds
  // it again without hashing its name. Reset whenever an entry goes.
  const CNamedParse* m_lastNamed = nullptr;
  // Tables this connection created with "create temporary table db..t"
  // ("db.t", lower case); they end with the connection.
  std::set<std::string> m_privateTables;
  // After a reconnect: the caches and the private tables are gone.
  void ForgetConnectionState() {
    m_parseCache.clear();
    m_namedCache.clear();
    m_lastNamed = nullptr;
    m_privateTables.clear();
  }

 protected:
  CDataSource m_ds;
};

std::unique_ptr<CConnection> MakeSqliteConnection(const CDataSource& ds);
std::unique_ptr<CConnection> MakePgConnection(const CDataSource& ds);

// The calling thread's connection to a data source: the one its open
// sessions use, else one it keeps for tables of its own, else an idle one,
// else a new one. It goes back to the idle ones when the thread's last
// session on it ends.
std::shared_ptr<CConnection> ThreadConnection(const CDataSource& ds, std::string& error, bool& reconnected,
                                              std::string& lostReason);

// ---- catalogue -----------------------------------------------------------------

struct CStatementDef {
  std::string name;
  std::string sql;
  std::string wrap;  // insert, update, delete, select; empty: text statement
  std::string table, key, identity, columns, where;
  std::string join;  // "caller": joining gives back the caller's own text
  std::string origin;
};

struct CProcedureDef {
  std::string name;
  std::vector<std::string> statements;
  std::string origin;
};

std::shared_ptr<const CStatementDef> FindStatement(const std::string& name);
std::shared_ptr<const CProcedureDef> FindProcedure(const std::string& name);
bool FindCatalogueSetting(const std::string& name, std::string& value);

// ---- errors and logging -----------------------------------------------------------

int64_t FailureCode();
void LogWarn(const std::string& text);
// Counts one statement sent by the calling thread (dao::StatementsRunOnThread).
void NoteStatementRun();
void LogDebug(const std::string& text);

}  // namespace impl_dao
