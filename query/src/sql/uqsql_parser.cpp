// The keyword parser of the statement model: statements, select lists,
// single columns, ORDER BY lists and the table references of FROM texts.
// Every search runs over a masked lower copy of the text in which the
// characters of string literals and quoted names are replaced, so keywords,
// commas, blanks and parentheses inside them never count; pieces are cut
// from the text itself at the same positions. All positions are offsets
// into one text (nothing is copied per token), so long texts parse in
// linear time, and nesting is bounded.

#include <cstring>

#include "kld_uqsql.h"

namespace Questor {

namespace {

constexpr char kMasked = '\x01';

bool IsTrimmed(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string Trim(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && IsTrimmed(s[b])) ++b;
  while (e > b && IsTrimmed(s[e - 1])) --e;
  return s.substr(b, e - b);
}

char LowerBlank(char c) {
  if (c == '\t' || c == '\r' || c == '\n') return ' ';
  if (c >= 'A' && c <= 'Z') return static_cast<char>(c - 'A' + 'a');
  return c;
}

// The text with tabs, line feeds and carriage returns as blanks, trimmed.
std::string WorkText(const std::string& text) {
  std::string w = Trim(text);
  for (char& c : w)
    if (c == '\t' || c == '\r' || c == '\n') c = ' ';
  return w;
}

// Lower copy of a working text with literal and quoted-name characters
// (quotes included) masked. An unterminated literal masks to the end.
std::string Mask(const std::string& w) {
  std::string m(w.size(), ' ');
  char quote = 0;
  for (size_t i = 0; i < w.size(); ++i) {
    char c = w[i];
    if (quote != 0) {
      m[i] = kMasked;
      if (c == quote) {
        if (i + 1 < w.size() && w[i + 1] == quote) {
          m[++i] = kMasked;
        } else {
          quote = 0;
        }
      }
    } else if (c == '\'' || c == '"') {
      quote = c;
      m[i] = kMasked;
    } else {
      m[i] = LowerBlank(c);
    }
  }
  return m;
}

// A statement's working text: comments dropped (one blank each), tabs and
// line breaks as blanks, trimmed. False for a text that is not one
// statement: a ";" outside literals, an unterminated literal or comment.
bool StatementText(const std::string& text, std::string& out) {
  out.clear();
  out.reserve(text.size());
  size_t n = text.size();
  for (size_t i = 0; i < n; ++i) {
    char c = text[i];
    if (c == '\'' || c == '"') {
      size_t j = i + 1;
      bool closed = false;
      while (j < n) {
        if (text[j] == c) {
          if (j + 1 < n && text[j + 1] == c) {
            j += 2;
            continue;
          }
          closed = true;
          break;
        }
        ++j;
      }
      if (!closed) return false;
      out.append(text, i, j + 1 - i);
      i = j;
    } else if (c == '-' && i + 1 < n && text[i + 1] == '-') {
      size_t j = text.find('\n', i);
      out += ' ';
      if (j == std::string::npos) break;
      i = j;
    } else if (c == '/' && i + 1 < n && text[i + 1] == '*') {
      size_t j = text.find("*/", i + 2);
      if (j == std::string::npos) return false;
      out += ' ';
      i = j + 1;
    } else if (c == ';') {
      return false;
    } else {
      out += c;
    }
  }
  out = WorkText(out);
  return true;
}

bool IsJoinKeyword(const std::string& lower) {
  static const char* const kWords[] = {"inner", "left", "right", "full",   "outer",
                                       "loop",  "hash", "merge", "remote", "cross"};
  for (const char* w : kWords)
    if (lower == w) return true;
  return false;
}

// The table references of a FROM text (section "FROM text" of the model).
class CFromParser {
 public:
  CFromParser(const std::string& w, const std::string& m, std::list<std::string>& items)
      : m_w(w), m_m(m), m_n(w.size()), m_items(items) {}

  bool Run() {
    int result = 1;
    while (result != 0 && !Empty()) {
      size_t before = m_pos;
      result = FromItem(0);
      if (result != 0 && !Empty() && m_pos == before) result = 0;  // nothing consumed
    }
    return result != 0;
  }

 private:
  struct Tok {
    size_t b = 0, e = 0;
    bool hasNext = false;
    size_t next = 0;
    std::string lower;
    bool Is(const char* s) const { return lower == s; }
    bool IsEmpty() const { return b == e; }
  };

  bool Empty() const { return m_pos >= m_n; }
  void MakeEmpty() { m_pos = m_n; }
  static bool Delim(char c) { return c == ' ' || c == '(' || c == ')' || c == ','; }

