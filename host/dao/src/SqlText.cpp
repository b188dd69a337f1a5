// Statement splitting and the dialect rewrite. The text is tokenised once
// (strings, quoted names and comments are never touched), then:
//   db..t and db.t       -> the database's attached file or schema
//   tempdb..#t, #t       -> a temporary table of the session
//   create temporary table db..t -> a table of the connection (db..t on
//                           this connection refers to it until it is dropped)
//   drop temporary table [if exists] db..t -> drops the connection's table
//                           only, never the shared table of that name
//   select top n ...     -> select ... limit n
//   <int> identity       -> the server's identity column
//   isnull( / getdate() / len(  -> the server's functions
//   convert(type, expr[, style]) -> cast(expr as type) (nvarchar as varchar)
//   {name}, {$name}, {&name} -> placeholders (bound, checked name, joined text)

#include <atomic>
#include <cctype>
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "DaoInternal.h"

namespace impl_dao {

// Folds byte by byte with the C library's tolower. Names are folded here before they are compared
// or used as keys, so "StockDB" and "stockdb" meet as one.
std::string Lower(const std::string& s) {
  std::string r = s;
  for (auto& c : r) c = static_cast<char>(::tolower(static_cast<unsigned char>(c)));
  return r;
}

// Accepts letters, digits, "_", "#" and ".", so "stockdb.items" and "#t" pass, while a blank, a
// quote or an empty string fails.
bool IsPlainName(const std::string& s) {
  if (s.empty()) return false;
  for (char c : s)
    if (!(isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '#' || c == '.')) return false;
  return true;
}

// The stricter check for a single name part: "items" passes, "stockdb.items" and "#t" do not.
bool IsBareName(const std::string& s) {
  return IsPlainName(s) && s.find('.') == std::string::npos && s.find('#') == std::string::npos;
}

// A guess by spelling: three or more characters ending in "db" in either case. "StockDB" counts
// and "db" alone does not. Word() relies on this to tell db.table from alias.column.
bool IsDatabaseName(const std::string& word) {
  if (word.size() < 3) return false;
  std::string l = Lower(word);
  return l.compare(l.size() - 2, 2, "db") == 0;
}

std::string SqlLiteral(const dao::CDbValue& v, Dialect dialect) {
  switch (v.GetKind()) {
    case dao::CDbValue::KIND_NULL:
      return "NULL";
    case dao::CDbValue::KIND_INT:
    case dao::CDbValue::KIND_REAL:
      return v.AsText();
    case dao::CDbValue::KIND_BLOB: {
      static const char* hex = "0123456789abcdef";
      std::string h;
      for (unsigned char c : v.Bytes()) {
        h += hex[c >> 4];
        h += hex[c & 15];
      }
      // Two hex digits per byte, high half first: the bytes 1f a0 become '\x1fa0'::bytea for
      // PostgreSQL and X'1fa0' otherwise.
      return dialect == Dialect::Postgres ? "'\\x" + h + "'::bytea" : "X'" + h + "'";
    }
    default: {
      std::string r = "'";
      for (char c : v.Bytes()) {
        // A quote inside the value is doubled so that it cannot end the literal: O'Hara becomes
        // 'O''Hara'.
        if (c == '\'') r += '\'';
        r += c;
      }
      r += '\'';
      return r;
    }
  }
}

namespace {

// One piece of the source text. The text is kept exactly as written, except for PLACE, which holds
// the bare name without braces or mark.
struct Tok {
  enum Kind { WS, COMMENT, STRING, QIDENT, WORD, NUMBER, PUNCT, PLACE } kind;
  std::string text;
  bool ident = false;     // PLACE: {$name}
  bool fragment = false;  // PLACE: {&name}
};

// "#" and "@" may start a word, so "#t" and "@x" are single tokens. Digits and "$" are accepted
// from the second character on.
bool WordStart(char c) { return isalpha(static_cast<unsigned char>(c)) || c == '_' || c == '#' || c == '@'; }
bool WordChar(char c) { return isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '#' || c == '@' || c == '$'; }

// Cuts the text into tokens that cover it without gaps, so emitting them unchanged gives the input
// back. Each branch must leave j beyond i, or the loop would not advance.
std::vector<Tok> Tokenise(const std::string& s) {
  std::vector<Tok> out;
  size_t i = 0, n = s.size();
  while (i < n) {
    char c = s[i];
    size_t j = i;
    if (isspace(static_cast<unsigned char>(c))) {
      while (j < n && isspace(static_cast<unsigned char>(s[j]))) ++j;
      out.push_back({Tok::WS, s.substr(i, j - i)});
    } else if (c == '-' && i + 1 < n && s[i + 1] == '-') {
      while (j < n && s[j] != '\n') ++j;
      out.push_back({Tok::COMMENT, s.substr(i, j - i)});
    } else if (c == '/' && i + 1 < n && s[i + 1] == '*') {
      j = s.find("*/", i + 2);
      // A block comment that is not closed runs to the end of the text.
      j = j == std::string::npos ? n : j + 2;
      out.push_back({Tok::COMMENT, s.substr(i, j - i)});
    } else if (c == '\'' || c == '"') {
      ++j;
      while (j < n) {
        if (s[j] == c) {
          // A doubled quote belongs to the content: 'it''s' is one STRING token, not two. A
          // literal without its closing quote takes the rest of the text.
          if (j + 1 < n && s[j + 1] == c) {
            j += 2;
            continue;
          }
          ++j;
          break;
        }
        ++j;
      }
      out.push_back({c == '\'' ? Tok::STRING : Tok::QIDENT, s.substr(i, j - i)});
    } else if (c == '{') {
      size_t k = i + 1;
      bool ident = k < n && s[k] == '$';
      bool fragment = k < n && s[k] == '&';
      if (ident || fragment) ++k;
      size_t start = k;
      while (k < n && (isalnum(static_cast<unsigned char>(s[k])) || s[k] == '_' || s[k] == '.')) ++k;
      // Only a non-empty name directly followed by "}" makes a placeholder. Otherwise the brace is
      // plain punctuation and scanning resumes right after it.
      if (k < n && s[k] == '}' && k > start) {
        Tok t{Tok::PLACE, s.substr(start, k - start)};
        t.ident = ident;
        t.fragment = fragment;
        out.push_back(t);
        j = k + 1;
      } else {
        out.push_back({Tok::PUNCT, "{"});
        j = i + 1;
      }
    } else if (WordStart(c)) {
      while (j < n && WordChar(s[j])) ++j;
      out.push_back({Tok::WORD, s.substr(i, j - i)});
    } else if (isdigit(static_cast<unsigned char>(c))) {
      while (j < n && (isalnum(static_cast<unsigned char>(s[j])) || s[j] == '.')) ++j;
      out.push_back({Tok::NUMBER, s.substr(i, j - i)});
    } else {
      out.push_back({Tok::PUNCT, std::string(1, c)});
      j = i + 1;
    }
    i = j;
  }
  return out;
}

// Compares without regard to case, but word itself must be given in lower case. Strings, quoted
// names and placeholders do not match, so 'top' or "select" in quotes is not taken for a keyword.
bool Is(const Tok& t, const char* word) {
  if (t.kind != Tok::WORD && t.kind != Tok::PUNCT) return false;
  size_t n = strlen(word);
  if (t.text.size() != n) return false;
  for (size_t i = 0; i < n; ++i)
    if (::tolower(static_cast<unsigned char>(t.text[i])) != word[i]) return false;
  return true;
}

bool Significant(const Tok& t) { return t.kind != Tok::WS && t.kind != Tok::COMMENT; }

class Rewriter {
 public:
  Rewriter(Dialect d, bool rewrite, const std::string& defaultDb, CParsedText& out,
           const std::set<std::string>* privateNames = nullptr)
      : m_d(d), m_rewrite(rewrite), m_defaultDb(Lower(defaultDb)), m_out(out), m_private(privateNames) {}

