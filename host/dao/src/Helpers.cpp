/*
 * Turns SQL fragments, conditions and search texts into the form the data layer uses, traces
 * function entry and exit, and masks bound values in server messages. The table name and column
 * definition helpers pass their text through the statement parser for the default dialect and put
 * its segments together again with the placeholders restored. The trace guards log on construction
 * and destruction, so a guard's scope is the span traced. Masking works on a copy of the message,
 * one bound value after another.
 */
#include <cctype>

#include "DaoHelpers.h"
#include "DaoInternal.h"
#include "DaoSession.h"
#include "DaoTrace.h"
#include "ZetoHostLog.h"

namespace dao {

const char* const SqlStatementTerminator = ";\n";

// Builds "Foo.cpp:Load:42" from "src/Foo.cpp", "Load" and 42. The line is part of the ID, so
// moving the call changes it.
std::string AutoAssembleSqlID(const char* file, const char* func, int line) {
  std::string f = file != nullptr ? file : "";
  size_t slash = f.find_last_of("/\\");
  if (slash != std::string::npos) f = f.substr(slash + 1);
  return f + ":" + (func != nullptr ? func : "") + ":" + std::to_string(line);
}

std::string toupper(const std::string& text) {
  std::string r = text;
  // The leading :: picks the C function, which this function's own name hides. The cast is needed
  // because a negative char is not a valid argument for it.
  for (auto& c : r) c = static_cast<char>(::toupper(static_cast<unsigned char>(c)));
  return r;
}

namespace {
// Removes one leading "where" in any case, only if the text ends there or a blank or "(" follows:
// " WHERE id = 1" becomes "id = 1", while "whereabouts = 1" stays. A blank condition or a lone
// "where" gives the default, returned unchanged.
std::string StripWhere(const std::string& condition, const std::string& defaultCondition) {
  size_t a = condition.find_first_not_of(" \t\r\n");
  if (a == std::string::npos) return defaultCondition;
  std::string rest = condition.substr(a);
  if (rest.size() >= 5 && impl_dao::Lower(rest.substr(0, 5)) == "where" &&
      (rest.size() == 5 || isspace(static_cast<unsigned char>(rest[5])) || rest[5] == '(')) {
    size_t b = rest.find_first_not_of(" \t\r\n", 5);
    if (b == std::string::npos) return defaultCondition;
    rest = rest.substr(b);
  }
  return rest;
}

impl_dao::Dialect DefaultDialect() {
  return GetDBServerType_OnlyForFrame() == DB_SERVER_POSTGRESQL ? impl_dao::Dialect::Postgres
                                                                : impl_dao::Dialect::Sqlite;
}

std::string Rewrite(const std::string& text) {
  // No database is taken as the session's own here: the text may run on a
  // session of any database, whose rewrite then maps its own name.
  auto parsed = impl_dao::ParseSql(text, DefaultDialect(), true, "");
  std::string out;
  for (size_t i = 0; i < parsed->statements.size(); ++i) {
    if (i) out += "; ";
    // Placeholders are written back in braces, identifiers with a "$", so that the result can be
    // parsed again when it becomes part of a statement.
    for (const auto& s : parsed->statements[i].segments) {
      if (s.kind == impl_dao::CSegment::TEXT)
        out += s.text;
      else
        out += std::string("{") + (s.kind == impl_dao::CSegment::IDENT ? "$" : "") + s.text + "}";
    }
  }
  return out;
}
}  // namespace

// A modifiable string binds here and is changed in place as well as returned; constants and
// temporaries go to the overload below.
std::string Del_where_FromHead(std::string& condition, const std::string& defaultCondition) {
  condition = StripWhere(condition, defaultCondition);
  return condition;
}

std::string Del_where_FromHead(const std::string& condition, const std::string& defaultCondition) {
  return StripWhere(condition, defaultCondition);
}

void CorrectGrammar_ForTableName(std::string& name) { name = Rewrite(name); }

void CorrectGrammar_ForColumnDefinitions_WhenCreateTable(std::string& definitions) {
  definitions = Rewrite(definitions);
}

// The wildcards and the backslash itself are escaped, so "5%_a" becomes "%5\%\_a%" and matches
// literally wherever backslash is the escape character of the LIKE. Quotes are left alone: the
// result is a value to bind, not an SQL literal. An empty text gives "%%", which matches any text.
std::string asSimpleLike(const std::string& text) {
  std::string r = "%";
  for (char c : text) {
    if (c == '%' || c == '_' || c == '\\') r += '\\';
    r += c;
  }
  r += '%';
  return r;
}

}  // namespace dao

