// The statement model: clause objects, composition of the statement text
// through the data-access joiner, and the reflection descriptions of the
// classes the joiner receives.

#include <map>

#include "DaoSession.h"
#include "ReflClassInfor.h"
#include "ReflRefrence.h"
#include "kld_uqsql.h"

namespace Questor {

namespace {

std::string TrimCopy(const std::string& s) {
  size_t b = 0, e = s.size();
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (b < e && blank(s[b])) ++b;
  while (e > b && blank(s[e - 1])) --e;
  return s.substr(b, e - b);
}

// Offset of a member inside its class, taken from an object (the classes
// have virtual destructors, so offsetof does not apply).
template <class C, class M>
unsigned short OffsetOf(M C::*member) {
  static const C probe;
  return static_cast<unsigned short>(reinterpret_cast<const char*>(&(probe.*member)) -
                                     reinterpret_cast<const char*>(&probe));
}

template <class C, class M>
void AddField(refl::CClassInfor& ci, refl::Enum::AccessSpecifierEnum a, const char* name, M C::*member) {
  ci.AddAttribInfor(a, OffsetOf(member), name, -1).template CaptureTypeInfor<M>();
}

}  // namespace

// ---- columns ----------------------------------------------------------------

CUQColumn::CUQColumn(const std::string& name, const std::string& alias)
    : m_strName(TrimCopy(name)), m_strAlias(TrimCopy(alias)) {}

std::string CUQColumn::AsString() const { return m_strAlias.empty() ? m_strName : m_strName + " as " + m_strAlias; }

refl::CClassInfor* CUQColumn::ReflInitClassInfor(refl::CClassInfor*& slot) {
  return refl::CClassInfor::InitClassInfor(
      slot, "CUQColumn", sizeof(CUQColumn), refl::ReflCreateOf<CUQColumn>,
      [](void* p) { delete static_cast<CUQColumn*>(p); },
      [](refl::CClassInfor& ci, refl::Enum::AccessSpecifierEnum a) {
        AddField(ci, a, "m_strName", &CUQColumn::m_strName);
        AddField(ci, a, "m_strAlias", &CUQColumn::m_strAlias);
      });
}

void CUQColumns::SetFromList(const std::list<std::string>& items) {
  m_vctColumns.clear();
  m_vctColumns.reserve(items.size());
  for (const auto& item : items) m_vctColumns.emplace_back(item);
}

void CUQColumns::SetFromList(const std::vector<std::string>& items) {
  m_vctColumns.clear();
  m_vctColumns.reserve(items.size());
  for (const auto& item : items) m_vctColumns.emplace_back(item);
}

std::string CUQColumns::AsString() const {
  std::string out;
  for (size_t i = 0; i < m_vctColumns.size(); ++i) {
    if (i) out += ',';
    out += m_vctColumns[i].AsString();
  }
  return out;
}

// The reflection library describes containers of value types only, so the
// column vector is not among the described members.
refl::CClassInfor* CUQColumns::ReflInitClassInfor(refl::CClassInfor*& slot) {
  return refl::CClassInfor::InitClassInfor(
      slot, "CUQColumns", sizeof(CUQColumns), refl::ReflCreateOf<CUQColumns>,
      [](void* p) { delete static_cast<CUQColumns*>(p); }, [](refl::CClassInfor&, refl::Enum::AccessSpecifierEnum) {});
}

// ---- FROM --------------------------------------------------------------------

CUQFrom& CUQFrom::operator=(const CUQFrom& o) {
  if (this == &o) return *this;
  Clear();
  m_strFrom = o.m_strFrom;
  m_oTabNames = o.m_oTabNames;
  return *this;
}

void CUQFrom::Clear() {
  m_strFrom.clear();
  m_oTabNames.m_vctColumns.clear();
}

void CUQFrom::Set(const std::string& text) {
  Clear();
  m_strFrom = text;
  ParseTables();
}

void CUQFrom::Append(const std::string& text) {
  m_strFrom = TrimCopy(m_strFrom + text);
  ParseTables();
}

refl::CClassInfor* CUQFrom::ReflInitClassInfor(refl::CClassInfor*& slot) {
  return refl::CClassInfor::InitClassInfor(
      slot, "CUQFrom", sizeof(CUQFrom), refl::ReflCreateOf<CUQFrom>, [](void* p) { delete static_cast<CUQFrom*>(p); },
      [](refl::CClassInfor& ci, refl::Enum::AccessSpecifierEnum a) {
        AddField(ci, a, "m_strFrom", &CUQFrom::m_strFrom);
        AddField(ci, a, "m_oTabNames", &CUQFrom::m_oTabNames);
      });
}

// ---- ORDER BY ------------------------------------------------------------------

std::string CUQOrderby::AsString() const {
  std::string out;
  for (size_t i = 0; i < m_vctItems.size(); ++i) {
    if (i) out += ',';
    out += m_vctItems[i].m_strName + " " + m_vctItems[i].m_strOrder;
  }
  return out;
}

// ---- statement -------------------------------------------------------------------

void CUQSelect::Clear() {
  m_oColumns.m_vctColumns.clear();
  m_oFrom.Set(std::string());
  m_oWhere.m_strWhere.clear();
  m_oOrderBy.m_vctItems.clear();
  m_vctUnions.clear();
  m_bUnion = false;
}

std::string CUQSelect::PreparedText() const {
  if (m_oColumns.m_vctColumns.empty()) return std::string();
  std::string text = " SELECT " + m_oColumns.AsString() + " ";
  if (!m_oFrom.m_strFrom.empty()) text += "FROM " + m_oFrom.m_strFrom + " ";
  if (!m_oWhere.m_strWhere.empty()) text += "WHERE " + m_oWhere.m_strWhere + " ";
  std::string order = m_oOrderBy.AsString();
  if (!order.empty()) text += "ORDER BY " + order;
  return text;
}

std::map<std::string, std::string> CUQSelect::JoinParameters() const {
  return {{"in_m_oColumns_AsString", m_oColumns.AsString()},
          {"in_m_oOrderBy_AsString", m_oOrderBy.AsString()},
          {"m_oFrom", m_oFrom.m_strFrom},
          {"m_oWhere", m_oWhere.m_strWhere.empty() ? std::string(" 1 = 1 ") : m_oWhere.m_strWhere}};
}

std::string CUQSelect::JoinStatementId() const {
  return m_oOrderBy.m_vctItems.empty() ? "Questor::CUQSelectDAO::AsString__JoinSql_branch_2"
                                       : "Questor::CUQSelectDAO::AsString__JoinSql_branch_1";
}

std::string CUQSelect::AsString() const {
  if (m_oColumns.m_vctColumns.empty()) return std::string();
  std::string columns = m_oColumns.AsString();
  std::string order = m_oOrderBy.AsString();
  std::string where = m_oWhere.m_strWhere.empty() ? std::string(" 1 = 1 ") : m_oWhere.m_strWhere;
  std::string text = PreparedText();

  refl::CRefrence rColumns, rOrder, rFrom, rWhere;
  rColumns.GetType().CaptureTypeInfor<std::string>();
  rColumns.SetObject(&columns);
  rOrder.GetType().CaptureTypeInfor<std::string>();
  rOrder.SetObject(&order);
  refl::helper::ChangeTypeTo_ClassType(rFrom, refl::CClassInfor::GetClassInforImpl<CUQFrom>(), &m_oFrom);
  rWhere.GetType().CaptureTypeInfor<std::string>();
  rWhere.SetObject(&where);
  std::map<std::string, refl::CRefrence> params{{"in_m_oColumns_AsString", rColumns},
                                                {"in_m_oOrderBy_AsString", rOrder},
                                                {"m_oFrom", rFrom},
                                                {"m_oWhere", rWhere}};
  dao::CSqlSession session;
  dao::CExecStatus status = impl_dao::CSqlSession_Impl::JoinAnySql_Impl(session, JoinStatementId(), params, text);
  (void)status.GetErrCode();  // the composition reports nothing
  return text;
}

// ---- statement with status ------------------------------------------------------

CUQSQL& CUQSQL::operator=(const std::string& text) {
  m_nStatus = 0;
  m_oSelect.Parse(text);
  return *this;
}

CUQSQL& CUQSQL::operator=(const CUQSelect& select) {
  m_nStatus = 0;
  m_oSelect = select;
  return *this;
}

CUQSQL& CUQSQL::operator=(const CUQSQL& other) {
  if (this == &other) return *this;
  m_nStatus = other.m_nStatus;
  if (other.m_nStatus == 0) m_oSelect = other.m_oSelect;
  return *this;
}

}  // namespace Questor
