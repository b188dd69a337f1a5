#pragma once
// The install's symmetric cipher for credentials kept in files and tables.
// Texts are printable:
//   algorithm 19 (AES-256-GCM, authenticated): "Z19$<key id>$<hex of nonce|cipher|tag>"
//   algorithm 18 (AES-128-ECB, for older stored texts): "Z18$<key id>$<hex>"
// The key id names the install key (ZetoKeyStore.h) the text was made under,
// so texts stay readable after a key rotation. Every call returns 0 on
// success and a ZetoSecResult code otherwise; on failure the output is empty.
// Input and output may be the same string.

#include <string>

class ZETOAESCipher {
 public:
  enum { ALGID_AES128_ECB = 18, ALGID_AES256_GCM = 19 };

  static int encryptEx(const std::string& plain, std::string& enciphered, int algId);
  // An empty text (nothing stored) gives an empty plain text and 0 for
  // either algorithm.
  static int decryptEx(const std::string& enciphered, std::string& plain, int algId);
  // True for a text in the form above ("Z19$…" / "Z18$…"); whether it
  // deciphers is decryptEx's to say.
  static bool IsEnciphered(const std::string& text);

  // Re-enciphers a text made under any key this install holds for the
  // current key, keeping its algorithm.
  static int keyTransform(const std::string& enciphered, std::string& transformed);

  // Turns a text made by another install into this install's form under
  // algorithm algId. cryptoInfoPath names the "cryptoInfo" file written by
  // the exporting install (WriteCryptoInfo); it holds no secret, only the id
  // of the key the texts were made under. That key must have been imported
  // into this install beforehand ("tolva-token import-keys").
  static int TransformCipher(const std::string& enciphered, const std::string& cryptoInfoPath, std::string& transformed,
                             int algId = ALGID_AES256_GCM);
  // Writes the "cryptoInfo" file that goes beside exported texts.
  static int WriteCryptoInfo(const std::string& cryptoInfoPath);
};
