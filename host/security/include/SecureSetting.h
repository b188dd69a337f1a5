#pragma once
// Secure settings: named secrets of the install (key passwords, private keys,
// service credentials), kept enciphered (algorithm 19 of ZETOAESCipher) in
// the install's secure-settings file. Names are paths such as
// "/zeto/common/rsakey/pemkey".
//
// File: the environment variable TOLVA_SECURE_SETTINGS, else
// $APP_ROOT/etc/keys/secure-settings.conf; mode 0600, one "name=<cipher
// text>" a line. Values are set with "tolva-token set-secure NAME" (value read
// from standard input) or SetParam.

#include <string>

namespace ZETOSetting {

class SecureSetting {
 public:
  static SecureSetting* Instance();
  static std::string DefaultPath();

  // 0 and the plain value; ZETO_SEC_ERR_NOT_FOUND when the name is not set,
  // another code when the file or the value cannot be read.
  int GetParam(const std::string& name, std::string& value);
  // Stores (or replaces) a value. Names are non-empty, without "=", line
  // breaks or blanks at either end.
  int SetParam(const std::string& name, const std::string& value);
  int RemoveParam(const std::string& name);

  // Uses another file (tools, tests); empty goes back to DefaultPath().
  void SetPath(const std::string& path);
  std::string GetPath() const;

 private:
  SecureSetting() = default;
  std::string m_path;
};

}  // namespace ZETOSetting
