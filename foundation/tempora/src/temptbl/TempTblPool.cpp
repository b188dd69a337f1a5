/*
 * Lends temporary tables to the key classes and holds the helpers they share for checking, tracing
 * and preparing data. Each class has its own pool, in which a semaphore limits how many owners are
 * active at once and a mutex guards the list of returned names and the sequence number. An owner
 * goes through PoolActivate, which takes a unit and then a reused or new table, and gives both
 * back through PoolRelease. Tables are not dropped on release; the next owner empties them before
 * loading.
 */
#include "temptbl/TempTblPool.h"

#include <ace/Guard_T.h>
#include <ace/OS_NS_sys_time.h>

#include <atomic>
#include <cctype>
#include <climits>

#include "PlinthTrace.h"
#include "TNMDBI.h"
#include "TNTempTbl.h"
#include "db/DbInternal.h"
#include "udao.h"

namespace tempora_detail {

// The count is the number of units at the start. With 20, the twenty-first owner active at the
// same time waits in PoolActivate until another releases.
TempTblPool::TempTblPool(int count, const char* prefix)
    : m_tblmutex(static_cast<unsigned int>(count), nullptr, nullptr, 0x7FFFFFFF), m_prefix(prefix) {}

TempTblPool& KeyPool() {
  static TempTblPool p(20, "temp_key");
  return p;
}
TempTblPool& KeyValuePool() {
  static TempTblPool p(20, "temp_keyvalue");
  return p;
}
TempTblPool& KeyStringPool() {
  static TempTblPool p(10, "temp_keystring");
  return p;
}
TempTblPool& MulitIntPool() {
  static TempTblPool p(10, "temp_mulitint");
  return p;
}
TempTblPool& MulitStrPool() {
  static TempTblPool p(10, "temp_mulitstr");
  return p;
}

namespace {
// Atomic because SetTableWait may change it while other threads activate; PoolActivate reads it
// once, so its wait and its trace agree.
std::atomic<long> g_tableWaitMs{kTableWaitMs};

// Table names take letters, digits and '_' only.
std::string PlainPart(const std::string& s) {
  std::string out = s;
  for (char& c : out)
    if (!(isalnum(static_cast<unsigned char>(c)) || c == '_')) c = '_';
  return out;
}

// Takes the mutex when told to and gives it back at the end of its scope.
class NameLock {
 public:
  explicit NameLock(ACE_Thread_Mutex& m) : m_mutex(m) {}
  ~NameLock() {
    if (m_held) m_mutex.release();
  }
  NameLock(const NameLock&) = delete;
  NameLock& operator=(const NameLock&) = delete;
  void Take() {
    m_mutex.acquire();
    m_held = true;
  }

