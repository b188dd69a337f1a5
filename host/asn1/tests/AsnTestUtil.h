#pragma once
// Helpers of the runtime's tests: hex text, encoding to a string, decoding
// with the exception kept.

#include <memory>
#include <string>

#include "AsnCodec.h"
#include "AsnType.h"
#include "CSM_Exception.h"
#include "TestSupport.h"

namespace asntest_util {

using tolva_test::Hex;

// "30 03 02 01 05" (blanks ignored) to bytes.
inline std::string Bytes(const std::string& hex) {
  std::string out, digits;
  for (char c : hex)
    if (c != ' ') digits += c;
  for (size_t i = 0; i + 1 < digits.size(); i += 2)
    out += static_cast<char>(std::stoi(digits.substr(i, 2), nullptr, 16));
  return out;
}

inline std::string Enc(const AsnType& v) {
  std::string s;
  if (!AsnEncode(v, s, 1 << 24)) return "<encode failed>";
  return s;
}

// Decodes bytes into v with BDec; returns the exception (null on success).
inline std::unique_ptr<CSM_Exception> DecodeError(AsnType& v, const std::string& bytes) {
  AsnBuf b(bytes.data(), bytes.size());
  try {
    v.BDec(b);
  } catch (CSM_Exception* e) {
    return std::unique_ptr<CSM_Exception>(e);
  }
  return nullptr;
}

}  // namespace asntest_util
