// The statement model: clause objects and the prepared text of a statement
// (composition through the joiner is in uqsql_compose.cpp).

#include <map>

#include "kld_uqsql.h"

namespace Questor {

namespace {

// Blanks, tabs and line breaks cut at both ends (the FROM text's trim), kept
// here because the statement sources build on their own for the fuzzer.
std::string TrimCopy(const std::string& s) {
  // b stops at the first character to keep and e just past the last one: " a \n" ends with b = 1
  // and e = 2, giving "a". An all-blank text meets in the middle and gives an empty string.
  size_t b = 0, e = s.size();
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (b < e && blank(s[b])) ++b;
  while (e > b && blank(s[e - 1])) --e;
  return s.substr(b, e - b);
}

}  // namespace

// ---- columns ----------------------------------------------------------------

std::string CUQColumn::AsString() const { return m_strAlias.empty() ? m_strName : m_strName + " as " + m_strAlias; }

// Replaces the former columns and keeps the order of the list.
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

// Joins the columns by commas with no blanks: a column a and a column b with alias x give "a,b as
// x".
std::string CUQColumns::AsString() const {
  std::string out;
  for (size_t i = 0; i < m_vctColumns.size(); ++i) {
    if (i) out += ',';
    out += m_vctColumns[i].AsString();
  }
  return out;
}

// ---- FROM --------------------------------------------------------------------

CUQFrom& CUQFrom::operator=(const CUQFrom& o) {
  // Clear would empty the source as well if an object were assigned to itself.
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

// Keeps the text untrimmed; ParseTables trims its own copy. The argument must not be this object's
// own m_strFrom, which is emptied before the argument is read.
void CUQFrom::Set(const std::string& text) {
  Clear();
  m_strFrom = text;
  ParseTables();
}

// Nothing is put between the old and new text, so the caller supplies the blank or comma. The
// table names are parsed again from the whole text.
void CUQFrom::Append(const std::string& text) {
  m_strFrom = TrimCopy(m_strFrom + text);
  ParseTables();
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
  // Setting an empty FROM text also empties the parsed table names, keeping the two in step.
  m_oColumns.m_vctColumns.clear();
  m_oFrom.Set(std::string());
  m_oWhere.m_strWhere.clear();
  m_oOrderBy.m_vctItems.clear();
  m_vctUnions.clear();
  m_bUnion = false;
}

// Leaves out empty clauses: column a, table t and no condition or order give " SELECT a FROM t ".
// A parsed union keeps its parts in m_vctUnions and has no columns of its own, so it gives an
// empty string.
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

// The statement id must fit the parameters: branch_1 is taken when there are order items, branch_2
// when there are none.
std::string CUQSelect::JoinStatementId() const {
  return m_oOrderBy.m_vctItems.empty() ? "Questor::CUQSelectDAO::AsString__JoinSql_branch_2"
                                       : "Questor::CUQSelectDAO::AsString__JoinSql_branch_1";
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

// The status is taken over in any case, but the statement only from a source with status 0;
// otherwise the target keeps the statement it had.
CUQSQL& CUQSQL::operator=(const CUQSQL& other) {
  if (this == &other) return *this;
  m_nStatus = other.m_nStatus;
  if (other.m_nStatus == 0) m_oSelect = other.m_oSelect;
  return *this;
}

}  // namespace Questor
