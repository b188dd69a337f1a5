#pragma once
// The script interfaces of fibres ("cfg-fiber", 0x620001) and fibre pipes
// ("cfg-fiberpipe", 0x620002), registered with the host's script manager by
// the module's Init. Their export and import come with the script services.

#include "ScriptManagerIF.h"

class ScriptFiberparaIF : public VUDO_script::ScriptRegeisterIF {
 public:
  static const VUDO_script::TScriptRegInfo& RegInfo();
};

class ScriptFiberPipeparaIF : public VUDO_script::ScriptRegeisterIF {
 public:
  static const VUDO_script::TScriptRegInfo& RegInfo();
};
