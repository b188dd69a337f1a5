#pragma once
// Character-set conversion (iconv) and UTF-8 to UTF-16 code units.
#include <cstdint>
#include <string>

namespace ZETOGlobalUtils {
// Converts `in` from the code set `from` to `to` (iconv names: "UTF-8",
// "GBK", "GB2312", "ISO-8859-1", ...). True with `out` set when every byte
// converted; false (out empty) for an unknown code set or a character that
// has no form in `to`.
bool ZETOCodeSetConvert(const char* from, const char* to, const std::string& in, std::string& out);
// The code set of the process's locale settings (LC_ALL, LC_CTYPE, LANG, the
// first one set), "UTF-8" when they name none.
std::string LocalCodeSet();
// UTF-8 text into the local code set (LocalCodeSet): true with `out` set
// when every character converted, else false (out empty).
bool UTF8TOLOC(const std::string& in, std::string& out);
}  // namespace ZETOGlobalUtils

namespace VUDO_util {
// UTF-8 bytes into UTF-16 code units (characters above U+FFFF as surrogate
// pairs). Stops when the output is full or at a character that would not fit.
// A malformed sequence gives one unit U+FFFD and skips its first byte.
// Result: low 32 bits the input bytes consumed, high 32 bits the units written.
uint64_t utf8_unicode(unsigned short* out, const char* in, int outUnits, int inLen);
}  // namespace VUDO_util
