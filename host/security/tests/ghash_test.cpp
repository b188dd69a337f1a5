// The wide GHASH against the library's GCM: the tag of additional data only
// (GMAC), fed in three parts of every alignment, must be the library's.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <gtest/gtest.h>
#include <openssl/aes.h>
#include <openssl/modes.h>

#include <array>
#include <cstring>
#include <random>
#include <vector>

#include "Ghash.h"

namespace {

// Compares Ghash with OpenSSL's GCM code. A GMAC tag is the hash of the data and its length, XORed
// with one enciphered counter block, so the test rebuilds that last step by hand and the two tags
// must match.
TEST(GhashTest, TagsOfAnyLengthAndSplitAreTheLibrarysGmac) {
  if (!zeto_sec::GhashAvailable()) GTEST_SKIP() << "this CPU has no 256-bit carry-less multiply";
  std::mt19937 rng(20270101);
  uint8_t key[32];
  for (auto& b : key) b = static_cast<uint8_t>(rng());
  AES_KEY aes;
  ASSERT_EQ(0, AES_set_encrypt_key(key, 256, &aes));
  GCM128_CONTEXT* gcm = CRYPTO_gcm128_new(&aes, reinterpret_cast<block128_f>(AES_encrypt));
  ASSERT_NE(nullptr, gcm);
  uint8_t zero[16] = {}, h[16];
  // GCM's hash key is the zero block enciphered under the AES key.
  AES_encrypt(zero, h, &aes);
  zeto_sec::GhashKey hashKey;
  zeto_sec::GhashInit(hashKey, h);
  std::vector<uint8_t> data(40000);
  for (auto& b : data) b = static_cast<uint8_t>(rng());
  // First part, second part, third part (the message), offset of the third.
  std::vector<std::array<size_t, 4>> cases = {{0, 0, 0, 0}, {0, 0, 1, 0}, {17, 40, 16494, 3}, {18, 40, 16384, 0},
                                              {16, 16, 256, 1}, {0, 0, 255, 7}, {5, 0, 257, 0}, {1, 1, 32768, 9}};
  for (size_t len = 0; len < 600; ++len) cases.push_back({len % 40, 40, len, len % 13});
  for (int i = 0; i < 300; ++i) cases.push_back({rng() % 64, rng() % 64, rng() % 33000, rng() % 32});
  for (const auto& c : cases) {
    uint8_t iv[12];
    for (auto& b : iv) b = static_cast<uint8_t>(rng());
    const uint8_t* parts[3] = {data.data(), data.data() + 100, data.data() + 200 + c[3]};
    // Setting the IV starts a new tag, which lets one context serve every case.
    CRYPTO_gcm128_setiv(gcm, iv, sizeof iv);
    for (int p = 0; p < 3; ++p) {
      if (c[p] > 0) {
        ASSERT_EQ(0, CRYPTO_gcm128_aad(gcm, parts[p], c[p]));
      }
    }
    uint8_t expected[16];
    CRYPTO_gcm128_tag(gcm, expected, sizeof expected);

    zeto_sec::Ghash hash(hashKey);
    // Parts need not end on a block boundary: with 17 and 40 bytes first, 57 in all, the message
    // starts 9 bytes into a block and its first 7 bytes complete it. Empty parts reach Update too,
    // though not the library.
    for (int p = 0; p < 3; ++p) hash.Update(parts[p], c[p]);
    uint8_t tag[16];
    hash.Finish(c[0] + c[1] + c[2], 0, tag);
    // With a 12-byte IV the counter block is the IV followed by 0, 0, 0, 1.
    uint8_t counter[16] = {}, mask[16];
    std::memcpy(counter, iv, sizeof iv);
    counter[15] = 1;
    AES_encrypt(counter, mask, &aes);
    for (int i = 0; i < 16; ++i) tag[i] ^= mask[i];
    EXPECT_EQ(0, std::memcmp(expected, tag, sizeof tag)) << c[0] << "+" << c[1] << "+" << c[2] << " at " << c[3];
  }
  CRYPTO_gcm128_release(gcm);
}

}  // namespace
