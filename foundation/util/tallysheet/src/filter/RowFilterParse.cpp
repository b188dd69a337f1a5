// Reading a filter text into its expression tree.
#include <set>
#include <vector>

#include "CRowFilter.h"
#include "RowFilterText.h"
#include "TallysheetLog.h"

using namespace rowfilter;
using ns_tallysheet::LogError;
using ns_tallysheet::LogInfo;

// Frees children before their node. The caller must drop its own pointer, and no node may hang in
// two places.
void freeNodeMemory(CExpressionTreeNode* node) {
  if (node == nullptr) {
    LogInfo("Passed Pointer is NULL, no need to free memory", "freeNodeMemory", __LINE__);
    return;
  }
  if (node->m_pLeft != nullptr) freeNodeMemory(node->m_pLeft);
  if (node->m_pRight != nullptr) freeNodeMemory(node->m_pRight);
  delete node;
}

namespace {

// Deeper trees are refused: evaluation and translation recurse over the tree.
const int kMaxDepth = 200;

// One scan of a filter text. Every node made is kept in `m_nodes` until the
// scan ends, so that nodes the steps leave unattached, and the partial tree
// of a failed scan, are freed.
class TreeBuilder {
 public:
  explicit TreeBuilder(const std::string& filter) : m_filter(filter) {}
  // Deletes from the set instead of following links, so each node is freed exactly once even if
  // the links are incomplete or form a loop.
  ~TreeBuilder() {
    for (CExpressionTreeNode* n : m_nodes) {
      n->m_pLeft = n->m_pRight = nullptr;
      delete n;
    }
  }

  CExpressionTreeNode* Build();

 private:
  CExpressionTreeNode* Make(const std::string& text, int kind) {
    CExpressionTreeNode* n = new CExpressionTreeNode(text, kind);
    m_nodes.insert(n);
    return n;
  }
  void Drop(CExpressionTreeNode* n) {
    // The node must leave the set before it is deleted, or the destructor would delete it again.
    m_nodes.erase(n);
    delete n;
  }
  void Malformed(const char* what = "The input Row Filter is of wrong format") {
    LogError(3, what, "constructBinaryTree", __LINE__);
    LogError(3, m_filter, "constructBinaryTree", __LINE__);
  }
  // Puts `repl` where `old` hangs under its parent (or makes it the root).
  void Replace(CExpressionTreeNode* old, CExpressionTreeNode* repl) {
    CExpressionTreeNode* parent = old->m_pParent;
    repl->m_pParent = parent;
    if (parent != nullptr) {
      // The old node's side flag tells which link of the parent to change. The old node keeps its
      // parent pointer, so callers that hang it under the new node must update that themselves.
      if (old->m_bIsLeft) {
        parent->setLeft(repl);
      } else {
        parent->setRight(repl);
      }
    }
  }

  bool CharStep(char c);
  void BlankStep(char c);
  CExpressionTreeNode* ExpressionNode(const std::string& token);
  CExpressionTreeNode* AttrOrValueNode(const std::string& token);
  CExpressionTreeNode* ComparisonNode(std::string t);
  CExpressionTreeNode* LogicalNode(const std::string& op);
  bool LeftParenthesis();
  bool RightParenthesis();
  // Makes a node from the token with `make`, which becomes current when made;
  // the token is used up either way.
  template <class F>
  void Take(F make) {
    CExpressionTreeNode* n = (this->*make)(m_token);
    if (n != nullptr) m_cur = n;
    m_token.clear();
  }

