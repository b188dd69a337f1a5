/*
 * Classifies pieces of row-filter text: logical words, comparison operators, numbers and quoted
 * values. The operator tests first lower the text and trim, collapse or remove its blanks, so that
 * spelling variants meet one fixed form. The operator pairs are shared constants built on first
 * use, and IsOperator runs its collapsed text through them with MultipleMeaning::match.
 */
#include "RowFilterText.h"

#include "StringUtils.h"

namespace rowfilter {

std::string Trim(const std::string& text) { return trim(text); }
std::string Lower(const std::string& text) { return toLower(text); }

std::string Collapse(const std::string& text) {
  std::string out;
  bool blank = false;
  for (char c : toLower(text)) {
    if (c == ' ' || c == '\t') {
      if (!blank) out += ' ';
      blank = true;
    } else {
      out += c;
      blank = false;
    }
  }
  return out;
}

std::string RemoveBlanks(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c != ' ' && c != '\t') out += c;
  }
  return out;
}

const MultipleMeaning& BetweenPair() {
  static const MultipleMeaning m("between", "not between");
  return m;
}
const MultipleMeaning& InPair() {
  static const MultipleMeaning m("in", "not in");
  return m;
}
const MultipleMeaning& LikePair() {
  static const MultipleMeaning m("like", "not like");
  return m;
}
const MultipleMeaning& IsNullPair() {
  static const MultipleMeaning m("is null", "is not null");
  return m;
}

bool IsLogical(const std::string& text) {
  std::string l = toLower(text);
  return l == "and" || l == "or" || l == "not";
}

bool IsComparisonSymbol(const std::string& text) {
  // Blanks inside a symbol do not count either: "> =" is taken as ">=".
  std::string s = RemoveBlanks(toLower(text));
  return s == ">" || s == ">=" || s == "<" || s == "<=" || s == "=" || s == "<>";
}

bool IsOperator(const std::string& raw) {
  // Blanks that a growing keyword token took at its end do not count.
  std::string text = trim(raw);
  if (text.empty()) return false;
  if (IsComparisonSymbol(text)) return true;
  std::string c = Collapse(text);
  for (const MultipleMeaning* m : {&BetweenPair(), &InPair(), &LikePair(), &IsNullPair()}) {
    if (m->match(c)) return true;
  }
  return false;
}

// Tells whether more text could still extend the operator. ">" may grow into ">=", and a beginning
// of "is null" or "is not null", such as "is n", counts too. So do the two complete forms and an
// empty text, since each is a prefix in the sense of compare.
bool IsIncompleteOperator(const std::string& text) {
  std::string l = toLower(text);
  std::string r = (!l.empty() && (l[0] == '>' || l[0] == '<')) ? RemoveBlanks(l) : Collapse(l);
  if (r == ">" || r == "<") return true;
  return std::string("is null").compare(0, r.size(), r) == 0 || std::string("is not null").compare(0, r.size(), r) == 0;
}

bool StartsWithLetter(const std::string& text) {
  std::string t = trim(text);
  if (t.empty()) return false;
  char c = t[0];
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// An empty text, a lone sign and a lone dot pass as well; a caller that needs a digit must test
// for it.
bool IsNumber(const std::string& text) {
  bool dot = false;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c >= '0' && c <= '9') continue;
    if (i == 0 && (c == '+' || c == '-')) continue;
    if (c == '.' && !dot) {
      dot = true;
      continue;
    }
    return false;
  }
  return true;
}

bool IsQuoted(const std::string& text) { return text.size() >= 2 && text.front() == '"' && text.back() == '"'; }

std::string Unquote(const std::string& text) { return IsQuoted(text) ? text.substr(1, text.size() - 2) : text; }

}  // namespace rowfilter

// The positive form must match exactly, so callers lower the text first, as IsOperator does; the
// negative form is trimmed and lowered here.
bool MultipleMeaning::match(const std::string& text) const {
  return text == m_strPositive || trim(toLower(text)) == m_strNegative;
}
