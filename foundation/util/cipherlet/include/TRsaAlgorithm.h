#pragma once
// Short secrets (NE access, device login and secondary-authentication
// passwords) encrypted with the system RSA key pair, RSA-OAEP, as
// hexadecimal text. The key pair comes from the management centre
// (command 4193199) on first use; its private parts arrive enciphered with
// the host's AES cipher and are deciphered in memory only.

#include <string>

#include "AutoPassword.h"

// Hexadecimal texts of the key parts, read with BN_hex2bn.
struct RsaKey {
  std::string m_strModulus;
  std::string m_strPublicExponent;
  std::string m_strPrivateExponent;
  bool m_bLoaded = false;
};

class TRsaAlgorithm {
 public:
  enum { RSA_ALGORITHM_FAILED = 0x42000050 };
  // The management centre's command and process for the key pair.
  enum { CMD_GET_RSAKEY = 4193199, MC_PROC_TYPE = 3001 };

  // The hexadecimal text of the ciphertext (2k characters per block of at
  // most k - 42 plain bytes, k the modulus size in bytes). 0, or 0x42000050
  // with `out` unchanged. A null key means the system key pair.
  static int encrypt(const AutoPassword& in, AutoPassword& out, RsaKey* key = nullptr);
  // The plain bytes of hexadecimal text (either case) or of raw ciphertext.
  // 0, or 0x42000050 with `out` unchanged. `in` and `out` may be one object.
  static int decrypt(const AutoPassword& in, AutoPassword& out, RsaKey* key = nullptr);
};