  // A reference, so the filter text must outlive the builder.
  const std::string& m_filter;
  std::string m_token;
  // The node the next token attaches to; null until the first node is made.
  CExpressionTreeNode* m_cur = nullptr;
  // Only numbers the groups for their labels and is not lowered at ")". Unbalanced parentheses
  // show up as a missing group in RightParenthesis or a leftover one in Build.
  int m_nOpenCount = 0;
  std::set<CExpressionTreeNode*> m_nodes;
};

CExpressionTreeNode* TreeBuilder::ExpressionNode(const std::string& token) {
  // Operator texts enter the tree in lower case, which the comparisons with "and", "or" and "not"
  // in this builder rely on.
  std::string t = Lower(Trim(token));
  if (t.empty()) return nullptr;
  if (IsLogical(t)) return LogicalNode(t);
  if (IsOperator(t)) return ComparisonNode(t);
  LogError(5, "The input Row Filter is of wrong format in constructExpressionNode", "constructExpressionNode",
           __LINE__);
  LogError(5, token, "constructExpressionNode", __LINE__);
  return nullptr;
}

CExpressionTreeNode* TreeBuilder::AttrOrValueNode(const std::string& token) {
  std::string t = Trim(token);
  if (t.empty()) return nullptr;
  // An operand that starts a tree, follows a "not" or fills a free left place
  // is an attribute; a right operand is a value unless it is a bare word.
  CExpressionTreeNode* n = Make(t, CExpressionTreeNode::ATTRIBUTE);
  n->m_pParent = m_cur;
  auto refuse = [&]() -> CExpressionTreeNode* {
    LogError(5, "The input Row Filter is of wrong format in constructAttrOrValueNode", "constructAttrOrValueNode",
             __LINE__);
    LogError(5, token, "constructAttrOrValueNode", __LINE__);
    Drop(n);
    return nullptr;
  };
  if (m_cur == nullptr) return n;
  // "not" takes its operand on the right, where evaluation looks for it.
  if (m_cur->m_strText == "not") {
    if (m_cur->m_pRight != nullptr) return refuse();
    m_cur->setRight(n);
    return n;
  }
  if (m_cur->m_pLeft == nullptr) {
    m_cur->setLeft(n);
    return n;
  }
  if (m_cur->m_pRight != nullptr) return refuse();
  // Quoted texts, digits and lists such as  ("a","b")  do not start with a letter and become
  // values. An unquoted word stays an attribute.
  if (!StartsWithLetter(t)) n->m_nKind = CExpressionTreeNode::VALUE;
  m_cur->setRight(n);
  return n;
}

CExpressionTreeNode* TreeBuilder::ComparisonNode(std::string t) {
  // Normalizes spacing inside the operator:  > =  becomes  >= , and several blanks between two
  // words shrink to one.
  if (t.size() > 1) t = (t[0] == '>' || t[0] == '<') ? RemoveBlanks(t) : Collapse(t);
  if (m_cur != nullptr && m_cur->m_nKind == CExpressionTreeNode::LOGICAL && m_cur->m_strText == "not") {
    // A "not" followed by an operator was the start of a negated one. In  neType not in (...)  the
    // node already holds neType on its left, so changing its text and kind in place keeps both the
    // operand and its position.
    m_cur->m_strText = "not " + t;
    m_cur->m_nKind = CExpressionTreeNode::COMPARISON;
    return m_cur;
  }
  CExpressionTreeNode* n = Make(t, CExpressionTreeNode::COMPARISON);
  if (m_cur != nullptr &&
      (m_cur->m_nKind == CExpressionTreeNode::ATTRIBUTE || m_cur->m_nKind == CExpressionTreeNode::VALUE)) {
    // The operand just read becomes the left side and the comparison takes its place. In  a = 1
    // and level >= 3 , level first hangs right of "and", then ">=" hangs there with level below
    // it.
    Replace(m_cur, n);
    n->setLeft(m_cur);
    m_cur->m_pParent = n;
  }
  return n;
}

// Places and, or and not so that "and" binds tighter than "or" and equal operators group to the
// left. A current logical node with a free side takes the new one there; otherwise the operator
// climbs from the current node to the point where its precedence lets it in.
CExpressionTreeNode* TreeBuilder::LogicalNode(const std::string& op) {
  CExpressionTreeNode* n = Make(op, CExpressionTreeNode::LOGICAL);
  CExpressionTreeNode* k = m_cur;
  if (k == nullptr) return n;
  if (k->m_nKind == CExpressionTreeNode::LOGICAL) {
    if (k->m_strText != "not" && k->m_pLeft == nullptr) {
      k->setLeft(n);
      n->m_pParent = k;
      return n;
    }
    if (k->m_pRight == nullptr) {
      k->setRight(n);
      n->m_pParent = k;
      return n;
    }
    // A complete logical node (a closed group, say): the operator climbs.
  }
  // The climb starts above the current node, so a closed group stays whole: in  (a = 1 or b = 2)
  // and c = 3  the "or" becomes the left side of "and".
  CExpressionTreeNode* child = k;
  CExpressionTreeNode* anchor = k->m_pParent;
  // "and" and "not" stop at the nearest and, or or open group; "or" also passes over "and". The
  // step count ends the loop should the parent links form a cycle.
  for (size_t steps = 0; anchor != nullptr && steps <= m_nodes.size(); ++steps) {
    if (anchor->m_nKind == CExpressionTreeNode::LOGICAL && anchor->m_strText != "not") {
      if (op != "or") break;
      if (anchor->m_strText == "or" || anchor->m_strText == "(") break;
    }
    child = anchor;
    anchor = anchor->m_pParent;
  }
  // No enclosing operator stopped the climb, so the new one becomes the top:  a = 1 and b = 2 or c
  // = 3  puts the whole "and" on the left of "or".
  if (anchor == nullptr) {
    n->setLeft(child);
    child->m_pParent = n;
    return n;
  }
  // Inside an open group the operator goes below the group node, never above it. A "not" after an
  // operand takes that operand on its left and waits for the "in" or similar word that completes
  // it.
  if (anchor->m_strText == "(" || op == "not") {
    Replace(child, n);
    n->setLeft(child);
    child->m_pParent = n;
    return n;
  }
  // "and" takes over the right side of an "or". For  a = 1 or b = 2 and c = 3  it moves b = 2 to
  // its own left and hangs right of "or", and c = 3 then fills its right.
  if (op == "and" && anchor->m_strText == "or" && anchor->m_pRight != nullptr) {
    CExpressionTreeNode* right = anchor->m_pRight;
    anchor->setRight(n);
    n->m_pParent = anchor;
    n->setLeft(right);
    right->m_pParent = n;
    return n;
  }
  // Equal precedence, so the earlier operator becomes the left side:  a or b or c  groups as  (a
  // or b) or c .
  Replace(anchor, n);
  n->setLeft(anchor);
  anchor->m_pParent = n;
  return n;
}

bool TreeBuilder::LeftParenthesis() {
  ++m_nOpenCount;
  std::string t = Trim(m_token);
  if (!t.empty()) {
    // Only an operator may touch the parenthesis, as in  in(  or  and( ; a name directly before it
    // is refused.
    if (!IsLogical(t) && !IsOperator(t)) {
      Malformed();
      return false;
    }
    Take(&TreeBuilder::ExpressionNode);
  }
  CExpressionTreeNode* group = nullptr;
  if (m_cur != nullptr && m_cur->m_nKind != CExpressionTreeNode::LOGICAL) {
    if (BetweenPair().match(m_cur->m_strText) || InPair().match(m_cur->m_strText)) {
      // After in or between, the parenthesis opens a value list rather than a group. The list is
      // collected as one token up to its ")".
      m_token += "(";
      return true;
    }
    Malformed();
    return false;
  }
  // A placeholder that marks the open group and stops climbing operators at its border. The
  // matching ")" removes it.
  group = Make("(", CExpressionTreeNode::LOGICAL);
  group->m_strLabel = std::to_string(m_nOpenCount);
  if (m_cur != nullptr) {
    if (m_cur->m_strText == "not") {
      if (m_cur->m_pRight != nullptr) {
        Malformed();
        return false;
      }
      m_cur->setRight(group);
    } else if (m_cur->m_pLeft == nullptr) {
      m_cur->setLeft(group);
    } else if (m_cur->m_pRight == nullptr) {
      m_cur->setRight(group);
    } else {
      Malformed();
      return false;
    }
    group->m_pParent = m_cur;
  }
  m_cur = group;
  return true;
}

bool TreeBuilder::RightParenthesis() {
  if (m_cur == nullptr) {
    Malformed("The input Node is NULL");
    return false;
  }
  if (!m_token.empty()) {
    bool list = false;
    // Closes a value list: the whole text, parentheses included, becomes a single value node.
    if (BetweenPair().match(m_cur->m_strText) || InPair().match(m_cur->m_strText)) {
      m_token += ")";
      list = true;
    }
    std::string t = Trim(m_token);
    if (IsOperator(t)) {
      Take(&TreeBuilder::ExpressionNode);
    } else if (IsLogical(t)) {
      Malformed();
      return false;
    } else {
      Take(&TreeBuilder::AttrOrValueNode);
    }
    // This ")" belonged to the list. In  (neType in ("a","b"))  the next one arrives with an empty
    // token and closes the group.
    if (list) return true;
  }
  CExpressionTreeNode* group = m_cur->m_pParent;
  for (size_t steps = 0; group != nullptr && group->m_strText != "(" && steps <= m_nodes.size(); ++steps) {
    group = group->m_pParent;
  }
  // Refuses a ")" without an open group, as in  a = 1) , and an empty pair  () .
  if (group == nullptr || group->m_pLeft == nullptr) {
    Malformed();
    return false;
  }
  CExpressionTreeNode* operand = group->m_pLeft;
  // The content moves to the group's place while the group still knows its parent; only then may
  // the group be dropped.
  Replace(group, operand);
  group->m_pLeft = nullptr;
  Drop(group);
  // The finished content becomes current, so a following and or or climbs from the group as a
  // unit.
  m_cur = operand;
  return true;
}

void TreeBuilder::BlankStep(char c) {
  if (m_token.empty()) return;
  // The token may be the first part of a longer operator, so it keeps the blank and waits for the
  // next word.
  if (IsIncompleteOperator(m_token)) {
    m_token += c;
    return;
  }
  if (IsLogical(m_token) || IsOperator(m_token)) {
    Take(&TreeBuilder::ExpressionNode);
    return;
  }
  // Blanks inside a value list belong to the list text and must not end the token.
  if (m_cur != nullptr && (BetweenPair().match(m_cur->m_strText) || InPair().match(m_cur->m_strText))) {
    m_token += c;
    return;
  }
  Take(&TreeBuilder::AttrOrValueNode);
}

bool TreeBuilder::CharStep(char c) {
  switch (c) {
    case '(':
      return LeftParenthesis();
    case ')':
      return RightParenthesis();
    case '<':
    case '=':
    case '>':
      // A comparison sign also ends a name written without a blank, so  level>=3  yields level
      // first.
      if (!m_token.empty() && !IsLogical(m_token) && !IsOperator(m_token)) Take(&TreeBuilder::AttrOrValueNode);
      m_token += c;
      // "=" is the last character of =, >= and <=, so the operator is complete at once. "<" and
      // ">" stay pending, because another sign may follow.
      if (c == '=') Take(&TreeBuilder::ExpressionNode);
      return true;
    case ' ':
    case '\t':
      BlankStep(c);
      return true;
    default: {
      char last = m_token.empty() ? '\0' : m_token.back();
      // An ordinary character after an operator and a blank shows that the operator has ended and
      // an operand begins.
      if (IsOperator(Lower(Trim(m_token))) && (last == ' ' || last == '\t' || last == '(')) {
        Take(&TreeBuilder::ExpressionNode);
      }
      m_token += c;
      return true;
    }
  }
}

// Scans the text once, feeding characters outside quotes to CharStep, then finds the root and
// checks the tree before handing it over. A null return leaves the nodes to the builder's
// destructor.
CExpressionTreeNode* TreeBuilder::Build() {
  bool inQuotes = false;
  for (char b : m_filter) {
    if (b == '"') {
      std::string t = Trim(m_token);
      // Inside a value list quotes are plain list text. Elsewhere a quote completes a pending
      // sign, as in  neName<>"x" , and an opening quote after other text, as in  ab"x" , is
      // refused.
      if (t.compare(0, 1, "(") != 0) {
        if (IsComparisonSymbol(t)) Take(&TreeBuilder::ExpressionNode);
        if (!inQuotes && m_token.size() > 1) {
          Malformed();
          return nullptr;
        }
      }
      inQuotes = !inQuotes;
    }
    // Quoted text is gathered untouched, so blanks, parentheses and operators in it have no
    // meaning. The closing quote has already cleared the flag and is appended by CharStep.
    if (inQuotes) {
      m_token += b;
    } else if (!CharStep(b)) {
      return nullptr;
    }
  }
  std::string t = Lower(Trim(m_token));
  if (!t.empty()) {
    // A trailing and, or or not lacks its operand. A trailing comparison is accepted, since
    // neName is null  ends in one.
    if (IsLogical(t)) {
      Malformed();
      return nullptr;
    }
    if (IsOperator(t)) {
      Take(&TreeBuilder::ExpressionNode);
    } else {
      Take(&TreeBuilder::AttrOrValueNode);
    }
  }
  if (m_cur == nullptr) return nullptr;
  CExpressionTreeNode* root = m_cur;
  for (size_t steps = 0; root->m_pParent != nullptr; ++steps) {
    // More steps than nodes means the parent links form a loop.
    if (steps > m_nodes.size()) {
      Malformed();
      return nullptr;
    }
    root = root->m_pParent;
  }

  // The nodes of the tree go to the filter; the rest is freed with the
  // builder. A group still open at the end, a node reached twice or a tree
  // deeper than kMaxDepth leaves the filter malformed.
  std::set<CExpressionTreeNode*> tree;
  // Uses its own stack instead of recursion, so an overly deep tree can be measured without
  // exhausting the call stack. The root counts as depth 1.
  std::vector<std::pair<CExpressionTreeNode*, int>> stack{{root, 1}};
  while (!stack.empty()) {
    CExpressionTreeNode* n = stack.back().first;
    int depth = stack.back().second;
    stack.pop_back();
    if (!tree.insert(n).second || depth > kMaxDepth ||
        (n->m_nKind == CExpressionTreeNode::LOGICAL && n->m_strText == "(")) {
      Malformed();
      return nullptr;
    }
    if (n->m_pLeft) stack.push_back({n->m_pLeft, depth + 1});
    if (n->m_pRight) stack.push_back({n->m_pRight, depth + 1});
  }
  // Ownership changes hands here, after the last check that can fail; nodes still in the set are
  // freed with the builder.
  for (CExpressionTreeNode* n : tree) m_nodes.erase(n);
  root->m_pParent = nullptr;
  return root;
}

}  // namespace

CExpressionTreeNode* CRowFilter::constructBinaryTree(const std::string& filter) {
  TreeBuilder builder(filter);
  return builder.Build();
}

CRowFilter::CRowFilter(const std::string& filter) : m_strFilter(filter) {
  // On failure the filter text is kept but the root stays null, so callers see the failure through
  // getRoot or the log.
  m_pRoot = constructBinaryTree(filter);
  if (m_pRoot == nullptr) {
    LogError(ROW_FILTER_TREE_FAILED, "ROW_FILTER: Failed to construct the Tree node, cannot form the Row filter Query",
             "CRowFilter", __LINE__);
    LogError(ROW_FILTER_TREE_FAILED, "ROW_FILTER: Should Re-Check the Row Filter Condition", "CRowFilter", __LINE__);
  }
}

CRowFilter::~CRowFilter() {
  if (m_pRoot != nullptr) freeNodeMemory(m_pRoot);
  m_pRoot = nullptr;
}
