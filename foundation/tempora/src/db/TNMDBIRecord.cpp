// TNMDBI record access: largest id, column reads by id sets, batched
// deletes, update from a key/value table.

#include <algorithm>
#include <climits>
#include <cstdio>

#include "PlinthTrace.h"
#include "TNMDBI.h"
#include "TNTempTbl.h"
#include "db/DbInternal.h"
#include "udao.h"

using tempora_detail::RunJoined;
using tempora_detail::SortUnique;
using tempora_detail::Text;

namespace {

// The first column of every row, added to `out`; then sorted, no repeats.
void AddSortedIds(dao::CCursorTable& c, std::vector<int>& out) {
  out.reserve(out.size() + 130);
  while (c.FetchNextRow()) {
    int v = 0;
    c >> v;
    out.push_back(v);
  }
  // Covers the ids the caller already had as well: {5,2} with rows 9 and 2 becomes {2,5,9}, so
  // positions in `out` are not kept.
  SortUnique(out);
}

// The ids a select answers (first column), added to `out` as AddSortedIds does.
int SelectSortedIds(dao::CSqlSession& s, const char* stmt, const dao::CParamSet& p, std::vector<int>& out) {
  dao::CCursorTable c;
  // Rows are read only after a good status, so a failed select leaves `out` unchanged.
  if (!s.Select(stmt, p, c).IsOK()) return TNMDBI_ERR_DB;
  AddSortedIds(c, out);
  return 0;
}

// Takes the line as an argument because __LINE__ written here would be the same for all callers.
std::string SqlId(const char* func, int line) { return dao::AutoAssembleSqlID(__FILE__, func, line); }

}  // namespace

// The parameters `p` of a statement, first the criterion of a key set on
// this object's session ("str_UdaoCriterion"): an inline list or a
// sub-select on a filled key table (kept alive by `keys`).
#define TEMPORA_CRITERION_PARAMS(keys, key, ids, p)   \
  NSTN_TempTbl::TNTempTblKey keys(*this);             \
  keys.SetKey(ids);                                   \
  dao::CParamSet p;                                   \
  {                                                   \
    std::string crit_;                                \
    int rc_ = keys.GetWereExpressCrit(key, crit_);    \
    if (rc_ != 0) {                                   \
      TEMPORA_NML_RETURN("GetWereExpressCrit", rc_);  \
      return rc_;                                     \
    }                                                 \
    p.Set("str_UdaoCriterion", Text(crit_));          \
  }

int TNMDBI::GetMaxID(const std::string& table, const std::string& col, int& maxId) {
  if (m_pSession == nullptr) return TNMDBI_ERR_DB;
  // The query runs on a session of its own; m_pSession serves only as the test that this object is
  // connected.
  dao::CSqlSession s;
  dao::CParamSet p;
  p.Set("strColName", Text(col));
  p.Set("strTableName", Text(table));
  dao::CCursorTable c;
  dao::CExecStatus st = s.Select("TNMDBIDAO::GetMaxID__ExecSql", p, c);
  if (!st.IsOK()) {
    Plinth::Trace("TNMDBI::GetMaxID execute SQL failed");
    return TNMDBI_ERR_DB;
  }
  // A result without rows counts as an error and leaves maxId untouched.
  if (!c.FetchNextRow()) return TNMDBI_ERR_DB;
  int v = 0;
  c >> v;
  maxId = v;
  return 0;
}

// Adds the `col` values found for a set of ids to `out`, sorted and without repeats. The session
// is tested before the empty set, so an empty set on an unconnected object gives TNMDBI_ERR_DB
// here, while the other overloads that take id sets answer 0.
int TNMDBI::GetMoID(const std::string& table, const std::string& key, const std::vector<int>& ids,
                    const std::string& col, std::vector<int>& out) {
  if (m_pSession == nullptr) return TNMDBI_ERR_DB;
  if (ids.empty()) return 0;
  // Declares `keys` and `p` in this method's own scope and returns from the method if the
  // criterion cannot be built. `keys` has to live until the statement has run, since the criterion
  // may refer to its table.
  TEMPORA_CRITERION_PARAMS(keys, key, ids, p);
  p.Set("strKey", Text(col));
  p.Set("strTableName", Text(table));
  dao::CCursorTable c;
  dao::CExecStatus st = RunJoined(*m_pSession, "TNMDBIDAO::GetMoID__WrapSql", p, SqlId("GetMoID", __LINE__), c);
  if (!st.IsOK()) return TNMDBI_ERR_DB;
  AddSortedIds(c, out);
  return 0;
}

