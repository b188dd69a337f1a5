#pragma once
// The NM module's script interface: an export writes the server's EMS flag as
// the command "cfg-emsflag" (parameter "emsflag"); an import changes nothing.

#include "VUDOScript.h"

constexpr uint32_t kVerdanScriptCmd = 0x740001;
constexpr uint32_t kVerdanScriptWriteFailed = 0x42008134;

class ScriptVerdanparaIF : public VUDO_script::ScriptRegeisterIF {
 public:
  using VUDO_script::ScriptRegeisterIF::ExportFunc;
  using VUDO_script::ScriptRegeisterIF::ImportFunc;

  // The registration: code 0x740001, group 0x74, 3, "cfg-emsflag".
  static VUDO_script::TScriptRegRecord Record();

  int GetScriptIFKind(unsigned long cmdCode) override;
  // 0; -1 (all 64 bits) without a script object; 0x42008134 when the command
  // cannot be written. Neither number is read.
  VUDO_script::TESingleReturn ExportFunc(unsigned long, unsigned long, VUDO_script::ScriptFile* file) override;
  void PreImport() override {}
  // Code 0, reading nothing.
  VUDO_script::TESingleReturn ImportFunc(unsigned long, unsigned long, VUDO_script::ScriptFile* file) override;
  void PostImport() override {}
};
