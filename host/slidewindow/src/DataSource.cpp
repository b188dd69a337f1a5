/*
 * Serves query results to clients page by page and keeps one data source for each view. A source
 * holds an index of rows in memory; a query picks its page from that index, writes those rows to
 * the source's own database table and selects the page's data through it. The manager maps views
 * to entries and lends them out as handles that keep the entry locked. Its mutex guards the map
 * and the limits, the entry's lock guards the source. Nothing waits for an entry lock while
 * holding the mutex, and sources are destroyed after the mutex is released.
 */
#include "DataSource.h"

#include <json/json.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <set>

#include "SysConfReader.h"
#include "ZetoClock.h"
#include "ZetoHostLog.h"
#include "asninv_slidewindow.h"
#include "udao.h"

namespace INV {

namespace {

const char* const kLog = "slidewindow";

// ReleaseIdle() subtracts nanoseconds from this count, so the clock's duration must tick in
// nanoseconds.
int64_t NowNanos() { return zeto::GetClock().Now().time_since_epoch().count(); }

// Window tables live in the shared database: the process id keeps the names
// of two inventory processes apart, the counter those of one process.
std::string NewTableName() {
  static std::atomic<unsigned> serial{0};
  return "tbl_sldwnd_" + std::to_string(getpid()) + "_" + std::to_string(++serial);
}

// A whole-number setting "slidewindow/<name>" of the deployment file from 1
// to 1000000, else `fallback`.
size_t WindowSetting(const char* name, size_t fallback) {
  // An absent setting falls back silently; one that is present but unusable, such as 0 or "7", is
  // logged first.
  Json::Value v;
  if (!ZETOcommon::SysConfReader::Instance()->getValue(std::string("slidewindow/") + name, v)) return fallback;
  if (v.isIntegral() && v.asInt64() >= 1 && v.asInt64() <= 1000000) return static_cast<size_t>(v.asInt64());
  ZetoHostLog(ZETO_HLOG_WARN, kLog, "setting slidewindow.%s is not a whole number from 1 to 1000000; %zu is used", name,
              fallback);
  return fallback;
}

int Fail(const dao::CExecStatus& st, const char* what) {
  ZetoHostLog(ZETO_HLOG_WARN, kLog, "%s failed: %s", what, st.GetErrMsg().c_str());
  return static_cast<int>(SLDWND_ERR_DATABASE);
}

}  // namespace

// ---- data source ----

AbstractBufferIndexDataSource::AbstractBufferIndexDataSource() = default;

// Destroying a source can mean a database call, which is why the manager does it outside its
// mutex.
AbstractBufferIndexDataSource::~AbstractBufferIndexDataSource() { Release(); }

void AbstractBufferIndexDataSource::Initialize() { m_initialized = true; }

// The source stays usable: the next query builds a new index and a new table. The table's name is
// forgotten even when the drop fails, so a second call does nothing.
void AbstractBufferIndexDataSource::Release() {
  m_rows.clear();
  m_indexBuilt = false;
  if (!m_tempTable.empty()) {
    dao::CSqlSession s;
    dao::CExecStatus st = s.DropTable(m_tempTable);
    if (!st.IsOK()) ZetoHostLog(ZETO_HLOG_WARN, kLog, "drop %s: %s", m_tempTable.c_str(), st.GetErrMsg().c_str());
    m_tempTable.clear();
  }
}

int AbstractBufferIndexDataSource::InitData() { return 0; }

int AbstractBufferIndexDataSource::GetData(const asninv_slidewindow::AsnDmfSlideTableQueryReq* req,
                                           asninv_slidewindow::AsnDmfSlideTableQueryResp* rsp) {
  return DoQuery(req, rsp);
}

// Hook for values that come from the index rows and not from the database. DoQuery calls it after
// ConvertResultRows, with the same result set.
int AbstractBufferIndexDataSource::ConvertIndexRowObjectToAsn(const std::vector<AbstractIndexRowObject*>&,
                                                              asninv_slidewindow::AsnDmfSlideTableResultSet&) {
  return 0;
}

// Hooks inside the page's transaction: the first runs once the page's rows are in the window table
// and before the page is selected, the second between that select and the commit.
int AbstractBufferIndexDataSource::GenerateSortInfoTable(dao::CSqlSession&) { return 0; }
int AbstractBufferIndexDataSource::DeleteSortInfoTable(dao::CSqlSession&) { return 0; }

// Keeps the rule GetRow() relies on: a row's number is its index in m_rows plus one.
void AbstractBufferIndexDataSource::Renumber() {
  int32_t n = 0;
  for (auto& r : m_rows) r->SetRowNumber(++n);
}

// Takes ownership of the row. A row put in front shifts all others, so everything is renumbered;
// an appended one needs only its own number. Rows added before the index is built are lost, as
// BuildIndex() clears the list.
void AbstractBufferIndexDataSource::AddRowObject(AbstractIndexRowObject* row, bool front) {
  if (row == nullptr) return;
  if (front) {
    m_rows.insert(m_rows.begin(), std::unique_ptr<AbstractIndexRowObject>(row));
    Renumber();
  } else {
    m_rows.emplace_back(row);
    row->SetRowNumber(static_cast<int32_t>(m_rows.size()));
  }
}

int AbstractBufferIndexDataSource::DeleteRowObjects(const std::list<int32_t>& rowNumbers) {
  if (rowNumbers.empty()) return 0;
  // The numbers are those from before the call, so renumbering waits until all rows are out.
  // Order, duplicates and unknown numbers do not matter: of keys 10 to 15, deleting {2, 5, 99}
  // leaves 10, 12, 13, 15 as rows 1 to 4.
  const std::set<int32_t> gone(rowNumbers.begin(), rowNumbers.end());
  m_rows.erase(std::remove_if(m_rows.begin(), m_rows.end(),
                              [&](const std::unique_ptr<AbstractIndexRowObject>& r) {
                                return gone.count(r->GetRowNumber()) != 0;
                              }),
               m_rows.end());
  Renumber();
  return 0;
}

// The row still belongs to the source: the pointer is good until that row is deleted, the index is
// rebuilt or the source is released.
const AbstractIndexRowObject* AbstractBufferIndexDataSource::GetRow(int32_t rowNumber) const {
  if (rowNumber < 1 || static_cast<size_t>(rowNumber) > m_rows.size()) return nullptr;
  return m_rows[static_cast<size_t>(rowNumber - 1)].get();
}

int AbstractBufferIndexDataSource::BuildIndex(dao::CSqlSession& s, const asninv_slidewindow::AsnDmfQueryCommon* q) {
  // Cleared before anything can fail: after an error the index is empty and marked as not built,
  // so the next query tries again.
  m_rows.clear();
  m_indexBuilt = false;
  std::string sql;
  int rc = GenerateIndexSQL(q, sql);
  if (rc != 0) return rc;
  dao::CExecResult cursor;
  dao::CExecStatus st = s.ExecSql_OnlyForFrame("INV::AbstractBufferIndexDataSource::BuildIndex", dao::SQL_TYPE_SELECT,
                                               sql, dao::no_param, cursor);
  // The call can succeed while the cursor carries an error; the cursor's status then counts.
  if (st.IsOK() && !cursor.IsOK()) st = cursor.GetExecStatus();
  if (!st.IsOK()) return Fail(st, "index statement");
  rc = LoadIndexRows(cursor);
  if (rc != 0) {
    // A load that failed midway may have left some rows behind.
    m_rows.clear();
    return rc;
  }
  Renumber();
  m_indexBuilt = true;
  return 0;
}

int AbstractBufferIndexDataSource::EnsureTable(dao::CSqlSession& s) {
  if (!m_tempTable.empty()) return 0;
  const std::string name = NewTableName();
  std::string sql;
  int rc = GenerateTempTableSQL(name, sql);
  if (rc != 0) return rc;
  dao::CExecResult r;
  dao::CExecStatus st = s.ExecSql_OnlyForFrame("INV::AbstractBufferIndexDataSource::EnsureTable", dao::SQL_TYPE_ANY,
                                               sql, dao::no_param, r);
  if (!st.IsOK()) return Fail(st, "window table");
  // Remembered only once the table exists, so Release() has nothing to drop after a failure and
  // the next query tries a fresh name.
  m_tempTable = name;
  return 0;
}

// Every outcome is both returned and, given a reply object, stored in its iResult. The caller must
// have the source to itself, as a handle ensures, since the index and the window table are shared
// by successive queries.
int AbstractBufferIndexDataSource::DoQuery(const asninv_slidewindow::AsnDmfSlideTableQueryReq* req,
                                           asninv_slidewindow::AsnDmfSlideTableQueryResp* rsp) {
  if (req == nullptr || rsp == nullptr || req->pQueryCommon.get() == nullptr) {
    if (rsp != nullptr) rsp->pResult->iResult = static_cast<long long>(SLDWND_ERR_BAD_REQUEST);
    return static_cast<int>(SLDWND_ERR_BAD_REQUEST);
  }
  if (!m_initialized) Initialize();
  const asninv_slidewindow::AsnDmfQueryCommon& q = *req->pQueryCommon;
  asninv_slidewindow::AsnDmfQueryResult& res = *rsp->pResult;
  rsp->iWindowPhysicalID = req->iWindowPhysicalID.Value();
  rsp->strWindowLogicalID = req->strWindowLogicalID;
  rsp->strDataSourceName = req->strDataSourceName;
  auto done = [&](int rc) {
    res.iResult = rc;
    return rc;
  };
  int rc = TakeQueryUser(req);
  if (rc != 0) return done(rc);
  dao::CSqlSession s;
  // Later pages reuse the index, so row numbers keep their meaning while a client scrolls; bInit
  // asks for a fresh one.
  if (q.bInit.Value() || !m_indexBuilt) {
    rc = BuildIndex(s, &q);
    if (rc != 0) return done(rc);
  }
  // The page: named rows, or a range of positions.
  std::vector<AbstractIndexRowObject*> page;
  int32_t start = 1;
  const asninv_slidewindow::AsnListFilterId* ids = q.lstFilterId.get();
  if (ids != nullptr && ids->Count() > 0) {
    // Rows come in the order asked for, numbers without a row are skipped, and the cap counts only
    // rows found.
    for (unsigned long i = 0; i < ids->Count() && page.size() < static_cast<size_t>(kMaxPageRows); ++i) {
      const AsnInt* id = ids->At(i);
      if (id == nullptr) break;
      if (const AbstractIndexRowObject* r = GetRow(static_cast<int32_t>(id->Value())))
        page.push_back(const_cast<AbstractIndexRowObject*>(r));
    }
    start = page.empty() ? 0 : page.front()->GetRowNumber();
  } else {
    // A start below 1 becomes 1, and one past the end gives an empty page. With 5 rows, start 4
    // and size 3 (within the cap) give rows 4 and 5. The 64-bit arithmetic keeps start + size from
    // overflowing near INT32_MAX.
    start = static_cast<int32_t>(std::min<int64_t>(std::max<int64_t>(1, q.iStartRow.Value()), INT32_MAX));
    int64_t size = q.iBufferSize.Value();
    if (size <= 0) size = kDefaultPageRows;
    if (size > kMaxPageRows) size = kMaxPageRows;
    for (int64_t n = start; n < start + size && static_cast<size_t>(n) <= m_rows.size(); ++n)
      page.push_back(m_rows[static_cast<size_t>(n - 1)].get());
  }
  res.iStartRow = start;
  res.iBufferSize = static_cast<long long>(page.size());
  res.iTotalRowCount = static_cast<long long>(m_rows.size());
  res.lstSelectedRow.Clear();
  // The selection comes from the client; numbers that have no row in the present index are left
  // out of the reply.
  for (unsigned long i = 0; i < q.lstSelectedRow.Count(); ++i) {
    const AsnInt* sel = q.lstSelectedRow.At(i);
    if (sel != nullptr && GetRow(static_cast<int32_t>(sel->Value())) != nullptr) *res.lstSelectedRow.Append() = *sel;
  }
  // An empty page is a success: the counts are already set and no table is needed.
  if (page.empty()) return done(0);
  rc = EnsureTable(s);
  if (rc != 0) return done(rc);
  dao::CExecStatus st = s.BeginTransaction();
  if (!st.IsOK()) return done(Fail(st, "begin page"));
  dao::CExecResult none;
  // The table still holds the rows of the previous page, which would otherwise show up in this
  // one.
  st = s.ExecSql_OnlyForFrame("INV::AbstractBufferIndexDataSource::DoQuery", dao::SQL_TYPE_DELETE,
                              "delete from " + m_tempTable, dao::no_param, none);
  if (!st.IsOK()) return done(Fail(st, "empty window table"));
  rc = InsertIndexRowObjectToTempTable(s, m_tempTable, page);
  if (rc != 0) return done(rc);
  if ((rc = GenerateSortInfoTable(s)) != 0) return done(rc);
  std::string sql;
  rc = GenerateResultSetSQL(m_tempTable, sql);
  if (rc != 0) return done(rc);
  dao::CExecResult cursor;
  st = s.ExecSql_OnlyForFrame("INV::AbstractBufferIndexDataSource::DoQuery", dao::SQL_TYPE_SELECT, sql, dao::no_param,
                              cursor);
  if (st.IsOK() && !cursor.IsOK()) st = cursor.GetExecStatus();
  if (!st.IsOK()) return done(Fail(st, "page statement"));
  DeleteSortInfoTable(s);
  st = s.Commit();
  if (!st.IsOK()) return done(Fail(st, "end page"));
  rc = ConvertResultRows(cursor, *rsp->pResultSet);
  if (rc == 0) rc = ConvertIndexRowObjectToAsn(page, *rsp->pResultSet);
  return done(rc);
}

// ---- handles and the manager ----

struct CDataSourceSP::Entry {
  // Owned by a handle for its whole life, so one user at a time works on the source.
  std::mutex lock;
  std::unique_ptr<DataSource> source;
  // Atomic because the manager reads it under its own mutex while a handle writes it under the
  // entry lock.
  std::atomic<int64_t> lastUse{0};
  // Tells a thread that found the entry in the map, but locked it too late, that the source has
  // been taken out.
  bool removed = false;  // under lock
};

CDataSourceSP::~CDataSourceSP() { Release(); }

DataSource* CDataSourceSP::GetDataSource() const { return m_entry != nullptr ? m_entry->source.get() : nullptr; }

void CDataSourceSP::Release() {
  if (m_entry == nullptr) return;
  // Stamped at the end of use too, so idle time does not include the time a window was held.
  m_entry->lastUse = NowNanos();
  // Unlocked before the entry is let go: the mutex lives in the entry, and this may be the last
  // reference to it.
  m_lock = std::unique_lock<std::mutex>();
  m_entry.reset();
}

CDataSourceMgr* CDataSourceMgr::GetInstance() {
  // The settings are read once, on the first call, so the deployment file must be loaded by then;
  // later changes go through SetLimits(). The object is not destroyed at exit.
  static CDataSourceMgr* mgr = [] {
    auto* m = new CDataSourceMgr();
    m->m_perClient = WindowSetting("maxWindowsPerClient", kDefaultWindowsPerClient);
    m->m_total = WindowSetting("maxWindows", kDefaultWindows);
    return m;
  }();
  return mgr;
}

// An idle time of 0 turns idle release off, while a cap of 0 becomes 1. Lower caps close nothing
// at once; they take effect when the next new window is asked for.
void CDataSourceMgr::SetLimits(std::chrono::seconds idle, size_t perClient, size_t total) {
  std::lock_guard<std::mutex> g(m_mutex);
  m_idle = idle;
  m_perClient = perClient == 0 ? 1 : perClient;
  m_total = total == 0 ? 1 : total;
}

std::chrono::seconds CDataSourceMgr::GetIdleTime() {
  std::lock_guard<std::mutex> g(m_mutex);
  return m_idle;
}

size_t CDataSourceMgr::GetWindowsPerClient() {
  std::lock_guard<std::mutex> g(m_mutex);
  return m_perClient;
}

size_t CDataSourceMgr::GetWindows() {
  std::lock_guard<std::mutex> g(m_mutex);
  return m_total;
}

namespace {
// Takes an entry out when nobody holds it; the source is destroyed by the caller.
bool TakeIfFree(std::shared_ptr<CDataSourceSP::Entry>& e, std::unique_ptr<DataSource>& out) {
  // Only tries the lock: the callers hold the manager's mutex, and waiting for a busy window would
  // stop every other client.
  std::unique_lock<std::mutex> l(e->lock, std::try_to_lock);
  if (!l.owns_lock()) return false;
  e->removed = true;
  out = std::move(e->source);
  return true;
}
}  // namespace

size_t CDataSourceMgr::ReleaseIdle() {
  // Declared outside the locked block so that the sources, and with them their tables, go after
  // the mutex is released.
  std::vector<std::unique_ptr<DataSource>> dead;
  {
    std::lock_guard<std::mutex> g(m_mutex);
    if (m_idle.count() == 0) return 0;
    // With 600 s allowed, a window last used 700 s ago goes and one used 300 s ago stays.
    const int64_t limit = NowNanos() - std::chrono::duration_cast<std::chrono::nanoseconds>(m_idle).count();
    for (auto it = m_sources.begin(); it != m_sources.end();) {
      std::unique_ptr<DataSource> src;
      if (it->second->lastUse < limit && TakeIfFree(it->second, src)) {
        ZetoHostLog(ZETO_HLOG_INFO, kLog, "window %s released after idle time", it->first.ToString().c_str());
        dead.push_back(std::move(src));
        it = m_sources.erase(it);
      } else {
        ++it;
      }
    }
  }
  return dead.size();
}

bool CDataSourceMgr::MakeRoom(const ClientHandle& client, std::vector<std::unique_ptr<DataSource>>& dead) {
  // Caller holds m_mutex. A client at its cap opens nothing more; past the
  // process cap the least recently used free windows of any client go. The
  // windows taken out are destroyed (their tables dropped) by the caller
  // once the mutex is released.
  size_t mine = 0;
  for (const auto& kv : m_sources)
    if (kv.first.GetClientHandle() == client) ++mine;
  // Checked before any window is taken out, so a client at its cap cannot push out the windows of
  // others.
  if (mine >= m_perClient) {
    ZetoHostLog(ZETO_HLOG_WARN, kLog, "client %s holds %zu windows, the most allowed: no new window",
                client.ToString().c_str(), mine);
    return false;
  }
  if (m_sources.size() < m_total) return true;
  std::vector<std::map<SlideViewID, std::shared_ptr<CDataSourceSP::Entry>>::iterator> all;
  for (auto it = m_sources.begin(); it != m_sources.end(); ++it) all.push_back(it);
  std::sort(all.begin(), all.end(),
            [](const auto& a, const auto& b) { return a->second->lastUse < b->second->lastUse; });
  // One more than the excess, to leave a place for the new window: 5 windows under a cap of 5 give
  // 1, under a cap of 2 they give 4.
  size_t over = m_sources.size() - m_total + 1;
  for (auto& it : all) {
    if (over == 0) break;
    std::unique_ptr<DataSource> src;
    if (TakeIfFree(it->second, src)) {
      ZetoHostLog(ZETO_HLOG_INFO, kLog, "window %s released: too many windows", it->first.ToString().c_str());
      dead.push_back(std::move(src));
      m_sources.erase(it);
      --over;
    }
  }
  if (over == 0) return true;
  ZetoHostLog(ZETO_HLOG_WARN, kLog, "the process holds %zu windows, all in use: no new window", m_sources.size());
  return false;
}

int CDataSourceMgr::GetDataSourceAny(const SlideViewID& key, CDataSourceSP& sp, DataSourceCreator creator, void* arg) {
  // The handle may hold this very view; without the release the thread would wait for its own lock
  // below.
  sp.Release();
  // Idle windows go first so that they do not count towards the caps.
  ReleaseIdle();
  for (;;) {
    std::shared_ptr<CDataSourceSP::Entry> e;
    std::vector<std::unique_ptr<DataSource>> dead;  // destroyed after the mutex is released
    {
      std::lock_guard<std::mutex> g(m_mutex);
      auto it = m_sources.find(key);
      if (it != m_sources.end()) {
        e = it->second;
      } else {
        // Without a creator the call is a mere lookup.
        if (creator == nullptr) return static_cast<int>(SLDWND_ERR_NO_CREATOR);
        if (!MakeRoom(key.GetClientHandle(), dead)) return static_cast<int>(SLDWND_ERR_TOO_MANY);
        // Runs under the manager's mutex, so a creator must be quick and must not call the
        // manager.
        DataSource* made = creator(arg);
        if (made == nullptr) return static_cast<int>(SLDWND_ERR_NO_CREATOR);
        e = std::make_shared<CDataSourceSP::Entry>();
        e->source.reset(made);
        e->lastUse = NowNanos();
        m_sources[key] = e;
      }
    }
    // The drops run here, at the cost of this caller alone, before it takes the entry lock.
    dead.clear();
    // Waits as long as another handle holds this view; with the mutex free, other views are served
    // meanwhile.
    std::unique_lock<std::mutex> l(e->lock);
    if (e->removed) continue;  // released between the lookup and the lock
    e->lastUse = NowNanos();
    sp.m_entry = e;
    sp.m_lock = std::move(l);
    return 0;
  }
}

// A snapshot: the window can come or go as soon as the mutex is released.
bool CDataSourceMgr::HasDataSource(const SlideViewID& key) {
  std::lock_guard<std::mutex> g(m_mutex);
  return m_sources.count(key) != 0;
}

size_t CDataSourceMgr::Count() {
  std::lock_guard<std::mutex> g(m_mutex);
  return m_sources.size();
}

// Takes the view out of the map first, so a new request for it gets a new source, then waits for
// the present holder. The calling thread must not hold a handle to this view.
bool CDataSourceMgr::RemoveDataSource(const SlideViewID& key) {
  std::shared_ptr<CDataSourceSP::Entry> e;
  {
    std::lock_guard<std::mutex> g(m_mutex);
    auto it = m_sources.find(key);
    if (it == m_sources.end()) return false;
    e = it->second;
    m_sources.erase(it);
  }
  std::unique_ptr<DataSource> src;
  {
    std::lock_guard<std::mutex> l(e->lock);
    e->removed = true;
    src = std::move(e->source);
  }
  return true;
}

void CDataSourceMgr::Clear() {
  std::map<SlideViewID, std::shared_ptr<CDataSourceSP::Entry>> all;
  {
    std::lock_guard<std::mutex> g(m_mutex);
    all.swap(m_sources);
  }
  for (auto& kv : all) {
    // Declared before the guard, hence destroyed after it: the entry is unlocked by the time the
    // table is dropped.
    std::unique_ptr<DataSource> src;
    std::lock_guard<std::mutex> l(kv.second->lock);
    kv.second->removed = true;
    src = std::move(kv.second->source);
  }
}

}  // namespace INV