  // The tokens are borrowed and must outlive the call. A step that consumes several tokens leaves
  // m_i on the last of them, because the loop's own increment then moves past it.
  void Run(const std::vector<Tok>& toks) {
    m_toks = &toks;
    StartStatement();
    for (m_i = 0; m_i < toks.size(); ++m_i) Step();
    FinishStatement();
  }

 private:
  // A row limit waiting for the end of its select: the parenthesis depth the select stands at, and
  // the number as written.
  struct Pending {
    int depth;
    std::string limit;
  };
  // A cast whose type must still be written: the depth inside its parentheses, and the type text.
  struct Cast {
    int depth;
    std::string type;
  };

  const Tok* Peek(size_t from, int nth) const {  // nth significant token at or after from
    // nth counts from 0 and goes down on significant tokens only, so blanks and comments between
    // words do not matter. Null means that the text ends first.
    for (size_t k = from; k < m_toks->size(); ++k) {
      if (Significant((*m_toks)[k]) && nth-- == 0) return &(*m_toks)[k];
    }
    return nullptr;
  }
  size_t PeekIndex(size_t from, int nth) const {
    for (size_t k = from; k < m_toks->size(); ++k) {
      if (Significant((*m_toks)[k]) && nth-- == 0) return k;
    }
    // Past the end is the token count, so callers compare the index with it before they use it.
    return m_toks->size();
  }