// A single id needs no key table: it goes into the statement as an integer parameter.
int TNMDBI::GetMoID(const std::string& table, const std::string& key, int id, const std::string& col,
                    std::vector<int>& out) {
  if (m_pSession == nullptr) return TNMDBI_ERR_DB;
  dao::CParamSet p;
  p.Set("filterID", dao::CParamValue(dao::CDbValue::Int(id)));
  p.Set("strFilter", Text(key));
  p.Set("strKey", Text(col));
  p.Set("strTableName", Text(table));
  return SelectSortedIds(*m_pSession, "TNMDBIDAO::GetMoID_7__WrapSql", p, out);
}

// Groups the `col` values by key. A key without rows gets no entry, and the lists keep row order
// and repeats, unlike the overloads that fill one sorted vector. Lists already in `out` are
// extended.
int TNMDBI::GetMoID(const std::string& table, const std::string& key, const std::vector<int>& ids,
                    const std::string& col, std::map<int, std::vector<int>>& out) {
  if (ids.empty()) return 0;
  if (m_pSession == nullptr) return TNMDBI_ERR_DB;
  TEMPORA_CRITERION_PARAMS(keys, key, ids, p);
  p.Set("strFilter", Text(key));
  p.Set("strKey", Text(col));
  p.Set("strTableName", Text(table));
  dao::CCursorTable c;
  dao::CExecStatus st = RunJoined(*m_pSession, "TNMDBIDAO::GetMoID_3__WrapSql", p, SqlId("GetMoID", __LINE__), c);
  if (!st.IsOK()) return TNMDBI_ERR_DB;
  // Remembers the list of the previous row's key, so the map is searched only when the key
  // changes. The pointer stays valid because inserting into a std::map does not move its values.
  // Rows need not come grouped: (1,10), (2,20), (1,11) gives 1 with {10,11} and 2 with {20}.
  std::vector<int>* vec = nullptr;
  int last = 0;
  while (c.FetchNextRow()) {
    int k = 0, v = 0;
    c >> k >> v;
    // The null test covers the first row, whose key may be 0 and so equal the starting value of
    // `last`.
    if (vec == nullptr || k != last) {
      vec = &out[k];
      last = k;
    }
    vec->push_back(v);
  }
  return 0;
}

int TNMDBI::GetMoID(const std::string& table, const std::string& key, const std::vector<int>& ids,
                    const std::string& col, std::map<int, int>& out) {
  if (ids.empty()) return 0;
  if (m_pSession == nullptr) return TNMDBI_ERR_DB;
  TEMPORA_CRITERION_PARAMS(keys, key, ids, p);
  p.Set("strFilter", Text(key));
  p.Set("strKey1", Text(col));
  p.Set("strTableName", Text(table));
  dao::CCursorTable c;
  dao::CExecStatus st = RunJoined(*m_pSession, "TNMDBIDAO::GetMoID_6__WrapSql", p, SqlId("GetMoID", __LINE__), c);
  if (!st.IsOK()) return TNMDBI_ERR_DB;
  while (c.FetchNextRow()) {
    int k = 0, v = 0;
    c >> k >> v;
    // One value per key: with rows (4,7) and (4,9) the later 9 stays. Entries for keys without a
    // row are left as they were.
    out[k] = v;
  }
  return 0;
}

int TNMDBI::GetMoID(const std::string& table, const std::string& key, const std::vector<int>& ids,
                    const std::string& col, std::vector<int>& out1, const std::string& col2, std::vector<int>& out2) {
  if (ids.empty()) return 0;
  if (m_pSession == nullptr) return TNMDBI_ERR_DB;
  TEMPORA_CRITERION_PARAMS(keys, key, ids, p);
  p.Set("strKey0", Text(col));
  p.Set("strKey1", Text(col2));
  p.Set("strTableName", Text(table));
  dao::CCursorTable c;
  dao::CExecStatus st = RunJoined(*m_pSession, "TNMDBIDAO::GetMoID_2__WrapSql", p, SqlId("GetMoID", __LINE__), c);
  if (!st.IsOK()) return TNMDBI_ERR_DB;
  out1.reserve(out1.size() + 130);
  out2.reserve(out2.size() + 130);
  // Each row adds one value to both vectors, so equal positions belong to the same row if the
  // vectors had equal length at the call. Sorting or dropping repeats in either one would break
  // that pairing.
  while (c.FetchNextRow()) {
    int a = 0, b = 0;
    c >> a >> b;
    out1.push_back(a);
    out2.push_back(b);
  }
  return 0;
}

