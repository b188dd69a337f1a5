// Client filter conditions rendered into a where-clause, with LIKE patterns
// escaped for the database kind.
#include <cctype>

#include "InvQueryKind.h"
#include "PlinthDb.h"
#include "SatchelUtil.h"
#include "Siteledger.h"
#include "asninv_slidewindow.h"

namespace {

// Turns a client's filter conditions into the text of a where-clause. GenerateQuerySQLForKind lets
// ConditionForKind render each condition and joins the pieces with "and"; one refused condition
// fails the whole list. A column name must pass a character check because it goes into the SQL
// bare, while a text value is quoted and, for "like", has its wildcards translated. Three outer
// functions supply the database kind from Plinth::GetDbType().
const char* OperatorText(long long op) {
  // ConditionForKind tests for code 3 on its own to switch the pattern escaping on, so a
  // renumbering must change both places.
  switch (op) {
    case 0:
      return ">";
    case 1:
      return "<";
    case 2:
      return "=";
    case 3:
      return "like";
    case 4:
      return "!=";
    case 5:
      return ">=";
    case 6:
      return "<=";
    default:
      return nullptr;
  }
}

// The casts matter: isspace is undefined for negative char values. A text of blanks only ends with
// b equal to e and gives an empty string.
std::string TrimBlanks(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
  return s.substr(b, e - b);
}

// Quotes, blanks, dots and brackets are refused, so a qualified name such as "t.name" does not
// pass either.
bool PlainName(const std::string& name) {
  if (name.empty()) return false;
  for (char c : name)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') return false;
  return true;
}

// Kinds whose LIKE takes the backslash rule: SQLite needs the escape character
// named, PostgreSQL takes the same clause.
bool BackslashKind(int kind) { return kind == Plinth::DBKIND_SQLITE || kind == Plinth::DBKIND_POSTGRESQL; }

}  // namespace

namespace siteledger {

void EscapeLikeForKind(std::string& result, const std::string* value, int kind) {
  // The result is cleared before the value is read, so both must not be the same string.
  result.clear();
  if (value == nullptr) return;
  result = *value;
  if (BackslashKind(kind)) {
    // The backslash goes first, or the ones added below would be doubled too. The star goes last,
    // or its "%" would be escaped: "50%*" becomes "50\%%".
    InvReplaceAll(result, "\\", "\\\\");
    InvReplaceAll(result, "_", "\\_");
    InvReplaceAll(result, "%", "\\%");
    InvReplaceAll(result, "*", "%");
  } else if (kind == Plinth::DBKIND_1) {
    // Both brackets are replaced in one pass because each replacement contains brackets itself:
    // "[x]" becomes "[[]x[]]". Two separate passes would alter the first one's output.
    if (!InvReplace2All(result, "[", "[[]", "]", "[]]")) SiteLog(2, "Call Function[InvReplace2All] failed!");
    InvReplaceAll(result, "_", "[_]");
    InvReplaceAll(result, "%", "[%]");
    // Comes after the escaping of "_", so that "a_?" gives "a[_]_": a literal underscore, then any
    // one character.
    InvReplaceAll(result, "?", "_");
    InvReplaceAll(result, "*", "%");
  } else if (kind == Plinth::DBKIND_0) {
    InvReplaceAll(result, "[", "[[]");
    InvReplaceAll(result, "_", "[_]");
    InvReplaceAll(result, "%", "[%]");
    InvReplaceAll(result, "?", "_");
    InvReplaceAll(result, "*", "%");
  }
}

// Appends to the text, and a refusal may leave a half-written condition in it, so callers must
// discard the text on false.
bool ConditionForKind(const asninv_slidewindow::AsnDmfCommonFilterCondition* c, std::string& text, int kind) {
  if (c == nullptr) return false;
  const std::string raw = c->strField.str();
  const std::string column = TrimBlanks(raw);
  if (!ns_satchel::UMIsValidColName(raw) || !PlainName(column)) {
    SiteLog(1, "The strField is invalid!");
    return false;
  }
  text += column;
  // Only the first value of the list is used; an empty list refuses the condition.
  const asninv_slidewindow::AsnDmfUnionParaValue* v = c->plstValue.First();
  if (v == nullptr) return false;
  const char* op = OperatorText(c->iOper.Value());
  if (op == nullptr) return false;
  text += std::string(" ") + op + " ";
  const bool like = c->iOper.Value() == 3;
  switch (v->choiceId) {
    case asninv_slidewindow::AsnDmfUnionParaValue::intValCid:
      if (v->intVal == nullptr) return false;
      text += std::to_string(v->intVal->Value());
      return true;
    case asninv_slidewindow::AsnDmfUnionParaValue::strIValCid: {
      if (v->strIVal == nullptr) {
        SiteLog(1, "The pointer pValue->strIVal is null!");
        return false;
      }
      std::string value = v->strIVal->str();
      if (like) {
        std::string escaped;
        EscapeLikeForKind(escaped, &value, kind);
        value = escaped;
      }
      std::string literal = value;
      // Doubling the quote keeps it inside the literal: "it's" is written as 'it''s'.
      InvReplaceAll(literal, "'", "''");
      text += "'" + literal + "'";
      if (like && BackslashKind(kind)) text += " escape '\\'";
      // A client's lone "*" has become "%", which NULL does not match, so rows with NULL are
      // added. The brackets keep this "or" from mixing with the joining "and"s. They enclose the
      // whole text, which should therefore hold just this condition.
      if (value == "%") text = " ( " + text + " or " + column + " is NULL " + " ) ";
      return true;
    }
    default:
      return false;
  }
}

int GenerateQuerySQLForKind(const asninv_slidewindow::AsnDmfCommonFilterConditionList* list, std::string& sql,
                            int kind) {
  // No conditions means no where-clause: the SQL stays as it is and the call succeeds.
  if (list == nullptr || list->Count() < 1) return 0;
  std::string clause = " where";
  for (unsigned long i = 0; i < list->Count(); ++i) {
    std::string piece = " ";
    if (!ConditionForKind(list->At(i), piece, kind)) {
      SiteLog(1, "Call InvGetConditionString return false!");
      return static_cast<int>(INV_ERR_CONDITION);
    }
    clause += piece + " and";
  }
  // Cuts the last " and", four characters: " where a = 1 and b = 2 and" loses its tail. The loop
  // ran at least once, so the tail is there.
  clause.resize(clause.size() - 4);
  // Reached only when all conditions were rendered; on an error the caller's SQL is unchanged.
  sql += clause;
  return 0;
}

}  // namespace siteledger

