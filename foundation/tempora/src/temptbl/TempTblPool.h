#pragma once
// The pool behind the temporary key tables: per class a counting semaphore
// (tables in use), a list of released table names (most recent last) and a
// sequence number for new names, guarded by a mutex.

#include <ace/Thread_Mutex.h>
#include <ace/Thread_Semaphore.h>

#include <atomic>
#include <functional>
#include <list>
#include <string>
#include <vector>

class TNMDBI;

namespace tempora_detail {

struct TempTblPool {
  TempTblPool(int count, const char* prefix);
  ACE_Thread_Semaphore m_tblmutex;
  ACE_Thread_Mutex m_tblNameMutex;
  std::list<std::string> m_tblNameList;
  int m_seq = 0;
  const char* m_prefix;
  // Activations waiting for a unit of the semaphore (read by tests).
  std::atomic<int> m_waiting{0};
};

// How long an activation waits for a table of its class to come free.
constexpr long kTableWaitMs = 120000;
// Changes that wait (tests).
void SetTableWait(long ms);

TempTblPool& KeyPool();
TempTblPool& KeyValuePool();
TempTblPool& KeyStringPool();
TempTblPool& MulitIntPool();
TempTblPool& MulitStrPool();

// Takes a table from the pool or creates one ("tempdb" database); the
// create statements run in turn and the last decides. The pool's name mutex
// is held from the start (or, with `lockAfterSession`, from just after the
// session check) to the end.
int PoolGetTblName(TempTblPool& pool, TNMDBI& mdbi, std::string& name, const std::vector<const char*>& creates,
                   const char* noSessionTrace, bool lockAfterSession = false);
// 0 when there are keys and as many values; else TEMPTBL_ERR_DATA (traced).
int CheckPairCounts(size_t keys, size_t values);
// The first activation of an owner's table: takes a unit of the pool's
// semaphore (held until the owner gives it back, also when this fails) and a
// table from `getTblName`; a failure is traced and leaves the name empty.
// When no unit comes free within the table wait, TNMDBI_ERR_DB and `active`
// stays clear. Nothing to do when `active` is already set.
int PoolActivate(TempTblPool& pool, bool& active, TNMDBI* mdbi, std::string& name,
                 const std::function<int(TNMDBI&, std::string&)>& getTblName);
// Empties an owner's table before `n` rows are loaded into it; a failure is
// traced and given back.
int ClearForLoad(TNMDBI& mdbi, const std::string& name, size_t n);
// Traces a failed load of an owner's rows into its table; gives `rc` back.
int TraceLoadFailure(int rc, const std::string& name);
// Gives the name back (when not empty) and the semaphore unit.
void PoolRelease(TempTblPool& pool, const std::string& name);
// Index names of a pool table: bare for a create, with the database for a drop.
std::string IndexName(const std::string& table, const char* tag);
std::string IndexNameFull(const std::string& table, const char* tag);

// Text prepared for a text column: empty to one blank, cut to 389
// characters (UTF-8 sequences kept whole).
std::string PrepareText(const std::string& v);
// "TNTempTable: %s: vector size = %d, first MOID = %d! " at 510 keys or more.
void TraceLargeSet(const char* tag, size_t n, int first);
// Keys that fit 32 bits, narrowed; others are traced and left out.
std::vector<int> NarrowKeys(const std::vector<unsigned long>& keys, const char* tag);

}  // namespace tempora_detail
