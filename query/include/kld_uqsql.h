#pragma once
// The engine's model of one SELECT statement: the select list and the
// table references and ORDER BY items as items, FROM and WHERE as raw text,
// so that whatever the keyword parser does not take apart (joins, hints,
// GROUP BY, conditions) passes through unchanged when the statement is
// composed again. A UNION statement holds its members, each parsed on its
// own, and composes to the empty text.
//
// The parser is a keyword splitter: keywords are found in a lower-cased copy
// of the text outside string literals, quoted names and comments, and the
// text itself is cut at the same positions, so stored pieces keep their
// letter case and spacing. It never reports an error: what it cannot take
// apart stays empty. Comments are dropped from the text (each becomes one
// blank), and a text holding a ";" outside literals (more than one
// statement) or an unterminated literal or comment is not a statement at
// all: it parses to the empty statement. Nesting of parenthesised groups
// and join chains in a FROM text is bounded (kMaxFromDepth); a deeper FROM
// text leaves its table list empty while the text itself is kept.

#include <cstddef>
#include <list>
#include <map>
#include <string>
#include <vector>

namespace refl {
class CClassInfor;
}

namespace Questor {

constexpr int kMaxFromDepth = 200;

class CUQColumn {
 public:
  CUQColumn() = default;
  CUQColumn(const std::string& name, const std::string& alias);
  explicit CUQColumn(const std::string& text) { Parse(text); }
  virtual ~CUQColumn() = default;
  CUQColumn(const CUQColumn&) = default;
  CUQColumn& operator=(const CUQColumn&) = default;

  // «expression as alias»: the first " as " decides.
  void Parse(const std::string& text);
  std::string AsString() const;
  std::string GetAlias() const { return m_strAlias; }

  std::string m_strName;
  std::string m_strAlias;

  static refl::CClassInfor* ReflInitClassInfor(refl::CClassInfor*& slot);
};

class CUQColumns {
 public:
  CUQColumns() = default;
  explicit CUQColumns(const std::string& text) { Parse(text); }
  virtual ~CUQColumns() = default;
  CUQColumns(const CUQColumns&) = default;
  CUQColumns& operator=(const CUQColumns&) = default;

  // A comma list (one level of parentheses keeps an item together).
  void Parse(const std::string& text);
  void SetFromList(const std::list<std::string>& items);
  void SetFromList(const std::vector<std::string>& items);
  // The caller keeps the index inside the list.
  const CUQColumn& GetAt(size_t index) const { return m_vctColumns[index]; }
  size_t GetCount() const { return m_vctColumns.size(); }
  std::string AsString() const;

  std::vector<CUQColumn> m_vctColumns;

  static refl::CClassInfor* ReflInitClassInfor(refl::CClassInfor*& slot);
};

class CUQFrom {
 public:
  CUQFrom() = default;
  virtual ~CUQFrom() = default;
  CUQFrom(const CUQFrom& o) : m_oTabNames(o.m_oTabNames), m_strFrom(o.m_strFrom) {}
  CUQFrom& operator=(const CUQFrom& o);

  void Clear();
  // The text unchanged; the table list parsed from it.
  void Set(const std::string& text);
  // Appends, trims the whole and parses the table list again.
  void Append(const std::string& text);
  const std::string& GetText() const { return m_strFrom; }

  CUQColumns m_oTabNames;
  std::string m_strFrom;

  static refl::CClassInfor* ReflInitClassInfor(refl::CClassInfor*& slot);

 private:
  void ParseTables();
};

class CUQWhere {
 public:
  CUQWhere() = default;
  virtual ~CUQWhere() = default;
  CUQWhere(const CUQWhere&) = default;
  CUQWhere& operator=(const CUQWhere&) = default;

  std::string m_strWhere;
};

class CUQOrderItem {
 public:
  CUQOrderItem() = default;
  explicit CUQOrderItem(const std::string& text) { Parse(text); }
  virtual ~CUQOrderItem() = default;
  CUQOrderItem(const CUQOrderItem&) = default;
  CUQOrderItem& operator=(const CUQOrderItem&) = default;

  void Parse(const std::string& text);

  std::string m_strName;
  std::string m_strOrder;  // "ASC" or "DESC"
};

class CUQOrderby {
 public:
  CUQOrderby() = default;
  explicit CUQOrderby(const std::string& text) { Parse(text); }
  virtual ~CUQOrderby() = default;
  CUQOrderby(const CUQOrderby&) = default;
  CUQOrderby& operator=(const CUQOrderby&) = default;

  void Parse(const std::string& text);
  void Add(const CUQOrderItem& item) { m_vctItems.push_back(item); }
  std::string AsString() const;

  std::vector<CUQOrderItem> m_vctItems;
};

class CUQSelect {
 public:
  CUQSelect() = default;
  explicit CUQSelect(const std::string& text) { Parse(text); }
  virtual ~CUQSelect() = default;
  CUQSelect(const CUQSelect&) = default;
  CUQSelect& operator=(const CUQSelect&) = default;

  void Parse(const std::string& text);
  void Clear();
  // The statement composed and handed through the data-access joiner
  // (statement ids "Questor::CUQSelectDAO::AsString__JoinSql_branch_1" with an
  // ORDER BY, "..._branch_2" without); empty without select-list columns.
  std::string AsString() const;
  // The text the composition prepares before the joiner (steps without it).
  std::string PreparedText() const;
  // The named parameters the composition hands to the joiner, as texts
  // ("m_oFrom" as its FROM text).
  std::map<std::string, std::string> JoinParameters() const;
  // The joiner's statement id for this statement.
  std::string JoinStatementId() const;
  bool operator<(const CUQSelect& other) const { return AsString() < other.AsString(); }

  CUQColumns m_oColumns;
  CUQFrom m_oFrom;
  CUQWhere m_oWhere;
  CUQOrderby m_oOrderBy;
  std::vector<CUQSelect> m_vctUnions;
  bool m_bUnion = false;

 private:
  void ParseDepth(const std::string& text, int depth);
};

// A statement with a validity word (0: valid).
class CUQSQL {
 public:
  CUQSQL() = default;
  CUQSQL(const std::string& text) : m_nStatus(0), m_oSelect(text) {}
  CUQSQL(const CUQSelect& select) : m_nStatus(0), m_oSelect(select) {}
  virtual ~CUQSQL() = default;
  CUQSQL(const CUQSQL&) = default;
  CUQSQL& operator=(const std::string& text);
  CUQSQL& operator=(const CUQSelect& select);
  CUQSQL& operator=(const CUQSQL& other);
  // Empty when the status is not 0.
  CUQSelect GetSelect() const { return m_nStatus == 0 ? m_oSelect : CUQSelect(); }
  std::string AsString() const { return m_nStatus == 0 ? m_oSelect.AsString() : std::string(); }

  int m_nStatus = 0;
  CUQSelect m_oSelect;
};

// Cuts a comma list into trimmed items appended to items; always 0.
int SplitSqlList(const std::string& text, std::list<std::string>& items);

}  // namespace Questor
