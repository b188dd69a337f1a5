/*
 * Turns plain text into a printable cipher text and back, with keys derived by the key store. The
 * text carries its algorithm number and key id in front of the hex body, so ParseText can tell
 * which key DecryptParsed must ask for, even after the current key has changed. EncryptWith works
 * under the current key; keyTransform and TransformCipher chain the two to move old text to it.
 * Results are built in locals and swapped out at the end, and a failed conversion leaves the
 * caller's output empty.
 */
#include "ZETOAESCipher.h"

#include <cerrno>
#include <cstring>
#include <sstream>

#include "SecCrypto.h"
#include "SecFiles.h"
#include "ZetoHostLog.h"
#include "ZetoKeyStore.h"
#include "ZetoSecErrors.h"

using zeto_sec::SecretString;

namespace {

const char* const kComp = "sec";
// The purpose is an input to key derivation and must be the same for both directions. Changing
// either string would leave existing cipher texts unreadable.
const char* const kPurposeGcm = "tolva cipher aes-256-gcm v1";
const char* const kPurposeEcb = "tolva cipher aes-128-ecb v1";

struct Parsed {
  int alg = 0;
  std::string keyId;
  std::string body;  // binary
};

// The header is also passed to GcmSeal and GcmOpen, so deciphering must rebuild it exactly.
// ParseText knows only the numbers 19 and 18, so the algorithm constants must print as these.
std::string Header(int alg, const std::string& keyId) { return "Z" + std::to_string(alg) + "$" + keyId; }

// Positions are fixed: the number at 1 and 2, '$' at 3, eight characters of key id from 4 to 11,
// '$' at 12 and hex from 13, hence at least 14 characters. The key id is set before the hex is
// checked, so a log line can name it even when the body is bad.
int ParseText(const std::string& text, Parsed& p) {
  // "Z19$xxxxxxxx$hex"
  if (text.size() < 14 || text[0] != 'Z' || text[3] != '$' || text[12] != '$') return ZETO_SEC_ERR_FORMAT;
  if (text.compare(1, 2, "19") == 0)
    p.alg = ZETOAESCipher::ALGID_AES256_GCM;
  else if (text.compare(1, 2, "18") == 0)
    p.alg = ZETOAESCipher::ALGID_AES128_ECB;
  else
    return ZETO_SEC_ERR_FORMAT;
  p.keyId = text.substr(4, 8);
  if (!zeto_sec::FromHex(text.substr(13), p.body)) return ZETO_SEC_ERR_FORMAT;
  return ZETO_SEC_OK;
}

// Treats any number other than GCM as ECB, so callers pass only numbers that Supported or
// ParseText has accepted. out is written only on success.
int EncryptWith(int alg, const std::string& plain, std::string& out) {
  std::string keyId;
  SecretString key;
  int rc = alg == ZETOAESCipher::ALGID_AES256_GCM
               ? ZetoKeyStore::Instance().DeriveCurrent(kPurposeGcm, 32, keyId, key.str())
               : ZetoKeyStore::Instance().DeriveCurrent(kPurposeEcb, 16, keyId, key.str());
  if (rc != 0) return rc;
  std::string body;
  const std::string header = Header(alg, keyId);
  rc = alg == ZETOAESCipher::ALGID_AES256_GCM ? zeto_sec::GcmSeal(key.str(), header, plain, body)
                                              : zeto_sec::EcbEncrypt(key.str(), plain, body);
  if (rc != 0) return rc;
  out = header + "$" + zeto_sec::ToHex(body);
  return ZETO_SEC_OK;
}

int DecryptParsed(const Parsed& p, const std::string& header, std::string& plain) {
  SecretString key;
  int rc = p.alg == ZETOAESCipher::ALGID_AES256_GCM
               ? ZetoKeyStore::Instance().DeriveFor(p.keyId, kPurposeGcm, 32, key.str())
               : ZetoKeyStore::Instance().DeriveFor(p.keyId, kPurposeEcb, 16, key.str());
  if (rc != 0) return rc;
  return p.alg == ZETOAESCipher::ALGID_AES256_GCM ? zeto_sec::GcmOpen(key.str(), header, p.body, plain)
                                                  : zeto_sec::EcbDecrypt(key.str(), p.body, plain);
}

bool Supported(int alg) { return alg == ZETOAESCipher::ALGID_AES128_ECB || alg == ZETOAESCipher::ALGID_AES256_GCM; }

}  // namespace

int ZETOAESCipher::encryptEx(const std::string& plain, std::string& enciphered, int algId) {
  if (!Supported(algId)) {
    ZetoHostLog(ZETO_HLOG_ERROR, kComp, "encryptEx: algorithm %d not supported", algId);
    enciphered.clear();
    return ZETO_SEC_ERR_ALGORITHM;
  }
  std::string out;
  int rc = EncryptWith(algId, plain, out);
  if (rc != 0) ZetoHostLog(ZETO_HLOG_ERROR, kComp, "encryptEx: algorithm %d failed, code 0x%X", algId, rc);
  enciphered.swap(out);  // safe when plain and enciphered are one string
  return rc;
}

