/*
 * Strips the EMS flag from filter values by walking the expression tree that the base class
 * parsed. The walk finds comparisons between a listed attribute and a literal, then rewrites the
 * text of the literal's node, either as a single value or item by item for lists and ranges. The
 * tree itself is edited, so a later matchRowData compares with the stripped values too.
 */
#include "CDefaultRowFilter.h"

#include <algorithm>

#include "EMSFlag.h"
#include "RowFilterText.h"
#include "TallysheetLog.h"

using namespace rowfilter;
using ns_tallysheet::LogError;
using ns_tallysheet::LogWarn;

CDefaultRowFilter::CDefaultRowFilter(const std::string& filter, const std::list<std::string>& attributes)
    : CRowFilter(filter), m_lstEMSFlagAttr(attributes) {}

// The base starts without a tree, so the assignment has nothing to free and only builds.
CDefaultRowFilter::CDefaultRowFilter(const CDefaultRowFilter& other) : CRowFilter() { *this = other; }

CDefaultRowFilter& CDefaultRowFilter::operator=(const CDefaultRowFilter& other) {
  // Without this check, self-assignment would free the tree it is about to copy from.
  if (this == &other) return *this;
  if (m_pRoot != nullptr) freeNodeMemory(m_pRoot);
  m_pRoot = nullptr;
  m_strFilter = other.m_strFilter;
  m_strSql = other.m_strSql;
  m_strReserved1 = other.m_strReserved1;
  m_strReserved2 = other.m_strReserved2;
  if (other.m_pRoot != nullptr) {
    // The tree is parsed again from the filter text rather than cloned. Values already stripped in
    // the other object therefore carry their flags again here, until customize runs on this one.
    m_pRoot = constructBinaryTree(m_strFilter);
    if (m_pRoot == nullptr) {
      LogError(ROW_FILTER_TREE_FAILED, "ROW_FILTER: Failed to construct the Tree node in Copy Constructor",
               "operator=", __LINE__);
      LogError(ROW_FILTER_TREE_FAILED, "ROW_FILTER: Should Re-Check the Row Filter Condition", "operator=", __LINE__);
    }
  }
  m_lstEMSFlagAttr = other.m_lstEMSFlagAttr;
  return *this;
}

CDefaultRowFilter::~CDefaultRowFilter() { m_lstEMSFlagAttr.clear(); }

void CDefaultRowFilter::customize() {
  if (m_pRoot == nullptr) {
    LogWarn("syntax tree root node is null. can not proceed.", "customize", __LINE__);
    return;
  }
  checkAndRemoveEMSFlag(m_pRoot);
}

bool CDefaultRowFilter::isListed(const CExpressionTreeNode* node) const {
  return node != nullptr && node->m_nKind == CExpressionTreeNode::ATTRIBUTE &&
         std::find(m_lstEMSFlagAttr.begin(), m_lstEMSFlagAttr.end(), node->m_strText) != m_lstEMSFlagAttr.end();
}

// Nested conditions are handled first, then the operands of this node. For and/or nodes whose
// children are conditions, the operand checks below find no attribute and do nothing.
void CDefaultRowFilter::checkAndRemoveEMSFlag(CExpressionTreeNode* node) {
  if (node == nullptr) return;
  auto isCondition = [](const CExpressionTreeNode* n) {
    return n != nullptr &&
           (n->m_nKind == CExpressionTreeNode::LOGICAL || n->m_nKind == CExpressionTreeNode::COMPARISON);
  };
  if (isCondition(node->m_pLeft)) checkAndRemoveEMSFlag(node->m_pLeft);
  if (isCondition(node->m_pRight)) checkAndRemoveEMSFlag(node->m_pRight);
  bool leftAttr = node->m_pLeft != nullptr && node->m_pLeft->m_nKind == CExpressionTreeNode::ATTRIBUTE;
  bool leftListed = isListed(node->m_pLeft);
  bool rightListed = isListed(node->m_pRight);
  if (leftAttr && node->m_pRight != nullptr) {
    // Two attributes compared with each other hold no literal to strip. An unquoted word on the
    // right is parsed as an attribute too, so it is left alone.
    if (leftListed && node->m_pRight->m_nKind != CExpressionTreeNode::ATTRIBUTE) {
      removeEMSFlag(node->m_strText, node->m_pRight);
    }
  } else if (!leftAttr && rightListed) {
    // Handles the mirrored form, with the literal on the left and the listed attribute on the
    // right.
    if (node->m_pLeft != nullptr) removeEMSFlag(node->m_strText, node->m_pLeft);
  } else if (leftListed && node->m_pRight == nullptr) {
    removeEMSFlag(node->m_strText, node->m_pLeft);
  }
}

void CDefaultRowFilter::removeEMSFlag(std::string op, CExpressionTreeNode* valueNode) {
  if (valueNode == nullptr) return;
  std::string v = valueNode->m_strText;
  if (BetweenPair().match(op)) {
    std::list<std::string> items = getStrs(v, ",");
    // A range needs both bounds; with fewer the text stays as it was.
    if (items.size() >= 2) removeEMSFlagStrs(items, v, valueNode);
    return;
  }
  if (InPair().match(op)) {
    std::list<std::string> items = getStrs(v, ",");
    if (!items.empty()) removeEMSFlagStrs(items, v, valueNode);
    return;
  }
  std::string out;
  Plinth::RemoveEMSFlag(Unquote(v), out);
  if (out.empty()) {
    LogWarn("Output of Plinth::RemoveEMSFlag is empty. Input: " + v, "removeEMSFlag", __LINE__);
    return;
  }
  // The quotes were taken off for the helper and are put back here, so  "EM=3,ne7"  ends as  "ne7"
  // .
  valueNode->m_strText = IsQuoted(out) ? out : "\"" + out + "\"";
}

// Edits the list text in place, which keeps its parentheses, separators and quotes:
// ("EM=1,a","EM=1,b")  becomes  ("a","b") . An item whose result is empty keeps its old text.
void CDefaultRowFilter::removeEMSFlagStrs(std::list<std::string>& items, std::string& text,
                                          CExpressionTreeNode*& valueNode) {
  bool replaced = false;
  for (const std::string& item : items) {
    std::string u = Unquote(item);
    std::string out;
    Plinth::RemoveEMSFlag(u, out);
    if (out.empty()) {
      LogWarn("Output of Plinth::RemoveEMSFlag is empty. strIn: " + u, "removeEMSFlagStrs", __LINE__);
      continue;
    }
    // The search runs on the text as edited so far, so the second of two equal flagged items finds
    // its own copy, the first being stripped already. An empty item is skipped, since find would
    // report it at position 0 and text would be inserted there.
    size_t at = text.find(u);
    if (at != std::string::npos && !u.empty()) {
      text.replace(at, u.size(), out);
      replaced = true;
    }
  }
  if (replaced && valueNode != nullptr) valueNode->m_strText = text;
}