// Filters on two key columns at once. Both id lists go into one key/value table, which the
// statement refers to by name; if either list is empty, nothing is read and the result is 0.
int TNMDBI::GetMoID(const std::string& table, const std::string& key1, const std::vector<int>& ids1,
                    const std::string& key2, const std::vector<int>& ids2, const std::string& col,
                    std::vector<int>& out) {
  if (ids1.empty() || ids2.empty()) return 0;
  if (m_pSession == nullptr) return TNMDBI_ERR_DB;
  NSTN_TempTbl::TNTempTblKeyValue pairs(*this);
  pairs.SetKeyValue(ids1, ids2);
  // Has to succeed before the select runs, because the statement names this table. `pairs` stays
  // in scope until the select is done.
  int rc = pairs.ActiveTempTbl();
  if (rc != 0) {
    TEMPORA_NML_RETURN("ActiveTempTbl", rc);
    return rc;
  }
  dao::CParamSet p;
  p.Set("sqlseg_NSTN_TempTbl_TNTempTblKeyValue_tmpTbl", Text(pairs.ReftblName()));
  p.Set("strFilter0", Text(key1));
  p.Set("strFilter1", Text(key2));
  p.Set("strKey", Text(col));
  p.Set("strTableName", Text(table));
  return SelectSortedIds(*m_pSession, "TNMDBIDAO::GetMoID_4__WrapSql", p, out);
}

int TNMDBI::GetMoString(const std::string& table, const std::string& key, const std::vector<int>& ids,
                        const std::string& col, std::list<std::string>& out) {
  if (ids.empty()) return 0;
  if (m_pSession == nullptr) return TNMDBI_ERR_DB;
  TEMPORA_CRITERION_PARAMS(keys, key, ids, p);
  p.Set("strKey", Text(col));
  p.Set("strTableName", Text(table));
  dao::CCursorTable c;
  dao::CExecStatus st = RunJoined(*m_pSession, "TNMDBIDAO::GetMoString__WrapSql", p, SqlId("GetMoString", __LINE__), c);
  if (!st.IsOK()) return TNMDBI_ERR_DB;
  // Every row is read: a key set may select more rows than it has keys.
  std::list<std::string> rows;
  while (c.FetchNextRow()) {
    std::string v;
    c >> v;
    rows.push_back(std::move(v));
  }
  // Moves the collected nodes behind the caller's entries without copying strings. Row order and
  // repeats are kept, and a failed query leaves `out` unchanged.
  out.splice(out.end(), rows);
  return 0;
}

// Deletes the whole set with one statement, whatever its size; DeleteRecordByIDs does the
// batching. `keys` builds the text and must stay alive until it has run, since the text may refer
// to its table.
int TNMDBI::DeleteRecordByIDsDeM(const std::string& table, const std::string& key, const std::vector<int>& ids) {
  if (ids.empty()) return 0;
  if (m_pSession == nullptr) return TNMDBI_ERR_DB;
  NSTN_TempTbl::TNTempTblKey keys(*this);
  keys.SetKey(ids);
  std::string sql;
  int rc = keys.GetDeleteExpressStr(table, key, sql);
  if (rc != 0) {
    TEMPORA_NML_RETURN("GetDeleteExpressStr", rc);
    return rc;
  }
  // The text is logged only for fewer than 300 ids, so a full default batch from DeleteRecordByIDs
  // is not logged, but a shorter last one is.
  if (ids.size() < 300) Plinth::Trace("DeleteRecordByTmpTbl1 Sql in: %s", sql.c_str());
  dao::CExecStatus st = tempora_detail::RunText(*m_pSession, SqlId("DeleteRecordByIDsDeM", __LINE__), sql);
  return st.IsOK() ? 0 : TNMDBI_ERR_DB;
}

