// The process's script enumeration manager: the installation's enumeration
// description, open for the manager's lifetime.
#include "VUDOScriptEnum.h"

namespace VUDO_script {

TEScriptEnumMgr::TEScriptEnumMgr() = default;

TEScriptEnumMgr::~TEScriptEnumMgr() = default;

}  // namespace VUDO_script
