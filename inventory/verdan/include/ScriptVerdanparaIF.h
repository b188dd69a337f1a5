#pragma once
// The NM module's script interface: an export writes the server's EMS flag as
// the command "cfg-emsflag" (parameter "emsflag"); an import changes nothing.

#include "VUDOScript.h"

constexpr uint32_t kVerdanScriptCmd = 0x740001;
constexpr uint32_t kVerdanScriptWriteFailed = 0x42008134;

class ScriptVerdanparaIF : public VUDO_script::ScriptRegeisterIF {
 public:
  // The registration: code 0x740001, group 0x74, 3, "cfg-emsflag".
  static VUDO_script::TScriptRegRecord Record();

  int GetCmdClass(uint32_t cmdCode) override;
  // 0; 0xFFFFFFFF without a script file; 0x42008134 when the command cannot
  // be written.
  VUDO_script::TESingleReturn Export(uint32_t cmdCode, VUDO_script::TScriptFile* file) override;
  void PreImport() override {}
  // Code 0, reading nothing.
  VUDO_script::TESingleReturn Import(uint32_t cmdCode, VUDO_script::TScriptFile* file) override;
  void PostImport() override {}
};
