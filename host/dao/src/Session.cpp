// Sessions: the calling thread's connection, named statements and texts,
// binding, transactions and result sets.

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <deque>
#include <mutex>
#include <optional>

#include "DaoInternal.h"
#include "DaoSession.h"
#include "DaoStatementCount.h"
#include "ZetoHostLog.h"

namespace impl_dao {

namespace {

// The idle connections of one data source, for whichever thread opens a
// session on it next. The one given back last is taken first, so that a
// light load keeps to a few connections, found with their statements
// prepared; at most kIdleCap are kept, any more are closed.
constexpr size_t kIdleCap = 32;

struct CIdleConnections {
  std::mutex mutex;
  std::vector<std::unique_ptr<CConnection>> idle;
  bool closed = false;  // the process is ending: given back means closed
  unsigned generation = 0;
};

// Whether a database server (every database name on it) can be reached:
// after a refused attempt to connect, attempts are spaced by a back-off,
// sessions in between fail at once with its reason, and the log says it
// once when the server goes and once when it answers.
struct CServerState {
  std::mutex mutex;
  bool down = false;
  unsigned failures = 0;
  std::chrono::steady_clock::time_point downSince, retryAt;
  std::string lastError;
};

// The idle connections of every data source by its key. A child process
// starts with none: what it inherited (the parent's connections and locks)
// is left untouched. Kept past the end of the process's statics, so that a
// thread still running then finds them; their connections are closed when
// the process ends.
struct CAllIdle {
  std::mutex mutex;
  std::map<std::string, std::unique_ptr<CIdleConnections>> byKey;
  // By server (one per configured server: never dropped).
  std::map<std::string, std::unique_ptr<CServerState>> servers;
};
std::atomic<CAllIdle*> g_allIdle{nullptr};
std::atomic<unsigned> g_generation{0};

CAllIdle& AllIdle() {
  static const bool ready = [] {
    g_allIdle = new CAllIdle();
    pthread_atfork(nullptr, nullptr, [] {
      ++g_generation;
      g_allIdle = new CAllIdle();
    });
    return true;
  }();
  (void)ready;
  return *g_allIdle.load();
}

CIdleConnections& IdleOf(const std::string& key) {
  struct CCloser {
    ~CCloser() {
      CAllIdle& all = AllIdle();
      std::lock_guard<std::mutex> lock(all.mutex);
      for (auto& kv : all.byKey) {
        std::vector<std::unique_ptr<CConnection>> idle;
        std::lock_guard<std::mutex> hold(kv.second->mutex);
        kv.second->closed = true;
        idle.swap(kv.second->idle);
      }
    }
  };
  CAllIdle& all = AllIdle();
  static CCloser closer;
  std::lock_guard<std::mutex> lock(all.mutex);
  auto& slot = all.byKey[key];
  if (!slot) {
    slot = std::make_unique<CIdleConnections>();
    slot->generation = g_generation;
  }
  return *slot;
}

// What a thread holds of a data source: the connection of its open sessions,
// while it has tables of its own on it ("create temporary table db..t") that
// connection itself, which later sessions of the thread find, and the data
// source's idle connections (found once, not at every session).
struct CThreadSlot {
  std::weak_ptr<CConnection> inUse;
  std::shared_ptr<CConnection> kept;
  CIdleConnections* pool = nullptr;
};
struct CThreadConnections {
  std::map<std::string, CThreadSlot> byKey;
  bool ending = false;
  ~CThreadConnections() {
    ending = true;
    byKey.clear();
  }
};
thread_local CThreadConnections t_conns;

std::shared_ptr<CConnection> Lease(std::unique_ptr<CConnection> c, CIdleConnections* pool);

// The last user of a connection let go of it: kept by the thread while it
// holds tables of its own, else idle for the next session of any thread
// (one that was lost is opened again, and said so, by the next that takes
// it); closed when left inside a unit of work or beyond the cap.
void GiveBack(CIdleConnections* pool, CConnection* raw) {
  if (pool->generation != g_generation) return;  // the parent process's: left as it is
  std::unique_ptr<CConnection> c(raw);
  c->StepAside();
  if (c->m_txDepth > 0) return;
  if (!c->m_privateTables.empty()) {
    if (t_conns.ending) return;  // the tables end with the thread
    CThreadSlot& slot = t_conns.byKey[c->Source().key];
    slot.kept = Lease(std::move(c), pool);
    slot.inUse = slot.kept;
    return;
  }
  std::lock_guard<std::mutex> lock(pool->mutex);
  if (pool->closed || pool->idle.size() >= kIdleCap) return;
  pool->idle.push_back(std::move(c));
}

std::shared_ptr<CConnection> Lease(std::unique_ptr<CConnection> c, CIdleConnections* pool) {
  return std::shared_ptr<CConnection>(c.release(), [pool](CConnection* p) { GiveBack(pool, p); });
}

std::unique_ptr<CConnection> TakeIdle(CIdleConnections& pool) {
  std::lock_guard<std::mutex> lock(pool.mutex);
  if (pool.idle.empty()) return nullptr;
  std::unique_ptr<CConnection> c = std::move(pool.idle.back());
  pool.idle.pop_back();
  return c;
}

// After the thread's session on a data source ended: a connection it kept
// for its own tables, when they are all gone, is let go of.
void ReleaseKept(const std::string& key) {
  auto found = t_conns.byKey.find(key);
  if (found == t_conns.byKey.end()) return;
  CThreadSlot& slot = found->second;
  if (slot.kept && slot.kept.use_count() == 1 && slot.kept->m_privateTables.empty()) {
    slot.inUse.reset();
    slot.kept.reset();
  }
}

constexpr size_t kParseCacheSize = 512;

// The wait after the n-th refused attempt to connect to a database server:
// doubling from kRetryFirst up to kRetryMost, so that a server back again is
// found within kRetryMost.
constexpr std::chrono::milliseconds kRetryFirst{250};
constexpr std::chrono::milliseconds kRetryMost{4000};

std::chrono::milliseconds RetryWait(unsigned failures) {
  std::chrono::milliseconds wait = kRetryFirst;
  for (unsigned i = 1; i < failures && wait < kRetryMost; ++i) wait *= 2;
  return std::min(wait, kRetryMost);
}

// A PostgreSQL server as the log names it.
std::string DescribeServer(const CDataSource& ds) {
  return "PostgreSQL \"" + ds.pgDatabase + "\" at " + ds.host + ":" + ds.port;
}

CServerState& ServerOf(const CDataSource& ds) {
  CAllIdle& all = AllIdle();
  std::lock_guard<std::mutex> lock(all.mutex);
  auto& slot = all.servers["pg|" + ds.host + "|" + ds.port + "|" + ds.pgDatabase + "|" + ds.user + "|" + ds.sslmode];
  if (!slot) slot = std::make_unique<CServerState>();
  return *slot;
}

// Whether the data source's server refused the last attempt to connect (its
// lost connections are then not news).
bool ServerDown(const CDataSource& ds) {
  if (ds.dialect != Dialect::Postgres) return false;
  CServerState& server = ServerOf(ds);
  std::lock_guard<std::mutex> lock(server.mutex);
  return server.down;
}

// Opens c (again, when `again`): on PostgreSQL only when the server's
// back-off lets an attempt go now, else false at once with the last reason.
// One attempt is let through per wait; a server that cannot be reached
// moves the state to away, a connection made back to up, and a change of it
// is logged. Any other failure (a login, a setting, an SQLite file) is
// logged each time, as nothing but the caller's retry changes it.
bool Connect(CConnection& c, bool again, std::string& error) {
  using Clock = std::chrono::steady_clock;
  const CDataSource& ds = c.Source();
  if (ds.dialect != Dialect::Postgres) {
    const bool ok = again ? c.Reconnect(error) : c.Open(error);
    if (!ok) LogWarn(error);
    return ok;
  }
  CServerState& server = ServerOf(ds);
  {
    std::lock_guard<std::mutex> lock(server.mutex);
    const Clock::time_point now = Clock::now();
    if (server.down && now < server.retryAt) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(server.retryAt - now).count();
      error = "database " + ds.dbName + ": " + DescribeServer(ds) + " is unavailable: " + server.lastError +
              " (next attempt in " + std::to_string(left) + " ms)";
      return false;
    }
    // This attempt holds the next wait: the other sessions meanwhile fail
    // at once instead of piling up on a server that is away.
    if (server.down) server.retryAt = now + RetryWait(server.failures);
  }
  const bool ok = again ? c.Reconnect(error) : c.Open(error);
  if (!ok && !c.Unreachable()) {
    LogWarn(error);
    return false;
  }
  // The change of state is logged once the state is set, outside the lock.
  std::string change;
  {
    std::lock_guard<std::mutex> lock(server.mutex);
    const Clock::time_point now = Clock::now();
    if (ok) {
      if (server.down) {
        char took[32];
        snprintf(took, sizeof took, "%.1f",
                 std::chrono::duration_cast<std::chrono::milliseconds>(now - server.downSince).count() / 1000.0);
        change = DescribeServer(ds) + " answers again after " + took + " s and " + std::to_string(server.failures) +
                 " refused attempts";
      }
      server.down = false;
      server.failures = 0;
      server.lastError.clear();
    } else {
      ++server.failures;
      server.retryAt = now + RetryWait(server.failures);
      server.lastError = error;
      if (!server.down) {
        server.down = true;
        server.downSince = now;
        change = error + "; sessions fail until it answers, attempts every " + std::to_string(kRetryFirst.count()) +
                 " ms up to every " + std::to_string(kRetryMost.count()) + " ms";
      }
    }
  }
  if (!change.empty()) LogWarn(change);
  return ok;
}

}  // namespace

