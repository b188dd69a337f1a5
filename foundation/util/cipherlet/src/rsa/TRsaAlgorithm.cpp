// RSA-OAEP on OpenSSL's RSA and big-number functions.
#define OPENSSL_SUPPRESS_DEPRECATED
#include "TRsaAlgorithm.h"

#include <openssl/bn.h>
#include <openssl/rsa.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <new>

#include "CipherLog.h"
#include "PlinthTrace.h"
#include "securec.h"
#include "key/SystemKey.h"
#include "rsa/AutoPasswordEx.h"

using ns_cipherlet::LogError;

namespace {

// Held for the whole of encrypt and decrypt. LoadSystemKey takes its own lock inside this one, so
// the order is call lock first, key lock second.
std::mutex g_callLock;
// OAEP with SHA-1 uses two 20-byte hashes and two more bytes in each block: 2 * 20 + 2 = 42.
const size_t kOaepOverhead = 42;

// An RSA key from the three hexadecimal texts, or null.
RSA* BuildKey(const RsaKey& k) {
  BIGNUM* n = nullptr;
  BIGNUM* e = nullptr;
  BIGNUM* d = nullptr;
  RSA* rsa = RSA_new();
  bool ok = rsa != nullptr && BN_hex2bn(&n, k.m_strModulus.c_str()) != 0 &&
            BN_hex2bn(&e, k.m_strPublicExponent.c_str()) != 0 &&
            BN_hex2bn(&d, k.m_strPrivateExponent.c_str()) != 0;
  // Until this call succeeds the three numbers still belong to this function, so the failure path
  // below frees them one by one. The free functions accept null, which lets a failure at an early
  // part use the same path.
  if (ok && RSA_set0_key(rsa, n, e, d) == 1) return rsa;  // the key owns the numbers now
  BN_free(n);
  BN_free(e);
  BN_clear_free(d);
  RSA_free(rsa);
  LogError(0x42000050, "[RSA_set0_key] failed", "BuildKey", __LINE__);
  return nullptr;
}

// The caller's key, or the system key once loaded; null when it cannot be
// loaded. Called under the call lock, so the first fetch of the key pair is
// one of the calls that run one at a time.
RsaKey* KeyFor(RsaKey* key) {
  // A caller's key needs no fetch, but its call has still waited for the call lock.
  if (key != nullptr) return key;
  RsaKey* sys = ns_cipherlet::GetSystemKey();
  return ns_cipherlet::LoadSystemKey(sys) ? sys : nullptr;
}

// Zeroes a buffer of plain bytes; a failure of the clearing call is traced
// (on the failed-block path or at the end) and the operation goes on.
void WipePlain(unsigned char* p, size_t n, bool failedBlock) {
  const errno_t rc = memset_s(p, n, 0, n);
  if (rc == EOK) return;
  if (failedBlock) {
    Plinth::Trace("memset_s failed at line 388 errno: %d", static_cast<int>(rc));
  } else {
    Plinth::Trace("memset_s failed at line 447 errno: %d", static_cast<int>(rc));
  }
  // Fallback when memset_s refused: the plain bytes must not stay in memory that is freed next.
  AutoPasswordEx::Wipe(p, n);
}

struct RsaFree {
  void operator()(RSA* r) const { RSA_free(r); }
};

}  // namespace

