// Fitting a query description's statement to one request: filter terms
// filled in or removed, long value lists moved into the window's table,
// the order clause from the request's sort parameters.
#include <boost/regex.hpp>
#include <cctype>
#include <cstdlib>

#include "DaoSession.h"
#include "PlinthDb.h"
#include "ZETOCommonUtils.h"
#include "quillet.h"
#include "questor_target.h"
#include "kld_frame_temptablemgr.h"

namespace Questor {

namespace {

constexpr size_t kMaxInlineList = 100;

// The text of a scalar parameter; false for nodes that hold no scalar.
bool ScalarText(Plinth::CParaSet& node, std::string& out) {
  int t = node.type();
  if (t != Plinth::CParaSet::VT_INT && t != Plinth::CParaSet::VT_DOUBLE && t != Plinth::CParaSet::VT_STRING)
    return false;
  const char* s = node.asString();
  if (s == nullptr) return false;
  out = s;
  return true;
}

// An element of a long list as the integer the window's table stores: a
// text element is read as a 64-bit number (the node's own integer reading
// would cut ids beyond 32 bits), a double as its integer part (the node's
// integer reading gives -1 for it), an integer as it is.
long long ListInteger(Plinth::CParaSet& node) {
  if (node.type() == Plinth::CParaSet::VT_DOUBLE) return static_cast<long long>(node.asDouble());
  if (node.type() != Plinth::CParaSet::VT_STRING) return node.asInt();
  const char* s = node.asString();
  return s != nullptr ? std::strtoll(s, nullptr, 10) : 0;
}

std::string DoubleQuotes(const std::string& text) { return ZETOCommonUtils::transDBUpdateString(text); }

// One value in a position outside the description's quotes: kept only when
// it is a literal that cannot leave its place.
bool UnquotedValue(const std::string& text, std::string& out) {
  if (CSQLMake::IsNumericLiteral(text) || CSQLMake::IsQuotedLiteral(text)) {
    out = text;
    return true;
  }
  return false;
}

// A value holding "@@" and a digit would be taken for a sub-select's
// placeholder when the pieces are merged, and the sub-select written into
// the middle of the value.
bool HoldsPlaceholder(const std::string& text) {
  static const boost::regex re("@@\\d");
  return boost::regex_search(text, re);
}

// The substituted text of the parameter at path; false removes the term.
bool Substitute(Plinth::CParaSet& node, bool quoted, const KLDQueryClientHandle& owner, std::string& out) {
  if (node.type() == Plinth::CParaSet::VT_ARRAY) {
    const int n = node.count() > 0 ? node.count() : 0;
    if (static_cast<size_t>(n) > kMaxInlineList) {
      // Long lists go into the window's table as integers; only the table's
      // name reaches the statement.
      std::vector<long long> values;
      for (int i = 0; i < n; ++i) values.push_back(ListInteger(node[i]));
      std::string table;
      CTmpTablePrc::CreateTmpTable(owner, table);
      CSQLMake::BigRecordNumDo(table, values);
      out = "select tem_0 from " + table + " ";
      return true;
    }
    std::vector<std::string> texts;
    for (int i = 0; i < n; ++i) {
      std::string t;
      if (!ScalarText(node[i], t) || HoldsPlaceholder(t)) return false;
      texts.push_back(t);
    }
    out.clear();
    for (size_t i = 0; i < texts.size(); ++i) {
      std::string v;
      if (quoted) {
        v = DoubleQuotes(texts[i]);
      } else if (!UnquotedValue(texts[i], v)) {
        return false;
      }
      if (i > 0) out += ", ";
      out += v;
    }
    return true;
  }
  std::string t;
  if (!ScalarText(node, t) || HoldsPlaceholder(t)) return false;
  if (quoted) {
    out = DoubleQuotes(t);
    return true;
  }
  return UnquotedValue(t, out);
}

// The text before the parameter ends inside the description's own quotes.
bool EndsInQuote(const std::string& head) {
  size_t n = head.size();
  if (n > 0 && head[n - 1] == '\'') return true;
  return n > 1 && head[n - 1] == '%' && head[n - 2] == '\'';
}

// The closing parentheses a removed term carries beyond its own openings:
// they close an enclosing sub-select and stay in the statement.
std::string UnmatchedClosers(const std::string& term) {
  int depth = 0, extra = 0;
  bool inQuote = false;
  for (char c : term) {
    if (c == '\'') inQuote = !inQuote;
    if (inQuote) continue;
    if (c == '(') ++depth;
    if (c == ')') {
      if (depth > 0) --depth;
      else ++extra;
    }
  }
  return std::string(static_cast<size_t>(extra), ')');
}

void KeepClosers(std::string& rebuilt, const std::string& term) {
  std::string closers = UnmatchedClosers(term);
  if (closers.empty()) return;
  if (rebuilt.empty()) rebuilt = closers;
  else rebuilt += closers;
}

// The first " order " of a fitted piece outside its quoted literals: a
// value in quotes may hold the word and is never cut.
size_t OrderOutsideQuotes(const std::string& piece) {
  static const std::string order = " order ";
  bool inQuote = false;
  for (size_t i = 0; i < piece.size(); ++i) {
    if (piece[i] == '\'') {
      inQuote = !inQuote;
    } else if (!inQuote && piece.compare(i, order.size(), order) == 0) {
      return i;
    }
  }
  return std::string::npos;
}

}  // namespace

bool CSQLMake::IsNumericLiteral(const std::string& text) {
  static const boost::regex re("^-?[0-9]+(\\.[0-9]+)?$");
  return boost::regex_match(text, re);
}

bool CSQLMake::IsQuotedLiteral(const std::string& text) {
  if (text.size() < 2 || text.front() != '\'' || text.back() != '\'') return false;
  // Inside: no quote that is not doubled.
  for (size_t i = 1; i + 1 < text.size(); ++i) {
    if (text[i] != '\'') continue;
    if (i + 2 < text.size() && text[i + 1] == '\'') {
      ++i;
      continue;
    }
    return false;
  }
  return true;
}

bool CSQLMake::IsSortExpression(const std::string& text) {
  static const boost::regex re("^[\\w.]+$");
  return !text.empty() && boost::regex_match(text, re);
}

int CSQLMake::toolcutstringby(std::list<std::string>& out, const std::string& text, const std::string& sep) {
  out.clear();
  if (text.empty() || sep.empty()) {
    if (!text.empty()) out.push_back(text);
    return 1;
  }
  size_t pos = 0;
  for (;;) {
    size_t at = text.find(sep, pos);
    if (at == std::string::npos) {
      out.push_back(text.substr(pos));
      return 1;
    }
    out.push_back(text.substr(pos, at - pos));
    pos = at + sep.size();
    if (pos >= text.size()) return 0;
  }
}

int CSQLMake::procAndOr(Plinth::CParaSet& in, std::string& rebuilt, const std::string& term,
                        const KLDQueryClientHandle& owner) {
  const std::string joiner = rebuilt.empty() ? "" : " and";
  if (term.find('#') == std::string::npos) {
    rebuilt += rebuilt.empty() ? " " + term : " and" + term;
    return 0;
  }
  static const boost::regex re("^([\"\\w\\s'%=(<>.)\\d,]*)#([\\w.]+)([%')\\s]*[\\w\\s@]*)$");
  boost::smatch m;
  if (!boost::regex_match(term, m, re)) {
    KeepClosers(rebuilt, term);
    return 0;
  }
  std::string head = m[1].str(), path = m[2].str(), tail = m[3].str();
  Plinth::CParaSet* node = in.find(path);
  std::string value;
  if (node == nullptr || node->isNull() || !Substitute(*node, EndsInQuote(head), owner, value)) {
    KeepClosers(rebuilt, term);
    return 0;
  }
  rebuilt += joiner + head + value + tail;
  return 0;
}

int CSQLMake::MakeFilter(std::string& cond, Plinth::CParaSet& in, const KLDQueryClientHandle& owner) {
  std::list<std::string> terms;
  toolcutstringby(terms, cond, " and");
  std::string rebuilt;
  for (const auto& t : terms) procAndOr(in, rebuilt, t, owner);
  cond = rebuilt;
  return 0;
}

int CSQLMake::MakeOnFilter(std::string& text, Plinth::CParaSet& in, const KLDQueryClientHandle& owner) {
  size_t on = text.find(" on ");
  std::string remainder;
  bool hadOn = false;
  if (on != std::string::npos) {
    remainder = text.substr(on + 4);
    MakeOnFilter(remainder, in, owner);
    text = text.substr(0, on);
    hadOn = true;
  }
  size_t hash = text.rfind('#');
  if (hash != std::string::npos) {
    size_t blank = text.find(' ', hash);
    std::string part = blank == std::string::npos ? text : text.substr(0, blank);
    std::string rest = blank == std::string::npos ? std::string() : text.substr(blank);
    MakeFilter(part, in, owner);
    text = part + rest;
  }
  if (hadOn && !remainder.empty()) text += remainder.find('=') != std::string::npos ? " on " + remainder : remainder;
  return 0;
}

int CSQLMake::MakeSqlFit(std::string& piece, Plinth::CParaSet& in, const KLDQueryClientHandle& owner, bool outer) {
  size_t where = piece.find("where");
  if (where == std::string::npos) return 0;
  std::string head = piece.substr(0, where);
  size_t on = head.find("on");
  if (on != std::string::npos) {
    std::string join = head.substr(on + 2);
    head = head.substr(0, on);
    MakeOnFilter(join, in, owner);
    if (!join.empty()) head += "on" + join;
  }
  std::string tail = piece.substr(where + 5);
  MakeFilter(tail, in, owner);
  if (!tail.empty() && tail != ")")
    piece = head + "where" + tail;
  else
    piece = head + tail;
  size_t order = OrderOutsideQuotes(piece);
  if (order != std::string::npos) piece = piece.substr(0, order);
  Plinth::CParaSet* field = in.find("sort.strFild");
  Plinth::CParaSet* dir = in.find("sort.iOrder");
  std::string expr;
  if (outer && field != nullptr && dir != nullptr && !dir->isNull() && ScalarText(*field, expr) &&
      IsSortExpression(expr))
    piece += " order by " + expr + (dir->asInt() == 2 ? " ASC" : " DESC");
  return 0;
}

void CSQLMake::SplitSql(std::string& sql, std::vector<std::string>& pieces) {
  static const boost::regex re("\\(select[\\w\\s='<>!#,.@]*\\)");
  int counter = -1;
  for (;;) {
    boost::smatch m;
    if (!boost::regex_search(sql, m, re)) {
      pieces.push_back(sql);
      return;
    }
    std::string found = m[0].str();
    pieces.push_back(found);
    ++counter;
    size_t at = sql.find(found);
    sql.replace(at, found.size(), "@@" + std::to_string(counter));
  }
}

void CSQLMake::MergeSql(std::string& sql, std::vector<std::string>& pieces) {
  static const boost::regex re("@@([\\d]+)");
  for (size_t i = 0; i < pieces.size(); ++i) {
    std::string& p = pieces[i];
    boost::smatch m;
    while (boost::regex_search(p, m, re)) {
      size_t n = std::stoul(m[1].str());
      if (n >= i) break;  // only earlier pieces are placeholders
      std::string ph = m[0].str();
      p.replace(p.find(ph), ph.size(), pieces[n]);
    }
  }
  sql = pieces.empty() ? std::string() : pieces.back();
}

int CSQLMake::DoSqlFit(std::string& sql, Plinth::CParaSet& in, const KLDQueryClientHandle& owner) {
  std::vector<std::string> pieces;
  SplitSql(sql, pieces);
  for (size_t i = 0; i < pieces.size(); ++i) MakeSqlFit(pieces[i], in, owner, i + 1 == pieces.size());
  MergeSql(sql, pieces);
  return 0;
}

int CSQLMake::BigRecordNumDo(std::string& table, const std::vector<long long>& values) {
  if (values.empty()) return 0;
  // The statements run only in the named-statement mode; without it they
  // do nothing and report success.
  if (!IsEnableXDAOCode()) return 0;
  dao::CParamSet p;
  dao::CSqlSession s;
  dao::CExecStatus st;
  if (values.size() == 1) {
    p.Set("in_vctPara_0_asInt", dao::CParamValue(dao::CDbValue::Int(values[0])));
    p.Set("strTableName", dao::CParamValue(dao::CDbValue::Text(table)));
    st = s.Insert("Questor::CSQLMakeDAO::BigRecordNumDo__WrapSql", p);
  } else {
    std::vector<dao::CDbValue> ints;
    ints.reserve(values.size());
    for (long long v : values) ints.push_back(dao::CDbValue::Int(v));
    p.Set("strTableName", dao::CParamValue(dao::CDbValue::Text(table)));
    p.Set("oBVector", dao::CParamValue::List(std::move(ints)));
    st = s.Insert("Questor::CSQLMakeDAO::BigRecordNumDo__WrapSql_2", p);
  }
  return Plinth::GetDBErrCode(st, nullptr) == 0 ? 0 : 0x42000001;
}

}  // namespace Questor
