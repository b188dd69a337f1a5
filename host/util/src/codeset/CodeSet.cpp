/*
 * Converts text between code sets with iconv, and decodes UTF-8 into UTF-16 units by hand.
 * UTF8TOLOC takes its target code set from the locale variables through LocalCodeSet. The iconv
 * path gives the whole text or nothing, whereas utf8_unicode replaces bad bytes and carries on.
 */
#include <errno.h>
#include <iconv.h>

#include <cstdlib>

#include "VUDOCodeSet.h"

namespace ZETOGlobalUtils {

bool ZETOCodeSetConvert(const char* from, const char* to, const std::string& in, std::string& out) {
  // Cleared before in is read, so the two must be different strings; out stays empty on failure.
  out.clear();
  if (from == nullptr || to == nullptr) return false;
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  std::string result;
  char buf[4096];
  char* src = const_cast<char*>(in.data());
  size_t left = in.size();
  bool ok = true;
  while (true) {
    char* dst = buf;
    size_t room = sizeof(buf);
    size_t r = left > 0 ? iconv(cd, &src, &left, &dst, &room) : iconv(cd, nullptr, nullptr, &dst, &room);
    result.append(buf, static_cast<size_t>(dst - buf));
    if (r == static_cast<size_t>(-1)) {
      // A full buffer is no error: its contents are already in result and iconv has moved src and
      // left on, so the loop resumes there. A bad or cut-off sequence fails the whole conversion.
      if (errno == E2BIG) continue;
      ok = false;
      break;
    }
    if (left == 0) {
      // Flush any shift state once.
      dst = buf;
      room = sizeof(buf);
      iconv(cd, nullptr, nullptr, &dst, &room);
      result.append(buf, static_cast<size_t>(dst - buf));
      break;
    }
  }
  iconv_close(cd);
  if (ok) out.swap(result);
  return ok;
}

std::string LocalCodeSet() {
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* v = std::getenv(name);
    if (v == nullptr || *v == '\0') continue;
    std::string s(v);
    const size_t dot = s.find('.');
    // The first variable that is set decides, even if it names no code set: de_DE.ISO-8859-15@euro
    // gives ISO-8859-15, plain C gives UTF-8.
    if (dot == std::string::npos) return "UTF-8";
    s = s.substr(dot + 1);
    const size_t at = s.find('@');
    return at == std::string::npos ? s : s.substr(0, at);
  }
  return "UTF-8";
}

bool UTF8TOLOC(const std::string& in, std::string& out) {
  return ZETOCodeSetConvert("UTF-8", LocalCodeSet().c_str(), in, out);
}

}  // namespace ZETOGlobalUtils

namespace VUDO_util {

uint64_t utf8_unicode(unsigned short* out, const char* in, int outUnits, int inLen) {
  const auto* s = reinterpret_cast<const unsigned char*>(in);
  int i = 0;
  int o = 0;
  while (i < inLen && o < outUnits) {
    unsigned char b = s[i];
    uint32_t cp = 0;
    int n = 0;
    if (b < 0x80) {
      cp = b;
      n = 1;
    } else if ((b & 0xE0) == 0xC0) {
      cp = b & 0x1F;
      n = 2;
    } else if ((b & 0xF0) == 0xE0) {
      cp = b & 0x0F;
      n = 3;
    } else if ((b & 0xF8) == 0xF0) {
      cp = b & 0x07;
      n = 4;
    }
    bool good = n > 0 && i + n <= inLen;
    for (int k = 1; good && k < n; ++k) {
      if ((s[i + k] & 0xC0) != 0x80) {
        good = false;
      } else {
        cp = (cp << 6) | (s[i + k] & 0x3F);
      }
    }
    // Rejects overlong forms, surrogates and values above 0x10FFFF.
    if (good && ((n == 2 && cp < 0x80) || (n == 3 && cp < 0x800) || (n == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
                 (cp >= 0xD800 && cp <= 0xDFFF)))
      good = false;
    if (!good) {
      out[o++] = 0xFFFD;
      // Only one byte is skipped, so the overlong pair C0 80 yields two U+FFFD. A character cut
      // off at inLen is replaced as well, so the input must not be split inside one.
      i += 1;
      continue;
    }
    if (cp >= 0x10000) {
      // A surrogate pair is not split: with one unit of room left, decoding stops before the
      // character and its bytes are not counted as read.
      if (o + 2 > outUnits) break;
      // U+1F600 leaves 0xF600 here, which gives D83D and DE00.
      cp -= 0x10000;
      out[o++] = static_cast<unsigned short>(0xD800 + (cp >> 10));
      out[o++] = static_cast<unsigned short>(0xDC00 + (cp & 0x3FF));
    } else {
      out[o++] = static_cast<unsigned short>(cp);
    }
    i += n;
  }
  // Units written go in the high half, bytes read in the low half: E2 82 AC gives the unit 20AC
  // and returns 0x0000000100000003.
  return (static_cast<uint64_t>(o) << 32) | static_cast<uint32_t>(i);
}

}  // namespace VUDO_util
