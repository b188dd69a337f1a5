// Multi-column temporary tables: up to six int key columns, or eight int key
// and eight text columns, rows pairing the columns by position.

#include <algorithm>

#include "PlinthTrace.h"
#include "TNTempTbl.h"
#include "db/DbInternal.h"
#include "temptbl/TempTblPool.h"
#include "udao.h"

using namespace tempora_detail;

namespace NSTN_TempTbl {

namespace {
// Loads rows of several columns into pooled tables, one class for six int columns and one for
// eight int and eight text columns. The columns sit in maps from column number to vector, and row
// r is made of entry r of each column. Activation runs in a fixed order: fill the columns the
// caller left out, check that the lengths agree, borrow a table on the first call, then empty and
// load it. Parameter names are a base plus the column number, so column 3 of the keys is bound as
// veckey3.
std::string Col(const char* base, int i) { return base + std::to_string(i); }
}  // namespace

// ---- TNTempTblMulitColInt ----------------------------------------------------

TNTempTblMulitColInt::TNTempTblMulitColInt() = default;
TNTempTblMulitColInt::TNTempTblMulitColInt(TNMDBI& mdbi) : TNTempTblOwner(mdbi) {}

TNTempTblMulitColInt::~TNTempTblMulitColInt() {
  if (m_bActive) {
    PoolRelease(MulitIntPool(), m_strTblName);
    m_bActive = false;
  }
}

// The final true makes PoolGetTblName check the session before it takes the name mutex, so a call
// without a session never waits for that mutex.
int TNTempTblMulitColInt::GetTblName(TNMDBI& mdbi, std::string& name) {
  return PoolGetTblName(MulitIntPool(), mdbi, name, {"NSTN_TempTbl::TNTempTblMulitColIntDAO::GetTblName_5__JoinSql"},
                        nullptr, true);
}

// Copies the first column in the map into each of columns 0 to 5 that is missing or empty. With
// only column 2 set to {4, 5}, all six become {4, 5}. If the first entry is itself empty the call
// fails, even when a later column has data.
int TNTempTblMulitColInt::FillKeyValue() {
  if (m_mapKey.empty()) {
    Plinth::Trace("m_mapKey is empty.");
    return TEMPTBL_ERR_DATA;
  }
  std::vector<int> first = m_mapKey.begin()->second;
  if (first.empty()) {
    Plinth::Trace("vecKey.size() = %d", 0);
    return TEMPTBL_ERR_DATA;
  }
  for (int i = 0; i <= 5; ++i) {
    auto it = m_mapKey.find(i);
    if (it == m_mapKey.end() || it->second.empty()) m_mapKey[i] = first;
  }
  return 0;
}

// Compares columns 0 to 5 with the first one: three entries in column 0 and two in column 4 are
// refused. The empty map that passes here has already been turned away by ActiveTempTbl.
int TNTempTblMulitColInt::CheckCount() {
  if (m_mapKey.empty()) return 0;
  size_t n = m_mapKey.begin()->second.size();
  if (n == 0) {
    Plinth::Trace("iCount == %d", 0);
    return TEMPTBL_ERR_DATA;
  }
  for (int i = 0; i <= 5; ++i) {
    auto it = m_mapKey.find(i);
    size_t size = it == m_mapKey.end() ? 0 : it->second.size();
    if (size != n) {
      Plinth::Trace("iCount = %d,  m_mapKey.size() = %d", static_cast<int>(n), static_cast<int>(size));
      return TEMPTBL_ERR_DATA;
    }
  }
  return 0;
}

int TNTempTblMulitColInt::ActiveTempTbl() {
  if (m_mapKey.empty()) {
    Plinth::Trace("m_mapKey.size() = %d", 0);
    return TEMPTBL_ERR_DATA;
  }
  // Filling comes before the check, because CheckCount counts a missing column as length 0 and
  // would refuse it. Both come before PoolActivate, so bad columns take no table.
  int rc = FillKeyValue();
  if (rc != 0) return rc;
  rc = CheckCount();
  if (rc != 0) return rc;
  rc = PoolActivate(MulitIntPool(), m_bActive, m_mdbi, m_strTblName,
                    [this](TNMDBI& mdbi, std::string& name) { return GetTblName(mdbi, name); });
  if (rc != 0) return rc;
  return InsertData2DB();
}

int TNTempTblMulitColInt::InsertData2DB() {
  if (m_mdbi == nullptr || m_mdbi->GetSqlSession() == nullptr) return TNMDBI_ERR_DB;
  // The count test keeps operator[] from adding an empty column 0 to the map just by looking.
  size_t n = m_mapKey.count(0) ? m_mapKey[0].size() : 0;
  // No rows is an error here, whereas the single-key classes return 0 from the same step.
  if (n == 0) {
    Plinth::Trace("TNTempTblMulitColInt::InsertData2DB() INT_ZERO == iCount ");
    return TNMDBI_ERR_DB;
  }
  TraceLargeSet("TNTempTblMulitColInt", n, m_mapKey[0][0]);
  int rc = ClearForLoad(*m_mdbi, m_strTblName, n);
  if (rc != 0) return rc;
  dao::CParamSet p;
  p.Set("tblName", Text(m_strTblName));
  for (int i = 0; i <= 5; ++i) {
    std::vector<int> col = m_mapKey[i];
    // A short column cannot supply n rows and stops the load; a longer one is cut to n by the
    // resize. After CheckCount neither case arises.
    if (col.size() < n) return TEMPTBL_ERR_DATA;
    col.resize(n);
    p.Set(Col("veckey", i), dao::detail::ToParamValue(col));
  }
  dao::CExecStatus st =
      m_mdbi->GetSqlSession()->Insert("NSTN_TempTbl::TNTempTblMulitColIntDAO::InsertData2DB_5__WrapSql", p);
  if (!st.IsOK()) return TNMDBI_ERR_DB;
  Plinth::Trace("DATA: Actived temp table : sql:%s!", m_strTblName.c_str());
  return 0;
}

// ---- TNTempTblMulitColStr ----------------------------------------------------

TNTempTblMulitColStr::TNTempTblMulitColStr() = default;
TNTempTblMulitColStr::TNTempTblMulitColStr(TNMDBI& mdbi) : TNTempTblOwner(mdbi) {}

TNTempTblMulitColStr::~TNTempTblMulitColStr() {
  if (m_bActive) {
    PoolRelease(MulitStrPool(), m_strTblName);
    m_bActive = false;
  }
}

int TNTempTblMulitColStr::GetTblName(TNMDBI& mdbi, std::string& name) {
  // Two create statements are passed, and the status of the second is the one PoolGetTblName
  // returns.
  return PoolGetTblName(MulitStrPool(), mdbi, name,
                        {"NSTN_TempTbl::TNTempTblMulitColStrDAO::GetTblName_6__JoinSql",
                         "NSTN_TempTbl::TNTempTblMulitColStrDAO::GetTblName_6__JoinSql_2"},
                        nullptr, true);
}

void TNTempTblMulitColStr::SetKeyN(int col, const std::vector<unsigned long>& keys) {
  std::vector<int> v = NarrowKeys(keys, "TNTempTblMulitColStr");
  SortUnique(v);
  m_mapKey[col] = v;
}

// Completes both maps to columns 0 to 7 from the first key column and the first text column. When
// one kind is absent a filler of the same length stands in: values {a, b} alone give key columns
// of {0, 0}, and keys {5, 6} alone give text columns of two blanks. It fails when both first
// columns are empty.
int TNTempTblMulitColStr::FillKeyValue() {
  std::vector<int> keys = m_mapKey.empty() ? std::vector<int>() : m_mapKey.begin()->second;
  std::vector<std::string> values = m_mapValue.empty() ? std::vector<std::string>() : m_mapValue.begin()->second;
  if (keys.empty() && values.empty()) {
    Plinth::Trace("vecKey.size() = %d,  vecValue.size() = %d", 0, 0);
    return TEMPTBL_ERR_DATA;
  }
  if (keys.empty()) keys.assign(values.size(), 0);
  if (values.empty()) values.assign(keys.size(), " ");
  for (int i = 0; i <= 7; ++i) {
    auto k = m_mapKey.find(i);
    if (k == m_mapKey.end() || k->second.empty()) m_mapKey[i] = keys;
    auto v = m_mapValue.find(i);
    if (v == m_mapValue.end() || v->second.empty()) m_mapValue[i] = values;
  }
  return 0;
}

// All sixteen columns must match the length of the first key column. FillKeyValue copies columns
// without adjusting lengths, so three keys in column 0 and two texts in column 2 pass there and
// are refused here.
int TNTempTblMulitColStr::CheckCount() {
  if (m_mapKey.empty()) {
    Plinth::Trace("m_mapKey is empty");
    return TEMPTBL_ERR_DATA;
  }
  size_t n = m_mapKey.begin()->second.size();
  if (n == 0) {
    Plinth::Trace("iCount == 0");
    return TEMPTBL_ERR_DATA;
  }
  for (int i = 0; i <= 7; ++i) {
    auto it = m_mapKey.find(i);
    size_t size = it == m_mapKey.end() ? 0 : it->second.size();
    if (size != n) {
      Plinth::Trace(" iCount == %d, m_mapKey[i].size() = %d ", static_cast<int>(n), static_cast<int>(size));
      return TEMPTBL_ERR_DATA;
    }
  }
  for (int i = 0; i <= 7; ++i) {
    auto it = m_mapValue.find(i);
    size_t size = it == m_mapValue.end() ? 0 : it->second.size();
    if (size != n) {
      Plinth::Trace(" iCount == %d, m_mapValue[i].size() = %d ", static_cast<int>(n), static_cast<int>(size));
      return TEMPTBL_ERR_DATA;
    }
  }
  return 0;
}

int TNTempTblMulitColStr::ActiveTempTbl() {
  // Either map may be empty, as FillKeyValue can derive one kind from the other; both empty leaves
  // nothing to derive from.
  if (m_mapKey.empty() && m_mapValue.empty()) {
    Plinth::Trace("m_mapKey.size() = %d,  m_mapValue.size() = %d", 0, 0);
    return TEMPTBL_ERR_DATA;
  }
  int rc = FillKeyValue();
  if (rc != 0) return rc;
  rc = CheckCount();
  if (rc != 0) return rc;
  rc = PoolActivate(MulitStrPool(), m_bActive, m_mdbi, m_strTblName,
                    [this](TNMDBI& mdbi, std::string& name) { return GetTblName(mdbi, name); });
  if (rc != 0) return rc;
  return InsertData2DB();
}

int TNTempTblMulitColStr::InsertData2DB() {
  if (m_mdbi == nullptr || m_mdbi->GetSqlSession() == nullptr) return TNMDBI_ERR_DB;
  size_t n = m_mapKey.count(0) ? m_mapKey[0].size() : 0;
  if (n == 0) {
    Plinth::Trace("TNTempTblMulitColStr::InsertData2DB() INT_ZERO == iCount ");
    return TNMDBI_ERR_DB;
  }
  TraceLargeSet("TNTempTblMulitColStr", n, m_mapKey[0][0]);
  int rc = ClearForLoad(*m_mdbi, m_strTblName, n);
  if (rc != 0) return rc;
  // Columns shorter than the first cannot make rows.
  for (int i = 0; i <= 7; ++i)
    if (m_mapKey[i].size() < n || m_mapValue[i].size() < n) return TEMPTBL_ERR_DATA;
  // Rows go in batches of up to 300, so 301 rows take two inserts, the second with one row. A
  // failed batch ends the load without removing the earlier ones.
  for (size_t at = 0; at < n; at += 300) {
    size_t end = std::min(n, at + 300);
    dao::CParamSet p;
    p.Set("tblName", Text(m_strTblName));
    for (int i = 0; i <= 7; ++i) {
      const std::vector<int>& kc = m_mapKey[i];
      // Key and text columns are cut to the same range from at to end, which keeps entry r of each
      // column in the same row.
      p.Set(Col("veckey", i), dao::detail::ToParamValue(std::vector<int>(kc.begin() + static_cast<long>(at),
                                                                         kc.begin() + static_cast<long>(end))));
      std::vector<std::string> vals;
      vals.reserve(end - at);
      for (size_t r = at; r < end; ++r) vals.push_back(PrepareText(m_mapValue[i][r]));
      p.Set(Col("vecvalue", i), dao::detail::ToParamValue(vals));
    }
    dao::CExecStatus st =
        m_mdbi->GetSqlSession()->Insert("NSTN_TempTbl::TNTempTblMulitColStrDAO::InsertData2DB_6__WrapSql", p);
    if (!st.IsOK()) return TNMDBI_ERR_DB;
  }
  Plinth::Trace("DATA: Actived temp table : sql:%s!", m_strTblName.c_str());
  return 0;
}

}  // namespace NSTN_TempTbl
