#include "ScriptFiberparaIF.h"

const VUDO_script::TScriptRegInfo& ScriptFiberparaIF::RegInfo() {
  static const VUDO_script::TScriptRegInfo info{"cfg-fiber", 0x620001};
  return info;
}

const VUDO_script::TScriptRegInfo& ScriptFiberPipeparaIF::RegInfo() {
  static const VUDO_script::TScriptRegInfo info{"cfg-fiberpipe", 0x620002};
  return info;
}
