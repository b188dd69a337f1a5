#pragma once
// The "cfg-scoutrypara" section of configuration scripts: the detection
// parameters as one command 0x710001 ("enable", "create", "upload",
// "linkmode" as enumeration texts, "neuser", and "nepasswd" enciphered as at
// rest). Import re-keys the password from the exporting installation's key
// (the "cryptoInfo" file beside the script) and replaces the stored
// parameters as a whole.
#include <cstdint>

#include "VUDOScript.h"

enum : uint32_t {
  SCRIPT_CMD_SCOUTRY_PARA = 0x710001,
  SCOUTRY_SCRIPT_ORDER = 0x71,
  SCOUTRY_ERR_SCRIPT_WRITE = 0x42008134,  // the command could not be written
};

class ScriptScoutryParaIF : public VUDO_script::ScriptRegeisterIF {
 public:
  using VUDO_script::ScriptRegeisterIF::ExportFunc;
  using VUDO_script::ScriptRegeisterIF::ImportFunc;
  // The registration record: code 0x710001, order 0x71, kind 3, section
  // "cfg-scoutrypara".
  static VUDO_script::TScriptRegRecord Record();

  int GetScriptIFKind(unsigned long) override { return 2; }
  VUDO_script::TESingleReturn ExportFunc(unsigned long, unsigned long cmdCode, VUDO_script::ScriptFile* file) override;
  void PreImport() override {}
  VUDO_script::TESingleReturn ImportFunc(unsigned long, unsigned long cmdCode, VUDO_script::ScriptFile* file) override;
  void PostImport() override {}
};
