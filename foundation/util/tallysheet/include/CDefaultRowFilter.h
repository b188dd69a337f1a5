#pragma once
// The row filter of the export kit: before every SQL translation it removes
// the EMS flag ("EM=...," in front of the value proper) from the values
// compared with the listed attributes.

#include <list>
#include <string>

#include "CRowFilter.h"

class CDefaultRowFilter : public CRowFilter {
 public:
  CDefaultRowFilter() = default;
  CDefaultRowFilter(const std::string& filter, const std::list<std::string>& attributes);
  CDefaultRowFilter(const CDefaultRowFilter& other);
  CDefaultRowFilter& operator=(const CDefaultRowFilter& other);
  ~CDefaultRowFilter() override;

  void customize() override;

  void checkAndRemoveEMSFlag(CExpressionTreeNode* node);
  void removeEMSFlag(std::string op, CExpressionTreeNode* valueNode);
  void removeEMSFlagStrs(std::list<std::string>& items, std::string& text, CExpressionTreeNode*& valueNode);

 private:
  bool isListed(const CExpressionTreeNode* node) const;
  std::list<std::string> m_lstEMSFlagAttr;
};
