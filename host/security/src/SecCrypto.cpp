/*
 * Wraps OpenSSL for sealing, hashing, key derivation and random bytes, and adds strict helpers for
 * hex, decimal and separated text. Both encryption forms share EncryptAll, and both decryption
 * forms end in FinishDecrypt, which hands text to the caller only after the final check. The
 * functions keep no state between calls: each makes its own context, which a smart pointer frees
 * on every return path. Strings carry raw bytes here, so lengths come from size() and zero bytes
 * are allowed.
 */
#include "SecCrypto.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/kdf.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <cerrno>
#include <cstdlib>
#include <memory>

#include "ZetoSecErrors.h"

namespace zeto_sec {

namespace {

// Lets unique_ptr release the context, so the many early returns below need no cleanup of their
// own.
struct CipherCtxFree {
  void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};
using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree>;

struct PkeyCtxFree {
  void operator()(EVP_PKEY_CTX* c) const { EVP_PKEY_CTX_free(c); }
};

const unsigned char* U(const std::string& s) { return reinterpret_cast<const unsigned char*>(s.data()); }
unsigned char* U(std::string& s) { return reinterpret_cast<unsigned char*>(&s[0]); }

constexpr size_t kGcmNonce = 12;
constexpr size_t kGcmTag = 16;

// Encrypts all of `plain` with a context set up for encryption into `body`,
// cut to what the cipher wrote: false on a failure.
bool EncryptAll(EVP_CIPHER_CTX* ctx, const std::string& plain, std::string& body) {
  // One spare block leaves room for ECB padding. A text of 20 bytes gets 36 bytes of room, of
  // which 32 are used; GCM adds nothing, and the resize cuts the spare off.
  body.assign(plain.size() + 16, '\0');
  int len = 0, total = 0;
  // An empty text skips the update, but the final call must still run: it writes a full padding
  // block in ECB and completes the tag in GCM.
  if (!plain.empty()) {
    if (EVP_EncryptUpdate(ctx, U(body), &len, U(plain), static_cast<int>(plain.size())) != 1) return false;
    total = len;
  }
  if (EVP_EncryptFinal_ex(ctx, U(body) + total, &len) != 1) return false;
  total += len;
  body.resize(static_cast<size_t>(total));
  return true;
}

// Ends a decryption whose first `total` bytes stand in `out` and hands the
// text to `plain`: ZETO_SEC_ERR_AUTH when the last block or the tag does not
// verify.
int FinishDecrypt(EVP_CIPHER_CTX* ctx, int total, SecretString& out, std::string& plain) {
  int len = 0;
  // On failure plain is left untouched, and the unverified bytes are wiped with the caller's
  // SecretString.
  if (EVP_DecryptFinal_ex(ctx, U(out.str()) + total, &len) != 1) return ZETO_SEC_ERR_AUTH;
  total += len;
  out.str().resize(static_cast<size_t>(total));
  // The swap avoids a second copy of the text and moves the old contents of plain into out, where
  // they get wiped.
  plain.swap(out.str());
  return ZETO_SEC_OK;
}

}  // namespace

void Wipe(std::string& s) {
  // OPENSSL_cleanse is used because a plain memset just before the string is emptied could be
  // optimised away.
  if (!s.empty()) OPENSSL_cleanse(&s[0], s.size());
  s.clear();
}

bool LowerHex(const std::string& s, size_t len) {
  if (s.size() != len) return false;
  for (char c : s)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

// Digits are checked first because strtoll would accept a sign or leading blanks. Nineteen digits
// can still be too large: 9223372036854775807 passes, 9999999999999999999 sets ERANGE and fails. v
// is written only on success.
bool ParseDecimal(const std::string& s, int64_t& v) {
  if (s.empty() || s.size() > 19) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  // strtoll sets errno on a range error but does not clear it on success, so an old value would
  // look like a failure.
  errno = 0;
  char* end = nullptr;
  long long x = std::strtoll(s.c_str(), &end, 10);
  if (errno != 0 || *end != '\0') return false;
  v = x;
  return true;
}

// Empty fields are kept, so the count is the number of separators plus one: "a,,b" gives three
// fields, and an empty string gives one empty field.
std::vector<std::string> Split(const std::string& s, char sep) {
  std::vector<std::string> out;
  size_t start = 0;
  for (;;) {
    size_t pos = s.find(sep, start);
    out.push_back(s.substr(start, pos == std::string::npos ? std::string::npos : pos - start));
    if (pos == std::string::npos) break;
    start = pos + 1;
  }
  return out;
}

std::string ToHex(const std::string& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  out.resize(bytes.size() * 2);
  for (size_t i = 0; i < bytes.size(); ++i) {
    unsigned char b = static_cast<unsigned char>(bytes[i]);
    out[2 * i] = digits[b >> 4];
    out[2 * i + 1] = digits[b & 0x0F];
  }
  return out;
}

// Takes both letter cases, unlike LowerHex, and returns -1 for anything else.
static int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Decodes into a separate string, so bytes keeps its old value when a digit is bad. After the
// swap, the old value is what gets wiped.
bool FromHex(const std::string& hex, std::string& bytes) {
  if (hex.size() % 2 != 0) return false;
  std::string out(hex.size() / 2, '\0');
  for (size_t i = 0; i < out.size(); ++i) {
    int hi = HexValue(hex[2 * i]);
    int lo = HexValue(hex[2 * i + 1]);
    if (hi < 0 || lo < 0) {
      Wipe(out);
      return false;
    }
    out[i] = static_cast<char>((hi << 4) | lo);
  }
  bytes.swap(out);
  Wipe(out);
  return true;
}

// Zero bytes count as success without asking the generator. On failure out is empty.
bool RandomBytes(std::string& out, size_t n) {
  out.assign(n, '\0');
  if (n == 0) return true;
  if (RAND_bytes(U(out), static_cast<int>(n)) != 1) {
    out.clear();
    return false;
  }
  return true;
}

std::string HmacSha256(const std::string& key, const std::string& data) {
  unsigned char mac[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  if (HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), U(data), data.size(), mac, &len) == nullptr)
    return std::string();
  return std::string(reinterpret_cast<char*>(mac), len);
}

std::string Sha256(const std::string& data) {
  unsigned char md[SHA256_DIGEST_LENGTH];
  SHA256(U(data), data.size(), md);
  return std::string(reinterpret_cast<char*>(md), sizeof(md));
}

// The same master, info and length give the same key each time, and a different info gives an
// unrelated one. A change to the fixed salt would change every derived key, and data sealed under
// the earlier ones would no longer open.
bool DeriveKey(const std::string& master, const std::string& info, size_t len, std::string& out) {
  std::unique_ptr<EVP_PKEY_CTX, PkeyCtxFree> ctx(EVP_PKEY_CTX_new_id(EVP_PKEY_HKDF, nullptr));
  if (!ctx) return false;
  static const std::string salt = "tolva install key";
  out.assign(len, '\0');
  size_t outLen = len;
  // The calls are compared with > 0 because they report failure as zero or a negative value. The
  // chain stops at the first failure, and whatever was written to out is then wiped.
  bool ok = EVP_PKEY_derive_init(ctx.get()) > 0 && EVP_PKEY_CTX_set_hkdf_md(ctx.get(), EVP_sha256()) > 0 &&
            EVP_PKEY_CTX_set1_hkdf_salt(ctx.get(), U(salt), static_cast<int>(salt.size())) > 0 &&
            EVP_PKEY_CTX_set1_hkdf_key(ctx.get(), U(master), static_cast<int>(master.size())) > 0 &&
            EVP_PKEY_CTX_add1_hkdf_info(ctx.get(), U(info), static_cast<int>(info.size())) > 0 &&
            EVP_PKEY_derive(ctx.get(), U(out), &outLen) > 0 && outLen == len;
  if (!ok) Wipe(out);
  return ok;
}

bool ConstantTimeEqual(const std::string& a, const std::string& b) {
  // The length is not hidden: strings of different size return at once. CRYPTO_memcmp needs equal
  // sizes, as it reads the same count from both.
  if (a.size() != b.size()) return false;
  return a.empty() || CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

// Draws a new nonce on every call, so sealing one text twice gives different results. The output
// is 28 bytes longer than the text: 5 bytes become 33. The aad is not stored, so GcmOpen must be
// given the same bytes again.
int GcmSeal(const std::string& key, const std::string& aad, const std::string& plain, std::string& out) {
  if (key.size() != 32) return ZETO_SEC_ERR_PARAM;
  std::string nonce;
  if (!RandomBytes(nonce, kGcmNonce)) return ZETO_SEC_ERR_CRYPTO;
  CipherCtx ctx(EVP_CIPHER_CTX_new());
  if (!ctx) return ZETO_SEC_ERR_CRYPTO;
  std::string body;
  int len = 0;
  // The order matters: the cipher is chosen first, then the nonce length, and only then are key
  // and nonce loaded.
  if (EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(kGcmNonce), nullptr) != 1 ||
      EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, U(key), U(nonce)) != 1)
    return ZETO_SEC_ERR_CRYPTO;
  // A null output buffer marks the input as aad, which must go in before any of the text.
  if (!aad.empty() && EVP_EncryptUpdate(ctx.get(), nullptr, &len, U(aad), static_cast<int>(aad.size())) != 1)
    return ZETO_SEC_ERR_CRYPTO;
  if (!EncryptAll(ctx.get(), plain, body)) return ZETO_SEC_ERR_CRYPTO;
  std::string tag(kGcmTag, '\0');
  // The tag exists only after the final call inside EncryptAll.
  if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(kGcmTag), U(tag)) != 1)
    return ZETO_SEC_ERR_CRYPTO;
  out = nonce + body + tag;
  return ZETO_SEC_OK;
}