  Tok Read() const {
    Tok t;
    size_t i = m_pos;
    while (i < m_n && m_m[i] == ' ') ++i;
    if (i >= m_n) {
      t.b = t.e = m_n;
      return t;
    }
    t.b = i;
    char c = m_m[i];
    if (c == '(' || c == ')' || c == ',') {
      t.e = i + 1;
    } else {
      size_t j = i;
      while (j < m_n && !Delim(m_m[j])) ++j;
      t.e = j;
    }
    t.lower = m_m.substr(t.b, t.e - t.b);
    size_t k = t.e;
    while (k < m_n && m_m[k] == ' ') ++k;
    t.hasNext = k < m_n;
    t.next = k;
    return t;
  }
  std::string Text(const Tok& t) const { return m_w.substr(t.b, t.e - t.b); }
  void Consume(const Tok& t) { m_pos = t.hasNext ? t.next : m_n; }

  // Skips to the token "join": false when the text ends first.
  bool SkipToJoin(Tok& t) {
    while (!t.Is("join")) {
      if (!t.hasNext) return false;
      Consume(t);
      t = Read();
    }
    return true;
  }

  int FromItem(int depth) {
    if (depth > kMaxFromDepth) return 0;
    Tok t = Read();
    if (!t.Is("(")) {
      if (TableRef() == 0) return 0;
      if (Empty()) return 1;
      t = Read();
      if (t.Is(",")) {
        if (!t.hasNext) return 0;
        Consume(t);
        return 1;
      }
      if (!t.Is("join")) {
        if (!IsJoinKeyword(t.lower)) return 0;
        if (!SkipToJoin(t)) return 0;
      }
      if (Join() == 0) return 0;
      t = Read();
      if (t.Is(",")) {
        if (!t.hasNext) return 0;
        Consume(t);
      }
      return 1;
    }
    if (!t.hasNext) {
      MakeEmpty();
      return 0;
    }
    Consume(t);
    if (FromItem(depth + 1) == 0) return 0;
    t = Read();
    if (!t.Is(")")) return 0;
    if (!t.hasNext) {
      MakeEmpty();
      return 1;
    }
    Consume(t);
    t = Read();
    if (t.Is(",")) {
      if (!t.hasNext) return 0;
      Consume(t);
    }
    return 1;
  }

  static bool StopsTableRef(const Tok& t) {
    return t.Is("with") || t.Is("on") || t.Is("join") || t.Is(",") || t.Is(")") || IsJoinKeyword(t.lower);
  }

  int TableRef() {
    Tok t = Read();
    if (t.IsEmpty()) {
      MakeEmpty();
      return 1;
    }
    std::string item = Text(t);
    if (!t.hasNext) {
      m_items.push_back(item);
      MakeEmpty();
      return 1;
    }
    Consume(t);
    Tok T = Read();
    if (!T.hasNext && !T.Is(")") && !T.Is(",")) {
      m_items.push_back(item + " as " + Text(T));
      MakeEmpty();
      return 1;
    }
    if (T.Is("as")) {
      Consume(T);
      Tok alias = Read();
      m_items.push_back(item + " as " + Text(alias));
      if (!alias.hasNext) {
        MakeEmpty();
        return 1;
      }
      Consume(alias);
      T = Read();
    } else if (StopsTableRef(T)) {
      m_items.push_back(item);
    } else {
      m_items.push_back(item + " as " + Text(T));
      Consume(T);
      T = Read();
    }
    if (T.Is("with")) {
      if (!T.hasNext) {
        MakeEmpty();
        return 0;
      }
      Consume(T);
      size_t close = m_m.find(')', m_pos);
      if (close == std::string::npos) return 0;
      m_pos = close + 1;
      while (m_pos < m_n && m_m[m_pos] == ' ') ++m_pos;
      if (Empty()) return 1;
      T = Read();
    }
    return T.Is(",") || T.Is("on") || T.Is("join") || T.Is(")") || IsJoinKeyword(T.lower) ? 1 : 0;
  }

  // A chain of joins, taken one link at a time.
  int Join() {
    for (;;) {
      Tok t = Read();
      if (!t.Is("join") || !t.hasNext) return 0;
      Consume(t);
      if (TableRef() == 0) return 0;
      t = Read();
      if (t.Is("on")) t = SkipCondition(t);
      // A group's ")" closes it even as the last token; a last "," ends the list.
      if (t.Is(")")) return 1;
      if (!t.hasNext) {
        MakeEmpty();
        return 1;
      }
      if (t.Is(",")) return 1;
      if (IsJoinKeyword(t.lower)) {
        if (!SkipToJoin(t)) return 0;
        continue;
      }
      if (t.Is("join")) continue;
      return 0;
    }
  }

  Tok SkipCondition(Tok t) {
    long depth = 0;
    for (;;) {
      if ((t.Is(")") && depth == 0) || IsJoinKeyword(t.lower) || t.Is(",") || t.Is("join") || !t.hasNext) return t;
      if (t.Is("(")) ++depth;
      if (t.Is(")")) --depth;
      Consume(t);
      t = Read();
    }
  }