  void Emit(const std::string& text, bool significant = true) {
    auto& segs = m_stmt.segments;
    // Neighbouring text collects in one segment. A new one starts only at the beginning of a
    // statement or after a placeholder.
    if (segs.empty() || segs.back().kind != CSegment::TEXT) segs.push_back(CSegment());
    segs.back().text += text;
    if (significant) {
      m_stmt.empty = false;
      ++m_sigCount;
      if (m_sigCount == 1) m_createStmt = Lower(text) == "create";
      // Five words reach as far as "create or replace temp view". A later "view" or "trigger" does
      // not mark the statement.
      if (m_createStmt && m_sigCount <= 5 && (Lower(text) == "view" || Lower(text) == "trigger")) m_viewStmt = true;
      m_lastSig.push_back(text);
      // Four words are enough for the longest look back, "drop table if exists" in Qualify.
      if (m_lastSig.size() > 4) m_lastSig.erase(m_lastSig.begin());
    }
  }

  // back 0 is the word emitted last, in lower case. It gives an empty string when the statement
  // has fewer words, so comparisons simply fail. These are emitted words, after rewriting, and a
  // placeholder shows as "?".
  std::string LastSig(int back) const {
    if (static_cast<int>(m_lastSig.size()) <= back) return std::string();
    return Lower(m_lastSig[m_lastSig.size() - 1 - back]);
  }

  void StartStatement() {
    m_stmt = CParsedStatement();
    m_depth = 0;
    m_pending.clear();
    m_casts.clear();
    m_lastSig.clear();
    m_sigCount = 0;
    m_createStmt = false;
    m_viewStmt = false;
    m_dropOwn = false;
    m_first = true;
  }

  void FlushLimits(int depth) {
    // Innermost limits go first. In "select * from (select top 3 a from t) x" the limit is held at
    // depth 1, so the ")" writes it before itself: "(select a from t limit 3) x".
    while (!m_pending.empty() && m_pending.back().depth >= depth) {
      Emit(" limit " + m_pending.back().limit, false);
      m_pending.pop_back();
    }
  }

  void FinishStatement() {
    FlushLimits(0);
    // Blanks and comments alone make no statement, so "a; ; b" gives two. The move leaves m_stmt
    // unspecified, which is why StartStatement must follow.
    if (!m_stmt.empty || m_stmt.identityInsert) m_out.statements.push_back(std::move(m_stmt));
    StartStatement();
  }

  // True inside "create [temp] view|trigger ..." (and "create or replace ...").
  bool InCreateViewOrTrigger() const { return m_viewStmt; }

