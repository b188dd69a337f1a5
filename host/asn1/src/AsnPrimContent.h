#pragma once
// The content coders of the basic types, shared by each type's own BDec and
// by the SEQUENCE coder, which decodes basic members without a virtual call
// once it has matched their tag.

#include <climits>

#include "AsnBool.h"
#include "AsnBuf.h"
#include "AsnEnum.h"
#include "AsnInt.h"
#include "AsnOcts.h"
#include "AsnTinyInt.h"

namespace asnrt {

// INTEGER content of up to 8 bytes in line, longer ones by BDecIntContent.
inline long long DecIntContent(AsnBuf& b, AsnLen len) {
  if (len >= 1 && len <= 8 && len <= b.Remaining()) {
    const unsigned char* p = b.ReadPtr();
    unsigned long long u = (p[0] & 0x80) ? ~0ULL : 0ULL;
    for (AsnLen i = 0; i < len; ++i) u = (u << 8) | p[i];
    b.Skip(len);
    return static_cast<long long>(u);
  }
  return BDecIntContent(b, len);
}

// The small integer: any value of 32 bits, signed or not.
inline int DecTinyContent(AsnBuf& b, AsnLen len) {
  const long long v = DecIntContent(b, len);
  if (v < INT_MIN || v > static_cast<long long>(UINT_MAX)) AsnThrow(ASN_ERR_VALUE, "INTEGER too large for AsnTinyInt");
  return static_cast<int>(static_cast<unsigned int>(v));
}

inline bool DecBoolContent(AsnBuf& b, AsnLen len) {
  if (len != 1) AsnThrow(ASN_ERR_VALUE, "BOOLEAN of wrong length");
  return b.GetByte() != 0;
}

inline void DecOctsContent(AsnOcts& o, AsnBuf& b, AsnLen len) {
  b.Need(len);
  o.ReSet(reinterpret_cast<const char*>(b.ReadPtr()), len);
  b.Skip(len);
}

// True for the basic-type codes DecBasicContent decodes: BOOLEAN (1),
// INTEGER (2), OCTET STRING (4), ENUMERATED (10) and the small integer (40).
inline bool HasBasicContent(unsigned int code) { return code == 1 || code == 2 || code == 4 || code == 10 || code == 40; }

// Decodes len content bytes into a basic member of such a type code. False,
// with nothing read, for any other code.
inline bool DecBasicContent(AsnType& member, unsigned int code, AsnBuf& b, AsnLen len) {
  switch (code) {
    case 1:
      static_cast<AsnBool&>(member).Set(DecBoolContent(b, len));
      return true;
    case 2:
      static_cast<AsnInt&>(member).Set(DecIntContent(b, len));
      return true;
    case 40:
      static_cast<AsnTinyInt&>(member).Set(DecTinyContent(b, len));
      return true;
    case 4:
      DecOctsContent(static_cast<AsnOcts&>(member), b, len);
      return true;
    case 10:
      static_cast<AsnEnum&>(member).Set(DecIntContent(b, len));
      return true;
    default:
      return false;
  }
}

}  // namespace asnrt
