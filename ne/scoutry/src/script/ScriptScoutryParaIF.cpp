// The "cfg-scoutrypara" script section.
#include "ScriptScoutryParaIF.h"

#include <cstdlib>

#include "NEDectDataMgr.h"
#include "ScoutryUtil.h"
#include "VUDOScriptEnum.h"
#include "VUDOScriptErrMgr.h"
#include "VUDOTrace.h"
#include "ZETOAESCipher.h"

namespace {

const uint32_t kCode = SCRIPT_CMD_SCOUTRY_PARA;

void AddEnum(VUDO_script::TScriptCmdRef& cmd, const char* key, int value) {
  std::string text;
  if (VUDO_script::ValueC2S(kCode, key, value, text) != 0) text = std::to_string(value);
  cmd.AddPara(key, text, true, false);
}

// The number of an enumeration text (a plain number is taken as well);
// false when the parameter is absent or unreadable.
bool ReadEnum(const VUDO_script::TScriptCmdRef& cmd, const char* key, int& out) {
  std::string text;
  if (!cmd.GetPara(key, text, true)) return false;
  if (VUDO_script::ValueS2C(kCode, key, text, out) == 0) return true;
  char* end = nullptr;
  const long v = std::strtol(text.c_str(), &end, 10);
  if (text.empty() || end == nullptr || *end != '\0') return false;
  out = static_cast<int>(v);
  return true;
}

// The password as "nepasswd" holds it: the at-rest cipher text, empty for
// an empty or over-long password.
std::string ExportPasswd(const std::string& plain) {
  std::string cipher;
  if (plain.empty() || plain.size() > SCOUTRY_MAX_PASSWD) return cipher;
  if (ZETOAESCipher::encryptEx(plain, cipher, ZETOAESCipher::ALGID_AES256_GCM) != 0) cipher.clear();
  return cipher;
}

void ImportOneCmd(const VUDO_script::TScriptCmdRef& cmd, const std::string& cryptoInfo, const std::string& fileName,
                  int32_t line) {
  NEDectDataMgr& mgr = NEDectDataMgr::instance();
  TEUserPara p;
  int v = 0;
  if (ReadEnum(cmd, "enable", v)) {
    p.mEnableOld = (v & 1) != 0;
    p.mEnableNew = (v & 2) != 0;
  }
  if (ReadEnum(cmd, "create", v)) p.mPara.mCreate = v != 0;
  if (ReadEnum(cmd, "upload", v)) p.mPara.mUpload = v != 0;
  if (ReadEnum(cmd, "linkmode", v)) p.mPara.mSSL = v != 0;
  std::string user;
  if (cmd.GetPara("neuser", user, true)) p.mPara.mUsrName = user;
  std::string cipher;
  if (cmd.GetPara("nepasswd", cipher, true)) {
    std::string rekeyed;
    int rc = ZETOAESCipher::TransformCipher(cipher, cryptoInfo, rekeyed, ZETOAESCipher::ALGID_AES256_GCM);
    if (rc != 0) {
      ScoutryTrace(1, "ScriptScoutryParaIF::ImportFunc--TransformCiphera field!");
    } else {
      rc = ZETOAESCipher::decryptEx(rekeyed, p.mPara.mPasswd, ZETOAESCipher::ALGID_AES256_GCM);
      if (rc != 0) {
        ScoutryTrace(1, "ScriptScoutryParaIF::ImportFunc--decryptEx field!");
        WipeSecret(p.mPara.mPasswd);
      }
    }
    if (rc != 0 && !cipher.empty()) {
      // A password this installation cannot read does not replace the
      // stored one; the import reports the line. An empty text (an empty
      // password exported) stays empty.
      p.mPara.mPasswd = mgr.GetUsrPara().mPara.mPasswd;
      VUDO_script::TEScriptErrMgr::Instance()->AppendScriptResult(
          fileName, line, static_cast<uint64_t>(static_cast<uint32_t>(rc)),
          "the NE password cannot be converted; the stored password is kept");
    }
  }
  const int32_t rc = mgr.SetUsrPara(p);
  if (rc != 0) {
    ScoutryTrace(1, "ScriptScoutryParaIF::ImportFunc--oNEDectDataMgr::instance()->SetUsrPara field!");
    VUDO_script::TEScriptErrMgr::Instance()->AppendScriptResult(fileName, line,
                                                                static_cast<uint64_t>(static_cast<uint32_t>(rc)), "");
  }
}

}  // namespace

VUDO_script::TScriptRegRecord ScriptScoutryParaIF::Record() {
  VUDO_script::TScriptRegRecord r;
  r.m_ulCmdCode = kCode;
  r.m_iOrder = static_cast<int>(SCOUTRY_SCRIPT_ORDER);
  r.m_iKind = 3;
  r.m_strSection = "cfg-scoutrypara";
  return r;
}

VUDO_script::TESingleReturn ScriptScoutryParaIF::ExportFunc(unsigned long, unsigned long,
                                                            VUDO_script::ScriptFile* file) {
  VUDO_script::TESingleReturn ret;
  ScoutryTrace(1, "ScriptScoutryParaIF::ExportFunc begin");
  if (file == nullptr) {
    ScoutryTrace(1, "ScriptScoutryParaIF::ExportFunc field!");
    ret.m_ulRetCode = static_cast<uint64_t>(-1);
    return ret;
  }
  const TEUserPara p = NEDectDataMgr::instance().GetUsrPara();  // its destructor wipes the password
  VUDO_script::TEScriptEnumDataMgr enums;
  VUDO_script::TScriptCmdRef cmd(kCode);
  AddEnum(cmd, "enable", (p.mEnableOld ? 1 : 0) + (p.mEnableNew ? 2 : 0));
  AddEnum(cmd, "create", p.mPara.mCreate ? 1 : 0);
  AddEnum(cmd, "upload", p.mPara.mUpload ? 1 : 0);
  AddEnum(cmd, "linkmode", p.mPara.mSSL ? 1 : 0);
  cmd.AddPara("neuser", p.mPara.mUsrName, true, false);
  cmd.AddPara("nepasswd", ExportPasswd(p.mPara.mPasswd), true, false);
  if (!file->WriteCmd(cmd)) {
    ret.m_ulRetCode = SCOUTRY_ERR_SCRIPT_WRITE;
    return ret;
  }
  ScoutryTrace(1, "[ScriptScoutryParaIF]ExportFunc finish");
  return ret;
}

VUDO_script::TESingleReturn ScriptScoutryParaIF::ImportFunc(unsigned long, unsigned long,
                                                            VUDO_script::ScriptFile* file) {
  VUDO_util::TESimpleTimeGuard guard("Script ScoutryPara:");
  VUDO_script::TESingleReturn ret;
  if (file == nullptr) {
    ret.m_ulRetCode = static_cast<uint64_t>(-1);
    return ret;
  }
  const std::string cryptoInfo = file->GetFileDir() + "/cryptoInfo";
  VUDO_script::TEScriptEnumDataMgr enums;
  uint32_t code = 0;
  while (file->PeekCmdCode(code) && code == kCode) {
    const int32_t line = static_cast<int32_t>(file->GetLineNo());
    VUDO_script::TScriptCmdRef cmd;
    if (!file->ReadCmd(cmd)) break;
    ImportOneCmd(cmd, cryptoInfo, file->GetFileName(), line);
  }
  return ret;
}