  // Gives the name to write and records the reference in m_out. It must run before that name is
  // emitted, because LastSig still has to end at the word before it, such as "table". The caller
  // has removed the "#" of a temporary name.
  std::string Qualify(const std::string& db, const std::string& table, bool temp) {
    if (temp) {
      std::string q = (m_d == Dialect::Postgres ? "pg_temp." : "temp.") + table;
      // Covers both "create table #t" and "create temporary table #t", with "create" one or two
      // words back.
      if (LastSig(0) == "table" && (LastSig(1) == "create" || LastSig(2) == "create")) m_out.createdTemps.push_back(q);
      return q;
    }
    std::string l = Lower(db);
    // The key is lower-case "db.table". The names in m_private must have the same form to be
    // found.
    const std::string key = l + "." + Lower(table);
    const bool creating =
        LastSig(0) == "table" && (LastSig(1) == "temporary" || LastSig(1) == "temp") && LastSig(2) == "create";
    const bool known = m_private != nullptr && m_private->count(key) > 0;
    m_out.qualifiedRefs.insert(key);
    if (m_dropOwn) {
      // "drop temporary table": the connection's own table, whether or not
      // it has one by that name.
      if (known) m_out.droppedPrivate.push_back(key);
      return (m_d == Dialect::Postgres ? "pg_temp." : "temp.") + table;
    }
    // A table being created counts as the connection's own already in this statement. Later
    // statements recognise it only through m_private, which the caller supplies.
    if (creating || known) {
      if (creating) m_out.createdPrivate.push_back(key);
      bool dropping = (LastSig(0) == "table" && LastSig(1) == "drop") ||
                      (LastSig(0) == "exists" && LastSig(1) == "if" && LastSig(2) == "table" && LastSig(3) == "drop");
      if (known && dropping) m_out.droppedPrivate.push_back(key);
      return (m_d == Dialect::Postgres ? "pg_temp." : "temp.") + table;
    }
    if (m_d == Dialect::Sqlite) {
      // A view or trigger keeps its text in the schema of its own file, where
      // "main." would name whatever database that file is opened under (and
      // makes the file unattachable): names of its own database go bare.
      if (l == m_defaultDb) return InCreateViewOrTrigger() ? table : "main." + table;
      m_out.databases.insert(l);
      return db + "." + table;
    }
    m_out.databases.insert(l);
    return l + "." + table;
  }

  void Step() {
    const auto& toks = *m_toks;
    const Tok& t = toks[m_i];
    if (!Significant(t)) {
      Emit(t.text, false);
      return;
    }
    bool first = m_first;
    m_first = false;
    switch (t.kind) {
      case Tok::PLACE: {
        CSegment seg;
        seg.kind = t.fragment ? CSegment::FRAGMENT : t.ident ? CSegment::IDENT : CSegment::PARAM;
        seg.text = t.text;
        const Tok* next = Peek(m_i + 1, 0);
        // True for a parameter standing alone between the parentheses of "in", as in "id in
        // ({ids})". With "in ({a}, {b})" neither is a list, and each is bound as a single value.
        seg.inList =
            seg.kind == CSegment::PARAM && LastSig(0) == "(" && LastSig(1) == "in" && next != nullptr && Is(*next, ")");
        m_stmt.segments.push_back(seg);
        m_stmt.empty = false;
        m_lastSig.push_back("?");
        return;
      }
      case Tok::PUNCT:
        // A semicolon inside parentheses is passed on as text. The one that ends a statement is
        // not emitted.
        if (t.text == ";" && m_depth == 0) {
          FinishStatement();
          return;
        }
        // Convert() has already consumed the comma after the type, so another one at the cast's
        // own depth can only introduce the style. Commas of nested calls stand deeper and pass
        // through.
        if (t.text == "," && !m_casts.empty() && m_casts.back().depth == m_depth) {
          SkipToClose();  // a style argument: the cast has none
          return;
        }
        if (t.text == "(") ++m_depth;
        if (t.text == ")") {
          // Limits and the cast type belong inside the parenthesis, so both are written before the
          // ")" and before the depth goes down.
          FlushLimits(m_depth);
          if (!m_casts.empty() && m_casts.back().depth == m_depth) {
            Emit(" as " + m_casts.back().type);
            m_casts.pop_back();
          }
          // An unmatched ")" leaves the depth at 0, so the next semicolon still ends the
          // statement.
          if (m_depth > 0) --m_depth;
        }
        Emit(t.text);
        return;
      case Tok::WORD:
        // Without rewriting, words pass unchanged, but statements are still split and placeholders
        // still recognised.
        if (m_rewrite && Word(first)) return;
        Emit(t.text);
        return;
      default:
        Emit(t.text);
        return;
    }
  }

