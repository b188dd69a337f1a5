// Evaluating a filter against one row, and the item lists of list values.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <vector>

#include "CRowFilter.h"
#include "RowFilterText.h"
#include "TallysheetLog.h"

using namespace rowfilter;

// Drops one outer pair of parentheses, then cuts at separators outside quotes. For  (a,"b,c",3)
// the item  "b,c"  starts with a quote, so the search begins at its closing quote and finds the
// comma before 3.
std::list<std::string> CRowFilter::getStrs(const std::string& text, const std::string& separator) {
  std::list<std::string> items;
  if (text.empty()) {
    ns_tallysheet::LogInfo("received an EMPTY STRING in method getStrs", "getStrs", __LINE__);
    return items;
  }
  std::string rest = Trim(text);
  if (!rest.empty() && rest.front() == '(') rest.erase(0, 1);
  if (!rest.empty() && rest.back() == ')') rest.pop_back();
  rest = Trim(rest);
  for (;;) {
    size_t from = 0;
    bool quoted = !rest.empty() && rest[0] == '"';
    if (quoted) {
      size_t close = rest.find('"', 1);
      from = close == std::string::npos ? 0 : close;
    }
    size_t sep = rest.find(separator, from);
    if (sep == std::string::npos || separator.empty()) {
      if (quoted) {
        size_t close = rest.find('"', 1);
        // Text after the closing quote of the last item is cut off, and a last item whose quote
        // never closes is dropped.
        rest = close == std::string::npos ? std::string() : rest.substr(0, close + 1);
      }
      break;
    }
    items.push_back(Trim(rest.substr(0, sep)));
    rest = Trim(rest.substr(sep + separator.size()));
  }
  // A blank last item is left out, but a blank one between separators is kept:  a,,b  gives three
  // items,  a,b,  gives two.
  if (!Trim(rest).empty()) items.push_back(Trim(rest));
  return items;
}

