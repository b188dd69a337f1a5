#pragma once
// The "cfg-telnetemplate" section of configuration scripts: every template
// as one command 0x6F0001, credentials in their stored (enciphered) form,
// the owner by user name. Import re-keys the credentials from the exporting
// installation's key (the "cryptoInfo" file beside the script) and adds the
// templates with new ids.

#include <cstdint>
#include <string>

#include "VUDOScript.h"

namespace dmf_res_asn {
class AsnResTelnetTmpl;
}

namespace stencilry {

enum : uint32_t { SCRIPT_CMD_TELNET_TEMPLATE = 0x6F0001, STENCILRY_MODULE_NUMBER = 0x6F, kMaxImportCommands = 1001 };

class ScriptTelnetemplateparaIF : public VUDO_script::ScriptRegeisterIF {
 public:
  using VUDO_script::ScriptRegeisterIF::ExportFunc;
  using VUDO_script::ScriptRegeisterIF::ImportFunc;
  // The registration record: code 0x6F0001, order 0x6F, kind 3, section
  // "cfg-telnetemplate".
  static VUDO_script::TScriptRegRecord Record();
  // Init: a new interface object, kept module-wide, registered with the
  // script manager.
  static int Register();
  // Start: another new object in its place, registered again.
  static int RegisterAgain();

  int GetScriptIFKind(unsigned long) override { return 2; }
  VUDO_script::TESingleReturn ExportFunc(unsigned long, unsigned long cmdCode, VUDO_script::ScriptFile* file) override;
  void PreImport() override {}
  VUDO_script::TESingleReturn ImportFunc(unsigned long, unsigned long cmdCode, VUDO_script::ScriptFile* file) override;
  void PostImport() override {}
};

// The command of one template.
// A template without iTemplType is given one of 0.
void FillTemplateCmd(dmf_res_asn::AsnResTelnetTmpl& tmpl, VUDO_script::TScriptCmdRef& cmd);
// Converts one stored credential of another installation into this one's
// form. 0, or the cipher's code (the field is then emptied: a credential
// that cannot be read here is not stored).
int ReEncryptTelnetPwd(const std::string& text, std::string& field, const std::string& cryptoInfoPath);

}  // namespace stencilry