CConnStream::CConnStream(CConnection* conn) : m_lease(conn != nullptr ? conn->weak_from_this().lock() : nullptr) {}

void CConnStream::Fail(const std::string& message, const std::string& serverCode) {
  if (m_failed) return;
  m_failed = true;
  m_failure.SetError(FailureCode(), message, serverCode);
  LogWarn("reading the rows of a query failed: " + message);
}

std::shared_ptr<CConnection> ThreadConnection(const CDataSource& ds, std::string& error, bool& reconnected,
                                              std::string& lostReason) {
  reconnected = false;
  CThreadSlot& slot = t_conns.byKey[ds.key];
  // A forked child finds its parent's idle connections no more.
  if (slot.pool == nullptr || slot.pool->generation != g_generation) slot.pool = &IdleOf(ds.key);
  std::shared_ptr<CConnection> c = slot.inUse.lock();
  std::unique_ptr<CConnection> idle = c ? nullptr : TakeIdle(*slot.pool);
  CConnection* known = c ? c.get() : idle.get();
  if (known == nullptr) {
    idle = ds.dialect == Dialect::Sqlite ? MakeSqliteConnection(ds) : MakePgConnection(ds);
    if (!Connect(*idle, false, error)) return nullptr;
  } else {
    std::string reason;
    if (known->m_txDepth == 0 && !known->Healthy(reason)) {
      lostReason = reason.empty() ? "the connection was lost" : reason;
      if (!ServerDown(ds)) LogWarn("connection to database " + ds.dbName + " lost (" + lostReason + "); reconnecting");
      // An idle one that cannot be opened again is closed; one in use stays
      // its sessions'.
      if (!Connect(*known, true, error)) return nullptr;
      known->ForgetConnectionState();
      reconnected = true;
    }
  }
  if (!c) {
    c = Lease(std::move(idle), slot.pool);
    slot.inUse = c;
  }
  return c;
}

class CSessionCore {
 public:
  explicit CSessionCore(const std::string& dbName) {
    std::string error;
    if (!ResolveDataSource(dbName, m_ds, error)) {
      Fail(m_connect, error, "config");
      return;
    }
    m_resolved = true;
    OpenConnection();
  }
  ~CSessionCore() {
    while (m_ownTx > 0) Rollback();
    // Temporary tables live as long as the session that made them, although
    // the connection outlives it.
    if (m_conn && !m_conn->Broken()) {
      for (const auto& t : m_temps) m_conn->Execute("drop table if exists " + t, {}, nullptr);
    }
    m_conn.reset();
    ReleaseKept(m_ds.key);
  }

  static void Fail(dao::CExecStatus& st, const std::string& msg, const std::string& code) {
    st.SetError(FailureCode(), msg, code);
  }

  const CDataSource& Source() const { return m_ds; }
  const dao::CExecStatus& ConnectStatus() const { return m_connect; }
  bool Reconnected() const { return m_reconnected; }
  bool ServerAway() const { return !m_connect.IsOK() && m_resolved && ServerDown(m_ds); }

  // Takes the thread's connection to the data source; m_connect tells how
  // that went.
  bool OpenConnection() {
    std::string error;
    m_conn = ThreadConnection(m_ds, error, m_reconnected, m_lostReason);
    if (!m_conn) {
      Fail(m_connect, error, "08001");
      return false;
    }
    m_connect = dao::CExecStatus();
    return true;
  }

  // A usable connection, re-opened when it broke during this session; a
  // session begun while its server was away tries again (as the server's
  // back-off lets it).
  bool Ready(dao::CExecStatus& st) {
    if (!m_connect.IsOK() && !(m_resolved && OpenConnection())) {
      st = m_connect;
      return false;
    }
    if (m_conn->Broken() && m_conn->m_txDepth == 0) {
      std::string error;
      if (!ServerDown(m_ds)) LogWarn("connection to database " + m_ds.dbName + " lost; reconnecting");
      if (!Connect(*m_conn, true, error)) {
        Fail(st, error, "08001");
        return false;
      }
      m_conn->ForgetConnectionState();
      m_reconnected = true;
    }
    return true;
  }

  std::shared_ptr<const CParsedText> Parse(const std::string& text) {
    auto& cache = m_conn->m_parseCache;
    auto it = cache.find(text);
    if (it != cache.end()) return it->second;
    auto p = ParseSql(text, m_ds.dialect, true, m_ds.dbName, &m_conn->m_privateTables);
    if (cache.size() >= kParseCacheSize) cache.clear();
    cache.emplace(text, p);
    return p;
  }

  // Catalogue statements parsed for this connection, by name (text
  // statements only: generated ones depend on their parameters).
  // In line on the direct path: it runs once per statement.
  __attribute__((always_inline)) const CConnection::CNamedParse* FindNamed(std::string_view name) {
    // A broken connection is opened again on the caller's own path, which
    // parses anew.
    if (!m_conn || m_conn->Broken()) return nullptr;
    CConnection& c = *m_conn;
    if (c.m_lastNamed != nullptr && name.size() == c.m_lastNamed->name->size() &&
        dao::detail::SameBytes(name.data(), c.m_lastNamed->name->data(), name.size()))
      return c.m_lastNamed;
    auto it = c.m_namedCache.find(name);
    if (it == c.m_namedCache.end()) return nullptr;
    c.m_lastNamed = &it->second;
    return c.m_lastNamed;
  }
  // Parses a catalogue statement's text for this connection and keeps it
  // under its name; null when the connection is not usable (st says why).
  std::shared_ptr<const CParsedText> ParseNamed(std::string_view name, const std::shared_ptr<const CStatementDef>& def,
                                                dao::CExecStatus& st) {
    if (!Ready(st)) return nullptr;
    auto parsed = Parse(def->sql);
    auto& named = m_conn->m_namedCache;
    m_conn->m_lastNamed = nullptr;
    if (named.size() >= kParseCacheSize) named.clear();
    named.erase(name);
    CConnection::CNamedParse entry{std::make_unique<const std::string>(name), def, parsed};
    std::string_view key(*entry.name);
    named.emplace(key, std::move(entry));
    return parsed;
  }

  // Runs a named statement marked direct with the caller's values: found,
  // bound and executed, nothing else. False when it is not marked or a value
  // is not a plain one: nothing ran, the full path takes the call.
  // find(params, name): the caller's value for a placeholder; null when there
  // is none or it is a list (the full path then says what is wrong, or runs
  // the list). A template, so that the look-up is compiled in place.
  template <class Params, class Find>
  bool RunDirect(std::string_view name, const Params& params, Find find, dao::CExecResult* result,
                 dao::CExecStatus& st) {
    if (!m_connect.IsOK()) return false;
    const CConnection::CNamedParse* hit = FindNamed(name);
    if (hit == nullptr || hit->direct == nullptr) return false;
    const CParsedStatement& stmt = *hit->direct;
    constexpr size_t kMaxValues = 16;
    const size_t n = stmt.fixedParams.size();
    if (n > kMaxValues) return false;
    const dao::CDbValue* values[kMaxValues];
    for (size_t i = 0; i < n; ++i) {
      values[i] = find(params, stmt.fixedParams[i]);
      if (values[i] == nullptr) return false;
    }
    if (result != nullptr) return RunDirectRows(stmt, name, values, n, *result, st);
    CExecOutcome o = m_conn->ExecuteBound(stmt.fixedSql, stmt.fixedId, values, n, nullptr);
    if (!o.ok) return DirectFailed(st, o, name, stmt.fixedSql);
    st.AddAffectedRows(o.affected);
    return true;
  }
  // RunDirect for a call that wants the rows.
  __attribute__((noinline)) bool RunDirectRows(const CParsedStatement& stmt, std::string_view name,
                                               const dao::CDbValue* const* values, size_t n, dao::CExecResult& out,
                                               dao::CExecStatus& st) {
    out.Clear();
    dao::CResultSet rows;
    rows.m_streamWanted = m_streamRows;
    CExecOutcome o = m_conn->ExecuteBound(stmt.fixedSql, stmt.fixedId, values, n, &rows);
    if (!o.ok) {
      DirectFailed(st, o, name, stmt.fixedSql);
    } else {
      st.AddAffectedRows(o.affected);
      if (o.hasRows) out.AppendResultSet(std::move(rows));
    }
    out.SetExecStatus(st);
    return true;
  }