 private:
  ACE_Thread_Mutex& m_mutex;
  bool m_held = false;
};
// Cuts at the last dot, so "db.t1" gives "t1" and a name without a dot comes back whole.
std::string Bare(const std::string& table) {
  size_t dot = table.find_last_of('.');
  return dot == std::string::npos ? table : table.substr(dot + 1);
}
}  // namespace

int PoolGetTblName(TempTblPool& pool, TNMDBI& mdbi, std::string& name, const std::vector<const char*>& creates,
                   const char* noSessionTrace, bool lockAfterSession) {
  // The name mutex is held to the end: the reuse check, the drop and the
  // create of a new table included.
  NameLock held(pool.m_tblNameMutex);
  if (!lockAfterSession) held.Take();
  dao::CSqlSession* s = mdbi.GetSqlSession();
  if (s == nullptr) {
    if (noSessionTrace != nullptr) Plinth::Trace("%s", noSessionTrace);
    return TNMDBI_ERR_DB;
  }
  if (lockAfterSession) held.Take();
  // The name released last is tried first. If its table no longer exists the name is simply
  // forgotten, and a new table is made below.
  if (!pool.m_tblNameList.empty()) {
    name = pool.m_tblNameList.back();
    pool.m_tblNameList.pop_back();
    bool exists = false;
    s->IsTableExists(name, exists);
    if (exists) return 0;
  }
  // The sequence number rises under the name mutex, so two threads never build the same name from
  // one pool. Prefix "temp_key", process "a.b" and number 1 give "temp_keya_b1" before the
  // database is added.
  name = TNMDBI::CoverTNIPDBName(pool.m_prefix + PlainPart(mdbi.GetProcessName()) + std::to_string(++pool.m_seq),
                                 "tempdb");
  // Clears away a table that already has this name, since the sequence starts again from 1 in each
  // process run.
  s->DropTable(name);
  dao::CParamSet p;
  p.SetUnnamed(dao::CParamValue(dao::CDbValue::Text(name)));
  dao::CExecStatus st;
  for (const char* stmt : creates) {
    dao::CExecResult r;
    st = RunJoined(*s, stmt, p, dao::AutoAssembleSqlID("temptablemgr", "GetTblName", __LINE__), r);
  }
  return st.IsOK() ? 0 : TNMDBI_ERR_DB;
}

void SetTableWait(long ms) { g_tableWaitMs = ms; }

int CheckPairCounts(size_t keys, size_t values) {
  if (keys != 0 && values != 0 && keys == values) return 0;
  Plinth::Trace("m_vecKey.size() = %d,  m_vecValue.size() = %d", static_cast<int>(keys), static_cast<int>(values));
  return TEMPTBL_ERR_DATA;
}

int PoolActivate(TempTblPool& pool, bool& active, TNMDBI* mdbi, std::string& name,
                 const std::function<int(TNMDBI&, std::string&)>& getTblName) {
  if (active) return 0;
  const long waitMs = g_tableWaitMs.load();
  ACE_Time_Value wait;
  wait.msec(waitMs);
  // The semaphore's timed acquire expects an absolute time, so the wait is added to the current
  // time.
  ACE_Time_Value until = ACE_OS::gettimeofday() + wait;
  int rc = 0;
  ++pool.m_waiting;
  const int taken = pool.m_tblmutex.acquire(until);
  --pool.m_waiting;
  if (taken != 0) {
    // Every table of the class stayed in use: fail rather than wait for ever
    // (a caller holding the whole count itself would never be let go).
    Plinth::Trace("temptable: no %s table free after %ld ms!", pool.m_prefix, waitMs);
    rc = TNMDBI_ERR_DB;
  } else {
    // Set before the table is fetched: the unit is held from here on, and the owner's destructor
    // returns it only when this flag is set. If the fetch fails the name is cleared below, so
    // PoolRelease puts no name in the list.
    active = true;
    rc = mdbi == nullptr ? TNMDBI_ERR_DB : getTblName(*mdbi, name);
  }
  if (rc != 0) {
    Plinth::Trace("temptable: GetTblName error result = %d table name =%s!", rc, name.c_str());
    name.clear();
  }
  return rc;
}

int ClearForLoad(TNMDBI& mdbi, const std::string& name, size_t n) {
  int rc = mdbi.CleareTmpTable(name, static_cast<int>(n));
  if (rc != 0) TEMPORA_NML_RETURN("CleareTmpTable", rc);
  return rc;
}

int TraceLoadFailure(int rc, const std::string& name) {
  if (rc != 0) Plinth::Trace("DATA: temptable: InsertData2DB error result = %d table name =%s!", rc, name.c_str());
  return rc;
}

void PoolRelease(TempTblPool& pool, const std::string& name) {
  try {
    if (!name.empty()) {
      ACE_Guard<ACE_Thread_Mutex> guard(pool.m_tblNameMutex);
      pool.m_tblNameList.push_back(name);
    }
  } catch (...) {
  }
  // Released after the name is in the list, so a waiting owner finds a table to reuse instead of
  // creating one. It stands outside the try block so that a failed push_back cannot cost the pool
  // a unit.
  pool.m_tblmutex.release();
}

// For table "db.t1" and tag "k" this gives "ixk_t1".
std::string IndexName(const std::string& table, const char* tag) { return std::string("ix") + tag + "_" + Bare(table); }

std::string IndexNameFull(const std::string& table, const char* tag) {
  return TNMDBI::CoverTNIPDBName(IndexName(table, tag), "tempdb");
}

std::string PrepareText(const std::string& v) {
  if (v.empty()) return " ";
  // Characters, not bytes: a UTF-8 sequence is never split.
  size_t chars = 0;
  // Bytes of the form 10xxxxxx continue a character and are not counted. The cut falls at the
  // first byte of the character after the limit, so the character before it stays complete.
  for (size_t i = 0; i < v.size(); ++i) {
    if ((static_cast<unsigned char>(v[i]) & 0xC0) == 0x80) continue;
    if (++chars > NSTN_TempTbl::kMaxTextLen) return v.substr(0, i);
  }
  return v;
}

void TraceLargeSet(const char* tag, size_t n, int first) {
  if (n >= 510) Plinth::Trace("TNTempTable: %s: vector size = %d, first MOID = %d! ", tag, static_cast<int>(n), first);
}

std::vector<int> NarrowKeys(const std::vector<unsigned long>& keys, const char* tag) {
  std::vector<int> out;
  out.reserve(keys.size());
  for (unsigned long k : keys) {
    // 2147483647 is kept and 2147483648 is left out; a plain cast would turn the latter into a
    // different key.
    if (k > static_cast<unsigned long>(INT_MAX)) {
      Plinth::Trace("%s: key %lu does not fit a 32-bit key column, left out", tag, k);
      continue;
    }
    out.push_back(static_cast<int>(k));
  }
  return out;
}

}  // namespace tempora_detail
