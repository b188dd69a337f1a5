// Translating a filter into an SQL condition.
//
// Only well-formed trees are written: comparisons of an attribute or a value
// with an attribute or a value, joined by and, or and not. Quoted values
// become SQL string literals; unquoted values must be numbers; attribute
// names that the caller's map does not turn into columns must be plain
// identifiers that are no SQL keyword. Anything else makes the translation
// empty, so that filter text can never change the SQL beyond the condition.
#include <set>

#include "CRowFilter.h"
#include "RowFilterText.h"
#include "TallysheetLog.h"

using namespace rowfilter;
using ns_tallysheet::LogError;
using ns_tallysheet::LogInfo;

namespace {

typedef std::map<std::string, std::string> AttrMap;

// The state of one translation. columns points to the caller's map, must not be null and must
// outlive the rendering. Once refused is set nothing clears it: rendering runs on to the end, and
// the caller then drops the whole text.
struct SqlContext {
  const AttrMap* columns;
  bool refused = false;
};

// Entries must be in lower case, because IsSafeIdentifier lowers the name before the lookup; an
// entry with a capital letter would never be found.
const std::set<std::string>& ReservedWords() {
  static const std::set<std::string> words = {"all",
                                              "alter",
                                              "and",
                                              "any",
                                              "as",
                                              "asc",
                                              "between",
                                              "by",
                                              "case",
                                              "cast",
                                              "check",
                                              "collate",
                                              "column",
                                              "commit",
                                              "constraint",
                                              "create",
                                              "cross",
                                              "current_date",
                                              "current_role",
                                              "current_time",
                                              "current_timestamp",
                                              "current_user",
                                              "default",
                                              "delete",
                                              "desc",
                                              "distinct",
                                              "do",
                                              "drop",
                                              "else",
                                              "end",
                                              "except",
                                              "exec",
                                              "execute",
                                              "exists",
                                              "false",
                                              "fetch",
                                              "for",
                                              "foreign",
                                              "from",
                                              "full",
                                              "grant",
                                              "group",
                                              "having",
                                              "in",
                                              "inner",
                                              "insert",
                                              "intersect",
                                              "into",
                                              "is",
                                              "join",
                                              "left",
                                              "like",
                                              "limit",
                                              "localtime",
                                              "localtimestamp",
                                              "not",
                                              "null",
                                              "offset",
                                              "on",
                                              "or",
                                              "order",
                                              "outer",
                                              "primary",
                                              "references",
                                              "returning",
                                              "revoke",
                                              "right",
                                              "rollback",
                                              "select",
                                              "session_user",
                                              "set",
                                              "some",
                                              "table",
                                              "then",
                                              "to",
                                              "true",
                                              "truncate",
                                              "union",
                                              "unique",
                                              "update",
                                              "user",
                                              "using",
                                              "values",
                                              "when",
                                              "where",
                                              "window",
                                              "with"};
  return words;
}

// A name must start with a letter or an underscore; digits and dots may follow, so t.col passes
// and 1col does not. The keyword lookup ignores case: Select is refused like select.
bool IsSafeIdentifier(const std::string& name) {
  if (name.empty()) return false;
  char c0 = name[0];
  if (!((c0 >= 'a' && c0 <= 'z') || (c0 >= 'A' && c0 <= 'Z') || c0 == '_')) return false;
  for (char c : name) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '.';
    if (!ok) return false;
  }
  return ReservedWords().count(Lower(name)) == 0;
}

// IsNumber also accepts an empty text, a lone sign and a lone dot, so at least one digit is
// demanded here: "-.5" passes, "+." does not.
bool IsSafeNumber(const std::string& text) {
  return IsNumber(text) && text.find_first_of("0123456789") != std::string::npos;
}

// "<number> and <number>": the range written without a list.
bool IsBareRange(const std::string& text) {
  // Collapse also lowers the text, so "1  AND 5" becomes "1 and 5" and splits into "1" and "5".
  // Only the first " and " splits; a second one stays in the right part, which then fails as a
  // number.
  std::string c = Collapse(Trim(text));
  size_t at = c.find(" and ");
  return at != std::string::npos && IsSafeNumber(c.substr(0, at)) && IsSafeNumber(c.substr(at + 5));
}