  // After a named statement ran through the full path: marks it direct when
  // later runs need nothing but its values (see CNamedParse::direct).
  void MarkDirect(std::string_view name) {
    const CConnection::CNamedParse* hit = FindNamed(name);
    if (hit == nullptr || hit->direct != nullptr) return;
    const CParsedText& t = *hit->parsed;
    if (t.statements.size() != 1 || !t.createdTemps.empty() || !t.createdPrivate.empty() ||
        !t.droppedPrivate.empty())
      return;
    const CParsedStatement& stmt = t.statements.front();
    if (!stmt.fixed || stmt.identityInsert) return;
    for (const auto& db : t.databases) {
      std::string error;
      if (!m_conn->EnsureDatabase(db, error)) return;  // in use already: no statement runs
    }
    hit->direct = &stmt;
  }

  // Runs a text with parameters; rows of every statement that returns rows
  // become one result set each (procedures: every statement gives one).
  dao::CExecStatus Run(const std::string& text, const dao::CParamSet& params, std::vector<dao::CResultSet>* sets,
                       std::string_view label, bool setPerStatement = false) {
    dao::CExecStatus st;
    if (!Ready(st)) return st;
    const std::shared_ptr<const CParsedText> parsed = Parse(text);
    return RunParsed(text, parsed, params, sets, label, setPerStatement);
  }

  // The same for a text already parsed for this connection (Ready first).
  // parsed stays the caller's: running a text may drop it from the caches.
  dao::CExecStatus RunParsed(const std::string& text, const std::shared_ptr<const CParsedText>& parsed,
                             const dao::CParamSet& params, std::vector<dao::CResultSet>* sets, std::string_view label,
                             bool setPerStatement = false) {
    dao::CExecStatus st;
    for (const auto& db : parsed->databases) {
      std::string error;
      if (!m_conn->EnsureDatabase(db, error)) {
        Fail(st, error, "3D000");
        LogWarn("statement " + std::string(label) + " failed: " + error);
        return st;
      }
    }
    // Several executions (list parameters) run as one unit; rows that go to
    // the server in one statement need none.
    bool wrap = false;
    for (const auto& stmt : parsed->statements) {
      const size_t runs = Repeats(stmt, params);
      if (runs > 1 && !(parsed->statements.size() == 1 && OneStatement(stmt, params, runs))) wrap = true;
    }
    wrap = wrap || parsed->statements.size() > 1;
    // Rows stream only from a text of one statement run once.
    if (wrap) m_streamRows = false;
    bool ownTx = wrap && m_conn->m_txDepth == 0;
    if (ownTx) {
      CExecOutcome o = m_conn->Execute(m_conn->BeginText(), {}, nullptr);
      if (!o.ok) {
        Failed(st, o, label, text);
        return st;
      }
    }
    for (const auto& stmt : parsed->statements) {
      if (!Exec(stmt, params, sets, st, label, text, setPerStatement)) {
        if (ownTx) m_conn->Execute("rollback", {}, nullptr);
        return st;
      }
    }
    if (ownTx) {
      CExecOutcome o = m_conn->Execute("commit", {}, nullptr);
      if (!o.ok) {
        m_conn->Execute("rollback", {}, nullptr);
        Failed(st, o, label, text);
        return st;
      }
    }
    if (!parsed->createdTemps.empty()) m_temps.insert(parsed->createdTemps.begin(), parsed->createdTemps.end());
    if (!parsed->createdPrivate.empty() || !parsed->droppedPrivate.empty()) NotePrivateTables(*parsed);
    return st;
  }

  // The connection's own tables after a text ran: texts parsed before that
  // name changed its meaning are parsed again.
  void NotePrivateTables(const CParsedText& parsed) {
    if (parsed.createdPrivate.empty() && parsed.droppedPrivate.empty()) return;
    std::set<std::string> changed;
    for (const auto& k : parsed.createdPrivate)
      if (m_conn->m_privateTables.insert(k).second) changed.insert(k);
    for (const auto& k : parsed.droppedPrivate)
      if (m_conn->m_privateTables.erase(k) > 0) changed.insert(k);
    if (changed.empty()) return;
    auto& cache = m_conn->m_parseCache;
    for (auto it = cache.begin(); it != cache.end();) {
      bool stale = false;
      for (const auto& k : changed) stale = stale || it->second->qualifiedRefs.count(k) > 0;
      it = stale ? cache.erase(it) : std::next(it);
    }
    auto& named = m_conn->m_namedCache;
    m_conn->m_lastNamed = nullptr;
    for (auto it = named.begin(); it != named.end();) {
      bool stale = false;
      for (const auto& k : changed) stale = stale || it->second.parsed->qualifiedRefs.count(k) > 0;
      it = stale ? named.erase(it) : std::next(it);
    }
  }

  dao::CExecStatus Begin() {
    dao::CExecStatus st;
    if (!Ready(st)) return st;
    if (m_conn->m_txDepth == 0) {
      CExecOutcome o = m_conn->Execute(m_conn->BeginText(), {}, nullptr);
      if (!o.ok) return Failed(st, o, "BeginTransaction", "");
      m_conn->m_rollbackOnly = false;
    }
    ++m_conn->m_txDepth;
    ++m_ownTx;
    return st;
  }

  // Takes one level of this session's transaction for a commit or rollback;
  // false (st set) when the connection is not open or the session has none.
  bool EndOwnLevel(dao::CExecStatus& st, const char* verb) {
    if (!m_connect.IsOK()) {
      st = m_connect;
      return false;
    }
    if (m_ownTx == 0) {
      Fail(st, std::string(verb) + " without a transaction of this session", "25000");
      return false;
    }
    --m_ownTx;
    return true;
  }

  dao::CExecStatus Commit() {
    dao::CExecStatus st;
    if (!EndOwnLevel(st, "commit")) return st;
    if (--m_conn->m_txDepth > 0) return st;
    m_conn->m_savepoints.clear();
    if (m_conn->m_rollbackOnly) {
      m_conn->Execute("rollback", {}, nullptr);
      m_conn->m_rollbackOnly = false;
      Fail(st, "the transaction was rolled back by an inner rollback", "40000");
      return st;
    }
    CExecOutcome o = m_conn->Execute("commit", {}, nullptr);
    if (!o.ok) {
      m_conn->Execute("rollback", {}, nullptr);
      return Failed(st, o, "Commit", "");
    }
    return st;
  }

  dao::CExecStatus Rollback() {
    dao::CExecStatus st;
    if (!EndOwnLevel(st, "rollback")) return st;
    if (--m_conn->m_txDepth > 0) {
      m_conn->m_rollbackOnly = true;
      return st;
    }
    m_conn->m_rollbackOnly = false;
    m_conn->m_savepoints.clear();
    CExecOutcome o = m_conn->Execute("rollback", {}, nullptr);
    if (!o.ok && !m_conn->Broken()) return Failed(st, o, "Rollback", "");
    return st;
  }

  bool InTransaction() const { return m_ownTx > 0; }

  enum class SavepointOp { kSet, kRollbackTo, kRelease };

  dao::CExecStatus Savepoint(SavepointOp op, const std::string& name) {
    dao::CExecStatus st;
    if (!Ready(st)) return st;
    if (!IsBareName(name)) {
      Fail(st, "invalid savepoint name: " + name, "42602");
      return st;
    }
    if (m_conn->m_txDepth == 0) {
      Fail(st, "savepoint " + name + " outside a transaction", "25000");
      return st;
    }
    auto& marks = m_conn->m_savepoints;
    auto it = marks.end();
    while (it != marks.begin() && std::prev(it)->first != name) --it;
    if (op != SavepointOp::kSet && it == marks.begin()) {
      Fail(st, "no savepoint " + name + " in this transaction", "3B001");
      return st;
    }
    const char* verb = op == SavepointOp::kSet          ? "savepoint "
                       : op == SavepointOp::kRollbackTo ? "rollback to savepoint "
                                                        : "release savepoint ";
    CExecOutcome o = m_conn->Execute(verb + name, {}, nullptr);
    if (!o.ok)
      return Failed(st, o,
                    op == SavepointOp::kSet          ? "SetSavepoint"
                    : op == SavepointOp::kRollbackTo ? "RollbackToSavepoint"
                                                     : "ReleaseSavepoint",
                    "");
    switch (op) {
      case SavepointOp::kSet:
        marks.emplace_back(name, m_conn->m_rollbackOnly);
        break;
      case SavepointOp::kRollbackTo:
        // The savepoint stays; those set after it are gone.
        m_conn->m_rollbackOnly = std::prev(it)->second;
        marks.erase(it, marks.end());
        break;
      case SavepointOp::kRelease:
        marks.erase(std::prev(it), marks.end());
        break;
    }
    return st;
  }

