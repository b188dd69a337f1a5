// The rewriting chain behind NormalizeSqlText. All fixed patterns are
// compiled once at load and only read afterwards, so any number of threads
// may normalise at the same time.

#include "SqlNormalizer.h"

#include <boost/lexical_cast.hpp>
#include <boost/regex.hpp>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace storehint {
namespace {

using boost::regex;
const regex::flag_type kPlain = regex::perl;
const regex::flag_type kNoCase = regex::perl | regex::icase;

// In the order of the steps that use them; the two trimming patterns last.
const regex g_quoted("\\A\\s*\"\\s*(.*)\\s*\"\\s*\\Z", kPlain);
const regex g_decimal("\\b\\d+\\.\\d+([Ee][+-]?\\d+)?\\b", kPlain);
const regex g_hex("\\b0[xX][0-9a-fA-F]{1,8}\\b", kPlain);
const regex g_parenCompare(
    R"re(\((\s*(\w+\.)?\w+\s*(=|>=|<=|>|<|!=)\s*(\w+\.)?\w+(\s+and\s+(\w+\.)?\w+\s*(=|>=|<=|>|<|!=)\s*(\w+\.)?\w+)*)\))re",
    kNoCase);
const regex g_notIn("\\bNOT\\s*\\(\\s*((?:\\w+\\.)?\\w+)\\s+IN\\s*\\(([^()]+)\\)\\s*\\)", kNoCase);
const regex g_paramList("\\(\\s*@\\s*p\\d+(\\s*,\\s*@\\s*p\\d+)*\\s*\\)", kPlain);
const regex g_valuesRows("(\\bVALUES\\s*\\([^)]+\\))\\s*,.*", kNoCase);
const regex g_numberGlued("\\b(\\d+)([_A-Za-z])", kPlain);
const regex g_token("\\s*?(\\b\\w+\\b|[(),]|!=|>=|<=|<>)\\s*", kPlain);
const regex g_spaces("\\s\\s+", kPlain);
const regex g_insert("\\bINSERT(\\s+INTO)?\\b", kNoCase);
const regex g_delete("\\bDELETE(\\s+FROM)?\\b", kNoCase);
const regex g_select("\\bSELECT\\b", kNoCase);
const regex g_from("\\bFROM\\b", kNoCase);
const regex g_update("\\bUPDATE\\b", kNoCase);
const regex g_where("\\bWHERE\\b", kNoCase);
const regex g_values("\\bVALUES\\b", kNoCase);
const regex g_dots(" (\\.\\.?) ", kPlain);
const regex g_comma(" , ", regex::literal);
const regex g_alias("\\bt\\d+\\b", kPlain);
const regex g_soleAlias("\\s+____t1\\b\\s*\\.\\s*|\\s+[Aa][Ss]\\s+____t1\\b\\s*", kPlain);
const regex g_leading("\\A\\s*", kPlain);
const regex g_trailing("\\s*\\Z", kPlain);

std::string Replace(const std::string& text, const regex& pattern, const char* format) {
  return boost::regex_replace(text, pattern, format);
}

// Rewrites every match of `pattern` found in a snapshot of the text by
// convert(match), patching the live text at the match position shifted by
// the length changes of the earlier rewrites.
template <typename Convert>
std::string RewriteMatches(const std::string& text, const regex& pattern, Convert convert) {
  const std::string snapshot = text;
  std::string live = text;
  long shift = 0;
  for (boost::sregex_iterator it(snapshot.begin(), snapshot.end(), pattern), end; it != end; ++it) {
    const std::string matched = it->str(0);
    const std::string replacement = convert(matched);
    live.replace(static_cast<size_t>(it->position() + shift), matched.size(), replacement);
    shift += static_cast<long>(replacement.size()) - static_cast<long>(matched.size());
  }
  return live;
}

std::string DoubleText(const std::string& number) {
  const double value = boost::lexical_cast<double>(number);
  char buffer[64];
  std::snprintf(buffer, sizeof(buffer), "%.*g", 17, value);
  return buffer;
}

std::string HexText(const std::string& number) {
  const unsigned long long value = std::strtoull(number.c_str(), nullptr, 16);
  return std::to_string(value);
}

}  // namespace

std::string NormalizeSqlText(const std::string& sql) {
  std::string text = Replace(sql, g_quoted, "$1");
  text = RewriteMatches(text, g_decimal, DoubleText);
  text = RewriteMatches(text, g_hex, HexText);
  text = Replace(text, g_parenCompare, " $1 ");
  text = Replace(text, g_notIn, "$1 NOT IN ($2)");
  text = Replace(text, g_paramList, "");
  text = Replace(text, g_valuesRows, "$1");
  text = Replace(text, g_numberGlued, "$1 $2");
  text = Replace(text, g_token, " $1 ");
  text = Replace(text, g_spaces, " ");
  text = Replace(text, g_insert, "INSERT");
  text = Replace(text, g_delete, "DELETE");
  text = Replace(text, g_select, "SELECT");
  text = Replace(text, g_from, "FROM");
  text = Replace(text, g_update, "UPDATE");
  text = Replace(text, g_where, "WHERE");
  text = Replace(text, g_values, "VALUES");
  text = Replace(text, g_dots, "$1");
  text = Replace(text, g_comma, ", ");

  // Alias numbering: each distinct lower-case t<digits> word, in the order of
  // its first appearance, becomes ____t<n>. A rewritten word cannot match
  // again: the underscores before it leave no word boundary.
  int counter = 1;
  boost::smatch found;
  while (boost::regex_search(text, found, g_alias)) {
    const regex word("\\b" + found.str(0) + "\\b", kPlain);
    text = Replace(text, word, ("____t" + std::to_string(counter)).c_str());
    ++counter;
  }
  if (counter == 2) text = Replace(text, g_soleAlias, " ");

  text = Replace(text, g_leading, "");
  text = Replace(text, g_trailing, "");
  return text;
}

}  // namespace storehint