  const std::string& m_w;
  const std::string& m_m;
  size_t m_n;
  size_t m_pos = 0;
  std::list<std::string>& m_items;
};

}  // namespace

int SplitSqlList(const std::string& text, std::list<std::string>& items) {
  const std::string m = Mask(text);
  size_t pos = 0, n = text.size();
  while (pos < n) {
    size_t comma = m.find(',', pos);
    if (comma == std::string::npos) {
      items.push_back(Trim(text.substr(pos)));
      break;
    }
    std::string item = text.substr(pos, comma - pos);
    std::string itemMask = m.substr(pos, comma - pos);
    pos = comma + 1;
    if (itemMask.find('(') != std::string::npos && itemMask.find(')') == std::string::npos) {
      size_t close = m.find(')', pos);
      item += ',';
      if (close != std::string::npos) {
        item.append(text, pos, close + 1 - pos);
        pos = close + 1;
      }
      size_t next = m.find(',', pos);
      if (next == std::string::npos) {
        item.append(text, pos, std::string::npos);
        pos = n;
      } else {
        item.append(text, pos, next - pos);
        pos = next + 1;
      }
    }
    items.push_back(Trim(item));
  }
  return 0;
}

void CUQColumn::Parse(const std::string& text) {
  std::string w = WorkText(text);
  std::string m = Mask(w);
  size_t as = m.find(" as ");
  if (as == std::string::npos) {
    m_strName = w;
    m_strAlias.clear();
    return;
  }
  m_strName = Trim(w.substr(0, as));
  m_strAlias = Trim(w.substr(as + 4));
}

void CUQColumns::Parse(const std::string& text) {
  std::list<std::string> items;
  SplitSqlList(text, items);
  SetFromList(items);
}

void CUQOrderItem::Parse(const std::string& text) {
  std::string w = WorkText(text);
  std::string m = Mask(w);
  size_t a = m.find(" asc"), d = m.find(" desc");
  size_t cut = std::string::npos;
  if (a != std::string::npos || d == std::string::npos) {
    m_strOrder = "ASC";
    cut = a;
  } else {
    m_strOrder = "DESC";
    cut = d;
  }
  m_strName = Trim(cut == std::string::npos ? w : w.substr(0, cut));
}

void CUQOrderby::Parse(const std::string& text) {
  std::string w = WorkText(text);
  if (w.size() >= 6 && Mask(w.substr(0, 6)) == "order ") w = Trim(w.substr(6));
  if (w.size() >= 3 && Mask(w.substr(0, 3)) == "by ") w = w.substr(3);
  std::list<std::string> items;
  SplitSqlList(w, items);
  m_vctItems.clear();
  for (const auto& item : items) m_vctItems.emplace_back(item);
}

void CUQFrom::ParseTables() {
  m_oTabNames.m_vctColumns.clear();
  std::string w = WorkText(m_strFrom);
  std::string m = Mask(w);
  std::list<std::string> items;
  CFromParser parser(w, m, items);
  if (parser.Run()) m_oTabNames.SetFromList(items);
}

void CUQSelect::Parse(const std::string& text) { ParseDepth(text, 0); }

void CUQSelect::ParseDepth(const std::string& text, int depth) {
  Clear();
  std::string w;
  if (!StatementText(text, w)) return;
  std::string m = Mask(w);
  size_t sp = m.find(' ');
  if (sp == std::string::npos || m.compare(0, sp, "select") != 0) return;

  size_t u = m.find(" union ");
  if (u != std::string::npos) {
    if (depth > 0) return;
    m_bUnion = true;
    size_t start = 0, end = u;
    for (;;) {
      CUQSelect member;
      member.ParseDepth(w.substr(start, end - start), depth + 1);
      m_vctUnions.push_back(std::move(member));
      if (end >= w.size()) break;
      // The next member begins after the word that closed this one.
      start = m.find("union", end) + 5;
      size_t next = m.find("union", start);
      end = next == std::string::npos ? w.size() : next;
    }
    return;
  }

  m_bUnion = false;
  size_t f = m.find(" from ");
  if (f == std::string::npos) return;
  m_oColumns.Parse(w.substr(sp, f - sp));
  size_t wh = m.find(" where ", f);
  size_t o = m.find(" order ", wh == std::string::npos ? f : wh);
  size_t fromEnd = wh != std::string::npos ? wh : (o != std::string::npos ? o : w.size());
  std::string from = Trim(w.substr(f, fromEnd - f));
  m_oFrom.Set(from.substr(4));
  if (wh != std::string::npos) {
    std::string where = Trim(w.substr(wh, (o == std::string::npos ? w.size() : o) - wh));
    m_oWhere.m_strWhere = where.substr(5);
  }
  if (o != std::string::npos) {
    std::string order = Trim(w.substr(o));
    order = Trim(order.substr(6));
    // "order" and "by" go by their length; a text too short keeps no items.
    if (order.size() >= 3) m_oOrderBy.Parse(order.substr(3));
  }
}

}  // namespace Questor