  dao::CExecStatus TableExists(const std::string& name, bool& exists) {
    dao::CExecStatus st;
    exists = false;
    if (!Ready(st)) return st;
    auto parsed = ParseSql(name, m_ds.dialect, true, m_ds.dbName, &m_conn->m_privateTables);
    std::string q;
    if (!parsed->statements.empty())
      for (const auto& s : parsed->statements[0].segments) q += s.text;
    while (!q.empty() && isspace(static_cast<unsigned char>(q.back()))) q.pop_back();
    while (!q.empty() && isspace(static_cast<unsigned char>(q.front()))) q.erase(q.begin());
    if (!IsPlainName(q)) {
      Fail(st, "invalid table name: " + name, "42602");
      return st;
    }
    for (const auto& db : parsed->databases) {
      std::string error;
      if (!m_conn->EnsureDatabase(db, error)) {
        Fail(st, error, "3D000");
        return st;
      }
    }
    CExecOutcome o = m_conn->TableExists(q, exists);
    if (!o.ok) return Failed(st, o, "IsTableExists", "");
    return st;
  }

  std::deque<dao::CResultSet> m_pending;
  // The call running asks for its rows streamed (see dao::CExecResult::StreamRows).
  bool m_streamRows = false;

 private:
  static size_t Repeats(const CParsedStatement& stmt, const dao::CParamSet& params) {
    if (!params.HasList()) return 1;
    size_t n = 1;
    bool any = false;
    for (const auto& seg : stmt.segments) {
      if (seg.kind != CSegment::PARAM || seg.inList) continue;
      const dao::CParamValue* v = params.Find(seg.text);
      if (v != nullptr && v->IsList()) {
        if (!any || v->Items().size() < n) n = v->Items().size();
        any = true;
      }
    }
    return n;
  }

  __attribute__((noinline, cold)) bool DirectFailed(dao::CExecStatus& st, const CExecOutcome& o, std::string_view label,
                                                    const std::string& text) {
    Failed(st, o, label, text);
    return true;
  }

  dao::CExecStatus& Failed(dao::CExecStatus& st, const CExecOutcome& o, std::string_view label,
                           const std::string& text) {
    std::string msg = o.Message();
    Fail(st, msg, o.ServerCode());
    std::string line = "statement " + std::string(label) + " failed: " + msg;
    if (!text.empty()) LogDebug(line + " [" + text + "]");
    LogWarn(line);
    return st;
  }

  bool Exec(const CParsedStatement& stmt, const dao::CParamSet& params, std::vector<dao::CResultSet>* sets,
            dao::CExecStatus& st, std::string_view label, const std::string& text, bool setPerStatement) {
    if (stmt.identityInsert) {
      if (!stmt.identityOn) {
        CExecOutcome o = m_conn->ResyncIdentity(stmt.identityTable);
        if (!o.ok) {
          Failed(st, o, label, text);
          return false;
        }
      }
      if (setPerStatement && sets != nullptr) sets->emplace_back();
      return true;
    }
    // Check every parameter first: a statement with a missing or unusable
    // value does not run at all. The values of a fixed statement are those
    // of its parameter segments, in order.
    constexpr size_t kInlineValues = 16;
    const dao::CDbValue* inlineValues[kInlineValues];
    std::vector<const dao::CDbValue*> moreValues;
    const dao::CDbValue** values = inlineValues;
    if (stmt.fixed && stmt.fixedParams.size() > kInlineValues) {
      moreValues.resize(stmt.fixedParams.size());
      values = moreValues.data();
    }
    size_t bound = 0;
    size_t lists = 0, repeat = 0;
    for (const auto& seg : stmt.segments) {
      if (seg.kind == CSegment::TEXT) continue;
      const dao::CParamValue* v = params.Find(seg.text);
      if (v == nullptr) {
        Fail(st, "statement " + std::string(label) + ": no value for parameter \"" + seg.text + "\"", "07001");
        LogWarn(st.GetErrMsg());
        return false;
      }
      if (seg.kind == CSegment::FRAGMENT) {
        Fail(st,
             "statement " + std::string(label) + ": text parameter \"" + seg.text +
                 "\" can only be joined into a text (JoinAnySql), never run",
             "42601");
        LogWarn(st.GetErrMsg());
        return false;
      }
      if (seg.kind == CSegment::IDENT) {
        if (v->IsList() || !IsPlainName(v->Scalar().AsText())) {
          Fail(st,
               "statement " + std::string(label) + ": parameter \"" + seg.text +
                   "\" is not a plain table or column name",
               "42602");
          LogWarn(st.GetErrMsg());
          return false;
        }
      } else if (!seg.inList && v->IsList()) {
        size_t n = v->Items().size();
        if (lists > 0 && n != repeat) {
          Fail(st, "statement " + std::string(label) + ": list parameters of different lengths", "22023");
          LogWarn(st.GetErrMsg());
          return false;
        }
        repeat = n;
        ++lists;
      }
      // A list of one element runs once, with that element.
      if (stmt.fixed && bound < stmt.fixedParams.size())
        values[bound++] = !v->IsList() ? &v->Scalar() : v->Items().empty() ? nullptr : &v->Items()[0];
    }
    size_t runs = lists > 0 ? repeat : 1;
    if (stmt.fixed && runs == 1) {
      std::optional<dao::CResultSet> got;  // made only when rows are wanted
      if (sets != nullptr) {
        got.emplace();
        // Only a text of one statement streams: the next would have to wait.
        got->m_streamWanted = m_streamRows && !setPerStatement;
      }
      CExecOutcome o = m_conn->ExecuteBound(stmt.fixedSql, stmt.fixedId, values, bound, got ? &*got : nullptr);
      if (!o.ok) {
        Failed(st, o, label, stmt.fixedSql);
        return false;
      }
      st.AddAffectedRows(o.affected);
      if (sets != nullptr && (o.hasRows || setPerStatement)) sets->push_back(std::move(*got));
      return true;
    }
    dao::CResultSet rows;
    bool gotRows = false;
    // Counts what one run did; false (st set) when it failed.
    auto took = [&](const CExecOutcome& o, const std::string& sql) {
      if (!o.ok) {
        Failed(st, o, label, sql);
        return false;
      }
      st.AddAffectedRows(o.affected);
      gotRows = gotRows || o.hasRows;
      return true;
    };
    CRowsShape shape;
    if (runs > 1 && m_ds.dialect == Dialect::Postgres && RowsInsert(stmt, shape) &&
        DistinctKeys(stmt, shape, params, runs))
      return InsertRowsInBatches(stmt, shape, params, runs, st, label);
    // Every run has the same text when no name or list expands in it: the
    // text is made once and each run binds its own values to it.
    bool sameText = runs > 1;
    size_t perRun = 0;
    for (const auto& seg : stmt.segments) {
      if (seg.kind == CSegment::TEXT) continue;
      if (seg.kind != CSegment::PARAM || seg.inList) sameText = false;
      ++perRun;
    }
    if (sameText) {
      std::string sql;
      sql.reserve(256);
      std::vector<const dao::CParamValue*> byMarker;
      byMarker.reserve(perRun);
      for (const auto& seg : stmt.segments) {
        if (seg.kind == CSegment::TEXT) {
          sql += seg.text;
          continue;
        }
        byMarker.push_back(params.Find(seg.text));
        sql += Marker(byMarker.size());
      }
      std::vector<const dao::CDbValue*> values(perRun);
      for (size_t r = 0; r < runs; ++r) {
        for (size_t i = 0; i < perRun; ++i)
          values[i] = byMarker[i]->IsList() ? &byMarker[i]->Items()[r] : &byMarker[i]->Scalar();
        if (!took(m_conn->ExecuteBound(sql, 0, values.data(), perRun, sets != nullptr ? &rows : nullptr), sql))
          return false;
      }
      if (sets != nullptr && (gotRows || setPerStatement)) sets->push_back(std::move(rows));
      return true;
    }
    for (size_t r = 0; r < runs; ++r) {
      std::string sql;
      std::vector<dao::CDbValue> values;
      sql.reserve(256);
      for (const auto& seg : stmt.segments) {
        if (seg.kind == CSegment::TEXT) {
          sql += seg.text;
          continue;
        }
        const dao::CParamValue* v = params.Find(seg.text);
        if (seg.kind == CSegment::IDENT) {
          std::string name = v->Scalar().AsText();
          auto sub = ParseSql(name, m_ds.dialect, true, m_ds.dbName, &m_conn->m_privateTables);
          for (const auto& db : sub->databases) {
            std::string error;
            if (!m_conn->EnsureDatabase(db, error)) {
              Fail(st, error, "3D000");
              return false;
            }
          }
          if (!sub->statements.empty())
            for (const auto& s2 : sub->statements[0].segments) sql += s2.text;
          continue;
        }
        if (seg.inList) {
          const auto& items = v->IsList() ? v->Items() : std::vector<dao::CDbValue>{v->Scalar()};
          if (items.empty()) {
            sql += "NULL";  // "in (NULL)" matches nothing
            continue;
          }
          for (size_t i = 0; i < items.size(); ++i) {
            if (i) sql += ',';
            values.push_back(items[i]);
            sql += Marker(values.size());
          }
          continue;
        }
        values.push_back(v->IsList() ? v->Items()[r] : v->Scalar());
        sql += Marker(values.size());
      }
      if (!took(m_conn->Execute(sql, values, sets != nullptr ? &rows : nullptr), sql)) return false;
    }
    if (sets != nullptr && (gotRows || setPerStatement)) sets->push_back(std::move(rows));
    return true;
  }