namespace {

bool IsTrue(const std::string& t) { return t == "true" || t == "TRUE"; }
const char* TruthText(bool b) { return b ? "true" : "false"; }

// <0, 0, >0 as L compares with R numerically: real numbers when L holds a
// ".", else the low 32 bits of base-10 integers.
int NumericCompare(const std::string& l, const std::string& r) {
  // The left text alone selects the mode. "5.0" against "5" compares as real numbers; "5" against
  // "5.7" compares as integers, where parsing stops at the point, and gives equal.
  if (l.find('.') != std::string::npos) {
    double a = std::strtod(l.c_str(), nullptr), b = std::strtod(r.c_str(), nullptr);
    return a < b ? -1 : (a > b ? 1 : 0);
  }
  // Values beyond 32 bits wrap: 4294967297 compares as 1.
  int32_t a = static_cast<int32_t>(std::strtoll(l.c_str(), nullptr, 10));
  int32_t b = static_cast<int32_t>(std::strtoll(r.c_str(), nullptr, 10));
  return a < b ? -1 : (a > b ? 1 : 0);
}

// The left operand decides between numbers and bytes: "10" is greater than "9", while "b10" is
// less than "b9".
int Compare(const std::string& l, const std::string& r) {
  if (IsNumber(l)) return NumericCompare(l, r);
  int c = std::strcmp(l.c_str(), r.c_str());
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// SQL Server style LIKE: "%" any run, "_" any byte, "[x]" the byte x.
bool Like(const std::string& text, const std::string& pattern) {
  struct Piece {
    int kind;  // 0 literal, 1 any byte, 2 any run
    char c;
  };
  std::vector<Piece> p;
  for (size_t i = 0; i < pattern.size(); ++i) {
    char c = pattern[i];
    if (c == '%') {
      p.push_back({2, 0});
    } else if (c == '_') {
      // Brackets around exactly one byte make it literal, so  [%]  matches a percent sign; any
      // other  [  stands for itself.
      p.push_back({1, 0});
    } else if (c == '[' && i + 2 < pattern.size() && pattern[i + 2] == ']') {
      p.push_back({0, pattern[i + 1]});
      i += 2;
    } else {
      p.push_back({0, c});
    }
  }
  // match[j]: the first j pieces match the text read so far.
  std::vector<char> match(p.size() + 1, 0), next(p.size() + 1, 0);
  match[0] = 1;
  // Leading "%" pieces already match the empty text.
  for (size_t j = 0; j < p.size(); ++j) match[j + 1] = match[j] && p[j].kind == 2;
  // Tracks every pattern prefix at once, so there is no backtracking. With "ab" and "a%", match
  // goes from 1,0,0 to 0,1,1 after "a" and to 0,0,1 after "b"; the last entry is the answer.
  for (char t : text) {
    next[0] = 0;
    for (size_t j = 0; j < p.size(); ++j) {
      if (p[j].kind == 2) {
        // A run either stays empty (next[j]) or takes this byte too (match[j + 1]). next[j] must
        // be computed first, hence the ascending order.
        next[j + 1] = next[j] || match[j + 1];
      } else {
        next[j + 1] = match[j] && (p[j].kind == 1 || p[j].c == t);
      }
    }
    match.swap(next);
  }
  return match[p.size()] != 0;
}

bool Negative(const std::string& op) { return Lower(op).find("not") != std::string::npos; }

// Conditions return "true" or "false" as text, so the result of one comparison can serve as an
// operand of and, or and not.
std::string CompareTexts(const std::string& op, const std::string& l, const std::string& rIn) {
  std::string r = Unquote(rIn);
  std::string o = Lower(op);
  if (o == "and") return TruthText(IsTrue(l) && IsTrue(r));
  if (o == "or") return TruthText(IsTrue(l) || IsTrue(r));
  // The parser hangs the operand of "not" on the right, so the left text is not consulted.
  if (o == "not") return TruthText(!IsTrue(r));
  if (o == ">") return TruthText(Compare(l, r) > 0);
  if (o == "<") return TruthText(Compare(l, r) < 0);
  if (o == ">=") return TruthText(Compare(l, r) >= 0);
  if (o == "<=") return TruthText(Compare(l, r) <= 0);
  // Equality compares text, unlike the ordering operators: "5" = "5.0" is false, although both >=
  // and <= hold for the pair.
  if (o == "=") return TruthText(l == r);
  if (o == "<>") return TruthText(l != r);
  if (BetweenPair().match(op)) {
    std::list<std::string> items = CRowFilter::getStrs(r, ",");
    // A range without two bounds is false for "not between" as well. Further items are ignored,
    // and both bounds are inclusive.
    if (items.size() < 2) return TruthText(false);
    std::string lo = items.front(), hi = *std::next(items.begin());
    bool in;
    if (IsNumber(l)) {
      in = NumericCompare(l, lo) >= 0 && NumericCompare(l, hi) <= 0;
    } else {
      in = std::strcmp(l.c_str(), Unquote(lo).c_str()) >= 0 && std::strcmp(l.c_str(), Unquote(hi).c_str()) <= 0;
    }
    return TruthText(Negative(op) ? !in : in);
  }
  if (InPair().match(op)) {
    bool found = false;
    bool number = IsNumber(l);
    for (const std::string& item : CRowFilter::getStrs(r, ",")) {
      if (number ? NumericCompare(l, item) == 0 : Unquote(item) == l) {
        found = true;
        break;
      }
    }
    return TruthText(Negative(op) ? !found : found);
  }
  if (LikePair().match(op)) {
    bool m = Like(l, r);
    return TruthText(Negative(op) ? !m : m);
  }
  if (IsNullPair().match(op)) return TruthText(Negative(op) ? !l.empty() : l.empty());
  return TruthText(false);
}

std::string Evaluate(const CExpressionTreeNode* node, const std::map<std::string, std::string>& row);

std::string OperandText(const CExpressionTreeNode* n, const std::map<std::string, std::string>& row) {
  if (n == nullptr) return std::string();
  switch (n->m_nKind) {
    case CExpressionTreeNode::LOGICAL:
    case CExpressionTreeNode::COMPARISON:
      return Evaluate(n, row);
    case CExpressionTreeNode::ATTRIBUTE: {
      auto it = row.find(n->m_strText);
      // An attribute missing from the row yields its own name. That is also how an unquoted word
      // on the right, as in  state = up , compares as plain text.
      return it != row.end() ? it->second : n->m_strText;
    }
    default:
      return n->m_strText;
  }
}

std::string Evaluate(const CExpressionTreeNode* node, const std::map<std::string, std::string>& row) {
  return CompareTexts(node->m_strText, OperandText(node->m_pLeft, row), OperandText(node->m_pRight, row));
}

}  // namespace

bool CRowFilter::matchRowData(const std::map<std::string, std::string>& row) {
  // A filter that did not parse matches no row.
  if (m_pRoot == nullptr) return false;
  return IsTrue(Evaluate(m_pRoot, row));
}
