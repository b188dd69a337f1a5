/*
 * Keeps named settings in a text file whose values are enciphered and whose names stay readable.
 * SetParam enciphers the value, reads the whole file into a map, changes one entry and writes the
 * file back; RemoveParam works the same way without a cipher step. GetParam looks the name up in a
 * fresh read and deciphers that one value, so nothing is cached between calls. The path comes from
 * SetPath or, failing that, from the environment. One mutex covers the path and the file access.
 */
#include "SecureSetting.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <sstream>

#include "SecCrypto.h"
#include "SecFiles.h"
#include "ZETOAESCipher.h"
#include "ZetoHostLog.h"
#include "ZetoSecErrors.h"

namespace ZETOSetting {

namespace {

const char* const kComp = "sec";
// Not recursive: GetPath locks it too, so the public methods fetch the path first and lock
// afterwards. Holding it from ReadAll to WriteAll stops two threads from losing each other's
// change.
std::mutex g_mutex;

bool ValidName(const std::string& n) {
  // A name must survive the round trip through a "name=cipher" line: '=' would move the split, a
  // line break would end the line, outer blanks would be trimmed away and a leading '#' would turn
  // the entry into a comment.
  return !n.empty() && n.find_first_of("=\r\n") == std::string::npos && zeto_sec::Trim(n) == n && n[0] != '#';
}

// name -> cipher text. ENOENT leaves the map empty.
int ReadAll(const std::string& path, std::map<std::string, std::string>& out) {
  std::string text;
  unsigned mode = 0;
  int rc = zeto_sec::ReadSecretFile(path, text, true, &mode);
  if (rc == ENOENT) return 0;
  if (rc == EPERM) {
    ZetoHostLog(ZETO_HLOG_ERROR, kComp, "secure settings %s may be read by others (mode %03o): refused", path.c_str(),
                mode);
    return ZETO_SEC_ERR_IO;
  }
  if (rc != 0) {
    ZetoHostLog(ZETO_HLOG_ERROR, kComp, "cannot read secure settings %s: %s", path.c_str(), std::strerror(rc));
    return ZETO_SEC_ERR_IO;
  }
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    std::string t = zeto_sec::Trim(line);
    if (t.empty() || t[0] == '#') continue;
    size_t eq = t.find('=');
    if (eq == std::string::npos) continue;
    // The split is at the first '='. A name found twice keeps its last value, and the next
    // WriteAll leaves only that one, along with no other comments or lines without '='.
    out[zeto_sec::Trim(t.substr(0, eq))] = zeto_sec::Trim(t.substr(eq + 1));
  }
  return 0;
}

int WriteAll(const std::string& path, const std::map<std::string, std::string>& all) {
  std::string text = "# tolva secure settings: values enciphered under the install key\n";
  for (const auto& kv : all) text += kv.first + "=" + kv.second + "\n";
  int rc = zeto_sec::WriteSecretFile(path, text, false);
  if (rc != 0) {
    ZetoHostLog(ZETO_HLOG_ERROR, kComp, "cannot write secure settings %s: %s", path.c_str(), std::strerror(rc));
    return ZETO_SEC_ERR_IO;
  }
  return 0;
}

}  // namespace

SecureSetting* SecureSetting::Instance() {
  static SecureSetting* s = new SecureSetting();
  return s;
}

std::string SecureSetting::DefaultPath() {
  const char* env = std::getenv("TOLVA_SECURE_SETTINGS");
  if (env != nullptr && *env != '\0') return env;
  // With APP_ROOT=/srv/app the result is /srv/app/etc/keys/secure-settings.conf. Without a root it
  // is empty, which the callers report as ZETO_SEC_ERR_IO.
  std::string root;
  if (const char* r = std::getenv("APP_ROOT")) root = r;
  if (root.empty()) return std::string();
  if (root.back() != '/') root += '/';
  return root + "etc/keys/secure-settings.conf";
}

void SecureSetting::SetPath(const std::string& path) {
  std::lock_guard<std::mutex> lock(g_mutex);
  m_path = path;
}

std::string SecureSetting::GetPath() const {
  std::lock_guard<std::mutex> lock(g_mutex);
  return m_path.empty() ? DefaultPath() : m_path;
}

int SecureSetting::GetParam(const std::string& name, std::string& value) {
  const std::string path = GetPath();
  if (path.empty()) return ZETO_SEC_ERR_IO;
  std::map<std::string, std::string> all;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    int rc = ReadAll(path, all);
    if (rc != 0) return rc;
  }
  auto it = all.find(name);
  if (it == all.end()) return ZETO_SEC_ERR_NOT_FOUND;
  std::string plain;
  int rc = ZETOAESCipher::decryptEx(it->second, plain, ZETOAESCipher::ALGID_AES256_GCM);
  if (rc != 0) {
    ZetoHostLog(ZETO_HLOG_ERROR, kComp, "secure setting %s cannot be deciphered, code 0x%X", name.c_str(), rc);
    return rc;
  }
  value.swap(plain);
  // After the swap this string holds the caller's previous value, and that is what gets wiped.
  zeto_sec::Wipe(plain);
  return ZETO_SEC_OK;
}

int SecureSetting::SetParam(const std::string& name, const std::string& value) {
  if (!ValidName(name)) return ZETO_SEC_ERR_PARAM;
  const std::string path = GetPath();
  if (path.empty()) return ZETO_SEC_ERR_IO;
  std::string enc;
  int rc = ZETOAESCipher::encryptEx(value, enc, ZETOAESCipher::ALGID_AES256_GCM);
  if (rc != 0) return rc;
  std::lock_guard<std::mutex> lock(g_mutex);
  std::map<std::string, std::string> all;
  rc = ReadAll(path, all);
  // Stopping here keeps an unreadable file from being replaced by one that holds only the new
  // entry.
  if (rc != 0) return rc;
  all[name] = enc;
  return WriteAll(path, all);
}

int SecureSetting::RemoveParam(const std::string& name) {
  const std::string path = GetPath();
  if (path.empty()) return ZETO_SEC_ERR_IO;
  std::lock_guard<std::mutex> lock(g_mutex);
  std::map<std::string, std::string> all;
  int rc = ReadAll(path, all);
  if (rc != 0) return rc;
  if (all.erase(name) == 0) return ZETO_SEC_ERR_NOT_FOUND;
  return WriteAll(path, all);
}

}  // namespace ZETOSetting
