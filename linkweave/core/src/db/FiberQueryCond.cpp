// The id condition, the temporary id tables and the attribute condition of
// the fibre queries.
#include "FiberQueryCond.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <set>

#include "DaoSession.h"
#include "FiberDbCommon.h"
#include "FiberDebug.h"
#include "FiberFilterSql.h"
#include "InvUtil.h"
#include "PlinthDb.h"
#include "SatchelUtil.h"
#include "VUDOTrace.h"

using fiberdb::Params;

namespace {

constexpr int kMaxTableNumber = 0x7FFFF;
std::mutex g_nameMutex;
int g_nameCounter = 0;

const char* const kIdColumn = "id";

bool IsDecimal(const std::string& s, bool integerOnly) {
  if (s.empty()) return false;
  char* end = nullptr;
  if (integerOnly) {
    std::strtoll(s.c_str(), &end, 10);
  } else {
    std::strtod(s.c_str(), &end);
  }
  if (end == s.c_str() || *end != '\0') return false;
  // No hexadecimal, infinities or NaN: digits, sign, point and exponent only.
  for (char c : s)
    if (!(std::isdigit(static_cast<unsigned char>(c)) || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E'))
      return false;
  return true;
}

void And(std::string& cond) {
  if (!cond.empty()) cond += " and ";
}

}  // namespace

// ---- temporary id tables ----------------------------------------------------------

std::string IDTempTableGuard::NextTempTableName() {
  std::lock_guard<std::mutex> lock(g_nameMutex);
  if (g_nameCounter > kMaxTableNumber) g_nameCounter = 0;
  char buf[51];
  if (snprintf(buf, sizeof buf, "tmp_fiberId_%d", g_nameCounter) < 0)
    VUDO_util::TETrace("sprintf_s failed at line 2774");
  ++g_nameCounter;
  return buf;
}

void IDTempTableGuard::SetNextTempTableNumber(int n) {
  std::lock_guard<std::mutex> lock(g_nameMutex);
  g_nameCounter = n;
}

IDTempTableGuard::IDTempTableGuard(dao::CSqlSession* session, const std::vector<int>& ids) : m_pSession(session) {
  m_iResult = CreateTempTblByID(ids);
  // Whatever the result: the users answer a failed guard's result.
  m_strFilter = IDTempTableGuardDAO::GenerateFilterSql_JoinTmpTblSql(*this, ids);
}

IDTempTableGuard::~IDTempTableGuard() {
  // best effort: a temporary table, which goes with its connection at the latest
  if (m_pSession != nullptr && !m_strTableName.empty())
    impl_dao::CSqlSession_Impl::ExecAnySql(*m_pSession, "IDTempTableGuardDAO::CreateTempTable__DropTableIfExist",
                                           Params().Set("tblName", m_strTableName).Get());
}

uint32_t IDTempTableGuard::CreateTempTblByID(const std::vector<int>& ids) {
  if (ids.size() < kTableFrom || m_pSession == nullptr) return 0;
  dao::CSqlSession& s = *m_pSession;
  // The name stays in the guard from here on: its destructor drops the table,
  // also after a failure below.
  m_strTableName = NextTempTableName();
  const std::string& name = m_strTableName;
  Params table;
  table.Set("tblName", name).Set("columnName", std::string(kIdColumn)).Set("idxName", name + "idIndex");
  // best effort: a table left under the name goes; if it stays, the create below fails
  impl_dao::CSqlSession_Impl::ExecAnySql(s, "IDTempTableGuardDAO::CreateTempTable__DropTableIfExist", table.Get());
  dao::CExecStatus st =
      impl_dao::CSqlSession_Impl::ExecAnySql(s, "IDTempTableGuardDAO::CreateTempTable__CreateTable", table.Get());
  if (fiberdb::Eval(st, "IDTempTableGuard::CreateTempTblByID build table") != 0) return FIBER_ERR_DB;
  st = impl_dao::CSqlSession_Impl::ExecAnySql(s, "IDTempTableGuardDAO::CreateTempTable__CreateTableIndex", table.Get());
  if (fiberdb::Eval(st, "IDTempTableGuard::CreateTempTblByID build index") != 0) return FIBER_ERR_DB;
  dao::CParamSet fill = table.Get();
  // Each id once, ascending.
  const std::set<int> distinct(ids.begin(), ids.end());
  std::vector<dao::CDbValue> values;
  values.reserve(distinct.size());
  for (int id : distinct) values.push_back(dao::CDbValue::Int(id));
  fill.Set("m_strTempTable", dao::CParamValue(dao::ToDbValue(name)));
  fill.Set("varvectInit", dao::CParamValue::List(std::move(values)));
  bool own = !s.InTransaction();
  if (own) st = s.BeginTransaction();
  // The module's catalogue holds this insert's text, so it runs whatever
  // the statement switch says: an id table left empty would make the query
  // find nothing and report success.
  if (st.IsOK()) {
    st = impl_dao::CSqlSession_Impl::ExecAnySql(s, "IDTempTableGuardDAO::CreateTmpTblByID__WrapSql", fill);
    if (own) {
      if (st.IsOK())
        st = s.Commit();
      else
        s.Rollback();
    }
  }
  if (fiberdb::Eval(st, "IDTempTableGuard::CreateTempTblByID") != 0) {
    // best effort: the failure is answered; the destructor drops the name again
    impl_dao::CSqlSession_Impl::ExecAnySql(s, "IDTempTableGuardDAO::CreateTempTable__DropTableIfExist", table.Get());
    return FIBER_ERR_DB;
  }
  return 0;
}

std::string IDTempTableGuardDAO::GenerateFilterSql_JoinTmpTblSql(IDTempTableGuard& guard, const std::vector<int>& ids) {
  if (ids.empty()) return std::string();
  if (ids.size() >= IDTempTableGuard::kTableFrom) {
    std::string sql;
    if (guard.m_pSession != nullptr)
      impl_dao::CSqlSession_Impl::JoinAnySql_Impl(*guard.m_pSession,
                                                  "IDTempTableGuardDAO::GenerateFilterSql_JoinTmpTblSql",
                                                  Params().Set("tblName", guard.m_strTableName).Get(), sql);
    return sql + " ";
  }
  std::string text = " in (";
  for (size_t i = 0; i < ids.size(); ++i) text += (i ? "," : "") + std::to_string(ids[i]);
  return text + ")";
}

std::string IDTempTableGuard::GenerateFilterSql(IDTempTableGuard& guard, const std::vector<int>& ids) {
  return IDTempTableGuardDAO::GenerateFilterSql_JoinTmpTblSql(guard, ids);
}

int BuildFiberIDCondition(const std::vector<int>& ids, std::string& condition, const IDTempTableGuard& guard) {
  condition.clear();
  if (ids.size() >= IDTempTableGuard::kTableFrom) {
    if (!guard.m_strFilter.empty()) condition = " where cID " + guard.m_strFilter;
    return 0;
  }
  condition = " where cID in (";
  for (int id : ids) condition += std::to_string(id) + ",";
  condition += "-1)";
  return 0;
}

// ---- the attribute condition ------------------------------------------------------

void AppendNameCondition(std::string& cond, const FiberFilterCondition& filter) {
  if (filter.m_strName.empty()) return;
  And(cond);
  if (!filter.m_bFullMatch) {
    // TransSQLLikeSpecChar doubles the quotes as well.
    const std::string like = UMINV_util::TransSQLLikeSpecChar(filter.m_strName);
    if (filter.m_bCaseSensitive)
      cond += " cName like '%" + like + "%'";
    else
      cond += " UPPER(cName) like  UPPER('%" + like + "%')";
    cond += " escape '\\'";
  } else {
    const std::string v = ns_satchel::EscapeSqlChar(filter.m_strName);
    if (filter.m_bCaseSensitive)
      cond += " cName='" + v + "'";
    else
      cond += " UPPER(cName)=UPPER('" + v + "')";
  }
}

void AppendLevelCondition(std::string& cond, int level) {
  if (level == -1) return;
  And(cond);
  const long l = level;
  if (l != 65535100 && l != 65535101 && l != 65535102 && l > 61439)
    cond += " cLevel not in (65535100,65535102,65535101) and cLevel > " + std::to_string(l);
  else
    cond += " cLevel = " + std::to_string(l);
}

void AppendTextEqualCondition(std::string& cond, const std::string& column, const std::string& value,
                              bool caseSensitive) {
  if (value.empty()) return;
  And(cond);
  const std::string v = ns_satchel::EscapeSqlChar(value);
  if (caseSensitive)
    cond += " " + column + " = '" + v + "'";
  else
    cond += " UPPER(" + column + ") = UPPER('" + v + "')";
}

void AppendRangeCondition(std::string& cond, const std::string& minText, const std::string& maxText,
                          const std::string& column, bool integerOnly) {
  if (!IsDecimal(minText, integerOnly) || !IsDecimal(maxText, integerOnly)) return;
  And(cond);
  cond += " " + column + " >= " + minText + " and " + column + " <= " + maxText;
}

void AppendFailureRateCondition(std::string& cond, const std::string& minText, const std::string& maxText) {
  if (!IsDecimal(minText, false) || !IsDecimal(maxText, false)) return;
  And(cond);
  cond += " cFailureRate >= (" + minText + " - 0.0001) and cFailureRate <= (" + maxText + " + 0.0001)";
}

void AppendIntEqualCondition(std::string& cond, const std::string& column, int value) {
  if (value == -1) return;
  And(cond);
  cond += " " + column + " = " + std::to_string(value);
}

void BuildFiberAttrCondition(std::string& cond, const FiberFilterCondition& f) {
  AppendNameCondition(cond, f);
  AppendLevelCondition(cond, f.m_iStmLevel);
  AppendTextEqualCondition(cond, "cBuildUser", f.m_strBuildPerson, f.m_bCaseSensitive);
  AppendTextEqualCondition(cond, "cMaintainUser", f.m_strMaintainPerson, f.m_bCaseSensitive);
  AppendRangeCondition(cond, f.m_strLengthBegin, f.m_strLengthEnd, "cLength");
  AppendRangeCondition(cond, f.m_strWaneBegin, f.m_strWaneEnd, "cWane");
  AppendRangeCondition(cond, f.m_strBuildTimeBegin, f.m_strBuildTimeEnd, "cBuildtime", true);
  AppendFailureRateCondition(cond, f.m_strFailureRateBegin, f.m_strFailureRateEnd);
  AppendRangeCondition(cond, f.m_strMttrBegin, f.m_strMttrEnd, "cMttr");
  AppendIntEqualCondition(cond, "cType", f.m_iFiberType);
  AppendIntEqualCondition(cond, "cMaintainState", f.m_iMaintenState);
  VUDO_fiber::BuildSlotNameFilterSql(cond, f);
  if (cond.empty()) cond = " 1 = 1 ";
}

std::string JoinColumnList(const std::vector<std::string>& columns) {
  std::string text;
  for (const auto& c : columns) text += c + ",";
  return text;
}

std::string BuildOrderByList(const std::vector<FiberSortKey>& keys) {
  std::string text;
  for (const auto& k : keys) text += " " + k.first + " " + (k.second ? "ASC" : "DESC") + ",";
  if (!text.empty()) text.pop_back();
  return text;
}

std::string StripInPrefix(const std::string& text) { return text.rfind(" in ", 0) == 0 ? text.substr(4) : text; }

void CollectSubSlotFibres(std::list<ns_utilmib::TELinkweave>& fibers, std::list<int>& ids) {
  for (auto& f : fibers) {
    // A negative port number is no port.
    const long a = f.m_llSrcPortID < 0 ? 0 : (f.m_llSrcPortID >> 24) & 0xF;
    const long z = f.m_llSnkPortID < 0 ? 0 : (f.m_llSnkPortID >> 24) & 0xF;
    if (a == 0 && z == 0) continue;
    ids.push_back(f.m_iFiberID);
    if (a != 0) f.m_iSrcSubSlotID = static_cast<int>(a);
    if (z != 0) f.m_iSnkSubSlotID = static_cast<int>(z);
  }
}
