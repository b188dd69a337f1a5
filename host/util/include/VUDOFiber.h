#pragma once
// Fibre creation records shared by the modules that create fibres.

#include <string>

#include "UtilMibLinkweave.h"

namespace VUDO_fiber {

// One fibre to create, with what the creation reports back.
class CreateFiberInfo {
 public:
  ns_utilmib::TELinkweave m_fiber;  // the fibre; holds the new id once created
  int m_iOperateOn = 1;             // 1 NM only, 2 nothing, 3 NM and NEs
  std::string m_strTaskFlag;
  unsigned long m_ulResult = 0;  // 0: created
  unsigned long m_ulScriptLine = 0;
  std::string m_strErrText;
};

}  // namespace VUDO_fiber
