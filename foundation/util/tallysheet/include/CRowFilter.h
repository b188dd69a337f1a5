#pragma once
// Row filters of northbound exports: a condition text over named attributes,
// such as  neName = "x" and (neType in ("a","b") or level >= 3),  parsed once
// into an expression tree that is evaluated against rows and translated into
// SQL conditions.
//
// The SQL translation writes only comparisons of a column or a literal with a
// column or a literal, joined by and, or and not: quoted texts become SQL
// string literals, unquoted values must be numbers, and attribute names that
// the caller's map does not turn into columns must be plain identifiers that
// are no SQL keyword. Any other filter translates to nothing (71010/71011).

#include <list>
#include <map>
#include <string>

class CExpressionTreeNode {
 public:
  enum { LOGICAL = 1, COMPARISON = 2, ATTRIBUTE = 3, VALUE = 4 };

  CExpressionTreeNode() = default;
  CExpressionTreeNode(const std::string& text, int kind) : m_strText(text), m_nKind(kind) {}
  CExpressionTreeNode(const CExpressionTreeNode&) = delete;
  CExpressionTreeNode& operator=(const CExpressionTreeNode&) = delete;

  void setLeft(CExpressionTreeNode* node) {
    m_pLeft = node;
    if (node != nullptr) node->m_bIsLeft = true;
  }
  void setRight(CExpressionTreeNode* node) {
    m_pRight = node;
    if (node != nullptr) node->m_bIsLeft = false;
  }

  CExpressionTreeNode* m_pParent = nullptr;
  CExpressionTreeNode* m_pLeft = nullptr;   // owned
  CExpressionTreeNode* m_pRight = nullptr;  // owned
  std::string m_strLabel;
  std::string m_strText;
  int m_nKind = 0;
  bool m_bIsLeft = false;
};

// Destroys a node and its subtree.
void freeNodeMemory(CExpressionTreeNode* node);

// A keyword with a positive and a negative form ("in" / "not in").
class MultipleMeaning {
 public:
  MultipleMeaning(const std::string& positive, const std::string& negative)
      : m_strPositive(positive), m_strNegative(negative) {}
  virtual ~MultipleMeaning() = default;
  // The text equals the positive form, or its trimmed lower-case copy the
  // negative one.
  bool match(const std::string& text) const;
  const std::string& positive() const { return m_strPositive; }
  const std::string& negative() const { return m_strNegative; }

 private:
  std::string m_strPositive;
  std::string m_strNegative;
};

class CRowFilter {
 public:
  enum { ROW_FILTER_TREE_FAILED = 71008, ROW_FILTER_SQL_FAILED = 71010, ROW_FILTER_NEID_SQL_FAILED = 71011 };

  CRowFilter() = default;
  // Parses the filter; a filter that does not parse leaves the object
  // without a tree (logged as 71008).
  explicit CRowFilter(const std::string& filter);
  virtual ~CRowFilter();
  CRowFilter(const CRowFilter&) = delete;
  CRowFilter& operator=(const CRowFilter&) = delete;

  std::string getFilter() const { return m_strFilter; }
  // Called before every SQL translation.
  virtual void customize() = 0;

  // True when the row (attribute name to value text) satisfies the filter.
  bool matchRowData(const std::map<std::string, std::string>& row);
  // The SQL condition with attribute names turned into the map's columns:
  // 0, or 71010 with `sql` unchanged when there is none.
  int getSQLExp(const std::map<std::string, std::string>& attrToColumn, std::string& sql);
  int getSQLExp(std::string& sql);
  // Only the conditions on one attribute, on the caller's column: 0, or
  // 71011 and an empty `sql`.
  int getNEIdSQLExp(const std::string& attrName, const std::string& columnName, std::string& sql);

  const CExpressionTreeNode* getRoot() const { return m_pRoot; }
  const std::string& getSQL() const { return m_strSql; }

  // The items of a list or range text "(a,"b,c",3)" (quotes kept).
  static std::list<std::string> getStrs(const std::string& text, const std::string& separator);

 protected:
  // The tree of a filter text, or null when it does not parse.
  static CExpressionTreeNode* constructBinaryTree(const std::string& filter);

  std::string m_strFilter;
  std::string m_strSql;
  std::string m_strReserved1;
  std::string m_strReserved2;
  CExpressionTreeNode* m_pRoot = nullptr;

 private:
  int translate(const std::map<std::string, std::string>& attrToColumn, std::string& out);
};
