/*
 * Describes one script interface to its callers through a fixed registration record and a constant
 * kind.
 */
#include "ScriptFiberparaIF.h"

namespace {

VUDO_script::TScriptRegRecord Record(uint32_t code, const char* section) {
  VUDO_script::TScriptRegRecord r;
  r.m_ulCmdCode = code;
  r.m_iOrder = static_cast<int>(code >> 16);  // the group: 0x62
  r.m_iKind = 3;
  r.m_strSection = section;
  return r;
}

}  // namespace

const VUDO_script::TScriptRegRecord& ScriptFiberparaIF::RegInfo() {
  // Built on the first call, so the returned reference stays valid until static destruction at
  // exit.
  static const VUDO_script::TScriptRegRecord info = Record(0x620001, "cfg-fiber");
  return info;
}

int ScriptFiberparaIF::GetScriptIFKind(unsigned long) { return 2; }
