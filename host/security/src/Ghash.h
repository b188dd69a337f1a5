#pragma once
// GHASH, the hash of GCM (and so of GMAC), with 256-bit carry-less
// multiplies: two blocks per instruction and one reduction per 16 blocks,
// some three to four times the speed of the library's GHASH on large inputs.
// Only where the CPU has them (Available); the result is GCM's to the bit.

#include <cstddef>
#include <cstdint>

namespace zeto_sec {

// Blocks hashed per reduction.
constexpr int kGhashWide = 16;
// H^16 .. H^1 of one hash key H, in the byte order the multiplies work in.
struct GhashKey {
  alignas(32) uint8_t powers[kGhashWide][16];
};

// True when this CPU runs the wide GHASH.
bool GhashAvailable();
// Prepares the powers of the hash key `h` (the block cipher's image of the
// zero block). Only when GhashAvailable.
void GhashInit(GhashKey& key, const uint8_t h[16]);

// Absorbs bytes into a GHASH: whole blocks as they come, the last partial
// block padded with zeros at Finish (as GCM pads its additional data).
class Ghash {
 public:
  explicit Ghash(const GhashKey& key) : m_key(key) {}
  void Update(const uint8_t* data, size_t len);
  // Pads what is left, absorbs the lengths block (`aadBytes` of additional
  // data, `textBytes` of cipher text) and writes the hash.
  void Finish(uint64_t aadBytes, uint64_t textBytes, uint8_t out[16]);

 private:
  const GhashKey& m_key;
  alignas(16) uint8_t m_state[16] = {};  // in the multiplies' byte order
  uint8_t m_part[16] = {};
  size_t m_partLen = 0;
};

}  // namespace zeto_sec