// A double-quoted text gets single quotes instead, and each single quote inside is doubled: "it's"
// becomes 'it''s'. Other text is returned as it stands even when it is no number; refused then
// tells the caller to discard the result.
std::string Literal(const std::string& text, SqlContext& ctx) {
  if (IsQuoted(text)) {
    std::string inner = text.substr(1, text.size() - 2);
    // Code that reads the SQL as a C string would stop at a NUL byte, in the middle of the
    // literal, so such a value is refused.
    if (inner.find('\0') != std::string::npos) {
      ctx.refused = true;
      return std::string();
    }
    std::string out = "'";
    for (char c : inner) {
      out += c;
      if (c == '\'') out += '\'';
    }
    return out + "'";
  }
  if (!IsSafeNumber(text)) ctx.refused = true;
  return text;
}

// A column from the map is written exactly as the caller gave it. A name missing from a non-empty
// map is logged but is no failure by itself: the attribute name is written instead if it passes
// IsSafeIdentifier.
std::string Attribute(const std::string& name, SqlContext& ctx) {
  if (!ctx.columns->empty()) {
    auto it = ctx.columns->find(name);
    if (it != ctx.columns->end()) return it->second;
    LogError(11, "can't find the colun name, the corresponding attribute name is " + name, "preHandle", __LINE__);
  }
  if (!IsSafeIdentifier(name)) ctx.refused = true;
  return name;
}

bool ParentMatches(const CExpressionTreeNode* n, const MultipleMeaning& m) {
  return n->m_pParent != nullptr && m.match(n->m_pParent->m_strText);
}

std::string PreHandle(const CExpressionTreeNode* n, SqlContext& ctx) {
  if (n == nullptr) {
    LogInfo("NULL Expression tree node has received", "preHandle", __LINE__);
    return std::string();
  }
  switch (n->m_nKind) {
    case CExpressionTreeNode::ATTRIBUTE:
      return Attribute(n->m_strText, ctx);
    case CExpressionTreeNode::VALUE: {
      if (ParentMatches(n, BetweenPair())) {
        // Two items are the list form of a range: 1,5 becomes "1 and 5", with each end going
        // through Literal. With another count the text must already be a bare range, and it is
        // written unchanged.
        std::list<std::string> items = CRowFilter::getStrs(n->m_strText, ",");
        if (items.size() == 2) return Literal(items.front(), ctx) + " and " + Literal(items.back(), ctx);
        if (!IsBareRange(n->m_strText)) ctx.refused = true;
        return n->m_strText;
      }
      if (ParentMatches(n, InPair())) {
        std::list<std::string> items = CRowFilter::getStrs(n->m_strText, ",");
        if (items.empty()) ctx.refused = true;  // "in ()" is no SQL
        std::string out = "(";
        // out holds just "(" before the first item, so a size above 1 means that a comma is due:
        // 1,2,3 becomes (1,2,3).
        for (const std::string& item : items) out += (out.size() > 1 ? "," : "") + Literal(item, ctx);
        return out + ")";
      }
      return Literal(n->m_strText, ctx);
    }
    default:
      return n->m_strText;
  }
}

bool IsLeaf(const CExpressionTreeNode* n) {
  return n != nullptr && (n->m_nKind == CExpressionTreeNode::ATTRIBUTE || n->m_nKind == CExpressionTreeNode::VALUE) &&
         n->m_pLeft == nullptr && n->m_pRight == nullptr;
}

bool IsCondition(const CExpressionTreeNode* n) {
  return n != nullptr && (n->m_nKind == CExpressionTreeNode::LOGICAL || n->m_nKind == CExpressionTreeNode::COMPARISON);
}

// The shape the translation writes: see the head of this file.
bool WellFormed(const CExpressionTreeNode* n) {
  // Operator texts are compared exactly, so they must be in lower case with single blanks by now;
  // "NOT IN" gets the filter refused. The recursion follows logical nodes only, since a comparison
  // must have leaves below it.
  if (!IsCondition(n)) return false;
  const std::string& op = n->m_strText;
  if (n->m_nKind == CExpressionTreeNode::LOGICAL) {
    if (op == "not") return n->m_pLeft == nullptr && WellFormed(n->m_pRight);
    if (op == "and" || op == "or") return WellFormed(n->m_pLeft) && WellFormed(n->m_pRight);
    return false;
  }
  static const std::set<std::string> comparisons = {">",           ">=",      "<",        "<=",         "=",
                                                    "<>",          "between", "in",       "like",       "is null",
                                                    "not between", "not in",  "not like", "is not null"};
  if (comparisons.count(op) == 0) return false;
  if (op == "is null" || op == "is not null") return IsLeaf(n->m_pLeft) && n->m_pRight == nullptr;
  return IsLeaf(n->m_pLeft) && IsLeaf(n->m_pRight);
}

