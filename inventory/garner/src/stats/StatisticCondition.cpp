// Rendering of statistic conditions into where clauses and group lists.
#include "StatisticCondition.h"

#include <cstdlib>
#include <sstream>
#include <utility>

#include "GarnerInternal.h"
#include "SatchelUtil.h"
#include "VUDOText.h"
#include "asnglobal.h"
#include "asninv_slidewindow.h"

namespace VUDO_invda {

namespace {

// The length is passed on, so the text does not depend on a closing zero byte.
std::string OctsText(const AsnOcts& o) { return std::string(o.c_str(), o.Len()); }

// Turns the operator code into SQL. The spaces around "in" and "like" are part of the text,
// because Fragment puts column, operator and value together without any.
bool OperatorText(long long oper, size_t values, std::string& out) {
  switch (oper) {
    case 0:
      out = ">";
      return true;
    case 1:
      out = "<";
      return true;
    case 2:
      // One value gives "=", several give " in " for the list in brackets that Fragment builds.
      // The two places have to agree on the count: "= (3,5)" would not be valid SQL.
      out = values == 1 ? "=" : " in ";
      return true;
    case 3:
      out = " like ";
      return true;
    case 4:
      out = "!=";
      return true;
    case 5:
      out = ">=";
      return true;
    case 6:
      out = "<=";
      return true;
    default:
      detail::Dbg(1, "GetOperatorStr do assert log");
      return false;
  }
}

// Renders one value as an SQL literal: numbers and truth values bare, texts quoted and escaped.
// The column name matters because two time columns have a form of their own, and the operator
// because a like pattern is escaped differently.
bool ValueText(int dbKind, const std::string& name, long long oper, const asninv_slidewindow::AsnDmfUnionParaValue& v,
               std::string& out) {
  using V = asninv_slidewindow::AsnDmfUnionParaValue;
  switch (v.choiceId) {
    case V::intValCid:
      out = std::to_string(v.intVal->Value());
      return true;
    case V::realValCid: {
      std::ostringstream s;
      s << v.realVal->Value();
      out = s.str();
      return true;
    }
    case V::boolValCid:
      out = v.boolVal->Value() ? "1" : "0";
      return true;
    case V::strIValCid: {
      std::string text = OctsText(*v.strIVal);
      // For kind 2 the text must already be written as month/day/year with a 24-hour time, for
      // example 03/31/2024 17:05:00, to fit the mask.
      if (dbKind == 2 && name == "lDevCreateTime") {
        out = "to_date('" + ns_satchel::EscapeSqlChar(text) + "','mm/dd/yyyy hh24:mi:ss')";
      } else if (name == "iBoardCreateTime") {
        detail::Dbg(1, "iBoardCreateTime value: %s", text.c_str());
        // The text is read as a number and written back without quotes, so nothing but digits and
        // a sign reaches the statement. Reading stops at the first other character: "12abc" gives
        // 12, and a text without a leading number gives 0.
        out = std::to_string(static_cast<int32_t>(std::strtol(text.c_str(), nullptr, 10)));
      } else if (oper == 3) {
        out = "'" + EscapeLikeText(dbKind, text) + "'";
        // EscapeLikeText marks literal characters with a backslash for these two kinds, and the
        // clause tells the server so. SQLite has no escape character unless one is named.
        if (dbKind == 3 || dbKind == 4) out += " escape '\\'";
      } else {
        out = "'" + ns_satchel::EscapeSqlChar(text) + "'";
      }
      return true;
    }
    default:
      detail::Dbg(1, "Wrong choice type in value.");
      return false;
  }
}

// One condition's fragment, or false when it cannot be rendered soundly.
bool Fragment(int dbKind, const asninv_slidewindow::AsnDmfCommonFilterCondition& c, std::string& out) {
  std::string name = OctsText(c.strField);
  // The name goes into the statement unquoted and cannot be escaped there, so it is checked before
  // anything is built with it.
  if (!IsSafeColumnName(name)) {
    detail::Dbg(1, "statistic condition: column name '%s' refused", name.c_str());
    return false;
  }
  long long oper = c.iOper;
  size_t count = 0;
  for (auto it = c.plstValue.begin(); it != c.plstValue.end(); ++it) ++count;
  std::string op;
  if (!OperatorText(oper, count, op)) return false;
  std::string value;
  if (count == 0) {
    detail::Dbg(1, "statistic condition: '%s' without a value refused", name.c_str());
    return false;
  }
  // A list is built just for operator 2 with several values: 3 and 5 on iDevId give "iDevId in
  // (3,5)". The other operators compare with the first value.
  if (oper == 2 && count != 1) {
    value = "(";
    bool first = true;
    for (auto it = c.plstValue.begin(); it != c.plstValue.end(); ++it) {
      std::string one;
      if (!ValueText(dbKind, name, oper, *it, one)) return false;
      if (!first) value += ",";
      value += one;
      first = false;
    }
    value += ")";
  } else if (!ValueText(dbKind, name, oper, *c.plstValue.begin(), value)) {
    return false;
  }
  // This name is not used as a column; the test goes to the column status. The value 16 keeps its
  // operator, as in "status=16", while other values ask for rows whose status is null or 0.
  if (name == "iMaintStatus")
    out = value == "16" ? "status" + op + "16" : "(status is null or status= 0)";
  else
    out = name + op + value;
  return true;
}

}  // namespace

// Both tests have to pass. The second admits ASCII letters, digits and underscores, so a name with
// a dot, such as a.iRackId, is refused, as are blanks and quotes.
bool IsSafeColumnName(const std::string& name) {
  if (name.empty() || !ns_satchel::UMIsValidColName(name)) return false;
  for (char ch : name) {
    bool ok = (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') || ch == '_';
    if (!ok) return false;
  }
  return true;
}

// Turns the user's pattern into a like pattern: a star becomes a percent sign and quotes are
// doubled. Outside kind 2 a question mark becomes an underscore, and literal underscores and
// percent signs are escaped. "a_b*" becomes "a\_b%" for kinds 3 and 4, and "a[_]b%" for kinds
// other than 2, 3 and 4.
std::string EscapeLikeText(int dbKind, const std::string& text) {
  std::vector<std::pair<std::string, std::string>> pairs;
  if (dbKind == 2)
    pairs = {{"*", "%"}, {"'", "''"}};
  else if (dbKind == 3 || dbKind == 4)
    pairs = {{"\\", "\\\\"}, {"_", "\\_"}, {"%", "\\%"}, {"?", "_"}, {"*", "%"}, {"'", "''"}};
  else
    pairs = {{"[", "[[]"}, {"]", "[]]"}, {"_", "[_]"}, {"%", "[%]"}, {"?", "_"}, {"*", "%"}, {"'", "''"}};
  std::string out = text;
  VUDO_util::ReplaceString(out, pairs);
  return out;
}

// The filters are kept by address and not copied, so the list has to outlive this object. Group
// names are copied; a name that fails the check is left out without an error, so the group list
// can end up shorter than the one given, or empty.
CStatisticCondition::CStatisticCondition(const asninv_slidewindow::AsnDmfCommonFilterConditionList& filters,
                                         const AsnStrList& groups)
    : m_pList(&filters) {
  for (auto it = groups.begin(); it != groups.end(); ++it) {
    std::string g = OctsText(*it);
    if (IsSafeColumnName(g)) m_groupfield.push_back(g);
  }
}

CStatisticCondition::CStatisticCondition(const asninv_slidewindow::AsnDmfCommonFilterConditionList& filters,
                                         const std::vector<std::string>& groups)
    : m_pList(&filters) {
  for (const std::string& g : groups)
    if (IsSafeColumnName(g)) m_groupfield.push_back(g);
}

// The text is built in a local string and handed over at the end, so out is empty after a refusal.
// No filters at all is a success with an empty text, which can be appended to a select as it is.
uint64_t CStatisticCondition::RenderCondition(int dbKind, std::string& out) const {
  out.clear();
  if (m_pList == nullptr || m_pList->begin() == m_pList->end()) return 0;
  std::string text = " where ";
  bool first = true;
  for (auto it = m_pList->begin(); it != m_pList->end(); ++it) {
    std::string frag;
    // One refused condition refuses the whole clause. Leaving it out would widen the selection
    // without the caller knowing.
    if (!Fragment(dbKind, *it, frag)) return INVDA_ERR_BAD_CONDITION;
    if (!first) text += " and ";
    text += frag;
    first = false;
  }
  out = text;
  return 0;
}

uint64_t CStatisticCondition::GenerateConditionStr(std::string& out) const {
  return RenderCondition(detail::DbKind(), out);
}

// An empty answer can mean no filters or a refused condition; a caller that must tell them apart
// needs the overload that returns a code.
std::string CStatisticCondition::GenerateConditionStr() const {
  std::string out;
  GenerateConditionStr(out);
  return out;
}

// The names can stand unquoted because the constructors let through just those that passed
// IsSafeColumnName. Two fields give "a,b", fit for both a field list and a group by.
std::string CStatisticCondition::GenerateGroupFieldStr() const {
  std::string out;
  for (size_t i = 0; i < m_groupfield.size(); ++i) out += (i ? "," : "") + m_groupfield[i];
  return out;
}

// The same names as string literals: two fields give 'a','b', for a statement that compares with
// column names instead of reading the columns.
std::string CStatisticCondition::GenerateGroupFieldColumnStr() const {
  std::string out;
  for (size_t i = 0; i < m_groupfield.size(); ++i)
    out += std::string(i ? "," : "") + "'" + ns_satchel::EscapeSqlChar(m_groupfield[i]) + "'";
  return out;
}

}  // namespace VUDO_invda