  // Rewrites starting at a word; true when it consumed tokens itself.
  bool Word(bool first) {
    const auto& toks = *m_toks;
    const Tok& t = toks[m_i];
    size_t n = toks.size();
    // A word after a dot continues a name already begun. In "stockdb..items.qty" the first three
    // parts are consumed together and "qty" must not be looked at as a new name.
    bool afterDot = LastSig(0) == ".";

    // drop temporary table: the word goes (neither server has it), the
    // table named is the connection's own.
    if (LastSig(0) == "drop" && m_sigCount == 1 && (Is(t, "temporary") || Is(t, "temp"))) {
      const Tok* a = Peek(m_i + 1, 0);
      if (a != nullptr && Is(*a, "table")) {
        // The word is dropped without Emit, so "table" still follows "drop" directly. Qualify
        // reads the flag when the table name comes.
        m_dropOwn = true;
        return true;
      }
    }
    if (first && Is(t, "set")) {
      const Tok* a = Peek(m_i + 1, 0);
      if (a != nullptr && Is(*a, "identity_insert")) return IdentityInsert();
    }
    // db..table, db.table, tempdb..#t
    if (!afterDot && m_i + 2 < n && toks[m_i + 1].kind == Tok::PUNCT && toks[m_i + 1].text == ".") {
      bool two = m_i + 3 < n && toks[m_i + 2].kind == Tok::PUNCT && toks[m_i + 2].text == "." &&
                 toks[m_i + 3].kind == Tok::WORD;
      bool one = toks[m_i + 2].kind == Tok::WORD;
      // Two dots mark a database whatever its name. With one dot the first part must look like a
      // database or be the default one, so "i.name" stays a column of an alias.
      if (two || (one && (IsDatabaseName(t.text) || Lower(t.text) == m_defaultDb))) {
        const Tok& obj = toks[m_i + (two ? 3 : 2)];
        bool temp = obj.text[0] == '#';
        std::string table = temp ? obj.text.substr(1) : obj.text;
        Emit(Qualify(t.text, table, temp));
        m_i += two ? 3 : 2;
        return true;
      }
    }
    if (!afterDot && t.text[0] == '#' && t.text.size() > 1) {
      Emit(Qualify("", t.text.substr(1), true));
      return true;
    }
    // select [distinct|all] top n
    if (Is(t, "select")) {
      size_t k = PeekIndex(m_i + 1, 0);
      std::string mod;
      if (k < n && (Is(toks[k], "distinct") || Is(toks[k], "all"))) {
        mod = toks[k].text;
        k = PeekIndex(k + 1, 0);
      }
      if (k < n && Is(toks[k], "top")) {
        size_t v = PeekIndex(k + 1, 0);
        bool paren = v < n && Is(toks[v], "(");
        if (paren) v = PeekIndex(v + 1, 0);
        // Only a literal number is taken. For anything else nothing has been emitted yet, so the
        // select goes out as written.
        if (v < n && toks[v].kind == Tok::NUMBER) {
          size_t end = v;
          if (paren) {
            end = PeekIndex(v + 1, 0);
            if (end >= n || !Is(toks[end], ")")) return false;
          }
          Emit(t.text);
          if (!mod.empty()) Emit(" " + mod);
          // The limit is kept until this select ends: "select distinct top 10 a from t" becomes
          // "select distinct a from t limit 10".
          m_pending.push_back({m_depth, toks[v].text});
          m_i = end;
          return true;
        }
      }
      return false;
    }
    if (Is(t, "identity")) {
      std::string prev = LastSig(0);
      // The integer type in front is what tells the property from a column that happens to be
      // called identity.
      if (prev == "int" || prev == "integer" || prev == "bigint" || prev == "smallint") {
        // Optional (seed, increment).
        size_t k = PeekIndex(m_i + 1, 0);
        if (k < n && Is(toks[k], "(")) {
          size_t close = k;
          while (close < n && !Is(toks[close], ")")) ++close;
          if (close < n) m_i = close;
        }
        if (m_d == Dialect::Postgres) {
          Emit("generated by default as identity");
        } else {
          // SQLite accepts autoincrement only on a column declared integer primary key, so the
          // type already written is changed: "id int identity(1,1)" becomes "id integer primary
          // key autoincrement".
          ReplaceLastType("integer");
          Emit("primary key autoincrement");
          size_t a = PeekIndex(m_i + 1, 0), b = PeekIndex(m_i + 1, 1);
          // A "primary key" that follows directly is swallowed, since the replacement already
          // contains one.
          if (a < n && b < n && Is(toks[a], "primary") && Is(toks[b], "key")) m_i = b;
        }
        return true;
      }
      return false;
    }
    const Tok* next = Peek(m_i + 1, 0);
    // Function names count only before "(", so a column called len or isnull keeps its name. The
    // parenthesis itself is left for Step, which keeps the depth right.
    bool call = next != nullptr && Is(*next, "(");
    if (call && Is(t, "isnull")) {
      Emit("coalesce");
      return true;
    }
    if (call && Is(t, "convert")) return Convert();
    if (call && Is(t, "len")) {
      Emit("length");
      return true;
    }
    if (call && Is(t, "getdate")) {
      size_t open = PeekIndex(m_i + 1, 0), close = PeekIndex(open + 1, 0);
      if (close < n && Is(toks[close], ")")) {
        Emit(m_d == Dialect::Postgres ? "localtimestamp(0)" : "datetime('now','localtime')");
        m_i = close;
        return true;
      }
    }
    return false;
  }

