#include <iconv.h>

#include <map>

#include "VUDOGbUnicode.h"

namespace VUDO_util {

namespace {

struct GbTables {
  std::map<uint16_t, uint16_t> uniToGb;  // Unicode unit -> GB pair - 0x8080
  std::map<uint16_t, uint16_t> gbToUni;  // GB pair - 0x8080 -> Unicode unit
  GbTables() {
    // The code page comes from the system's iconv: every double-byte GBK
    // character that maps to one unit of the Basic Multilingual Plane.
    iconv_t cd = iconv_open("UTF-16LE", "GBK");
    if (cd == reinterpret_cast<iconv_t>(-1)) return;
    for (unsigned hi = 0x81; hi <= 0xFE; ++hi) {
      for (unsigned lo = 0x40; lo <= 0xFE; ++lo) {
        if (lo == 0x7F) continue;
        char in[2] = {static_cast<char>(hi), static_cast<char>(lo)};
        unsigned char out[4] = {0};
        char* src = in;
        size_t srcLeft = 2;
        char* dst = reinterpret_cast<char*>(out);
        size_t dstLeft = sizeof(out);
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        if (iconv(cd, &src, &srcLeft, &dst, &dstLeft) == static_cast<size_t>(-1) || sizeof(out) - dstLeft != 2)
          continue;
        const uint16_t unit = static_cast<uint16_t>(out[0] | (out[1] << 8));
        const uint16_t key = static_cast<uint16_t>(((hi << 8) | lo) - 0x8080);
        gbToUni.emplace(key, unit);
        uniToGb.emplace(unit, key);
      }
    }
    iconv_close(cd);
  }
};

const GbTables& Tables() {
  static const GbTables tables;
  return tables;
}

uint16_t Lookup(const std::map<uint16_t, uint16_t>& m, uint16_t key) {
  auto it = m.find(key);
  return it == m.end() ? 0xFFFF : it->second;
}

uint64_t Result(int consumed, int written) {
  return (static_cast<uint64_t>(static_cast<uint32_t>(written)) << 32) | static_cast<uint32_t>(consumed);
}

// Loaded with the library, so lookups afterwards only read.
const bool g_loaded = (Tables(), true);

}  // namespace

uint64_t unicode_gb(unsigned char* out, unsigned short* in, int outBytes, int inUnits) {
  const GbTables& t = Tables();
  int i = 0;
  int o = 0;
  while (o < outBytes && i < inUnits) {
    const unsigned short c = in[i];
    if (c <= 0x7F) {
      out[o++] = static_cast<unsigned char>(c);
      ++i;
      continue;
    }
    const uint16_t g = static_cast<uint16_t>(Lookup(t.uniToGb, c) + 0x8080);
    if (outBytes - o < 2) break;
    out[o++] = static_cast<unsigned char>(g >> 8);
    out[o++] = static_cast<unsigned char>(g & 0xFF);
    ++i;
  }
  return Result(i, o);
}

uint64_t gb_unicode(unsigned short* out, unsigned char* in, int outUnits, int inBytes) {
  const GbTables& t = Tables();
  int i = 0;
  int o = 0;
  while (o < outUnits && i < inBytes) {
    const unsigned char b = in[i];
    if (b < 0x80) {
      out[o++] = b;
      ++i;
      continue;
    }
    if (i + 1 >= inBytes) break;
    const uint16_t k = static_cast<uint16_t>(((b << 8) | in[i + 1]) - 0x8080);
    out[o++] = Lookup(t.gbToUni, k);
    i += 2;
  }
  return Result(i, o);
}

}  // namespace VUDO_util
