#include "Ghash.h"

#include <immintrin.h>

#include <cstring>

// The multiplies work on blocks with their bytes reversed, where GCM's
// bit-reflected field multiply is a carry-less multiply, a shift left by one
// and a reduction modulo x^128 + x^7 + x^2 + x + 1. Products are added
// unreduced (both steps are linear), so kGhashWide blocks cost one
// reduction: X' = (X + C1) H^16 + C2 H^15 + ... + C16 H.

namespace zeto_sec {

namespace {

#define ZETO_GHASH_TARGET __attribute__((target("avx2,pclmul,vpclmulqdq,ssse3")))

ZETO_GHASH_TARGET inline __m128i Reverse(__m128i v) {
  return _mm_shuffle_epi8(v, _mm_set_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15));
}
ZETO_GHASH_TARGET inline __m256i Reverse2(__m256i v) {
  const __m256i mask = _mm256_set_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 0, 1, 2, 3, 4, 5, 6, 7,
                                       8, 9, 10, 11, 12, 13, 14, 15);
  return _mm256_shuffle_epi8(v, mask);
}

// The 256-bit product [hi:lo] shifted left by one and reduced.
ZETO_GHASH_TARGET inline __m128i Reduce(__m128i lo, __m128i hi) {
  __m128i c0 = _mm_srli_epi32(lo, 31);
  __m128i c1 = _mm_srli_epi32(hi, 31);
  lo = _mm_slli_epi32(lo, 1);
  hi = _mm_slli_epi32(hi, 1);
  const __m128i top = _mm_srli_si128(c0, 12);
  c1 = _mm_slli_si128(c1, 4);
  c0 = _mm_slli_si128(c0, 4);
  lo = _mm_or_si128(lo, c0);
  hi = _mm_or_si128(_mm_or_si128(hi, c1), top);

  __m128i a = _mm_xor_si128(_mm_xor_si128(_mm_slli_epi32(lo, 31), _mm_slli_epi32(lo, 30)), _mm_slli_epi32(lo, 25));
  const __m128i carry = _mm_srli_si128(a, 4);
  a = _mm_slli_si128(a, 12);
  lo = _mm_xor_si128(lo, a);
  __m128i b = _mm_xor_si128(_mm_xor_si128(_mm_srli_epi32(lo, 1), _mm_srli_epi32(lo, 2)), _mm_srli_epi32(lo, 7));
  b = _mm_xor_si128(b, carry);
  lo = _mm_xor_si128(lo, b);
  return _mm_xor_si128(hi, lo);
}

ZETO_GHASH_TARGET inline __m128i Multiply(__m128i a, __m128i b) {
  __m128i lo = _mm_clmulepi64_si128(a, b, 0x00);
  __m128i hi = _mm_clmulepi64_si128(a, b, 0x11);
  const __m128i mid = _mm_xor_si128(_mm_clmulepi64_si128(a, b, 0x10), _mm_clmulepi64_si128(a, b, 0x01));
  lo = _mm_xor_si128(lo, _mm_slli_si128(mid, 8));
  hi = _mm_xor_si128(hi, _mm_srli_si128(mid, 8));
  return Reduce(lo, hi);
}

ZETO_GHASH_TARGET void InitWide(GhashKey& key, const uint8_t h[16]) {
  const __m128i h1 = Reverse(_mm_loadu_si128(reinterpret_cast<const __m128i*>(h)));
  __m128i p = h1;
  for (int i = kGhashWide - 1; i >= 0; --i) {
    _mm_store_si128(reinterpret_cast<__m128i*>(key.powers[i]), p);
    p = Multiply(p, h1);
  }
}

// The middle term of a product by Karatsuba: (a.lo + a.hi)(b.lo + b.hi) less
// the outer terms, with the keys' sums of halves made once per call.
ZETO_GHASH_TARGET inline __m256i Halves(__m256i v) { return _mm256_xor_si256(v, _mm256_shuffle_epi32(v, 0x4E)); }