// A node with children gets parentheses unless it is the root, so the grouping of the tree does
// not depend on SQL precedence. An and over a > 1 and an or of b = 2 and c = 3 gives ( a > 1 ) and
// ( ( b = 2 ) or ( c = 3 ) ), plus a last blank that translate trims.
void InorderForSQL(const CExpressionTreeNode* n, SqlContext& ctx, std::string& out) {
  if (n == nullptr) return;
  bool wrap = (n->m_pLeft != nullptr || n->m_pRight != nullptr) && n->m_pParent != nullptr;
  if (wrap) out += "( ";
  InorderForSQL(n->m_pLeft, ctx, out);
  out += PreHandle(n, ctx) + " ";
  InorderForSQL(n->m_pRight, ctx, out);
  if (wrap) out += ") ";
}

// A copy in negation normal form: "not" stands only directly above
// comparisons.
CExpressionTreeNode* NormalCopy(const CExpressionTreeNode* n, bool negate, CExpressionTreeNode* parent, bool isLeft) {
  // The caller owns the returned tree and must free it; the source tree is not changed. negate is
  // true when an odd number of "not" nodes lies above n.
  if (n == nullptr) return nullptr;
  // The "not" node is left out: its operand takes over its parent and side with the flag flipped,
  // so two nested ones cancel out.
  if (n->m_nKind == CExpressionTreeNode::LOGICAL && n->m_strText == "not") {
    return NormalCopy(n->m_pRight, !negate, parent, isLeft);
  }
  CExpressionTreeNode* c = nullptr;
  if (n->m_nKind == CExpressionTreeNode::LOGICAL) {
    std::string op = n->m_strText;
    // De Morgan's rule: not (a = 1 or b = 2) becomes (not a = 1) and (not b = 2), which is why
    // both sides inherit the flag.
    if (negate) op = op == "and" ? "or" : (op == "or" ? "and" : op);
    c = new CExpressionTreeNode(op, n->m_nKind);
    c->m_pParent = parent;
    c->m_bIsLeft = isLeft;
    c->setLeft(NormalCopy(n->m_pLeft, negate, c, true));
    c->setRight(NormalCopy(n->m_pRight, negate, c, false));
    return c;
  }
  c = new CExpressionTreeNode(n->m_strText, n->m_nKind);
  c->m_strLabel = n->m_strLabel;
  c->setLeft(NormalCopy(n->m_pLeft, false, c, true));
  c->setRight(NormalCopy(n->m_pRight, false, c, false));
  if (negate && n->m_nKind == CExpressionTreeNode::COMPARISON) {
    CExpressionTreeNode* notNode = new CExpressionTreeNode("not", CExpressionTreeNode::LOGICAL);
    notNode->m_pParent = parent;
    notNode->m_bIsLeft = isLeft;
    notNode->setRight(c);
    c->m_pParent = notNode;
    return notNode;
  }
  // Copied operands get their parent link here. Without it PreHandle would not see a between or in
  // above them and would take "1,5" for a single value, which is refused.
  c->m_pParent = parent;
  c->m_bIsLeft = isLeft;
  return c;
}

// Extracts what the filter demands of attr alone; an empty result means no demand. Dropping one
// side of an "and" only widens the condition, so the other side is kept, but dropping one side of
// an "or" would lose rows, so the whole "or" goes. Under a "not" this would be reversed, hence the
// tree from NormalCopy: from not (id = 5 and x = 1), keeping not (id = 5) would lose the row with
// id 5 and x 2, while the copy holds an "or", which yields nothing.
std::string InorderForNEIdSQL(const CExpressionTreeNode* n, const std::string& attr, SqlContext& ctx) {
  if (n == nullptr) return std::string();
  if (n->m_pLeft != nullptr && n->m_pLeft->m_nKind == CExpressionTreeNode::ATTRIBUTE) {
    if (n->m_pLeft->m_strText != attr) return std::string();
    // An "is null" comparison has no right operand: its rendering is empty,
    // with the info line of a missing node.
    return PreHandle(n->m_pLeft, ctx) + " " + PreHandle(n, ctx) + " " + PreHandle(n->m_pRight, ctx) + " ";
  }
  if (n->m_nKind == CExpressionTreeNode::LOGICAL) {
    const std::string& op = n->m_strText;
    std::string l = IsCondition(n->m_pLeft) ? InorderForNEIdSQL(n->m_pLeft, attr, ctx) : std::string();
    if (l.empty() && op == "or") return std::string();
    std::string r = InorderForNEIdSQL(n->m_pRight, attr, ctx);
    if (!l.empty() && !r.empty()) return "( " + l + ") " + op + " ( " + r + ") ";
    if (!l.empty()) return op == "or" ? std::string() : l;
    if (!r.empty()) return op == "not" ? op + " ( " + r + ") " : r;
    return std::string();
  }
  // Reached by a comparison with a value on its left, such as 5 = id. Its right operand is a leaf,
  // so the recursion ends at null and the comparison adds nothing, even if it names attr.
  return InorderForNEIdSQL(n->m_pRight, attr, ctx);
}

