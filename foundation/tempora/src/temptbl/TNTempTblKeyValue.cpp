// TNTempTblKeyValue: (key, value) pairs in a pooled table.

#include <algorithm>

#include "PlinthTrace.h"
#include "TNTempTbl.h"
#include "db/DbInternal.h"
#include "temptbl/TempTblPool.h"
#include "udao.h"

using namespace tempora_detail;

namespace NSTN_TempTbl {

// Loads pairs of int keys and int values into a table borrowed from KeyValuePool, with an optional
// index on either column. The setters keep two vectors paired by position; activation checks their
// lengths, borrows the table on the first call, loads the rows and then settles the indexes by row
// count. The index flags outlive activation, since the destructor uses them to decide what to drop
// before it returns the table.
TNTempTblKeyValue::TNTempTblKeyValue() = default;
TNTempTblKeyValue::TNTempTblKeyValue(TNMDBI& mdbi) : TNTempTblOwner(mdbi) {}

TNTempTblKeyValue::~TNTempTblKeyValue() {
  if (m_bActive) {
    try {
      // Dropped while the table still belongs to this object; after PoolRelease another owner
      // could be using it. Exceptions stop here so that the release always follows.
      DropIndex();
    } catch (...) {
    }
    PoolRelease(KeyValuePool(), m_strTblName);
    m_bActive = false;
  } else {
    m_bKeyIndex = m_bValueIndex = false;
  }
}

int TNTempTblKeyValue::GetTblName(TNMDBI& mdbi, std::string& name) {
  return PoolGetTblName(KeyValuePool(), mdbi, name, {"NSTN_TempTbl::TNTempTblKeyValueDAO::GetTblName_3__JoinSql"},
                        nullptr);
}

// Each key becomes its own value, so the rows are pairs such as (4, 4). The copy is taken after
// SortUnique to keep both vectors the same length.
void TNTempTblKeyValue::SetKey(const std::vector<int>& keys) {
  m_vecKey = keys;
  SortUnique(m_vecKey);
  m_vecValue = m_vecKey;
  TraceLargeSet("TNTempTblKeyValue1", m_vecKey.size(), m_vecKey.empty() ? 0 : m_vecKey[0]);
}

void TNTempTblKeyValue::SetKey(const std::vector<unsigned long>& keys) {
  for (int k : NarrowKeys(keys, "TNTempTblKeyValue2")) m_vecKey.push_back(k);
  SortUnique(m_vecKey);
  m_vecValue = m_vecKey;
  TraceLargeSet("TNTempTblKeyValue2", m_vecKey.size(), m_vecKey.empty() ? 0 : m_vecKey[0]);
}

// Neither vector is sorted, as the pairs are matched by position. A difference in length shows up
// in ActiveTempTbl, not here.
void TNTempTblKeyValue::SetKeyValue(const std::vector<int>& keys, const std::vector<int>& values) {
  m_vecKey = keys;
  m_vecValue = values;
  TraceLargeSet("TNTempTblKeyValue3", m_vecKey.size(), m_vecKey.empty() ? 0 : m_vecKey[0]);
}

void TNTempTblKeyValue::SetKeyValue(const std::vector<int>& keys, int value) {
  m_vecKey = keys;
  SortUnique(m_vecKey);
  // Sized after SortUnique, which may shorten the keys: {5, 5, 2} with value 9 gives keys {2, 5}
  // and values {9, 9}.
  m_vecValue.assign(m_vecKey.size(), value);
  TraceLargeSet("TNTempTblKeyValue4", m_vecKey.size(), m_vecKey.empty() ? 0 : m_vecKey[0]);
}

int TNTempTblKeyValue::ActiveTempTbl() {
  int rc = CheckPairCounts(m_vecKey.size(), m_vecValue.size());
  if (rc != 0) return rc;
  rc = PoolActivate(KeyValuePool(), m_bActive, m_mdbi, m_strTblName,
                    [this](TNMDBI& mdbi, std::string& name) { return GetTblName(mdbi, name); });
  if (rc != 0) return rc;
  rc = TraceLoadFailure(InsertData2DB(), m_strTblName);
  if (rc != 0) return rc;
  size_t n = m_vecKey.size();
  // A load of 5001 rows turns the key index on by itself, while the value index depends on its
  // flag alone. At 29 rows or fewer both flags are cleared; from 30 to 5000 the flags decide as
  // they stand.
  if (n >= 5001) m_bKeyIndex = true;
  if (n <= 29) {
    m_bKeyIndex = m_bValueIndex = false;
  } else if (m_bKeyIndex || m_bValueIndex) {
    CreateIndex(0);
  }
  return 0;
}

int TNTempTblKeyValue::InsertData2DB() {
  if (m_mdbi == nullptr || m_mdbi->GetSqlSession() == nullptr) return TNMDBI_ERR_DB;
  if (m_vecKey.empty()) {
    Plinth::Trace("TNTempTblKeyValue::InsertData2DB() INT_ZERO == iCount ");
    return 0;
  }
  size_t n = m_vecKey.size();
  int rc = ClearForLoad(*m_mdbi, m_strTblName, n);
  if (rc != 0) return rc;
  // Makes the value column exactly n long, cutting a longer one and filling a shorter one with 0.
  // After the count check in ActiveTempTbl the lengths already agree and this changes nothing.
  std::vector<int> values(m_vecValue.begin(), m_vecValue.begin() + static_cast<long>(std::min(n, m_vecValue.size())));
  values.resize(n);
  dao::CParamSet p;
  p.Set("tblName", Text(m_strTblName));
  p.Set("veckey", dao::detail::ToParamValue(m_vecKey));
  p.Set("vecvalue", dao::detail::ToParamValue(values));
  dao::CExecStatus st =
      m_mdbi->GetSqlSession()->Insert("NSTN_TempTbl::TNTempTblKeyValueDAO::InsertData2DB_3__WrapSql", p);
  return st.IsOK() ? 0 : TNMDBI_ERR_DB;
}

void TNTempTblKeyValue::CreateIndex(int) {
  if (m_mdbi == nullptr || m_mdbi->GetSqlSession() == nullptr || m_strTblName.empty()) return;
  dao::CSqlSession* s = m_mdbi->GetSqlSession();
  dao::CParamSet p;
  p.Set("tblName", Text(m_strTblName));
  p.Set("idxKey", Text(IndexName(m_strTblName, "k")));
  p.Set("idxValue", Text(IndexName(m_strTblName, "v")));
  p.Set("idxValueFull", Text(IndexNameFull(m_strTblName, "v")));
  if (m_bKeyIndex) s->ExecAnySql("NSTN_TempTbl::TNTempTblKeyValueDAO::CreateIndex_2__ExecSql", p);
  // The drop runs ahead of the create because this object may load its table more than once, with
  // the value index still there from the load before. The drop takes the name with the database,
  // the create the bare one.
  if (m_bValueIndex) {
    s->ExecAnySql("NSTN_TempTbl::TNTempTblKeyValueDAO::DropIndex_2__ExecSql_2", p);
    s->ExecAnySql("NSTN_TempTbl::TNTempTblKeyValueDAO::CreateIndex_2__ExecSql_3", p);
  }
}

// Follows the flags, so it must run before anything clears them; an index whose flag is clear is
// not touched.
void TNTempTblKeyValue::DropIndex() {
  if (m_mdbi == nullptr || m_mdbi->GetSqlSession() == nullptr || m_strTblName.empty()) return;
  dao::CSqlSession* s = m_mdbi->GetSqlSession();
  dao::CParamSet p;
  p.Set("idxKeyFull", Text(IndexNameFull(m_strTblName, "k")));
  p.Set("idxValueFull", Text(IndexNameFull(m_strTblName, "v")));
  if (m_bKeyIndex) s->ExecAnySql("NSTN_TempTbl::TNTempTblKeyValueDAO::DropIndex_2__ExecSql", p);
  if (m_bValueIndex) s->ExecAnySql("NSTN_TempTbl::TNTempTblKeyValueDAO::DropIndex_2__ExecSql_2", p);
}

}  // namespace NSTN_TempTbl