  // convert(type, expr ...): "cast(" now, " as type" at the closing ")".
  bool Convert() {
    const auto& toks = *m_toks;
    size_t open = PeekIndex(m_i + 1, 0), n = toks.size();
    int depth = 0;
    std::string type;
    size_t k = open + 1;
    for (; k < n; ++k) {
      const Tok& x = toks[k];
      if (x.kind == Tok::PLACE) return false;
      if (Is(x, "(")) ++depth;
      if (Is(x, ")")) {
        if (depth == 0) return false;
        --depth;
      }
      // Only a comma outside parentheses ends the type: in convert(decimal(10,2), x) the first
      // comma lies inside and the type becomes "decimal(10,2)".
      if (depth == 0 && Is(x, ",")) break;
      if (Significant(x)) type += Is(x, "nvarchar") ? std::string("varchar") : x.text;
    }
    // Nothing has been emitted up to here, so giving up leaves the call as it was written.
    if (k >= n || type.empty()) return false;
    Emit("cast");
    Emit("(");
    // The original "(" is skipped with the type and Step will not see it, so the depth is raised
    // here. The matching ")" finds the cast by this depth.
    ++m_depth;
    m_casts.push_back({m_depth, type});
    m_i = k;  // the "," after the type
    return true;
  }

  // Skips to (not past) the ")" that closes the current depth.
  void SkipToClose() {
    const auto& toks = *m_toks;
    int depth = 0;
    for (size_t k = m_i + 1; k < toks.size(); ++k) {
      if (Is(toks[k], "(")) ++depth;
      if (Is(toks[k], ")")) {
        if (depth == 0) {
          // One before the ")", so that the next step handles it and writes the " as type" that is
          // still due.
          m_i = k - 1;
          return;
        }
        --depth;
      }
    }
    m_i = toks.size() - 1;
  }

  // Replaces the last word of the text already written and keeps the blanks after it. It does
  // nothing when the statement's last segment is not text.
  void ReplaceLastType(const std::string& type) {
    auto& segs = m_stmt.segments;
    if (segs.empty() || segs.back().kind != CSegment::TEXT) return;
    std::string& s = segs.back().text;
    size_t end = s.find_last_not_of(" \t\r\n");
    if (end == std::string::npos) return;
    size_t start = end;
    while (start > 0 && WordChar(s[start - 1])) --start;
    s.replace(start, end + 1 - start, type);
  }