void LogRefused() {
  ns_tallysheet::LogWarn("ROW_FILTER: the filter holds text that cannot be written as an SQL condition", "getSQLExp",
                         __LINE__);
}

}  // namespace

// Empty text is the failure signal: a missing root, a malformed tree and a refused value all end
// in ROW_FILTER_SQL_FAILED and leave m_strSql empty. WellFormed must run before InorderForSQL,
// which writes operator texts without checking them.
int CRowFilter::translate(const AttrMap& attrToColumn, std::string& out) {
  customize();
  SqlContext ctx{&attrToColumn};
  out.clear();
  if (m_pRoot == nullptr) {
    LogError(10, "The root node is NULL in inorderforSQL", "inorderForSQL", __LINE__);
    LogInfo(out, "inorderForSQL", __LINE__);
  } else if (!WellFormed(m_pRoot)) {
    LogRefused();
  } else {
    InorderForSQL(m_pRoot, ctx, out);
    if (ctx.refused) {
      LogRefused();
      out.clear();
    }
  }
  out = Trim(out);
  m_strSql = out;
  return out.empty() ? ROW_FILTER_SQL_FAILED : 0;
}

// sql is assigned only on success; after a failure the caller's string keeps its old content.
int CRowFilter::getSQLExp(const AttrMap& attrToColumn, std::string& sql) {
  std::string out;
  if (translate(attrToColumn, out) != 0) {
    LogError(ROW_FILTER_SQL_FAILED,
             "ROW_FILTER: Failed to get SQL from the Tree Node and Attribute Map, check Row Filter Format", "getSQLExp",
             __LINE__);
    return ROW_FILTER_SQL_FAILED;
  }
  sql = out;
  return 0;
}

int CRowFilter::getSQLExp(std::string& sql) {
  std::string out;
  // The temporary map lives until translate has returned, as the pointer in SqlContext needs.
  // Being empty, it makes Attribute write the attribute names themselves.
  if (translate(AttrMap(), out) != 0) {
    LogError(ROW_FILTER_SQL_FAILED, "ROW_FILTER: Failed to get SQL from the Tree Node, check Row Filter Format",
             "getSQLExp", __LINE__);
    return ROW_FILTER_SQL_FAILED;
  }
  sql = out;
  return 0;
}

// Unlike getSQLExp, this overwrites sql on failure too, with an empty text. The failure code
// stands for a refused filter as well as for a well-formed one that puts no usable limit on
// attrName, such as an "or" with another attribute.
int CRowFilter::getNEIdSQLExp(const std::string& attrName, const std::string& columnName, std::string& sql) {
  customize();
  std::string out;
  AttrMap columns{{attrName, columnName}};
  SqlContext ctx{&columns};
  if (m_pRoot == nullptr) {
    LogInfo("NULL Root pointer received in inorderForNEIdSQL", "inorderForNEIdSQL", __LINE__);
  } else if (!WellFormed(m_pRoot)) {
    LogRefused();
  } else {
    CExpressionTreeNode* copy = NormalCopy(m_pRoot, false, nullptr, false);
    out = InorderForNEIdSQL(copy, attrName, ctx);
    freeNodeMemory(copy);
    if (ctx.refused) {
      LogRefused();
      out.clear();
    }
  }
  out = Trim(out);
  m_strSql = out;
  sql = out;
  if (out.empty()) {
    LogError(ROW_FILTER_NEID_SQL_FAILED, "ROW_FILTER: Failed to get NE ID SQL from the Tree Node", "getNEIdSQLExp",
             __LINE__);
    return ROW_FILTER_NEID_SQL_FAILED;
  }
  return 0;
}