int TRsaAlgorithm::encrypt(const AutoPassword& in, AutoPassword& out, RsaKey* key) {
  std::lock_guard<std::mutex> l(g_callLock);
  RsaKey* k = KeyFor(key);
  if (k == nullptr) return RSA_ALGORITHM_FAILED;
  if (in.GetData() == nullptr || k->m_strModulus.empty()) return RSA_ALGORITHM_FAILED;
  std::unique_ptr<RSA, RsaFree> rsa(BuildKey(*k));
  if (!rsa) return RSA_ALGORITHM_FAILED;
  const size_t size = static_cast<size_t>(RSA_size(rsa.get()));
  if (size <= kOaepOverhead) {
    LogError(RSA_ALGORITHM_FAILED, "[RSA_public_encrypt] failed", "TRsaAlgorithm::encrypt", __LINE__);
    return RSA_ALGORITHM_FAILED;
  }
  const size_t block = size - kOaepOverhead;
  const size_t len = in.GetLength();
  // Rounds up. With a 2048-bit key size is 256 and block 214, so 428 bytes need 2 blocks and 429
  // need 3. Empty input still takes one block, so that it has a ciphertext that decrypts to
  // nothing.
  const size_t blocks = len == 0 ? 1 : (len + block - 1) / block;
  const size_t rlen = blocks * size;
  unsigned char* cipher = new (std::nothrow) unsigned char[rlen];
  if (cipher == nullptr) {
    LogError(RSA_ALGORITHM_FAILED, "new char[rlen] failed. rlen=" + std::to_string(rlen), "TRsaAlgorithm::encrypt",
             __LINE__);
    return RSA_ALGORITHM_FAILED;
  }
  const unsigned char* plain = reinterpret_cast<const unsigned char*>(in.GetData());
  for (size_t b = 0; b < blocks; ++b) {
    size_t at = b * block;
    // The inner min keeps the unsigned subtraction from going below zero. For 300 bytes and a
    // block of 214 the lengths are 214 and 86.
    int flen = static_cast<int>(std::min(block, len - std::min(len, at)));
    if (RSA_public_encrypt(flen, plain + at, cipher + b * size, rsa.get(), RSA_PKCS1_OAEP_PADDING) !=
        static_cast<int>(size)) {
      LogError(RSA_ALGORITHM_FAILED, "[RSA_public_encrypt] failed", "TRsaAlgorithm::encrypt", __LINE__);
      delete[] cipher;
      return RSA_ALGORITHM_FAILED;
    }
  }
  AutoPasswordEx text;
  text.copy(reinterpret_cast<const char*>(cipher), rlen);
  delete[] cipher;
  text.toHex();
  // The length check catches a failed copy or toHex, which leaves text empty. As out is written
  // only here, earlier failures leave it unchanged, and it may be the same object as in.
  if (text.length() != rlen * 2 || out.Set(text.data(), static_cast<uint32_t>(text.length())) != 0) {
    return RSA_ALGORITHM_FAILED;
  }
  return 0;
}

int TRsaAlgorithm::decrypt(const AutoPassword& in, AutoPassword& out, RsaKey* key) {
  std::lock_guard<std::mutex> l(g_callLock);
  RsaKey* k = KeyFor(key);
  if (k == nullptr) return RSA_ALGORITHM_FAILED;
  if (in.GetData() == nullptr || in.GetLength() == 0 || k->m_strModulus.empty()) return RSA_ALGORITHM_FAILED;
  std::unique_ptr<RSA, RsaFree> rsa(BuildKey(*k));
  if (!rsa) return RSA_ALGORITHM_FAILED;
  const size_t size = static_cast<size_t>(RSA_size(rsa.get()));
  const size_t n = in.GetLength();
  // Ciphertext is cut into pieces of b bytes, normally the modulus size; shorter input becomes a
  // single piece, which the decryption then judges.
  const size_t b = std::min(n, size);
  AutoPasswordEx data;
  data.copy(in.GetData(), n);
  // With a 256-byte modulus, 512 digits reach 2 * b and become 256 bytes, while one raw block of
  // 256 bytes does not and is used directly. Longer raw input is tried as text and stays as it is
  // at the first byte that is no digit.
  if (n >= 2 * b) data.fromHex();  // hexadecimal text, unless a byte is no digit
  if (data.length() == 0 || b == 0) return RSA_ALGORITHM_FAILED;

  const size_t blocks = (data.length() + b - 1) / b;
  // The plain bytes of a block are fewer than size, so this room suffices for all blocks.
  const size_t cap = blocks * size;
  unsigned char* plain = new (std::nothrow) unsigned char[cap];
  if (plain == nullptr) {
    LogError(RSA_ALGORITHM_FAILED, "[RSA_private_decrypt] new failed. " + std::to_string(cap), "TRsaAlgorithm::decrypt",
             __LINE__);
    return RSA_ALGORITHM_FAILED;
  }
  size_t got = 0;
  const unsigned char* src = reinterpret_cast<const unsigned char*>(data.data());
  for (size_t at = 0; at < data.length(); at += b) {
    size_t flen = std::min(b, data.length() - at);
    int r = RSA_private_decrypt(static_cast<int>(flen), src + at, plain + got, rsa.get(), RSA_PKCS1_OAEP_PADDING);
    if (r < 0) {
      // The number logged here is the count of ciphertext bytes from the failing block onwards,
      // not a status.
      LogError(static_cast<unsigned int>(data.length() - at), "[RSA_private_decrypt] failed", "TRsaAlgorithm::decrypt",
               __LINE__);
      // Earlier blocks may already be decrypted in this buffer, so all of it is wiped before it is
      // freed.
      WipePlain(plain, cap, true);
      delete[] plain;
      return RSA_ALGORITHM_FAILED;
    }
    got += static_cast<size_t>(r);
  }
  // Set only after every block has decrypted, so no partial text reaches out. The input was copied
  // into data, which allows in and out to be one object.
  int rc = out.Set(reinterpret_cast<const char*>(plain), static_cast<uint32_t>(got));
  WipePlain(plain, cap, false);
  delete[] plain;
  return rc == 0 ? 0 : RSA_ALGORITHM_FAILED;
}
