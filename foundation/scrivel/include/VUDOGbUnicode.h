#pragma once
// GB (GBK, a superset of GB2312) double-byte text and 16-bit Unicode code
// units, character by character. Unmapped characters become 0xFFFF (to
// Unicode) or the byte pair 0x80 0x7F (to GB). Neither function writes a
// terminating zero.
#include <cstdint>

namespace VUDO_util {

// Low 32 bits: input units consumed; high 32 bits: output bytes written.
uint64_t unicode_gb(unsigned char* out, unsigned short* in, int outBytes, int inUnits);
// Low 32 bits: input bytes consumed; high 32 bits: output units written.
uint64_t gb_unicode(unsigned short* out, unsigned char* in, int outUnits, int inBytes);

}  // namespace VUDO_util
