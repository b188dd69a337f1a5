#include "ScriptFiberparaIF.h"

#include "FiberDebug.h"
#include "ZetoErrorCode.h"

namespace {

VUDO_script::TESingleReturn NotSupported(const char* what) {
  FiberTrace(1, "[%s] not supported by this build", what);
  VUDO_script::TESingleReturn r;
  r.m_ulRetCode = ZETO_ERR_NOT_SUPPORTED;
  r.m_strText1 = std::string(what) + " not supported by this build";
  return r;
}

VUDO_script::TScriptRegRecord Record(uint32_t code, const char* section) {
  VUDO_script::TScriptRegRecord r;
  r.m_ulCmdCode = code;
  r.m_strSection = section;
  return r;
}

}  // namespace

const VUDO_script::TScriptRegRecord& ScriptFiberparaIF::RegInfo() {
  static const VUDO_script::TScriptRegRecord info = Record(0x620001, "cfg-fiber");
  return info;
}

int ScriptFiberparaIF::GetCmdClass(uint32_t) { return 1; }

VUDO_script::TESingleReturn ScriptFiberparaIF::Export(uint32_t, VUDO_script::TScriptFile*) {
  return NotSupported("ScriptFiberparaIF::Export");
}

VUDO_script::TESingleReturn ScriptFiberparaIF::Import(uint32_t, VUDO_script::TScriptFile*) {
  return NotSupported("ScriptFiberparaIF::Import");
}