int GcmOpen(const std::string& key, const std::string& aad, const std::string& sealed, std::string& plain) {
  if (key.size() != 32) return ZETO_SEC_ERR_PARAM;
  // The smallest valid input is 28 bytes, the nonce and tag of an empty text. This also keeps the
  // subtraction below from wrapping around.
  if (sealed.size() < kGcmNonce + kGcmTag) return ZETO_SEC_ERR_FORMAT;
  const std::string nonce = sealed.substr(0, kGcmNonce);
  const std::string body = sealed.substr(kGcmNonce, sealed.size() - kGcmNonce - kGcmTag);
  std::string tag = sealed.substr(sealed.size() - kGcmTag);
  CipherCtx ctx(EVP_CIPHER_CTX_new());
  if (!ctx) return ZETO_SEC_ERR_CRYPTO;
  SecretString out;
  out.str().assign(body.size() + 16, '\0');
  int len = 0, total = 0;
  if (EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(kGcmNonce), nullptr) != 1 ||
      EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr, U(key), U(nonce)) != 1)
    return ZETO_SEC_ERR_CRYPTO;
  if (!aad.empty() && EVP_DecryptUpdate(ctx.get(), nullptr, &len, U(aad), static_cast<int>(aad.size())) != 1)
    return ZETO_SEC_ERR_CRYPTO;
  // The text is decrypted here before the tag has been checked, so it stays in out until
  // FinishDecrypt has verified it.
  if (!body.empty()) {
    if (EVP_DecryptUpdate(ctx.get(), U(out.str()), &len, U(body), static_cast<int>(body.size())) != 1)
      return ZETO_SEC_ERR_CRYPTO;
    total = len;
  }
  // The expected tag must be set before the final call, which does the comparison.
  if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(kGcmTag), U(tag)) != 1)
    return ZETO_SEC_ERR_CRYPTO;
  return FinishDecrypt(ctx.get(), total, out, plain);
}

