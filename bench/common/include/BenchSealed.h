#pragma once
// Credentials written and read raw by the benchmarks of the modules that
// store them sealed (they link the host security library).
#include <string>

#include "ZETOAESCipher.h"

namespace tolva_bench {

// A credential as the modules store it (AES-256-GCM).
inline std::string Sealed(const std::string& plain) {
  std::string out;
  ZETOAESCipher::encryptEx(plain, out, ZETOAESCipher::ALGID_AES256_GCM);
  return out;
}

}  // namespace tolva_bench
