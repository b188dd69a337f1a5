#include "OutlanderDbCommon.h"

#include <cctype>
#include <map>

namespace outlander_db {

namespace {
dao::CSpecifyPathOf_udao_xml_OnlyForPlugin_WhenLoadModule g_sql(dao::CataloguePathBesideModule(&g_sql,
                                                                                               "sql/outlander.xml"));

bool IsDecimalList(const std::string& s, size_t from, size_t to) {
  // Non-empty, "-"? digits ("," "-"? digits)*.
  size_t i = from;
  if (i >= to) return false;
  for (;;) {
    if (i < to && s[i] == '-') ++i;
    size_t digits = 0;
    while (i < to && std::isdigit(static_cast<unsigned char>(s[i])) != 0) ++i, ++digits;
    if (digits == 0) return false;
    if (i == to) return true;
    if (s[i] != ',') return false;
    ++i;
  }
}
}  // namespace

void EnsureCatalogue() { (void)g_sql.GetResult(); }

bool IsGuardIdText(const std::string& text) {
  std::string t = text;
  if (t.compare(0, 4, " in ") == 0) t = t.substr(4);
  if (t.size() < 2 || t.front() != '(' || t.back() != ')') return false;
  const std::string table = "( select id from tmp_3rdNeId_";
  if (t.compare(0, table.size(), table) == 0) {
    size_t i = table.size();
    size_t digits = 0;
    while (i < t.size() - 1 && std::isdigit(static_cast<unsigned char>(t[i])) != 0) ++i, ++digits;
    return digits > 0 && i == t.size() - 1;
  }
  return IsDecimalList(t, 1, t.size() - 1);
}

dao::CExecStatus RunJoined(dao::CSqlSession& s, const std::string& name, const std::string& key,
                           const std::string& part, int kind, dao::CExecResult& result) {
  dao::CExecStatus st;
  if (!IsGuardIdText(part)) {
    st.SetError(-1, "refused id text for " + name);
    return st;
  }
  std::map<std::string, std::string> p{{key, part}};
  std::string sql;
  st = s.JoinAnySql(name, p, sql);
  if (!st.IsOK()) return st;
  return s.ExecSql_OnlyForFrame(name, kind, sql, dao::no_param, result);
}

}  // namespace outlander_db