  bool IdentityInsert() {
    const auto& toks = *m_toks;
    size_t n = toks.size();
    // set identity_insert <name...> on|off
    size_t k = PeekIndex(m_i + 1, 1);
    std::string name;
    while (k < n && !(Is(toks[k], "on") || Is(toks[k], "off")) && !Is(toks[k], ";")) {
      if (Significant(toks[k])) name += toks[k].text;
      ++k;
    }
    // Without a name or an "on" or "off" nothing is changed, and the "set" goes out as ordinary
    // text.
    if (k >= n || Is(toks[k], ";") || name.empty()) return false;
    m_stmt.identityInsert = true;
    m_stmt.identityOn = Is(toks[k], "on");
    CParsedText sub;
    // The name goes through a rewriter of its own, so it is qualified as elsewhere: with stockdb
    // as the default on SQLite, "stockdb..items" gives "main.items". It gets no private names, and
    // only its databases are carried over to the outer result.
    Rewriter r(m_d, true, m_defaultDb, sub);
    r.Run(Tokenise(name));
    for (const auto& db : sub.databases) m_out.databases.insert(db);
    if (!sub.statements.empty() && !sub.statements[0].segments.empty())
      m_stmt.identityTable = sub.statements[0].segments[0].text;
    m_stmt.empty = false;
    m_i = k;
    return true;
  }

  Dialect m_d;
  bool m_rewrite;
  std::string m_defaultDb;
  CParsedText& m_out;
  const std::set<std::string>* m_private;
  // Borrowed from the caller of Run.
  const std::vector<Tok>* m_toks = nullptr;
  size_t m_i = 0;
  CParsedStatement m_stmt;
  int m_depth = 0;
  // Innermost last; FlushLimits and the closing parenthesis work from the back of these two
  // stacks.
  std::vector<Pending> m_pending;
  std::vector<Cast> m_casts;
  std::vector<std::string> m_lastSig;
  // Significant words of the statement so far, and what its first ones said.
  size_t m_sigCount = 0;
  bool m_createStmt = false;
  bool m_viewStmt = false;
  bool m_dropOwn = false;  // in "drop temporary table ..."
  bool m_first = true;
};

}  // namespace

// Parses once, then prepares ready SQL for each statement whose text does not depend on the values
// given at run time.
std::shared_ptr<const CParsedText> ParseSql(const std::string& text, Dialect dialect, bool rewrite,
                                            const std::string& defaultDb, const std::set<std::string>* privateNames) {
  auto out = std::make_shared<CParsedText>();
  Rewriter r(dialect, rewrite, defaultDb, *out, privateNames);
  r.Run(Tokenise(text));
  for (auto& st : out->statements) {
    st.fixed = true;
    for (const auto& seg : st.segments) {
      if (seg.kind == CSegment::TEXT) {
        st.fixedSql += seg.text;
      } else if (seg.kind == CSegment::PARAM && !seg.inList) {
        st.fixedParams.push_back(seg.text);
        // Each occurrence gets its own number, in order: "a = {x} or b = {x}" becomes "a = ?1 or b
        // = ?2" with x listed twice in fixedParams.
        st.fixedSql += (dialect == Dialect::Postgres ? "$" : "?") + std::to_string(st.fixedParams.size());
      } else {
        // The text of a list, a checked name or joined text is known only with its value, so such
        // a statement has no fixed form.
        st.fixed = false;
      }
    }
    if (!st.fixed) {
      st.fixedSql.clear();
      st.fixedParams.clear();
    } else {
      static std::atomic<uint64_t> s_nextId{1};
      // Ids start at 1 because the statement cache takes 0 for no id. They are unique across
      // threads in the process, and parsing the same text again gives new ones. Relaxed order is
      // enough, as nothing but the number is shared.
      st.fixedId = s_nextId.fetch_add(1, std::memory_order_relaxed);
    }
  }
  return out;
}

}  // namespace impl_dao
