// The "cfg-telnetemplate" script section.
#include "ScriptTelnetemplateparaIF.h"

#include <cstdio>

#include "DmfResChunnelParaDBOper.h"
#include "securec.h"
#include "StencilryErrors.h"
#include "StencilryLog.h"
#include "TelnetCrypt.h"
#include "VUDOScriptEnum.h"
#include "VUDOScriptErrMgr.h"
#include "VUDOTrace.h"
#include "ZETOAESCipher.h"
#include "ZetoCommonDBUtility.h"
#include "ZetoRes.h"
#include "dmf_res_asn.h"

namespace stencilry {

namespace {

// The same code serves as registration key, as code of each exported command, as the stop test of
// the import loop and as the first argument of the enum text look-ups. Export and import have to
// agree on it, or the texts written for authmode, isenable and protocoltype would not be found
// again.
const uint32_t kCode = SCRIPT_CMD_TELNET_TEMPLATE;

// The module's interface object. One replaced by Start stays alive: the
// script manager may still be calling it.
ScriptTelnetemplateparaIF* g_scriptIF = nullptr;

// The description's text of the value; empty when it has none.
void AddEnum(VUDO_script::TScriptCmdRef& cmd, const char* key, long long value) {
  std::string text;
  VUDO_script::ValueC2S(kCode, key, static_cast<int>(value), text);
  cmd.AddPara(key, text, true, false);
}

// Turns a description's text back into its number. An absent key and a text without a number both
// leave the field as the request object was built, so an unknown word in a script does not stop
// the import of its template.
void ReadEnum(const VUDO_script::TScriptCmdRef& cmd, const char* key, AsnInt& out) {
  std::string text;
  if (!cmd.GetPara(key, text, false)) return;
  int v = 0;
  if (VUDO_script::ValueS2C(kCode, key, text, v) == 0) out = v;
}

void ReadInt(const VUDO_script::TScriptCmdRef& cmd, const char* key, AsnInt& out) {
  // The field is written only when GetPara succeeds; otherwise it keeps the value it was
  // constructed with.
  int32_t v = 0;
  if (cmd.GetPara(key, v, false)) out = v;
}

}  // namespace

// Register and RegisterAgain both take their record from here, so the two calls name the same
// command code, order, kind and section.
VUDO_script::TScriptRegRecord ScriptTelnetemplateparaIF::Record() {
  VUDO_script::TScriptRegRecord r;
  r.m_ulCmdCode = kCode;
  r.m_iOrder = static_cast<int>(STENCILRY_MODULE_NUMBER);
  r.m_iKind = 3;
  r.m_strSection = "cfg-telnetemplate";
  return r;
}

int ScriptTelnetemplateparaIF::Register() {
  g_scriptIF = new ScriptTelnetemplateparaIF();
  return VUDO_script::ScriptManagerIF::Instance()->Register(Record(), g_scriptIF);
}

int ScriptTelnetemplateparaIF::RegisterAgain() {
  g_scriptIF = new ScriptTelnetemplateparaIF();
  return VUDO_script::ScriptManagerIF::Instance()->ReRegister(Record(), g_scriptIF);
}

// Writes one template as one script command. The keys have to stay the ones ImportFunc reads,
// since nothing else ties the two sides together. Credential texts go out exactly as the record
// holds them, without a cipher call here. The template is taken by non-const reference because a
// missing type is filled in below.
void FillTemplateCmd(dmf_res_asn::AsnResTelnetTmpl& t, VUDO_script::TScriptCmdRef& cmd) {
  const dmf_res_asn::AsnResTelnetPara& p = *t.oResTelnetPara;
  cmd.SetCmdCode(kCode);
  cmd.AddPara("templatename", t.strTemplName.str(), true, false);
  AddEnum(cmd, "authmode", p.iAuthMode.Value());
  cmd.AddPara("loginuser", p.strLoginUser.str(), true, false);
  cmd.AddPara("loginpwd", p.strLoginPwd.str(), true, false);
  // Integers are narrowed to 32 bits here because ReadInt reads them back as int32_t.
  cmd.AddPara("protocolversion", static_cast<int32_t>(p.iProtocolVersion.Value()), false, false, false);
  AddEnum(cmd, "isenable", p.iIsEnable.Value());
  AddEnum(cmd, "protocoltype", p.iProctocolType.Value());
  cmd.AddPara("privilegelevel", static_cast<int32_t>(p.iPrivilegeLevel.Value()), false, false, false);
  cmd.AddPara("privilegepwd", p.strPrivilegePwd.str(), true, false);
  cmd.AddPara("logintimeout", static_cast<int32_t>(p.iLoginTimeout.Value()), false, false, false);
  cmd.AddPara("responsetimeout", static_cast<int32_t>(p.iResponseTimeout.Value()), false, false, false);
  cmd.AddPara("port", static_cast<int32_t>(p.iPort.Value()), false, false, false);
  cmd.AddPara("userprivatekey", p.strUsePrivateKey.str(), true, false);
  cmd.AddPara("useprivatekeypwd", p.strUsePrivateKeyPwd.str(), true, false);
  // A template without a type counts as type 0, and after this line the pointer can be followed.
  if (t.iTemplType.get() == nullptr) t.iTemplType.reset(new AsnInt(0));
  const long long type = t.iTemplType.get()->Value();
  // Type 0 has no owner, so no templatetype key is written. ImportFunc reads the missing key back
  // as type 0, which closes the round trip.
  if (type == 0) return;
  char name[1024] = {0};
  // Any other type is a user id. The script carries the user's name in its place, and ImportFunc
  // looks that name up again to get the id valid where the script is read.
  if (ZetoCommonDBUtility::ZetoGetUserName(static_cast<unsigned int>(type), name) == 1) {
    cmd.AddPara("templatetype", std::string(name), true, false);
  } else {
    Log(1, "[ScriptTelnetemplateparaIF]ExportFunc ZetoCommonDBUtility::get user info failed\n");
  }
}

// Converts one credential of a script into this installation's stored form. A result of 0 has two
// meanings for the field: it holds the converted text, or it was left untouched because the text
// was empty, the placeholder or over-long. The caller therefore has to fill the field with the
// original text beforehand. On a cipher error the field ends up empty and the cipher's code is
// returned.
int ReEncryptTelnetPwd(const std::string& text, std::string& field, const std::string& cryptoInfoPath) {
  // Empty values and the placeholder " " carry no credential; over-long
  // texts are left for the add to refuse.
  if (text.empty() || text == kEmptyPlaceholder || text.size() > kMaxStoredCredentialLen) return 0;
  SecretText out;
  const int rc =
      ZETOAESCipher::TransformCipher(text, cryptoInfoPath, out.mutable_str(), ZETOAESCipher::ALGID_AES256_GCM);
  if (rc != 0) {
    Log(1, "[ReEncryptTelnetPwd]ReEncrypt3.err=%d\n", rc);
    // The bytes are overwritten before clear, because clear only resets the length and leaves the
    // old characters in the buffer.
    WipeText(field);
    field.clear();
    return rc;
  }
  WipeText(field);
  // Copying through c_str ends the value at its first zero byte.
  field = std::string(out.str().c_str());
  return 0;
}

// Reads the whole template list before the first byte is written, so a failed read leaves the file
// as it was. A command that cannot be written ends the export with ERR_SCRIPT_WRITE, and what was
// written before it stays in the file.
VUDO_script::TESingleReturn ScriptTelnetemplateparaIF::ExportFunc(unsigned long, unsigned long,
                                                                  VUDO_script::ScriptFile* file) {
  VUDO_script::TESingleReturn ret;
  Log(1, "ScriptTelnetemplateparaIF::ExportFunc begin\n");
  if (file == nullptr) {
    Log(1, "ScriptTelnetemplateparaIF::ExportFunc field!\n");
    ret.m_ulRetCode = static_cast<uint64_t>(-1);
    return ret;
  }
  dmf_res_asn::AsnResTelnetTmplLst all;
  TmplReadOptions o;
  o.exportSel = true;
  o.internal = true;
  const int rc = DmfResChunnelParaDBOper::GetTelnetTmpl(all, o);
  if (rc != 0) {
    LogError("DmfResChunnelParaDBOper::GetTelnetTmpl", rc);
    ret.m_ulRetCode = static_cast<uint64_t>(rc);
    return ret;
  }
  VUDO_script::TEScriptEnumDataMgr enums;
  char head[128];
  // The fixed text has 29 characters and an int adds at most 11, so 128 bytes hold the line uncut.
  std::snprintf(head, sizeof head, "// TelnetTempl List (Total %d)\n", static_cast<int>(all.Count()));
  file->WriteText(head);
  for (dmf_res_asn::AsnResTelnetTmpl& t : all) {
    VUDO_script::TScriptCmdRef cmd;
    FillTemplateCmd(t, cmd);
    if (!file->WriteCmd(cmd)) {
      ret.m_ulRetCode = ERR_SCRIPT_WRITE;
      return ret;
    }
  }
  Log(1, "[ScriptTelnetemplateparaIF]ExportFunc finish\n");
  return ret;
}

// Imports the section's commands one by one. Each template stands alone: a rejected one is skipped
// and the loop goes on. Errors of single templates go to the script error manager with file name
// and line, not into the returned value, which stays as constructed.
VUDO_script::TESingleReturn ScriptTelnetemplateparaIF::ImportFunc(unsigned long, unsigned long,
                                                                  VUDO_script::ScriptFile* file) {
  VUDO_util::TESimpleTimeGuard guard("Script Telnetemplate:");
  VUDO_script::TESingleReturn ret;
  if (file == nullptr) return ret;
  const std::string fileName = file->GetFileName();
  // The cipher information belonging to the script is expected in the script's own folder under
  // this fixed name.
  const std::string cryptoInfo = file->GetFileDir() + "/cryptoInfo";
  VUDO_script::TEScriptEnumDataMgr enums;
  VUDO_script::TEScriptErrMgr* results = VUDO_script::TEScriptErrMgr::Instance();
  uint32_t code = 0;
  // The code is peeked before the command is read, so the first command of another section ends
  // the loop and is still unread for whoever handles it.
  for (uint32_t n = 0; file->PeekCmdCode(code) && n < kMaxImportCommands && code == kCode; ++n) {
    // Taken before ReadCmd moves the file on, so that a reported error points at the command it
    // belongs to.
    const int32_t line = static_cast<int32_t>(file->GetLineNo());
    VUDO_script::TScriptCmdRef cmd;
    if (!file->ReadCmd(cmd)) break;
    dmf_res_asn::AsnResTelnetTmpl t;
    dmf_res_asn::AsnResTelnetPara& p = *t.oResTelnetPara;
    std::string name;
    if (cmd.GetPara("templatename", name, false)) t.strTemplName = name;
    // Starts at 0, so a look-up that finds nothing lets the template through; only the value 1
    // marks the built-in one.
    int32_t existing = 0;
    DmfResChunnelParaDBOper::GetDefaultTmpID(name, existing);
    if (existing == 1) {  // the built-in template is this installation's own
      Log(1, "[ScriptTelnetemplateparaIF::ImportFunc] SetTmpTemplateStrInfoFromScript failed\n");
      continue;
    }
    ReadEnum(cmd, "authmode", p.iAuthMode);
    ReadEnum(cmd, "isenable", p.iIsEnable);
    ReadEnum(cmd, "protocoltype", p.iProctocolType);
    std::string user;
    if (cmd.GetPara("loginuser", user, false)) p.strLoginUser = user;
    // Ties each credential's script key to its field in the record. The pointers lead into t,
    // which lives for the whole turn of the loop, so the same table serves again for the wipe
    // after the add.
    struct Cred {
      const char* key;
      AsnOcts* field;
    } creds[] = {{"loginpwd", &p.strLoginPwd},
                 {"privilegepwd", &p.strPrivilegePwd},
                 {"userprivatekey", &p.strUsePrivateKey},
                 {"useprivatekeypwd", &p.strUsePrivateKeyPwd}};
    int rekey = 0;
    for (const Cred& c : creds) {
      SecretText text;
      if (!cmd.GetPara(c.key, text.mutable_str(), false)) continue;
      // Filled with the original text first, because ReEncryptTelnetPwd returns 0 without touching
      // the field for empty, placeholder and over-long texts.
      SecretText value(text.str());
      const int rc = ReEncryptTelnetPwd(text.str(), value.mutable_str(), cryptoInfo);
      // The first error is the one reported. The loop still runs to its end, and each field that
      // failed receives an empty value.
      if (rc != 0 && rekey == 0) rekey = rc;
      *c.field = value.str();
    }
    ReadInt(cmd, "protocolversion", p.iProtocolVersion);
    ReadInt(cmd, "privilegelevel", p.iPrivilegeLevel);
    ReadInt(cmd, "logintimeout", p.iLoginTimeout);
    ReadInt(cmd, "responsetimeout", p.iResponseTimeout);
    ReadInt(cmd, "port", p.iPort);
    if (rekey != 0) {
      // A credential this installation could not read must not be stored.
      results->AppendScriptResult(fileName, line, static_cast<uint64_t>(rekey),
                                  "credentials of template " + name + " cannot be converted");
      Log(1, "[ScriptTelnetemplateparaIF::ImportFunc] ReEncryptTelnetPwd failed, template not added\n");
      continue;
    }
    std::string owner;
    if (!cmd.GetPara("templatetype", owner, false)) {
      t.iTemplType.reset(new AsnInt(0));
    } else {
      unsigned int uid = 0;
      if (ZetoCommonDBUtility::ZetoGetUserIDByName(owner, uid) != 1) {
        Log(1, "[ScriptTelnetemplateparaIF]ImportFunc ZetoGetUserIDByName failed\n");
        char msg[256] = {0};
        // Without the resource text the message stays empty, but the result is recorded with its
        // code all the same.
        const char* format = ZetoGetResString("TEMPLATE_IMPORT_ERR");
        if (format != nullptr && sprintf_s(msg, sizeof msg, format, owner.c_str()) < 0) {
          Log(1, "sprintf_s failed at line 390\n");
          msg[0] = '\0';
        }
        results->AppendScriptResult(fileName, line, ERR_NO_TEMPLATE_TYPE, msg);
        Log(1, "[ScriptTelnetemplateparaIF::ImportFunc] SetTmpTemplateIntInfoFromScript failed\n");
        continue;
      }
      t.iTemplType.reset(new AsnInt(uid));
    }
    const int rc = DmfResChunnelParaDBOper::AddTelnetTmpl(t, 0xFFFFFFFFu, true);
    // Runs before the add's code is looked at, so the buffers are overwritten after success and
    // failure alike. An empty buffer is passed as null with length 0.
    for (const Cred& c : creds) {
      refl::CBinary& b = c.field->GetBinary();
      SecureWipe(b.empty() ? nullptr : b.data(), b.length());
    }
    if (rc != 0) {
      results->AppendScriptResult(fileName, line, static_cast<uint64_t>(rc), "");
      Log(1, "[ScriptTelnetemplateparaIF::ImportFunc::AddTelnetTmpl] failed\n");
    }
  }
  return ret;
}

}  // namespace stencilry