  // Where the rows of a list-bound insert end in its text, and what makes
  // them one row each for an upsert.
  struct CRowsShape {
    size_t tupleEnd = 0;           // in the last segment: just after the tuple's ")"
    std::vector<size_t> keyParams;  // the parameters (in order) of the conflict key
  };

  // "insert ... values (<bound values>)" with nothing bound before the tuple
  // and nothing after it but "on conflict ...": one statement can carry many
  // rows. An upsert that updates must name its conflict columns, each bound
  // as one value of the column list (rows of one statement must not share a
  // key: the server would refuse what one statement per row does).
  static bool RowsInsert(const CParsedStatement& stmt, CRowsShape& shape) {
    if (stmt.segments.size() < 2 || stmt.segments.front().kind != CSegment::TEXT) return false;
    std::string head = Lower(stmt.segments.front().text);
    size_t a = head.find_first_not_of(" \t\r\n");
    if (a == std::string::npos || head.compare(a, 6, "insert") != 0) return false;
    size_t v = head.rfind("values");
    if (v == std::string::npos || head.find_first_not_of(" \t\r\n(", v + 6) != std::string::npos) return false;
    if (head.find('(', v) == std::string::npos) return false;
    // The depth of parentheses from the tuple's opening one on.
    int depth = 0;
    for (size_t i = v + 6; i < head.size(); ++i) depth += head[i] == '(' ? 1 : head[i] == ')' ? -1 : 0;
    size_t params = 0;
    for (size_t i = 1; i + 1 < stmt.segments.size(); ++i) {
      const CSegment& seg = stmt.segments[i];
      if (seg.kind == CSegment::TEXT) {
        if (seg.text.find_first_not_of(" \t\r\n,()") != std::string::npos) return false;
        for (char c : seg.text) depth += c == '(' ? 1 : c == ')' ? -1 : 0;
        if (depth <= 0) return false;
      } else if (seg.kind != CSegment::PARAM || seg.inList) {
        return false;
      } else {
        ++params;
      }
    }
    // The loop above counted the tuple's last value too.
    const CSegment& last = stmt.segments.back();
    if (last.kind != CSegment::TEXT || stmt.segments[stmt.segments.size() - 2].kind != CSegment::PARAM) return false;
    size_t end = 0;
    for (; end < last.text.size() && depth > 0; ++end) {
      const char c = last.text[end];
      if (c == '(') ++depth;
      else if (c == ')') --depth;
      else if (c != ' ' && c != '\t' && c != '\r' && c != '\n' && c != ',') return false;
    }
    if (depth != 0) return false;
    shape.tupleEnd = end;
    shape.keyParams.clear();
    const std::string tail = Lower(last.text.substr(end));
    const size_t t = tail.find_first_not_of(" \t\r\n");
    if (t == std::string::npos) return true;
    // An upsert.
    size_t p = t;
    auto word = [&](const char* w) {
      const size_t n = strlen(w);
      p = tail.find_first_not_of(" \t\r\n", p);
      if (p == std::string::npos || tail.compare(p, n, w) != 0) return false;
      p += n;
      return true;
    };
    if (!word("on") || !word("conflict")) return false;
    std::vector<std::string> target;
    p = tail.find_first_not_of(" \t\r\n", p);
    if (p != std::string::npos && tail[p] == '(') {
      const size_t close = tail.find(')', p);
      if (close == std::string::npos || !SplitNames(tail.substr(p + 1, close - p - 1), target)) return false;
      p = close + 1;
    }
    if (word("do") && word("nothing")) return tail.find_first_not_of(" \t\r\n;", p) == std::string::npos;
    if (target.empty()) return false;
    // The column list of the insert, one bound value per column.
    const size_t into = head.find('(', a);
    std::vector<std::string> columns;
    if (into == std::string::npos || !ColumnList(head, into, v, columns) || columns.size() != params) return false;
    for (const std::string& k : target) {
      auto at = std::find(columns.begin(), columns.end(), k);
      if (at == columns.end()) return false;
      shape.keyParams.push_back(static_cast<size_t>(at - columns.begin()));
    }
    return true;
  }

  // The names of an insert's column list opening at `open`, which ends
  // before the "values" at `valuesAt`.
  static bool ColumnList(const std::string& head, size_t open, size_t valuesAt, std::vector<std::string>& columns) {
    const size_t close = head.find(')', open);
    return close != std::string::npos && close < valuesAt &&
           SplitNames(head.substr(open + 1, close - open - 1), columns);
  }

  // Plain names separated by commas, lower case.
  static bool SplitNames(const std::string& text, std::vector<std::string>& names) {
    names.clear();
    std::string cur;
    for (size_t i = 0; i <= text.size(); ++i) {
      const char c = i < text.size() ? text[i] : ',';
      if (c == ',') {
        if (cur.empty() || !IsPlainName(cur) || cur.find('.') != std::string::npos) return false;
        names.push_back(cur);
        cur.clear();
      } else if (c != ' ' && c != '\t' && c != '\r' && c != '\n') {
        cur += static_cast<char>(tolower(static_cast<unsigned char>(c)));
      }
    }
    return !names.empty();
  }

  // Whether no two rows of an upsert share the values of its conflict key.
  static bool DistinctKeys(const CParsedStatement& stmt, const CRowsShape& shape, const dao::CParamSet& params,
                           size_t runs) {
    if (shape.keyParams.empty()) return true;
    std::vector<const dao::CParamValue*> byParam;
    for (const auto& seg : stmt.segments)
      if (seg.kind == CSegment::PARAM) byParam.push_back(params.Find(seg.text));
    std::set<std::string> seen;
    for (size_t r = 0; r < runs; ++r) {
      std::string key;
      bool nullKey = false;  // a key with a NULL never conflicts
      for (size_t k : shape.keyParams) {
        const dao::CParamValue* v = byParam[k];
        const dao::CDbValue& x = v->IsList() ? v->Items()[r] : v->Scalar();
        nullKey = nullKey || x.IsNull();
        const std::string text = x.AsText();
        key += std::to_string(static_cast<int>(x.GetKind())) + ":" + std::to_string(text.size()) + ":" + text;
      }
      if (!nullKey && !seen.insert(key).second) return false;
    }
    return true;
  }

  // The values a run of stmt binds.
  static size_t ParamCount(const CParsedStatement& stmt) {
    size_t n = 0;
    for (const auto& seg : stmt.segments)
      if (seg.kind == CSegment::PARAM) ++n;
    return n;
  }

  // The rows a multi-row insert of stmt carries, within the server's limit of
  // bound values.
  static size_t RowsPerStatement(const CParsedStatement& stmt) {
    return std::max<size_t>(1, std::min<size_t>(1000, 60000 / std::max<size_t>(1, ParamCount(stmt))));
  }

  // True when the runs of a list-bound statement reach the server as one
  // multi-row statement.
  bool OneStatement(const CParsedStatement& stmt, const dao::CParamSet& params, size_t runs) const {
    CRowsShape shape;
    return runs > 1 && m_ds.dialect == Dialect::Postgres && runs <= RowsPerStatement(stmt) &&
           RowsInsert(stmt, shape) && DistinctKeys(stmt, shape, params, runs);
  }