namespace {
std::string Base(const char* file) {
  std::string f = file != nullptr ? file : "";
  size_t slash = f.find_last_of("/\\");
  return slash == std::string::npos ? f : f.substr(slash + 1);
}
}  // namespace

OrigFuncTraceGuard::OrigFuncTraceGuard(const char* file, int line, const char* func, const char*, const char*)
    : m_strFile(Base(file)), m_strFunc(func != nullptr ? func : ""), m_iLine(line) {
  ZetoHostLog(ZETO_HLOG_TRACE, "dao", "enter %s (%s:%d)", m_strFunc.c_str(), m_strFile.c_str(), m_iLine);
}

OrigFuncTraceGuard::OrigFuncTraceGuard(const char* file, const char* func) : OrigFuncTraceGuard(file, 0, func) {}

OrigFuncTraceGuard::~OrigFuncTraceGuard() {
  ZetoHostLog(ZETO_HLOG_TRACE, "dao", "leave %s (%s)", m_strFunc.c_str(), m_strFile.c_str());
}

// A line of 0 stands for the line the guard was made with.
void OrigFuncTraceGuard::TraceSql(const std::string& sql, int line) {
  if (ZetoHostLogGetLevel() > ZETO_HLOG_TRACE) return;
  ZetoHostLog(ZETO_HLOG_TRACE, "dao", "%s %s:%d sql: %s", m_strFunc.c_str(), m_strFile.c_str(),
              line != 0 ? line : m_iLine, sql.c_str());
}

void OrigFuncTraceGuard::TraceSql(const char* sql, int line) { TraceSql(std::string(sql != nullptr ? sql : ""), line); }

CDAFuncTraceGuard::CDAFuncTraceGuard(const char* file, int line, const char* func, const char* e1, const char* e2)
    : OrigFuncTraceGuard(file, line, func, e1, e2) {}
CDAFuncTraceGuard::CDAFuncTraceGuard(const char* file, const char* func) : OrigFuncTraceGuard(file, 0, func) {}

namespace impl_dao {

namespace {
void ReplaceAll(std::string& text, const std::string& what, const std::string& with) {
  // An empty search text is found at every position, so the loop would not end.
  if (what.empty()) return;
  // The search goes on behind the inserted text; otherwise replacing "a" with "aa" would find its
  // own output for ever.
  for (size_t pos = text.find(what); pos != std::string::npos; pos = text.find(what, pos + with.size())) {
    text.replace(pos, what.size(), with);
  }
}
}  // namespace

std::string MaskBoundValues(const std::string& message, const std::vector<dao::CDbValue>& params) {
  std::string out = message;
  for (const auto& v : params) {
    if (v.IsNull()) continue;
    // A blob is looked for by its raw bytes, other values by their text form.
    std::string text = v.GetKind() == dao::CDbValue::KIND_BLOB ? v.Bytes() : v.AsText();
    if (text.empty()) continue;
    // A value of a few characters is masked where it stands quoted; a longer
    // one wherever it appears.
    if (text.size() >= 4) {
      ReplaceAll(out, text, "***");
    } else {
      // Each entry is an opening and a closing character. With 42 bound, "Key (id)=(42)" becomes
      // "Key (id)=(***)", while a bare 42 stays.
      for (const char* quote : {"\"\"", "''", "()"}) {
        ReplaceAll(out, std::string(1, quote[0]) + text + quote[1], std::string(1, quote[0]) + "***" + quote[1]);
      }
    }
  }
  return out;
}

}  // namespace impl_dao