// The key must be 16 bytes. With no nonce, the same key and text always give the same output.
int EcbEncrypt(const std::string& key, const std::string& plain, std::string& out) {
  if (key.size() != 16) return ZETO_SEC_ERR_PARAM;
  CipherCtx ctx(EVP_CIPHER_CTX_new());
  if (!ctx) return ZETO_SEC_ERR_CRYPTO;
  std::string body;
  if (EVP_EncryptInit_ex(ctx.get(), EVP_aes_128_ecb(), nullptr, U(key), nullptr) != 1) return ZETO_SEC_ERR_CRYPTO;
  if (!EncryptAll(ctx.get(), plain, body)) return ZETO_SEC_ERR_CRYPTO;
  out.swap(body);
  return ZETO_SEC_OK;
}

int EcbDecrypt(const std::string& key, const std::string& cipher, std::string& plain) {
  if (key.size() != 16) return ZETO_SEC_ERR_PARAM;
  // Padding adds at least one byte, so a valid cipher text is never empty and is always whole
  // blocks: a 16-byte text is stored as 32.
  if (cipher.empty() || cipher.size() % 16 != 0) return ZETO_SEC_ERR_FORMAT;
  CipherCtx ctx(EVP_CIPHER_CTX_new());
  if (!ctx) return ZETO_SEC_ERR_CRYPTO;
  SecretString out;
  out.str().assign(cipher.size() + 16, '\0');
  int len = 0;
  // The update holds back the last block, so the final call can check and remove its padding.
  if (EVP_DecryptInit_ex(ctx.get(), EVP_aes_128_ecb(), nullptr, U(key), nullptr) != 1 ||
      EVP_DecryptUpdate(ctx.get(), U(out.str()), &len, U(cipher), static_cast<int>(cipher.size())) != 1)
    return ZETO_SEC_ERR_CRYPTO;
  // A wrong key or a damaged text nearly always shows as bad padding here.
  return FinishDecrypt(ctx.get(), len, out, plain);
}

}  // namespace zeto_sec
