#pragma once
// The pool behind the temporary key tables: per class a counting semaphore
// (tables in use), a list of released table names (most recent last) and a
// sequence number for new names, guarded by a mutex.

#include <ace/Thread_Mutex.h>
#include <ace/Thread_Semaphore.h>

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
};

TempTblPool& KeyPool();
TempTblPool& KeyValuePool();
TempTblPool& KeyStringPool();
TempTblPool& MulitIntPool();
TempTblPool& MulitStrPool();

// Takes a table from the pool or creates one ("tempdb" database); the
// create statements run in turn and the last decides.
int PoolGetTblName(TempTblPool& pool, TNMDBI& mdbi, std::string& name, const std::vector<const char*>& creates,
                   const char* noSessionTrace);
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