// Judges the shape only: true does not mean that the key is known or that the text deciphers.
bool ZETOAESCipher::IsEnciphered(const std::string& text) {
  Parsed p;
  return ParseText(text, p) == ZETO_SEC_OK;
}

int ZETOAESCipher::decryptEx(const std::string& enciphered, std::string& plain, int algId) {
  if (!Supported(algId)) {
    ZetoHostLog(ZETO_HLOG_ERROR, kComp, "decryptEx: algorithm %d not supported", algId);
    plain.clear();
    return ZETO_SEC_ERR_ALGORITHM;
  }
  // Nothing stored deciphers to nothing: a setting left empty (a database
  // without a password) is no text of either algorithm and no failure.
  if (enciphered.empty()) {
    plain.clear();
    return ZETO_SEC_OK;
  }
  Parsed p;
  int rc = ParseText(enciphered, p);
  // The caller states the algorithm it expects: a "Z18$" text is refused when algId is GCM, even
  // though its key could be derived.
  if (rc == 0 && p.alg != algId) rc = ZETO_SEC_ERR_FORMAT;
  SecretString out;
  if (rc == 0) rc = DecryptParsed(p, Header(p.alg, p.keyId), out.str());
  if (rc != 0) {
    // Names the failure, never the text.
    ZetoHostLog(ZETO_HLOG_WARN, kComp, "decryptEx: algorithm %d, key %s, code 0x%X", algId,
                p.keyId.empty() ? "-" : p.keyId.c_str(), rc);
    plain.clear();
    return rc;
  }
  plain.swap(out.str());
  return ZETO_SEC_OK;
}

// Keeps the algorithm named in the text and changes only the key. An empty text is a format error
// here, unlike in decryptEx.
int ZETOAESCipher::keyTransform(const std::string& enciphered, std::string& transformed) {
  Parsed p;
  int rc = ParseText(enciphered, p);
  SecretString plain;
  if (rc == 0) rc = DecryptParsed(p, Header(p.alg, p.keyId), plain.str());
  std::string out;
  if (rc == 0) rc = EncryptWith(p.alg, plain.str(), out);
  if (rc != 0) {
    ZetoHostLog(ZETO_HLOG_WARN, kComp, "keyTransform: key %s, code 0x%X", p.keyId.empty() ? "-" : p.keyId.c_str(), rc);
    transformed.clear();
    return rc;
  }
  transformed.swap(out);
  return ZETO_SEC_OK;
}

int ZETOAESCipher::TransformCipher(const std::string& enciphered, const std::string& cryptoInfoPath,
                                   std::string& transformed, int algId) {
  std::string info;
  int rd = zeto_sec::ReadSecretFile(cryptoInfoPath, info, false);
  std::string exportKey;
  if (rd == 0) {
    std::istringstream in(info);
    std::string line;
    while (std::getline(in, line)) {
      std::string t = zeto_sec::Trim(line);
      // If several lines name a key the last one counts; other lines, such as the version line of
      // WriteCryptoInfo, are skipped.
      if (t.compare(0, 6, "keyid=") == 0) exportKey = zeto_sec::Trim(t.substr(6));
    }
  }
  if (rd != 0 || exportKey.empty()) {
    ZetoHostLog(ZETO_HLOG_ERROR, kComp, "TransformCipher: crypto information %s %s", cryptoInfoPath.c_str(),
                rd != 0 ? std::strerror(rd) : "names no key");
    transformed.clear();
    return rd != 0 ? ZETO_SEC_ERR_IO : ZETO_SEC_ERR_FORMAT;
  }
  if (!Supported(algId)) {
    transformed.clear();
    return ZETO_SEC_ERR_ALGORITHM;
  }
  Parsed p;
  int rc = ParseText(enciphered, p);
  // The text must come from the export that the information file describes. algId chooses only the
  // algorithm of the result, so an ECB text can come out as GCM.
  if (rc == 0 && p.keyId != exportKey) rc = ZETO_SEC_ERR_UNKNOWN_KEY;
  SecretString plain;
  if (rc == 0) rc = DecryptParsed(p, Header(p.alg, p.keyId), plain.str());
  std::string out;
  if (rc == 0) rc = EncryptWith(algId, plain.str(), out);
  if (rc != 0) {
    ZetoHostLog(ZETO_HLOG_WARN, kComp, "TransformCipher: exported under key %s, code 0x%X", exportKey.c_str(), rc);
    transformed.clear();
    return rc;
  }
  transformed.swap(out);
  return ZETO_SEC_OK;
}

// Writes the file that TransformCipher reads: it names the current key by its id and holds no key
// itself.
int ZETOAESCipher::WriteCryptoInfo(const std::string& cryptoInfoPath) {
  std::string keyId;
  int rc = ZetoKeyStore::Instance().CurrentKeyId(keyId);
  if (rc != 0) return rc;
  int wr = zeto_sec::WriteSecretFile(cryptoInfoPath, "version=1\nkeyid=" + keyId + "\n", false);
  if (wr != 0) {
    ZetoHostLog(ZETO_HLOG_ERROR, kComp, "cannot write %s: %s", cryptoInfoPath.c_str(), std::strerror(wr));
    return ZETO_SEC_ERR_IO;
  }
  return ZETO_SEC_OK;
}
