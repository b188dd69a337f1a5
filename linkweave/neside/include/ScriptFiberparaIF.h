#pragma once
// The script interfaces of fibres ("cfg-fiber", 0x620001) and fibre pipes
// ("cfg-fiberpipe", 0x620002), registered with the host's script manager by
// the module's Init. Until the fibre script export and import are built, both
// answer ZETO_ERR_NOT_SUPPORTED.

#include "VUDOScript.h"

class ScriptFiberparaIF : public VUDO_script::ScriptRegeisterIF {
 public:
  static const VUDO_script::TScriptRegRecord& RegInfo();
  int GetCmdClass(uint32_t cmdCode) override;
  VUDO_script::TESingleReturn Export(uint32_t cmdCode, VUDO_script::TScriptFile* file) override;
  VUDO_script::TESingleReturn Import(uint32_t cmdCode, VUDO_script::TScriptFile* file) override;
};

class ScriptFiberPipeparaIF : public VUDO_script::ScriptRegeisterIF {
 public:
  static const VUDO_script::TScriptRegRecord& RegInfo();
  int GetCmdClass(uint32_t cmdCode) override;
  VUDO_script::TESingleReturn Export(uint32_t cmdCode, VUDO_script::TScriptFile* file) override;
  VUDO_script::TESingleReturn Import(uint32_t cmdCode, VUDO_script::TScriptFile* file) override;
};
