// TNTempTblKeyString: (key, text) pairs in a pooled table, loaded 300 rows
// a time.

#include <algorithm>
#include <numeric>

#include "PlinthTrace.h"
#include "TNTempTbl.h"
#include "db/DbInternal.h"
#include "temptbl/TempTblPool.h"
#include "udao.h"

using namespace tempora_detail;

namespace NSTN_TempTbl {

// Loads pairs of an int key and a text into a table borrowed from KeyStringPool. The setters fill
// two parallel vectors in which position i of one belongs to position i of the other, and
// activation checks their lengths, borrows the table once and loads the rows. The destructor hands
// the table back for reuse.
TNTempTblKeyString::TNTempTblKeyString() = default;
TNTempTblKeyString::TNTempTblKeyString(TNMDBI& mdbi) : TNTempTblOwner(mdbi) {}

TNTempTblKeyString::~TNTempTblKeyString() {
  if (m_bActive) {
    PoolRelease(KeyStringPool(), m_strTblName);
    m_bActive = false;
  }
}

int TNTempTblKeyString::GetTblName(TNMDBI& mdbi, std::string& name) {
  return PoolGetTblName(KeyStringPool(), mdbi, name, {"NSTN_TempTbl::TNTempTblKeyStringDAO::GetTblName_2__JoinSql"},
                        "TNTempTblKeyString::GetTblName GetSqlSession faild");
}

// Stores both vectors as given, unsorted and with repeated keys, because reordering the keys alone
// would break the pairs. Unequal lengths are accepted here and refused later by ActiveTempTbl.
void TNTempTblKeyString::SetKeyValue(const std::vector<int>& keys, const std::vector<std::string>& values) {
  m_vecKey = keys;
  m_vecValue = values;
  TraceLargeSet("TNTempTblKeyString1", m_vecKey.size(), m_vecKey.empty() ? 0 : m_vecKey[0]);
}

void TNTempTblKeyString::SetKeyValue(const std::vector<unsigned long>& keys, const std::vector<std::string>& values) {
  // Pairs stay pairs: sorted by key, the first pair of a key kept.
  std::vector<std::pair<unsigned long, size_t>> order;
  for (size_t i = 0; i < keys.size(); ++i) order.emplace_back(keys[i], i);
  // Each key carries its original position, and the stable sort keeps equal keys in input order.
  // Keys {7, 3, 7} with values {a, b, c} sort to positions 1, 0, 2 and end as keys {3, 7} with
  // values {b, a}.
  std::stable_sort(order.begin(), order.end(),
                   [](const std::pair<unsigned long, size_t>& a, const std::pair<unsigned long, size_t>& b) {
                     return a.first < b.first;
                   });
  std::vector<unsigned long> sortedKeys;
  std::vector<std::string> sortedValues;
  for (size_t i = 0; i < order.size(); ++i) {
    if (i > 0 && order[i].first == order[i - 1].first) continue;
    // Narrowing one key at a time lets a key that does not fit drop out together with its value;
    // narrowing the whole vector would shift the pairs.
    if (NarrowKeys({order[i].first}, "TNTempTblKeyString1").empty()) continue;
    sortedKeys.push_back(order[i].first);
    // A key without a value adds no text, which leaves fewer values than keys, and CheckPairCounts
    // then refuses the set.
    if (order[i].second < values.size()) sortedValues.push_back(values[order[i].second]);
  }
  std::vector<int> narrowed(sortedKeys.begin(), sortedKeys.end());
  SetKeyValue(narrowed, sortedValues);
}

// Makes the keys from the positions of the values: starting with no keys, three values get keys 0,
// 1 and 2.
void TNTempTblKeyString::SetValue(const std::vector<std::string>& values) {
  m_vecValue = values;
  for (size_t i = 0; i < values.size(); ++i) m_vecKey.push_back(static_cast<int>(i));
  TraceLargeSet("TNTempTblKeyString1", m_vecKey.size(), m_vecKey.empty() ? 0 : m_vecKey[0]);
}

int TNTempTblKeyString::ActiveTempTbl() {
  // Checked before PoolActivate, so that a bad set never takes a unit of the semaphore or a table.
  int rc = CheckPairCounts(m_vecKey.size(), m_vecValue.size());
  if (rc != 0) return rc;
  rc = PoolActivate(KeyStringPool(), m_bActive, m_mdbi, m_strTblName,
                    [this](TNMDBI& mdbi, std::string& name) { return GetTblName(mdbi, name); });
  if (rc != 0) return rc;
  return TraceLoadFailure(InsertData2DB(), m_strTblName);
}

int TNTempTblKeyString::InsertData2DB() {
  if (m_mdbi == nullptr || m_mdbi->GetSqlSession() == nullptr) return TNMDBI_ERR_DB;
  if (m_vecKey.empty()) {
    Plinth::Trace("TNTempTblKeyString::InsertData2DB() INT_ZERO == iCount ");
    return 0;
  }
  size_t n = m_vecKey.size();
  int rc = ClearForLoad(*m_mdbi, m_strTblName, n);
  if (rc != 0) return rc;
  // For 650 rows the batches are 0 to 299, 300 to 599 and 600 to 649. When a batch fails the loop
  // stops, and the rows of earlier batches are not removed here.
  for (size_t at = 0; at < n; at += 300) {
    size_t end = std::min(n, at + 300);
    std::vector<int> keys(m_vecKey.begin() + static_cast<long>(at), m_vecKey.begin() + static_cast<long>(end));
    std::vector<std::string> values;
    values.reserve(end - at);
    for (size_t i = at; i < end; ++i) values.push_back(PrepareText(i < m_vecValue.size() ? m_vecValue[i] : ""));
    dao::CParamSet p;
    p.Set("vecvalue", dao::detail::ToParamValue(values));
    p.Set("tblName", Text(m_strTblName));
    p.Set("veckey", dao::detail::ToParamValue(keys));
    dao::CExecStatus st =
        m_mdbi->GetSqlSession()->Insert("NSTN_TempTbl::TNTempTblKeyStringDAO::InsertData2DB_2__WrapSql", p);
    if (!st.IsOK()) return TNMDBI_ERR_DB;
  }
  Plinth::Trace("DATA: Actived temp table : sql:%s!", m_strTblName.c_str());
  return 0;
}

}  // namespace NSTN_TempTbl
