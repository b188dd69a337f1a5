// Row filters from arbitrary bytes: parsing, evaluation, both translations
// and copying must neither crash nor leak, and every translation that
// succeeds must keep filter text inside literals.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "CDefaultRowFilter.h"

namespace {

// Outside single-quoted literals the SQL holds only identifiers, numbers,
// operators, parentheses, commas and blanks.
void CheckSql(const std::string& sql) {
  bool inLiteral = false;
  for (size_t i = 0; i < sql.size(); ++i) {
    char c = sql[i];
    if (c == '\'') {
      if (inLiteral && i + 1 < sql.size() && sql[i + 1] == '\'') {
        ++i;
        continue;
      }
      inLiteral = !inLiteral;
      continue;
    }
    if (inLiteral) continue;
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '.' ||
              c == ' ' || c == '(' || c == ')' || c == ',' || c == '<' || c == '>' || c == '=' || c == '+' || c == '-';
    if (!ok) std::abort();
    if (c == '-' && i + 1 < sql.size() && sql[i + 1] == '-') std::abort();  // a comment
  }
  if (inLiteral) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  CDefaultRowFilter f(text, {"neName", "a"});
  f.matchRowData({{"a", "1"}, {"neName", "x"}, {"b", ""}});
  std::string sql;
  if (f.getSQLExp(sql) == 0) CheckSql(sql);
  if (f.getSQLExp({{"a", "col_a"}, {"b", "col_b"}}, sql) == 0) CheckSql(sql);
  if (f.getNEIdSQLExp("a", "c", sql) == 0) CheckSql(sql);
  CDefaultRowFilter copy(f);
  copy = f;
  copy.matchRowData({});
  return 0;
}