// Deletes in batches and goes on after a failed one, returning the first error. A nonzero result
// therefore does not mean that nothing was deleted. With 700 ids and batchSize 300 the batches
// hold 300, 300 and 100.
int TNMDBI::DeleteRecordByIDs(const std::string& table, const std::string& key, const std::vector<int>& ids,
                              int batchSize) {
  if (ids.empty()) return 0;
  // The unsigned cast decides the odd sizes: 0 sends each id by itself, while -1 becomes
  // 4294967295, so the ids all land in the final batch.
  const uint32_t limit = static_cast<uint32_t>(batchSize);
  int first = 0;
  std::vector<int> batch;
  for (int id : ids) {
    batch.push_back(id);
    if (batch.size() >= limit) {
      int rc = DeleteRecordByIDsDeM(table, key, batch);
      // Emptied before the result is tested, so the ids of a failed batch are not sent again with
      // the next one.
      batch.clear();
      if (rc != 0) {
        TEMPORA_NML_CONTINUE("DeleteRecordByIDs", rc);
        if (first == 0) first = rc;
      }
    }
  }
  if (!batch.empty()) {
    int rc = DeleteRecordByIDsDeM(table, key, batch);
    if (rc != 0) {
      TEMPORA_NML_RETURN("DeleteRecordByIDs", rc);
      if (first == 0) first = rc;
    }
  }
  return first;
}

int TNMDBI::DeleteRecordByIDs(const std::string& table, const std::string& key, const std::vector<int>& ids) {
  return DeleteRecordByIDs(table, key, ids, 300);
}

// Splits the ids at INT_MAX: 2147483647 still takes the int path, 2147483648 goes to the wide
// list. Casting the larger ones to int would make the delete hit other rows.
int TNMDBI::DeleteRecordByIDs(const std::string& table, const std::string& key, const std::vector<uint64_t>& ids) {
  std::vector<int> small;
  std::vector<uint64_t> wide;
  for (uint64_t id : ids) {
    if (id <= static_cast<uint64_t>(INT_MAX))
      small.push_back(static_cast<int>(id));
    else
      wide.push_back(id);
  }
  // Runs even if the wide ids cannot be handled afterwards; with no small ids it does nothing and
  // gives 0.
  int first = DeleteRecordByIDs(table, key, small, 300);
  if (wide.empty()) return first;
  if (m_pSession == nullptr) return TNMDBI_ERR_DB;
  // Ids beyond the 32-bit range go by their full value, inline, 300 a time.
  for (size_t at = 0; at < wide.size(); at += 300) {
    // For 650 wide ids `at` takes 0, 300 and 600, which gives lists of 300, 300 and 50. The loop
    // runs only while `at` is below the size, so a list is not empty.
    std::string list = " (";
    for (size_t i = at; i < wide.size() && i < at + 300; ++i) {
      if (i > at) list += ",";
      list += std::to_string(wide[i]);
    }
    list += ") ";
    dao::CParamSet p;
    p.Set("delTblName", Text(table));
    p.Set("strCol", Text(key));
    p.Set("in_keyList", Text(list));
    dao::CExecResult r;
    dao::CExecStatus st = RunJoined(*m_pSession, "NSTN_TempTbl::TNTempTblKeyDAO::GetDeleteExpressStr__JoinSql", p,
                                    SqlId("DeleteRecordByIDs", __LINE__), r);
    // As with the int batches, an error is remembered and the next list is still sent.
    if (!st.IsOK()) {
      TEMPORA_NML_CONTINUE("DeleteRecordByIDs", TNMDBI_ERR_DB);
      if (first == 0) first = TNMDBI_ERR_DB;
    }
  }
  return first;
}

// Passes the table and column names of `tmp` to an update statement. It does not call
// ActiveTempTbl, so the caller must have filled the table behind `tmp` beforehand.
int TNMDBI::UpdateRecordByTmpTbl(const std::string& table, const std::string& key, const std::string& col,
                                 NSTN_TempTbl::TNTempTblKeyValue& tmp) {
  if (m_pSession == nullptr) return TNMDBI_ERR_DB;
  Plinth::Trace("TNMDBI::UpdateRecordByTmpTbl");
  // The update runs on this session, not on m_pSession, which is only tested for null.
  dao::CSqlSession s;
  dao::CParamSet p;
  p.Set("UpdateCol", Text(col));
  p.Set("in_tmpTbl_GetcolKeyName", Text(tmp.GetcolKeyName()));
  p.Set("in_tmpTbl_GetcolValueName", Text(tmp.GetcolValueName()));
  p.Set("in_tmpTbl_ReftblName", Text(tmp.ReftblName()));
  p.Set("strKey", Text(key));
  p.Set("strTableName", Text(table));
  dao::CExecStatus st = s.Update("TNMDBIDAO::UpdateRecordByTmpTbl_2__ExecSql", p);
  return st.IsOK() ? 0 : TNMDBI_ERR_DB;
}