  // The table and the columns of "insert into <table> (<columns>) values (",
  // when both are plain names.
  static bool InsertTarget(const std::string& head, std::string& table, std::vector<std::string>& columns) {
    const std::string low = Lower(head);
    size_t p = low.find_first_not_of(" \t\r\n");
    if (p == std::string::npos || low.compare(p, 6, "insert") != 0) return false;
    p = low.find_first_not_of(" \t\r\n", p + 6);
    if (p == std::string::npos || low.compare(p, 4, "into") != 0) return false;
    p = low.find_first_not_of(" \t\r\n", p + 4);
    const size_t open = low.find('(', p == std::string::npos ? low.size() : p);
    if (p == std::string::npos || open == std::string::npos) return false;
    table = head.substr(p, open - p);
    table.erase(table.find_last_not_of(" \t\r\n") + 1);
    if (!IsPlainName(table) || table.find('#') != std::string::npos || std::count(table.begin(), table.end(), '.') > 1)
      return false;
    // Each part of the name starts as an identifier does.
    for (size_t at = 0;;) {
      if (at >= table.size() || !(isalpha(static_cast<unsigned char>(table[at])) || table[at] == '_')) return false;
      const size_t dot = table.find('.', at);
      if (dot == std::string::npos) break;
      at = dot + 1;
    }
    return ColumnList(low, open, low.rfind("values"), columns);
  }

  // The values of the statement's parameters in the order they appear, each
  // looked up once for all the runs of a list-bound insert.
  static std::vector<const dao::CParamValue*> BoundValues(const CParsedStatement& stmt, const dao::CParamSet& params) {
    std::vector<const dao::CParamValue*> out;
    for (size_t i = 1; i < stmt.segments.size(); ++i)
      if (stmt.segments[i].kind == CSegment::PARAM) out.push_back(params.Find(stmt.segments[i].text));
    return out;
  }
  // A parameter's value in run r: its r-th element when it is a list.
  static const dao::CDbValue* RunValue(const dao::CParamValue& v, size_t r) {
    return v.IsList() ? &v.Items()[r] : &v.Scalar();
  }

  // A plain insert of many rows goes by the server's bulk load when the
  // connection can take it so (true, st set); false when it was not sent.
  bool CopyInsertRows(const CParsedStatement& stmt, const dao::CParamSet& params, size_t runs, size_t perRow,
                      dao::CExecStatus& st, std::string_view label, bool& ok) {
    constexpr size_t kCopyRows = 16;  // below this a multi-row insert costs less
    if (runs < kCopyRows) return false;
    std::string table;
    std::vector<std::string> columns;
    if (!InsertTarget(stmt.segments.front().text, table, columns) || columns.size() != perRow) return false;
    const std::vector<const dao::CParamValue*> bound = BoundValues(stmt, params);
    std::vector<const dao::CDbValue*> values;
    values.reserve(runs * perRow);
    for (size_t r = 0; r < runs; ++r)
      for (const dao::CParamValue* v : bound) values.push_back(RunValue(*v, r));
    CExecOutcome o;
    if (!m_conn->CopyRows(table, columns, values.data(), runs, o)) return false;
    ok = o.ok;
    if (!o.ok)
      Failed(st, o, label, "copy " + table);
    else
      st.AddAffectedRows(o.affected);
    return true;
  }

  // The rows of a list-bound insert in multi-row statements (each within the
  // server's limit of bound values), inside the caller's unit of work.
  bool InsertRowsInBatches(const CParsedStatement& stmt, const CRowsShape& shape, const dao::CParamSet& params,
                           size_t runs, dao::CExecStatus& st, std::string_view label) {
    const std::string& head = stmt.segments.front().text;
    size_t open = head.find('(', Lower(head).rfind("values"));
    const std::string prefix = head.substr(0, open);
    const std::string& lastText = stmt.segments.back().text;
    const std::string tupleClose = lastText.substr(0, shape.tupleEnd), tail = lastText.substr(shape.tupleEnd);
    const size_t perRow = ParamCount(stmt);
    bool copied = true;
    if (shape.keyParams.empty() && tail.find_first_not_of(" \t\r\n;") == std::string::npos &&
        CopyInsertRows(stmt, params, runs, perRow, st, label, copied))
      return copied;
    const size_t batch = RowsPerStatement(stmt);
    const std::vector<const dao::CParamValue*> bound = BoundValues(stmt, params);
    for (size_t first = 0; first < runs; first += batch) {
      size_t last = std::min(runs, first + batch);
      std::string sql = prefix;
      std::vector<const dao::CDbValue*> values;
      values.reserve((last - first) * perRow);
      for (size_t r = first; r < last; ++r) {
        if (r > first) sql += ',';
        sql += head.substr(open);
        size_t at = 0;
        for (size_t i = 1; i < stmt.segments.size(); ++i) {
          const CSegment& seg = stmt.segments[i];
          if (seg.kind == CSegment::TEXT) {
            sql += i + 1 == stmt.segments.size() ? tupleClose : seg.text;
            continue;
          }
          values.push_back(RunValue(*bound[at++], r));
          sql += Marker(values.size());
        }
      }
      sql += tail;
      CExecOutcome o = m_conn->ExecuteBound(sql, 0, values.data(), values.size(), nullptr);
      if (!o.ok) {
        Failed(st, o, label, sql.size() > 512 ? sql.substr(0, 512) + "..." : sql);
        return false;
      }
      st.AddAffectedRows(o.affected);
    }
    return true;
  }

  std::string Marker(size_t n) const { return (m_ds.dialect == Dialect::Postgres ? "$" : "?") + std::to_string(n); }

  CDataSource m_ds;
  std::shared_ptr<CConnection> m_conn;
  dao::CExecStatus m_connect;
  bool m_resolved = false;  // the data source is known (its connection may still fail)
  bool m_reconnected = false;
  std::string m_lostReason;
  int m_ownTx = 0;
  std::set<std::string> m_temps;
};

namespace {

// The text of a "wrap" statement for the record passed to it.
bool WrapText(const CStatementDef& d, const dao::CParamSet& p, std::string& sql, std::string& error) {
  std::vector<std::string> fields = p.RecordFields();
  if (fields.empty() && !d.columns.empty()) {
    std::string f;
    for (char c : d.columns + ",") {
      if (c == ',') {
        size_t a = f.find_first_not_of(' '), b = f.find_last_not_of(' ');
        if (a != std::string::npos) fields.push_back(f.substr(a, b - a + 1));
        f.clear();
      } else {
        f += c;
      }
    }
  }
  for (const auto& f : fields) {
    if (!IsBareName(f)) {
      error = "field " + f + " is not a plain column name";
      return false;
    }
  }
  std::string cond = d.where;
  if (cond.empty() && !d.key.empty()) cond = d.key + " = {" + d.key + "}";
  if (d.wrap == "insert") {
    if (fields.empty()) {
      error = "an insert generated from a record needs a record";
      return false;
    }
    std::string cols, vals;
    for (const auto& f : fields) {
      if (f == d.identity) continue;
      if (!cols.empty()) {
        cols += ", ";
        vals += ", ";
      }
      cols += f;
      vals += "{" + f + "}";
    }
    sql = "insert into " + d.table + " (" + cols + ") values (" + vals + ")";
  } else if (d.wrap == "update") {
    if (fields.empty() || cond.empty()) {
      error = "an update generated from a record needs a record and a key";
      return false;
    }
    std::string sets;
    for (const auto& f : fields) {
      if (f == d.key || f == d.identity) continue;
      if (!sets.empty()) sets += ", ";
      sets += f + " = {" + f + "}";
    }
    sql = "update " + d.table + " set " + sets + " where " + cond;
  } else if (d.wrap == "delete") {
    if (cond.empty()) {
      error = "a delete generated from a record needs a key";
      return false;
    }
    sql = "delete from " + d.table + " where " + cond;
  } else {
    std::string cols;
    for (const auto& f : fields) cols += (cols.empty() ? "" : ", ") + f;
    sql = "select " + (cols.empty() ? std::string("*") : cols) + " from " + d.table;
    if (!cond.empty()) sql += " where " + cond;
  }
  return true;
}

// The text of a named statement: the catalogue's own (kept alive by def) or
// one generated into sql.
const std::string* StatementText(std::string_view name, const dao::CParamSet& p, std::string& sql,
                                 std::shared_ptr<const CStatementDef>& def, dao::CExecStatus& st) {
  def = FindStatement(std::string(name));
  if (!def) {
    CSessionCore::Fail(st, "statement " + std::string(name) + " is not in any catalogue", "42883");
    LogWarn(st.GetErrMsg());
    return nullptr;
  }
  if (!def->join.empty()) {
    CSessionCore::Fail(st, "statement " + std::string(name) + " is composed by its caller and only joined, never run",
                       "42601");
    LogWarn(st.GetErrMsg());
    return nullptr;
  }
  if (def->wrap.empty()) return &def->sql;
  std::string error;
  if (!WrapText(*def, p, sql, error)) {
    CSessionCore::Fail(st, "statement " + std::string(name) + ": " + error, "42601");
    LogWarn(st.GetErrMsg());
    return nullptr;
  }
  return &sql;
}

void Deliver(std::vector<dao::CResultSet>& sets, dao::CExecResult* result) {
  if (result == nullptr) return;
  for (auto& s : sets) result->AppendResultSet(std::move(s));
}

}  // namespace

