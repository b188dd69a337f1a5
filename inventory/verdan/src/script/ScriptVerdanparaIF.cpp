#include "ScriptVerdanparaIF.h"

#include "EMSFlag.h"
#include "VerdanDebug.h"

VUDO_script::TScriptRegRecord ScriptVerdanparaIF::Record() {
  VUDO_script::TScriptRegRecord r;
  r.m_ulCmdCode = kVerdanScriptCmd;
  r.m_iOrder = 0x74;
  r.m_iKind = 3;
  r.m_strSection = "cfg-emsflag";
  return r;
}

int ScriptVerdanparaIF::GetCmdClass(uint32_t) { return 2; }

VUDO_script::TESingleReturn ScriptVerdanparaIF::Export(uint32_t, VUDO_script::TScriptFile* file) {
  VUDO_script::TESingleReturn ret;
  verdan::Trace(1, "ScriptVerdanparaIF::ExportFunc begin.");
  if (file == nullptr) {
    verdan::Trace(1, "ScriptVerdanparaIF::ExportFunc ScriptObj is NULL.");
    ret.m_ulRetCode = 0xFFFFFFFFu;
    return ret;
  }
  std::string flag;
  Plinth::GetEMSFlag(flag);
  verdan::Trace(1, "ScriptVerdanparaIF::ExportFunc strEmsFlag: %s.", flag.c_str());
  file->WriteText("// emsflag export \n");
  VUDO_script::TScriptCmdRef cmd;
  cmd.SetCmdCode(kVerdanScriptCmd);
  cmd.AddPara("emsflag", flag, true, false);
  if (file->WriteCmd(cmd) == 0) {
    verdan::Trace(1, "ScriptVerdanparaIF::ExportFunc end.");
    return ret;
  }
  verdan::Trace(1, "ScriptVerdanparaIF::ExportFunc WriteCommand failed.");
  ret.m_ulRetCode = kVerdanScriptWriteFailed;
  return ret;
}

VUDO_script::TESingleReturn ScriptVerdanparaIF::Import(uint32_t, VUDO_script::TScriptFile*) {
  return VUDO_script::TESingleReturn();
}
