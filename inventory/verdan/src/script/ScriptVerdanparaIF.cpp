/*
 * Writes the EMS flag into an export script as one command and describes that command to the
 * script framework. ExportFunc reads the flag through Plinth, writes a comment line and then the
 * command with the flag as its parameter. Record and ExportFunc both use kVerdanScriptCmd, so the
 * registered and the written code agree. ImportFunc takes nothing from the script.
 */
#include "ScriptVerdanparaIF.h"

#include "EMSFlag.h"
#include "VUDOText.h"
#include "VerdanDebug.h"

VUDO_script::TScriptRegRecord ScriptVerdanparaIF::Record() {
  VUDO_script::TScriptRegRecord r;
  r.m_ulCmdCode = kVerdanScriptCmd;
  r.m_iOrder = 0x74;
  r.m_iKind = 3;
  r.m_strSection = "cfg-emsflag";
  return r;
}

int ScriptVerdanparaIF::GetScriptIFKind(unsigned long) { return 2; }

VUDO_script::TESingleReturn ScriptVerdanparaIF::ExportFunc(unsigned long, unsigned long,
                                                           VUDO_script::ScriptFile* file) {
  VUDO_script::TESingleReturn ret;
  verdan::Trace(1, "ScriptVerdanparaIF::ExportFunc begin.");
  if (file == nullptr) {
    verdan::Trace(1, "ScriptVerdanparaIF::ExportFunc ScriptObj is NULL.");
    // Minus one as uint64_t sets all 64 bits. The null check comes before the flag is read, so
    // nothing else happens on this path.
    ret.m_ulRetCode = static_cast<uint64_t>(-1);
    return ret;
  }
  std::string flag;
  Plinth::GetEMSFlag(flag);
  verdan::Trace(1, "ScriptVerdanparaIF::ExportFunc strEmsFlag: %s.", flag.c_str());
  file->WriteText(VUDO_util::TEFormat("// emsflag export \n"));
  VUDO_script::TScriptCmd cmd;
  cmd.SetCmdCode(kVerdanScriptCmd);
  cmd.AddPara("emsflag", flag, true, false);
  if (file->WriteCommand(cmd)) {
    verdan::Trace(1, "ScriptVerdanparaIF::ExportFunc end.");
    return ret;
  }
  verdan::Trace(1, "ScriptVerdanparaIF::ExportFunc WriteCommand failed.");
  ret.m_ulRetCode = kVerdanScriptWriteFailed;
  return ret;
}

VUDO_script::TESingleReturn ScriptVerdanparaIF::ImportFunc(unsigned long, unsigned long, VUDO_script::ScriptFile*) {
  return VUDO_script::TESingleReturn();
}