static dao::CExecStatus RunNamedImpl(dao::CSqlSession& s, StatementOp, std::string_view name, const dao::CParamSet& p,
                                     dao::CExecResult* result);
static dao::CExecStatus RunNamedColumnsImpl(dao::CSqlSession& s, std::string_view name, const dao::CParamSet& p,
                                            dao::CColumnTable& table);
static dao::CExecStatus JoinNamedImpl(dao::CSqlSession& s, std::string_view name, const dao::CParamSet& p,
                                      std::string& out);
static dao::CExecStatus RunProcImpl(dao::CSqlSession& s, std::string_view name, const dao::CParamSet& p,
                                    dao::CExecResult* result);
static dao::CExecStatus RunTextImpl(dao::CSqlSession& s, std::string_view sqlId, int, const std::string& sql,
                                    const dao::CParamSet& p, dao::CExecResult* result);

namespace {
// No exception leaves the layer: whatever is thrown becomes a failed status.
template <class F>
dao::CExecStatus Guarded(std::string_view what, F f) {
  try {
    return f();
  } catch (const std::exception& e) {
    dao::CExecStatus st;
    CSessionCore::Fail(st, std::string(what) + ": " + e.what(), "XX000");
    LogWarn(st.GetErrMsg());
    return st;
  } catch (...) {
    dao::CExecStatus st;
    CSessionCore::Fail(st, std::string(what) + ": unexpected failure", "XX000");
    LogWarn(st.GetErrMsg());
    return st;
  }
}
}  // namespace

namespace {
// The caller's value for a placeholder, by the kind of its parameters.
struct FindInSet {
  const dao::CDbValue* operator()(const dao::CParamSet& params, const std::string& name) const {
    const dao::CParamValue* v = params.Find(name);
    return v != nullptr && !v->IsList() ? &v->Scalar() : nullptr;
  }
};
struct FindInMap {
  const dao::CDbValue* operator()(const std::map<std::string, dao::CDbValue>& m, const std::string& name) const {
    // A few values are compared by length first: cheaper than the map's
    // ordering, which compares the texts of every name on the way.
    if (m.size() <= 8) {
      for (const auto& kv : m)
        if (kv.first.size() == name.size() && dao::detail::SameBytes(kv.first.data(), name.data(), name.size()))
          return &kv.second;
      return nullptr;
    }
    auto it = m.find(name);
    return it != m.end() ? &it->second : nullptr;
  }
};
struct FindInRow {
  const dao::CDbValue* operator()(const dao::CValueRow& row, const std::string& name) const { return row.Find(name); }
};
struct FindNone {
  const dao::CDbValue* operator()(dao::NoParamType, const std::string&) const { return nullptr; }
};

// The rows of the call under way streamed when its result asks for it.
struct StreamScope {
  StreamScope(impl_dao::CSessionCore& core, const dao::CExecResult* result) : m_core(core) {
    core.m_streamRows = result != nullptr && result->StreamsRows();
  }
  ~StreamScope() { m_core.m_streamRows = false; }
  impl_dao::CSessionCore& m_core;
};

// A statement marked direct runs at once; any other, and any call the direct
// path declines, through the full path (`full`).
template <typename Params, typename Find, typename Full>
dao::CExecStatus DirectOrFull(dao::CSqlSession& s, std::string_view name, const Params& params, Find find,
                              dao::CExecResult* result, Full full) {
  StreamScope scope(s.Core(), result);
  return Guarded(name, [&] {
    dao::CExecStatus st;
    if (!s.Core().RunDirect(name, params, find, result, st)) st = full();
    return st;
  });
}
}  // namespace

dao::CExecStatus CSqlSession_Impl::RunNamed(dao::CSqlSession& s, StatementOp op, std::string_view name,
                                            const dao::CParamSet& p, dao::CExecResult* result) {
  return DirectOrFull(s, name, p, FindInSet(), result, [&] { return RunNamedImpl(s, op, name, p, result); });
}
dao::CExecStatus CSqlSession_Impl::RunNamed(dao::CSqlSession& s, StatementOp op, std::string_view name,
                                            const std::map<std::string, dao::CDbValue>& p, dao::CExecResult* result) {
  return DirectOrFull(s, name, p, FindInMap(), result,
                      [&] { return RunNamedImpl(s, op, name, dao::detail::CallParams(p), result); });
}
dao::CExecStatus CSqlSession_Impl::RunNamed(dao::CSqlSession& s, StatementOp op, std::string_view name,
                                            const dao::CValueRow& p, dao::CExecResult* result) {
  return DirectOrFull(s, name, p, FindInRow(), result,
                      [&] { return RunNamedImpl(s, op, name, dao::detail::CallParams(p), result); });
}
dao::CExecStatus CSqlSession_Impl::RunNamed(dao::CSqlSession& s, StatementOp op, std::string_view name,
                                            dao::NoParamType, dao::CExecResult* result) {
  return DirectOrFull(s, name, dao::no_param, FindNone(), result,
                      [&] { return RunNamedImpl(s, op, name, dao::CParamSet(), result); });
}
dao::CExecStatus CSqlSession_Impl::RunNamedColumns(dao::CSqlSession& s, std::string_view name, const dao::CParamSet& p,
                                                   dao::CColumnTable& table) {
  return Guarded(name, [&] { return RunNamedColumnsImpl(s, name, p, table); });
}
dao::CExecStatus CSqlSession_Impl::JoinNamed(dao::CSqlSession& s, std::string_view name, const dao::CParamSet& p,
                                             std::string& out) {
  return Guarded(name, [&] { return JoinNamedImpl(s, name, p, out); });
}
dao::CExecStatus CSqlSession_Impl::RunProc(dao::CSqlSession& s, std::string_view name, const dao::CParamSet& p,
                                           dao::CExecResult* result) {
  return Guarded(name, [&] { return RunProcImpl(s, name, p, result); });
}
dao::CExecStatus CSqlSession_Impl::RunText(dao::CSqlSession& s, std::string_view sqlId, int kind,
                                           const std::string& sql, const dao::CParamSet& p, dao::CExecResult* result) {
  StreamScope scope(s.Core(), result);
  return Guarded(sqlId, [&] { return RunTextImpl(s, sqlId, kind, sql, p, result); });
}

namespace {
// Runs a catalogue statement: a text statement through its parse kept on the
// connection, a generated one through its text. found: the statement could be
// run (it is in the catalogue and may run).
dao::CExecStatus RunCatalogue(dao::CSqlSession& s, std::string_view name, const dao::CParamSet& p,
                              std::vector<dao::CResultSet>* sets, bool& found) {
  auto& core = s.Core();
  found = true;
  if (const CConnection::CNamedParse* hit = core.FindNamed(name)) {
    // The entry may go while the statement runs (a text that changes the
    // connection's own tables), only once its text was last used.
    const std::shared_ptr<const CParsedText> parsed = hit->parsed;
    dao::CExecStatus st = core.RunParsed(hit->def->sql, parsed, p, sets, name);
    if (st.IsOK()) core.MarkDirect(name);
    return st;
  }
  dao::CExecStatus st;
  std::string generated;
  std::shared_ptr<const CStatementDef> def;
  const std::string* sql = StatementText(name, p, generated, def, st);
  if (sql == nullptr) {
    found = false;
    return st;
  }
  if (!def->wrap.empty()) return core.Run(*sql, p, sets, name);
  const auto parsed = core.ParseNamed(name, def, st);
  if (!parsed) return st;
  st = core.RunParsed(def->sql, parsed, p, sets, name);
  if (st.IsOK()) core.MarkDirect(name);
  return st;
}
}  // namespace