ZETO_GHASH_TARGET void BlocksWide(const GhashKey& key, uint8_t state[16], const uint8_t* p, size_t blocks) {
  __m128i x = _mm_load_si128(reinterpret_cast<const __m128i*>(state));
  constexpr int kPairs = kGhashWide / 2;
  // What the hash reads kAhead bytes on is fetched meanwhile (a received
  // message was written by another thread, often on another core).
  constexpr size_t kAhead = 1024;
  if (blocks >= kGhashWide) {
    __m256i k[kPairs], ks[kPairs];
    for (int i = 0; i < kPairs; ++i) {
      k[i] = _mm256_load_si256(reinterpret_cast<const __m256i*>(key.powers[2 * i]));
      ks[i] = Halves(k[i]);
    }
    for (; blocks >= kGhashWide; blocks -= kGhashWide, p += 16 * kGhashWide) {
      for (int line = 0; line < 16 * kGhashWide; line += 64)
        _mm_prefetch(reinterpret_cast<const char*>(p + kAhead + line), _MM_HINT_T0);
      __m256i lo = _mm256_setzero_si256(), hi = _mm256_setzero_si256(), mid = _mm256_setzero_si256();
      // The first pair, which waits for the hash so far, last.
      for (int j = 1; j <= kPairs; ++j) {
        const int i = j % kPairs;
        __m256i d = Reverse2(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32 * i)));
        if (i == 0) d = _mm256_xor_si256(d, _mm256_set_m128i(_mm_setzero_si128(), x));
        lo = _mm256_xor_si256(lo, _mm256_clmulepi64_epi128(d, k[i], 0x00));
        hi = _mm256_xor_si256(hi, _mm256_clmulepi64_epi128(d, k[i], 0x11));
        mid = _mm256_xor_si256(mid, _mm256_clmulepi64_epi128(Halves(d), ks[i], 0x00));
      }
      mid = _mm256_xor_si256(mid, _mm256_xor_si256(lo, hi));
      __m128i l = _mm_xor_si128(_mm256_castsi256_si128(lo), _mm256_extracti128_si256(lo, 1));
      __m128i h = _mm_xor_si128(_mm256_castsi256_si128(hi), _mm256_extracti128_si256(hi, 1));
      const __m128i m = _mm_xor_si128(_mm256_castsi256_si128(mid), _mm256_extracti128_si256(mid, 1));
      l = _mm_xor_si128(l, _mm_slli_si128(m, 8));
      h = _mm_xor_si128(h, _mm_srli_si128(m, 8));
      x = Reduce(l, h);
    }
  }
  if (blocks > 0) {
    // The last blocks the same way, by the powers H^blocks .. H^1.
    const uint8_t(*k)[16] = key.powers + (kGhashWide - blocks);
    __m128i lo = _mm_setzero_si128(), hi = _mm_setzero_si128(), mid = _mm_setzero_si128();
    for (size_t i = 0; i < blocks; ++i) {
      __m128i d = Reverse(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i)));
      if (i == 0) d = _mm_xor_si128(d, x);
      const __m128i h = _mm_load_si128(reinterpret_cast<const __m128i*>(k[i]));
      lo = _mm_xor_si128(lo, _mm_clmulepi64_si128(d, h, 0x00));
      hi = _mm_xor_si128(hi, _mm_clmulepi64_si128(d, h, 0x11));
      mid = _mm_xor_si128(mid, _mm_clmulepi64_si128(_mm_xor_si128(d, _mm_shuffle_epi32(d, 0x4E)),
                                                    _mm_xor_si128(h, _mm_shuffle_epi32(h, 0x4E)), 0x00));
    }
    mid = _mm_xor_si128(mid, _mm_xor_si128(lo, hi));
    lo = _mm_xor_si128(lo, _mm_slli_si128(mid, 8));
    hi = _mm_xor_si128(hi, _mm_srli_si128(mid, 8));
    x = Reduce(lo, hi);
  }
  _mm_store_si128(reinterpret_cast<__m128i*>(state), x);
}

ZETO_GHASH_TARGET void OutputWide(const uint8_t state[16], uint8_t out[16]) {
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), Reverse(_mm_load_si128(reinterpret_cast<const __m128i*>(state))));
}

void PutBe64(uint8_t* p, uint64_t v) {
  for (int i = 7; i >= 0; --i) {
    p[i] = static_cast<uint8_t>(v & 0xFF);
    v >>= 8;
  }
}

}  // namespace

bool GhashAvailable() {
  static const bool available = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("pclmul") &&
                                __builtin_cpu_supports("vpclmulqdq") && __builtin_cpu_supports("ssse3");
  return available;
}

void GhashInit(GhashKey& key, const uint8_t h[16]) { InitWide(key, h); }

void Ghash::Update(const uint8_t* data, size_t len) {
  if (len == 0) return;
  if (m_partLen > 0) {
    const size_t take = len < 16 - m_partLen ? len : 16 - m_partLen;
    std::memcpy(m_part + m_partLen, data, take);
    m_partLen += take;
    data += take;
    len -= take;
    if (m_partLen < 16) return;
    BlocksWide(m_key, m_state, m_part, 1);
    m_partLen = 0;
  }
  const size_t whole = len / 16;
  if (whole > 0) BlocksWide(m_key, m_state, data, whole);
  m_partLen = len % 16;
  std::memcpy(m_part, data + whole * 16, m_partLen);
}

void Ghash::Finish(uint64_t aadBytes, uint64_t textBytes, uint8_t out[16]) {
  if (m_partLen > 0) {
    std::memset(m_part + m_partLen, 0, 16 - m_partLen);
    BlocksWide(m_key, m_state, m_part, 1);
    m_partLen = 0;
  }
  uint8_t lengths[16];
  PutBe64(lengths, aadBytes * 8);
  PutBe64(lengths + 8, textBytes * 8);
  BlocksWide(m_key, m_state, lengths, 1);
  OutputWide(m_state, out);
}

}  // namespace zeto_sec
