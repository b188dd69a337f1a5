#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "DBBackupGuard.h"
#include "HFS.h"
#include "SecureSetting.h"
#include "VUDOPath.h"
#include "VUDOScriptBase.h"
#include "VUDOScriptProgress.h"
#include "VUDOTimeZone.h"
#include "VUDOTrace.h"
#include "ZETOAESCipher.h"
#include "ZetoReg.h"
#include "securec.h"

namespace VUDO_script {

namespace {

VUDO_util::TEDebugInterface* Dbg() { return VUDO_util::GetDefaultDebugInterface(); }

// Script algorithm to cipher algorithm; 0 for an invalid one (after its line).
int MapAlg(int scriptAlg) {
  if (scriptAlg == 1) return ZETOAESCipher::ALGID_AES128_ECB;
  if (scriptAlg == 2) return ZETOAESCipher::ALGID_AES256_GCM;
  Dbg()->Trace(1, "invalid script_algid %d", scriptAlg);
  return 0;
}

void Wipe(std::string& s) { SecureWipe(s, '0'); }

bool IsNewForm(const std::string& pwd, int scriptAlg) {
  return scriptAlg == 2 || static_cast<unsigned char>(pwd[0]) > 79;
}

// The old form: groups of 16 hex digits, decoded one by one.
int DecodeOldForm(std::string& pwd, std::string& plain) {
  if (pwd.size() % 16 != 0) {
    Dbg()->Trace(1, "string is not old one");
    return -1;
  }
  std::string work = pwd;
  for (size_t i = 0; i < work.size(); i += 16) {
    std::string group = work.substr(i, 16);
    TEDecryptPassword(group);
    plain += group;
    Wipe(group);
  }
  Wipe(work);
  return 0;
}

// The key of old-form passwords in scripts of earlier versions.
const char kDefaultOldKey[] = "Zt&Sc#9k";

}  // namespace

const char* const OLD_SCRIPT_PWD_KEY_SETTING = "/zeto/script/oldpwdkey";

std::string GetOldScriptPwdKey() {
  std::string key;
  if (ZETOSetting::SecureSetting::Instance()->GetParam(OLD_SCRIPT_PWD_KEY_SETTING, key) == 0 && key.size() == 8)
    return key;
  if (!key.empty()) {
    Dbg()->Trace(1, "%s is not 8 characters long; the default key is used", OLD_SCRIPT_PWD_KEY_SETTING);
    Wipe(key);
  }
  return kDefaultOldKey;
}

TEStringSecGuard::~TEStringSecGuard() {
  if (m_pA != nullptr) Wipe(*m_pA);
  if (m_pB != nullptr) Wipe(*m_pB);
}

int TEScriptEncryptPasswordEx(std::string& pwd, int scriptAlg) {
  const int alg = MapAlg(scriptAlg);
  if (alg == 0) return -1;
  if (pwd.empty()) {
    Dbg()->Trace(1, "aes_encrypt failed, empty input string! %s,%d", "scriptachecker", 96);
    return 0;
  }
  std::string copy = pwd;
  Wipe(pwd);
  int ret = 0;
  {
    TEStringSecGuard guard(&copy);
    ret = ZETOAESCipher::encryptEx(copy, pwd, alg);
    if (ret != 0) {
      Dbg()->Trace(1, "encryptEx failed! %s,%d", "scriptachecker", 106);
      pwd.clear();
    }
  }
  if (ret != 0) Dbg()->Trace(1, "ZETOAESCipher::encrypt faild");
  return ret;
}

int TEScriptDecryptPasswordEx(std::string& pwd, int scriptAlg) {
  if (pwd.empty()) {
    Dbg()->Trace(1, "string is empty");
    return -1;
  }
  if (IsNewForm(pwd, scriptAlg)) {
    const int alg = MapAlg(scriptAlg);
    if (alg == 0) return -1;
    const int ret = ZETOAESCipher::decryptEx(pwd, pwd, alg);
    if (ret != 0) {
      Dbg()->Trace(1, "decryptEx failed! %s,%d", "scriptachecker", 84);
      pwd.clear();
    }
    return ret;
  }
  std::string plain;
  const int ret = DecodeOldForm(pwd, plain);
  if (ret != 0) return ret;
  pwd = plain;
  Wipe(plain);
  return 0;
}

int TEScriptDecryptPasswordEx(std::string& pwd, std::string& keyInfo, int scriptAlg) {
  if (pwd.empty()) {
    Dbg()->Trace(1, "string is empty");
    return -1;
  }
  const int alg = MapAlg(scriptAlg);
  if (alg == 0) return -1;
  if (IsNewForm(pwd, scriptAlg)) {
    std::string out;
    const int ret = ZETOAESCipher::TransformCipher(pwd, keyInfo, out, alg);
    if (ret == 0) {
      pwd = out;
    } else {
      Dbg()->Trace(1, "TEScriptDecryptPasswordEx::ImportFunc--TransformCiphera field!");
    }
    return ret;
  }
  std::string plain;
  int ret = DecodeOldForm(pwd, plain);
  if (ret != 0) return ret;
  // The decoded text is enciphered under the mapped algorithm, and a failure
  // is reported rather than leaving the password in the clear.
  std::string enciphered;
  ret = ZETOAESCipher::encryptEx(plain, enciphered, alg);
  Wipe(plain);
  if (ret != 0) {
    Dbg()->Trace(1, "encryptEx failed! %s,%d", "scriptachecker", 106);
    return ret;
  }
  pwd = enciphered;
  return 0;
}

void TEDecryptPassword(std::string& group) {
  if (group.size() != 16) return;
  // The key copy and the result buffer are 9 bytes each, with their terminators.
  char key[9] = {0};
  {
    std::string k = GetOldScriptPwdKey();
    std::memcpy(key, k.data(), std::min<size_t>(k.size(), 8));
    Wipe(k);
  }
  unsigned char result[9] = {0};
  bool ok = true;
  for (int i = 0; i < 8 && ok; ++i) {
    char pair[3] = {group[2 * i], group[2 * i + 1], 0};
    unsigned int v = 0;
    if (std::sscanf(pair, "%X", &v) != 1) {
      ok = false;
      break;
    }
    unsigned char b = static_cast<unsigned char>(v ^ static_cast<unsigned char>(key[i]));
    result[i] = b == 0x7F ? 0 : b;
  }
  if (ok) group = reinterpret_cast<const char*>(result);
  if (memset_s(key, sizeof(key), 0, sizeof(key)) != EOK)
    Dbg()->Trace(1, "file:%s:%d,%s", "scriptdata", 283, "TE_CHECK_SECUREC_RET: memset_s(key) != EOK");
  if (memset_s(result, sizeof(result), 0, sizeof(result)) != EOK)
    Dbg()->Trace(1, "file:%s:%d,%s", "scriptdata", 287, "TE_CHECK_SECUREC_RET: memset_s(result) != EOK");
}

std::string TEEncodeOldPassword(const std::string& plain) {
  std::string key = GetOldScriptPwdKey();
  std::string out;
  for (size_t i = 0; i < plain.size(); i += 8) {
    for (size_t k = 0; k < 8; ++k) {
      const unsigned char c = i + k < plain.size() ? static_cast<unsigned char>(plain[i + k]) : 0x7F;
      char hex[3];
      std::snprintf(hex, sizeof(hex), "%02X", static_cast<unsigned>(c ^ static_cast<unsigned char>(key[k])));
      out += hex;
    }
  }
  Wipe(key);
  return out;
}

TEDBBackUpChecker::TEDBBackUpChecker(const char* guardName)
    : m_pFrmBDBkp(std::make_unique<BAKKREL::DBBackupGuard>(guardName != nullptr ? guardName : "")) {}

TEDBBackUpChecker::~TEDBBackUpChecker() = default;

void TEDBBackUpChecker::RunFirst(bool progress) {
  if (!m_pFrmBDBkp) {
    Dbg()->Trace(1, "file:%s:%d,%s", "scriptachecker", 44, "TE_RETURN_IF_NOT_TRUE: NULL != m_pFrmBDBkp");
    return;
  }
  int budget = 7200;
  auto blocked = [this] { return m_blocked ? m_blocked() : m_pFrmBDBkp->IsBlocked(); };
  while (blocked() && budget > 0) {
    VUDO_util::TETrace("Import wait:Waiting database backup finished");
    if (m_sleep) {
      m_sleep(40);
    } else {
      std::this_thread::sleep_for(std::chrono::seconds(40));
    }
    budget -= 40;
    if (progress) SendIncreaseGauge(1, nullptr);
  }
}

std::string GetNeMmlScriptRootDirectory() {
  std::string path = "./trans/var/dump/nemmlscript";
  std::string cfg;
  if (VUDO_util::GetEmsCfgFile(cfg) != 0 || access(cfg.c_str(), R_OK) != 0) {
    Dbg()->Trace(1, "GetNeMmlScriptRootDirectory:Can not find the ems.cfg.");
  } else {
    char buf[255] = {0};
    int len = sizeof(buf);
    if (ZetoGetRegString("nemmlscript_path", buf, len, cfg.c_str()) == 1) {
      std::string value = buf;
      path = (!value.empty() && (value[0] == '/' || value[0] == '\\')) ? "trans" + value : "trans/" + value;
    } else {
      Dbg()->Trace(1, "GetNeMmlScriptRootDirectory:ZetoGetRegString nemmlscript_path failed! Set to %s.\n",
                   path.c_str());
    }
  }
  std::replace(path.begin(), path.end(), '\\', '/');
  Dbg()->Trace(3, "GetNeMmlScriptRootDirectory:mkdir_all, path is %s.", path.c_str());
  const int made = HFS::mkdir_all(path.c_str(), 0755, "UTF-8");
  if (made != 0) Dbg()->Trace(1, "GetNeMmlScriptRootDirectory:mkdir_all failed, ret = %d.", made);
  Dbg()->Trace(3, "GetNeMmlScriptRootDirectory:mkdir_all finished.");
  return path;
}

bool RestoreNEdataFlag::m_bExportRestoreNeData = false;

RestoreNEdataFlag::RestoreNEdataFlag(bool flag) {
  Dbg()->Trace(1, "RestoreNEdataFlag %d.", flag ? 1 : 0);
  m_bExportRestoreNeData = flag;
}

RestoreNEdataFlag::~RestoreNEdataFlag() { m_bExportRestoreNeData = false; }

bool GetFlagNESciptFileToRestoreNEdata(bool) { return RestoreNEdataFlag::m_bExportRestoreNeData; }

// The script's clock is the server's: the time-zone service's time and zone.
void GetSysTime(tm& utc) { VUDO_util::GetSysTime(utc); }

void GetSysTime(int64_t& seconds) {
  long s = 0;
  VUDO_util::GetSysTime(s);
  seconds = s;
}

void TEUTC2LOCAL(int64_t seconds, tm& local) { VUDO_util::TEUTC2LOCAL(static_cast<long>(seconds), local); }

}  // namespace VUDO_script