dao::CExecStatus RunNamedImpl(dao::CSqlSession& s, StatementOp, std::string_view name, const dao::CParamSet& p,
                              dao::CExecResult* result) {
  if (result != nullptr) result->Clear();
  std::vector<dao::CResultSet> sets;
  bool found = false;
  dao::CExecStatus st = RunCatalogue(s, name, p, result != nullptr ? &sets : nullptr, found);
  if (found) Deliver(sets, result);
  if (result != nullptr) result->SetExecStatus(st);
  return st;
}

dao::CExecStatus RunNamedColumnsImpl(dao::CSqlSession& s, std::string_view name, const dao::CParamSet& p,
                                     dao::CColumnTable& table) {
  std::vector<dao::CResultSet> sets;
  bool found = false;
  dao::CExecStatus st = RunCatalogue(s, name, p, &sets, found);
  if (found && st.IsOK()) {
    if (sets.empty())
      table.Fill(dao::CResultSet());
    else
      table.Fill(sets.front());
  }
  table.GetExecStatus() = st;
  return st;
}

dao::CExecStatus JoinNamedImpl(dao::CSqlSession& s, std::string_view name, const dao::CParamSet& p, std::string& out) {
  dao::CExecStatus st;
  std::string generated;
  std::shared_ptr<const CStatementDef> def = FindStatement(std::string(name));
  if (def && def->join == "caller") return st;  // the caller's text stands
  const std::string* sql = StatementText(name, p, generated, def, st);
  if (sql == nullptr) return st;
  Dialect d = s.Core().Source().dialect;
  auto parsed = ParseSql(*sql, d, false, s.Core().Source().dbName);
  std::string text;
  for (const auto& stmt : parsed->statements) {
    size_t runs = 1;
    for (const auto& seg : stmt.segments) {
      if (seg.kind != CSegment::PARAM || seg.inList) continue;
      const dao::CParamValue* v = p.Find(seg.text);
      if (v != nullptr && v->IsList()) runs = v->Items().size();
    }
    for (size_t r = 0; r < runs; ++r) {
      std::string one;
      for (const auto& seg : stmt.segments) {
        if (seg.kind == CSegment::TEXT) {
          one += seg.text;
          continue;
        }
        const dao::CParamValue* v = p.Find(seg.text);
        if (v == nullptr) {
          CSessionCore::Fail(st, "statement " + std::string(name) + ": no value for parameter \"" + seg.text + "\"",
                             "07001");
          return st;
        }
        if (seg.kind == CSegment::FRAGMENT) {
          one += v->IsList() ? std::string() : v->Scalar().AsText();
          continue;
        }
        if (seg.kind == CSegment::IDENT) {
          std::string ident = v->IsList() ? std::string() : v->Scalar().AsText();
          if (!IsPlainName(ident)) {
            CSessionCore::Fail(
                st, "statement " + std::string(name) + ": parameter \"" + seg.text + "\" is not a plain name", "42602");
            return st;
          }
          one += ident;
        } else if (seg.inList || !v->IsList()) {
          if (!v->IsList()) {
            one += SqlLiteral(v->Scalar(), d);
          } else if (v->Items().empty()) {
            one += "NULL";
          } else {
            for (size_t i = 0; i < v->Items().size(); ++i) one += (i ? "," : "") + SqlLiteral(v->Items()[i], d);
          }
        } else {
          one += r < v->Items().size() ? SqlLiteral(v->Items()[r], d) : std::string("NULL");
        }
      }
      size_t a = one.find_first_not_of(" \t\r\n"), b = one.find_last_not_of(" \t\r\n");
      if (a == std::string::npos) continue;
      if (!text.empty()) text += ";\n";
      text += one.substr(a, b - a + 1);
    }
  }
  out = text;
  return st;
}

dao::CExecStatus RunProcImpl(dao::CSqlSession& s, std::string_view name, const dao::CParamSet& p,
                             dao::CExecResult* result) {
  if (result != nullptr) result->Clear();
  dao::CExecStatus st;
  auto proc = FindProcedure(std::string(name));
  auto& core = s.Core();
  core.m_pending.clear();
  if (!proc) {
    CSessionCore::Fail(st, "procedure " + std::string(name) + " is not in any catalogue", "42883");
    LogWarn(st.GetErrMsg());
  } else {
    std::vector<dao::CResultSet> sets;
    for (const auto& text : proc->statements) {
      st = core.Run(text, p, &sets, name, true);
      if (!st.IsOK()) {
        sets.clear();
        break;
      }
    }
    if (result != nullptr) {
      Deliver(sets, result);
    } else {
      for (auto& set : sets) core.m_pending.push_back(std::move(set));
    }
  }
  if (result != nullptr) result->SetExecStatus(st);
  return st;
}

dao::CExecStatus RunTextImpl(dao::CSqlSession& s, std::string_view sqlId, int, const std::string& sql,
                             const dao::CParamSet& p, dao::CExecResult* result) {
  if (result != nullptr) result->Clear();
  std::vector<dao::CResultSet> sets;
  dao::CExecStatus st =
      s.Core().Run(sql, p, result != nullptr ? &sets : nullptr, sqlId.empty() ? std::string_view("text") : sqlId);
  Deliver(sets, result);
  if (result != nullptr) result->SetExecStatus(st);
  return st;
}

}  // namespace impl_dao

namespace dao {

CSqlSession::CSqlSession() : m_core(std::make_unique<impl_dao::CSessionCore>(impl_dao::DefaultDbName())) {}
CSqlSession::CSqlSession(const std::string& dbName) : m_core(std::make_unique<impl_dao::CSessionCore>(dbName)) {}
CSqlSession::~CSqlSession() = default;

CExecStatus CSqlSession::BeginTransaction() { return m_core->Begin(); }
CExecStatus CSqlSession::Commit() { return m_core->Commit(); }
CExecStatus CSqlSession::Rollback() { return m_core->Rollback(); }
bool CSqlSession::InTransaction() const { return m_core->InTransaction(); }
CExecStatus CSqlSession::SetSavepoint(const std::string& name) {
  return m_core->Savepoint(impl_dao::CSessionCore::SavepointOp::kSet, name);
}
CExecStatus CSqlSession::RollbackToSavepoint(const std::string& name) {
  return m_core->Savepoint(impl_dao::CSessionCore::SavepointOp::kRollbackTo, name);
}
CExecStatus CSqlSession::ReleaseSavepoint(const std::string& name) {
  return m_core->Savepoint(impl_dao::CSessionCore::SavepointOp::kRelease, name);
}

bool CSqlSession::HasMoreResultSet() const { return !m_core->m_pending.empty(); }

CExecStatus CSqlSession::FetchResultSet(CExecResult& result) {
  result.Clear();
  CExecStatus st;
  if (m_core->m_pending.empty()) {
    impl_dao::CSessionCore::Fail(st, "no pending result set", "24000");
  } else {
    result.AppendResultSet(std::move(m_core->m_pending.front()));
    m_core->m_pending.pop_front();
  }
  result.SetExecStatus(st);
  return st;
}

CExecStatus CSqlSession::DropTable(const std::string& tableName) {
  CExecStatus st;
  if (!impl_dao::IsPlainName(tableName)) {
    impl_dao::CSessionCore::Fail(st, "invalid table name: " + tableName, "42602");
    return st;
  }
  return m_core->Run("drop table if exists " + tableName, CParamSet(), nullptr, "DropTable");
}

CExecStatus CSqlSession::IsTableExists(const std::string& tableName, bool& exists) {
  return m_core->TableExists(tableName, exists);
}

const std::string& CSqlSession::GetDBName() const { return m_core->Source().dbName; }
int CSqlSession::GetDBServerType() const {
  return m_core->Source().dialect == impl_dao::Dialect::Postgres ? DB_SERVER_POSTGRESQL : DB_SERVER_SQLITE;
}
const CExecStatus& CSqlSession::GetConnectStatus() const { return m_core->ConnectStatus(); }
bool CSqlSession::WasReconnected() const { return m_core->Reconnected(); }
bool CSqlSession::ServerAway() const { return m_core->ServerAway(); }

namespace {
thread_local uint64_t t_statementsRun = 0;
}  // namespace

uint64_t StatementsRunOnThread() { return t_statementsRun; }

}  // namespace dao

void impl_dao::NoteStatementRun() { ++dao::t_statementsRun; }

namespace dao {

int GetDBServerType_OnlyForFrame() {
  impl_dao::CDataSource ds;
  std::string error;
  if (!impl_dao::ResolveDataSource(impl_dao::DefaultDbName(), ds, error)) return DB_SERVER_SQLITE;
  return ds.dialect == impl_dao::Dialect::Postgres ? DB_SERVER_POSTGRESQL : DB_SERVER_SQLITE;
}

}  // namespace dao
