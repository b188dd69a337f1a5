// TNTempTblKey: a key set as an inline list or a pooled table of keys.

#include <algorithm>

#include "PlinthTrace.h"
#include "TNTempTbl.h"
#include "db/DbInternal.h"
#include "temptbl/TempTblPool.h"
#include "udao.h"

using namespace tempora_detail;

namespace NSTN_TempTbl {

// Holds a set of int keys and turns it into SQL text, either a condition on a column or a delete
// statement. A small set is written straight into the text; a larger one is loaded into a table
// borrowed from KeyPool, and the text selects from that table. Callers set the keys first and then
// ask for the text, which activates the table when it is needed. The table stays with the object
// from its first activation to its destructor, so text that names it must be run while the object
// lives.
TNTempTblKey::TNTempTblKey() = default;
TNTempTblKey::TNTempTblKey(TNMDBI& mdbi) : TNTempTblOwner(mdbi) {}

TNTempTblKey::~TNTempTblKey() {
  if (m_bActive) {
    try {
      // The index goes before the name returns to the pool, because from then on another owner may
      // take the table. A throw here is swallowed so that PoolRelease below still runs and the
      // semaphore unit is not lost.
      DropIndex();
    } catch (...) {
    }
    PoolRelease(KeyPool(), m_strTblName);
    m_bActive = false;
  } else {
    m_bIndex = false;
  }
}

int TNTempTblKey::GetTblName(TNMDBI& mdbi, std::string& name) {
  return PoolGetTblName(KeyPool(), mdbi, name, {"NSTN_TempTbl::TNTempTblKeyDAO::GetTblName__JoinSql"}, nullptr);
}

void TNTempTblKey::SetKey(const std::vector<int>& keys) {
  m_vecKey = keys;
  SortUnique(m_vecKey);
  TraceLargeSet("TNTempTblKey1", m_vecKey.size(), m_vecKey.empty() ? 0 : m_vecKey[0]);
}

// Adds the narrowed keys to those already in m_vecKey, where the int overload replaces them. Keys
// above INT_MAX are left out by NarrowKeys, so a call made only of such keys can leave the set
// empty, which ActiveTempTbl refuses.
void TNTempTblKey::SetKey(const std::vector<unsigned long>& keys) {
  for (int k : NarrowKeys(keys, "TNTempTblKey2")) m_vecKey.push_back(k);
  SortUnique(m_vecKey);
  TraceLargeSet("TNTempTblKey2", m_vecKey.size(), m_vecKey.empty() ? 0 : m_vecKey[0]);
}

// Loads the current keys again on each call; the pool table is fetched once, as PoolActivate
// returns at once when m_bActive is set. Text handed out earlier therefore sees the new keys after
// a second call.
int TNTempTblKey::ActiveTempTbl() {
  if (m_vecKey.empty()) {
    Plinth::Trace("m_vecKey.size() = %d", 0);
    return TEMPTBL_ERR_DATA;
  }
  int rc = PoolActivate(KeyPool(), m_bActive, m_mdbi, m_strTblName,
                        [this](TNMDBI& mdbi, std::string& name) { return GetTblName(mdbi, name); });
  if (rc != 0) return rc;
  rc = TraceLoadFailure(InsertData2DB(), m_strTblName);
  if (rc != 0) return rc;
  size_t n = m_vecKey.size();
  // With 5001 keys the flag is forced on and the index built; with 5000 it is built only if the
  // flag was already set; with 29 the flag is cleared. The flag must be set before the call, since
  // CreateIndex returns early without it.
  if (n > 5000) {
    m_bIndex = true;
    CreateIndex(0);
  } else if (n <= 29) {
    m_bIndex = false;
  } else if (m_bIndex) {
    CreateIndex(0);
  }
  return 0;
}

int TNTempTblKey::InsertData2DB() {
  if (m_mdbi == nullptr || m_mdbi->GetSqlSession() == nullptr) return TNMDBI_ERR_DB;
  if (m_vecKey.empty()) return 0;
  // A pooled table may still hold rows from its last owner or from an earlier load, so it is
  // emptied before the insert.
  int rc = ClearForLoad(*m_mdbi, m_strTblName, m_vecKey.size());
  if (rc != 0) return rc;
  dao::CParamSet p;
  p.Set("tblName", Text(m_strTblName));
  p.Set("veckey", dao::detail::ToParamValue(m_vecKey));
  dao::CExecStatus st = m_mdbi->GetSqlSession()->Insert("NSTN_TempTbl::TNTempTblKeyDAO::InsertData2DB__WrapSql", p);
  return st.IsOK() ? 0 : TNMDBI_ERR_DB;
}

void TNTempTblKey::CreateIndex(int) {
  if (!m_bIndex || m_mdbi == nullptr || m_mdbi->GetSqlSession() == nullptr || m_strTblName.empty()) return;
  dao::CParamSet p;
  p.Set("tblName", Text(m_strTblName));
  p.Set("idxKey", Text(IndexName(m_strTblName, "k")));
  m_mdbi->GetSqlSession()->ExecAnySql("NSTN_TempTbl::TNTempTblKeyDAO::CreateIndex__ExecSql", p);
}

void TNTempTblKey::DropIndex() {
  if (!m_bIndex || m_mdbi == nullptr || m_mdbi->GetSqlSession() == nullptr || m_strTblName.empty()) return;
  dao::CParamSet p;
  p.Set("idxKeyFull", Text(IndexNameFull(m_strTblName, "k")));
  m_mdbi->GetSqlSession()->ExecAnySql("NSTN_TempTbl::TNTempTblKeyDAO::DropIndex__ExecSql", p);
}

// An empty set takes the table path on purpose of the first test: ActiveTempTbl then returns
// TEMPTBL_ERR_DATA, so no empty list is ever written and crit stays as it was.
int TNTempTblKey::Criterion(const std::string& col, const char* op, std::string& crit) {
  if (!m_vecKey.empty() && m_vecKey.size() <= kInlineKeys) {
    crit = col + op + TNMDBI::OID2StrFroInSql(m_vecKey);
    return 0;
  }
  int rc = ActiveTempTbl();
  if (rc != 0) {
    TEMPORA_NML_RETURN("ActiveTempTbl!", rc);
    return rc;
  }
  crit = col + op + " ( select " + "cKey" + " from " + m_strTblName + " ) ";
  return 0;
}

int TNTempTblKey::GetWereExpressCrit(const std::string& col, std::string& crit) { return Criterion(col, " in ", crit); }

int TNTempTblKey::GetNotInExpressCrit(const std::string& col, std::string& crit) {
  return Criterion(col, " not in ", crit);
}

int TNTempTblKey::GetDeleteExpressStr(const std::string& table, const std::string& col, std::string& sql) {
  std::string list;
  if (!m_vecKey.empty() && m_vecKey.size() <= kInlineKeys) {
    list = TNMDBI::OID2StrFroInSql(m_vecKey);
  } else {
    int rc = ActiveTempTbl();
    if (rc != 0) {
      TEMPORA_NML_RETURN("ActiveTempTbl", rc);
      return rc;
    }
    list = std::string(" ( select ") + "cKey" + " from " + m_strTblName + " ) ";
  }
  // Without a session this text is the result, and its list is then an inline one, because the
  // table path above fails when there is no session to load through.
  std::string text = "delete from " + table + " where " + col + " in " + list;
  // The statement's text, with table and column checked as plain names; a
  // name that is not one gives no statement.
  if (m_mdbi != nullptr && m_mdbi->GetSqlSession() != nullptr) {
    dao::CParamSet p;
    p.Set("delTblName", Text(table));
    p.Set("vecKeyIDs", dao::detail::ToParamValue(m_vecKey));
    p.Set("strCol", Text(col));
    p.Set("in_keyList", Text(list));
    std::string joined;
    if (!m_mdbi->GetSqlSession()
             ->JoinAnySql("NSTN_TempTbl::TNTempTblKeyDAO::GetDeleteExpressStr__JoinSql", p, joined)
             .IsOK())
      return TNMDBI_ERR_DB;
    text = joined;
  }
  sql = text;
  return 0;
}

int TNTempTblKey::GetDeleteExpressStrByStr(const std::string& table, const std::string& col,
                                           const std::vector<std::string>& values, std::string& sql) {
  // Works on the values passed in, not on m_vecKey, and has no table to fall back on, so an empty
  // list or one above kInlineKeys is an error and sql is left unchanged.
  if (values.empty() || values.size() > kInlineKeys) {
    Plinth::Trace("Not Support del sql by string when > %d rows !", 510);
    return TNMDBI_ERR_DB;
  }
  std::string list = TNMDBI::Str2StrFroInSql(values);
  std::string text = "delete from " + table + " where " + col + " in " + list;
  if (m_mdbi != nullptr && m_mdbi->GetSqlSession() != nullptr) {
    dao::CParamSet p;
    p.Set("delTblName", Text(table));
    p.Set("in_m_mdbi_Str2StrFroInSql_vecKeyValue", Text(list));
    p.Set("strCol", Text(col));
    std::string joined;
    if (!m_mdbi->GetSqlSession()
             ->JoinAnySql("NSTN_TempTbl::TNTempTblKeyDAO::GetDeleteExpressStrByStr__JoinSql__branch_0", p, joined)
             .IsOK())
      return TNMDBI_ERR_DB;
    text = joined;
  }
  sql = text;
  return 0;
}

}  // namespace NSTN_TempTbl