int InvGenerateQuerySQL(const asninv_slidewindow::AsnDmfCommonFilterConditionList* conditions, std::string& sql) {
  return siteledger::GenerateQuerySQLForKind(conditions, sql, Plinth::GetDbType());
}

bool InvGetConditionString(const asninv_slidewindow::AsnDmfCommonFilterCondition* condition, std::string& text) {
  return siteledger::ConditionForKind(condition, text, Plinth::GetDbType());
}

void InvEscapeLikeValue(std::string& result, const std::string* value) {
  siteledger::EscapeLikeForKind(result, value, Plinth::GetDbType());
}

bool InvReplaceAll(std::string& text, const std::string& pattern, const std::string& replacement) {
  // An empty pattern would be found at every position, and the loop would not end.
  if (pattern.empty()) return false;
  size_t at = text.find(pattern, 0);
  while (at != std::string::npos) {
    text.replace(at, pattern.size(), replacement);
    // The search resumes behind the inserted text, so a replacement may contain the pattern, as
    // "\\" does for "\".
    at = text.find(pattern, at + replacement.size());
  }
  return true;
}

bool InvReplace2All(std::string& text, const std::string& a, const std::string& ra, const std::string& b,
                    const std::string& rb) {
  // If one pattern contained the other, both could match at the same place; such pairs are refused
  // with the text untouched.
  if (a.empty() || b.empty() || a.find(b) != std::string::npos || b.find(a) != std::string::npos) return false;
  size_t pos = 0;
  for (;;) {
    const size_t pa = text.find(a, pos), pb = text.find(b, pos);
    if (pa == std::string::npos && pb == std::string::npos) return true;
    // The leftmost match is taken, and pos then skips its replacement, so inserted text is never
    // matched again.
    if (pb == std::string::npos || (pa != std::string::npos && pa < pb)) {
      text.replace(pa, a.size(), ra);
      pos = pa + ra.size();
    } else {
      text.replace(pb, b.size(), rb);
      pos = pb + rb.size();
    }
  }
}

// Nothing is trimmed here, so a name with a blank at either end is refused.
bool InvIsValidColName(const std::string& name) { return ns_satchel::UMIsValidColName(name) && PlainName(name); }
