// Enumerations, binary blocks, numerics and date-times.
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "ReflBinary.h"
#include "ReflDateTime.h"
#include "ReflEnum.h"
#include "ZetoSmallBlock.h"
#include "ReflNumeric.h"

namespace refl {
namespace Enum {

// Matches only the codes of real value types, so DT_None and codes outside the enumeration give
// false. ValueAddress uses it to refuse a member whose type code has no value conversion.
bool IsKnownDataType(int code) {
  switch (code) {
    case DT_Bool:
    case DT_Char:
    case DT_Short:
    case DT_Int:
    case DT_Long:
    case DT_LongLong:
    case DT_Float:
    case DT_Double:
    case DT_LongDouble:
    case DT_UChar:
    case DT_UShort:
    case DT_UInt:
    case DT_ULong:
    case DT_ULongLong:
    case DT_StdString:
    case DT_ConstCharPtr:
    case DT_Binary:
    case DT_Numeric:
    case DT_DateTime:
      return true;
    default:
      return false;
  }
}

// Returns string literals, so callers may keep the pointer and must not free it. DT_None has a
// name here although IsKnownDataType rejects it.
const char* DataTypeName(int code) {
  switch (code) {
    case DT_None:
      return "none";
    case DT_Bool:
      return "bool";
    case DT_Char:
      return "char";
    case DT_Short:
      return "short";
    case DT_Int:
      return "int";
    case DT_Long:
      return "long";
    case DT_LongLong:
      return "long long";
    case DT_Float:
      return "float";
    case DT_Double:
      return "double";
    case DT_LongDouble:
      return "long double";
    case DT_UChar:
      return "unsigned char";
    case DT_UShort:
      return "unsigned short";
    case DT_UInt:
      return "unsigned int";
    case DT_ULong:
      return "unsigned long";
    case DT_ULongLong:
      return "unsigned long long";
    case DT_StdString:
      return "std::string";
    case DT_ConstCharPtr:
      return "const char*";
    case DT_Binary:
      return "refl::CBinary";
    case DT_Numeric:
      return "refl::CNumeric";
    case DT_DateTime:
      return "refl::CDateTime";
    default:
      return "unknown";
  }
}

}  // namespace Enum

// ---- CBinary ----

namespace {
// The block of len bytes and the terminator, from the small-block cache.
char* AllocBlock(unsigned long len) { return static_cast<char*>(zeto::SmallBlockAlloc(len + 1)); }
// The cache is given the size again on release, so len must be the length the block was allocated
// with. For that reason m_len changes only together with m_p.
void FreeBlock(char* p, unsigned long len) {
  if (p) zeto::SmallBlockFree(p, len + 1);
}
}  // namespace

// Starting from the empty state lets resize do the work: nothing is kept, and all len bytes plus
// the terminator are zeroed.
CBinary::CBinary(unsigned long len) : m_p(nullptr), m_len(0) { resize(len); }

CBinary::CBinary(const void* data, unsigned long len) : m_p(nullptr), m_len(0) { assign(data, len); }

CBinary::CBinary(const CBinary& other) : m_p(nullptr), m_len(0) { assign(other.m_p, other.m_len); }

// Takes over the block and leaves the source empty, so only one of the two destructors frees it.
CBinary::CBinary(CBinary&& other) noexcept : m_p(other.m_p), m_len(other.m_len) {
  other.m_p = nullptr;
  other.m_len = 0;
}

CBinary& CBinary::operator=(const CBinary& other) {
  if (this != &other) assign(other.m_p, other.m_len);
  return *this;
}

// Without the self check, a self move would free the block and leave the object empty.
CBinary& CBinary::operator=(CBinary&& other) noexcept {
  if (this != &other) {
    FreeBlock(m_p, m_len);
    m_p = other.m_p;
    m_len = other.m_len;
    other.m_p = nullptr;
    other.m_len = 0;
  }
  return *this;
}

CBinary::~CBinary() { FreeBlock(m_p, m_len); }

// Never returns null: an empty block yields a terminated empty string.
const char* CBinary::data() const { return m_p ? m_p : ""; }

// Empty blocks share one static byte. It is set back to 0 on each such call, so a byte written
// through an earlier pointer does not show up as content.
char* CBinary::data() {
  static char s_empty[1];
  if (m_p) return m_p;
  s_empty[0] = 0;
  return s_empty;
}

// A null data pointer counts as empty whatever len says. This keeps the rule that m_p is null
// exactly when m_len is 0.
void CBinary::assign(const void* data, unsigned long len) {
  if (len == 0 || data == nullptr) {
    clear();
    return;
  }
  if (len == m_len) {  // same size: the block is reused (data may lie inside it)
    std::memmove(m_p, data, len);
    return;
  }
  // The new block is filled before the old one is freed, so data may point into the current block
  // here too, for example when keeping only a part of it.
  char* p = AllocBlock(len);
  std::memcpy(p, data, len);
  p[len] = 0;
  FreeBlock(m_p, m_len);
  m_p = p;
  m_len = len;
}

// Keeps the common prefix and zeroes the rest. Growing from 3 to 5 copies 3 bytes and clears 5 + 1
// - 3 = 3, the two new ones and the terminator; shrinking from 5 to 2 copies 2 and clears only the
// terminator.
void CBinary::resize(unsigned long len) {
  if (len == m_len) return;
  if (len == 0) {
    clear();
    return;
  }
  char* p = AllocBlock(len);
  unsigned long keep = len < m_len ? len : m_len;
  if (keep) std::memcpy(p, m_p, keep);
  std::memset(p + keep, 0, len + 1 - keep);
  FreeBlock(m_p, m_len);
  m_p = p;
  m_len = len;
}

void CBinary::clear() {
  FreeBlock(m_p, m_len);
  m_p = nullptr;
  m_len = 0;
}

// The length test first keeps memcmp from being called with the null pointers of two empty blocks.
bool CBinary::operator==(const CBinary& other) const {
  return m_len == other.m_len && (m_len == 0 || std::memcmp(m_p, other.m_p, m_len) == 0);
}

// Orders by unsigned byte values, and a block that is a prefix of another comes first: "ab" is
// less than "abc".
bool CBinary::operator<(const CBinary& other) const {
  unsigned long n = m_len < other.m_len ? m_len : other.m_len;
  int c = n ? std::memcmp(m_p, other.m_p, n) : 0;
  return c < 0 || (c == 0 && m_len < other.m_len);
}

// ---- CNumeric ----

namespace {
// Canonical decimal text: optional '-', digits without leading zeros, an
// optional fraction without trailing zeros. False for anything else.
bool CanonicalDecimal(const char* text, std::string& out) {
  if (!text) return false;
  while (*text == ' ' || *text == '\t') ++text;
  bool neg = false;
  if (*text == '+' || *text == '-') neg = (*text++ == '-');
  // Integer and fraction digits are gathered as text, so their number is not limited by the range
  // of a machine type.
  std::string ip, fp;
  while (*text >= '0' && *text <= '9') ip += *text++;
  if (*text == '.') {
    ++text;
    while (*text >= '0' && *text <= '9') fp += *text++;
  }
  while (*text == ' ' || *text == '\t') ++text;
  // At least one digit is required on either side of the point: ".5" and "5." pass, while "." and
  // "1e5" fail. On failure out is left untouched.
  if (*text != 0 || (ip.empty() && fp.empty())) return false;
  // An integer part that is empty or all zeros becomes "0". So " -007.50 " gives "-7.5" and ".5"
  // gives "0.5".
  size_t nz = ip.find_first_not_of('0');
  ip = nz == std::string::npos ? "0" : ip.substr(nz);
  while (!fp.empty() && fp.back() == '0') fp.pop_back();
  out.clear();
  // Zero never keeps a sign: "-0.00" becomes "0", so equal zeros have equal text.
  if (neg && !(ip == "0" && fp.empty())) out += '-';
  out += ip;
  if (!fp.empty()) out += "." + fp;
  return true;
}
}  // namespace

CNumeric::CNumeric() : m_text("0"), m_valid(true) {}
CNumeric::CNumeric(const char* text) { SetText(text); }
CNumeric::CNumeric(const std::string& text) { SetText(text.c_str()); }
CNumeric::CNumeric(long long v) : m_text(std::to_string(v)), m_valid(true) {}
CNumeric::CNumeric(unsigned long long v) : m_text(std::to_string(v)), m_valid(true) {}
// Goes through text with 18 decimals, and SetText trims the trailing zeros: 2.5 ends as "2.5".
// Infinity and NaN print as words, which are refused, leaving an invalid "0".
CNumeric::CNumeric(long double v) {
  char buf[128];
  std::snprintf(buf, sizeof buf, "%.18Lf", v);
  SetText(buf);
}

// Text that is refused leaves "0" behind, so the conversions below still have a number to read;
// only m_valid tells the difference.
void CNumeric::SetText(const char* text) {
  m_valid = CanonicalDecimal(text, m_text);
  if (!m_valid) m_text = "0";
}

// Parsing stops at the point, so the fraction is cut off, not rounded: "-7.5" gives -7. Values out
// of range are clamped to the limits of long long.
long long CNumeric::As_long_long() const {
  errno = 0;
  long long v = std::strtoll(m_text.c_str(), nullptr, 10);
  return v;
}

// Negative text goes through the signed conversion and then wraps, so "-1" becomes the largest
// unsigned value.
unsigned long long CNumeric::As_unsigned_long_long() const {
  if (!m_text.empty() && m_text[0] == '-') return static_cast<unsigned long long>(As_long_long());
  return std::strtoull(m_text.c_str(), nullptr, 10);
}

long double CNumeric::As_long_double() const { return std::strtold(m_text.c_str(), nullptr); }

// ---- CDateTime ----

CDateTime::CDateTime() : m_valid(true) {
  // Takes the current time in the local time zone; the nanoseconds are cut down to 0..999
  // milliseconds.
  struct timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  struct tm t;
  time_t s = ts.tv_sec;
  localtime_r(&s, &t);
  m_year = t.tm_year + 1900;
  m_month = t.tm_mon + 1;
  m_day = t.tm_mday;
  m_hour = t.tm_hour;
  m_minute = t.tm_min;
  m_second = t.tm_sec;
  m_msec = static_cast<int>(ts.tv_nsec / 1000000);
}

// Fields are stored unchecked and the object counts as valid; the last parameter is ignored.
CDateTime::CDateTime(int year, int month, int day, int hour, int minute, int second, int msec, int)
    : m_year(year),
      m_month(month),
      m_day(day),
      m_hour(hour),
      m_minute(minute),
      m_second(second),
      m_msec(msec),
      m_valid(true) {}

CDateTime::CDateTime(const struct tm& t, bool)
    : m_year(t.tm_year + 1900),
      m_month(t.tm_mon + 1),
      m_day(t.tm_mday),
      m_hour(t.tm_hour),
      m_minute(t.tm_min),
      m_second(t.tm_sec),
      m_msec(0),
      m_valid(true) {}

namespace {
// Reads 1..maxDigits decimal digits.
bool ReadNum(const char*& p, int maxDigits, int& out) {
  // Moves p past the digits it takes and stops at the first other character. Without any digit, p
  // stays put, out becomes 0 and the result is false.
  int n = 0, v = 0;
  while (n < maxDigits && *p >= '0' && *p <= '9') v = v * 10 + (*p++ - '0'), ++n;
  out = v;
  return n > 0;
}
}  // namespace

// Starts as an invalid 1970-01-01 00:00:00, and the fields are written only after the whole text
// has been accepted, so a failed parse leaves no partial date.
CDateTime::CDateTime(const char* text)
    : m_year(1970), m_month(1), m_day(1), m_hour(0), m_minute(0), m_second(0), m_msec(0), m_valid(false) {
  if (!text) return;
  const char* p = text;
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0, ms = 0;
  size_t len = std::strlen(text);
  bool ok;
  // Compact form without separators: "20240305123456" is read as 2024-03-05 12:34:56.
  if (len == 14 && std::strspn(text, "0123456789") == 14) {
    ok = ReadNum(p, 4, y) && ReadNum(p, 2, mo) && ReadNum(p, 2, d) && ReadNum(p, 2, h) && ReadNum(p, 2, mi) &&
         ReadNum(p, 2, s);
  } else {
    // Each step past a separator happens only after that separator was matched, so p cannot run
    // beyond the terminator. Both date separators must be the same; the time part is optional.
    ok = ReadNum(p, 4, y) && (*p == '-' || *p == '/');
    char sep = *p;
    ok = ok && (++p, ReadNum(p, 2, mo)) && *p == sep && (++p, ReadNum(p, 2, d));
    if (ok && (*p == ' ' || *p == 'T')) {
      ++p;
      ok = ReadNum(p, 2, h) && *p == ':' && (++p, ReadNum(p, 2, mi)) && *p == ':' && (++p, ReadNum(p, 2, s));
      if (ok && *p == '.') {
        ++p;
        const char* start = p;
        ok = ReadNum(p, 3, ms);
        // Scales short fractions to milliseconds: ".5" reads 5 and is multiplied twice to 500,
        // ".05" gives 50. A fourth digit stays unread and makes the end check below fail.
        for (long k = p - start; k < 3; ++k) ms *= 10;
      }
    }
    ok = ok && *p == 0;
  }
  // Second 60 is let through, as struct tm allows it for a leap second.
  if (!ok || mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || s > 60) return;
  m_year = y;
  m_month = mo;
  m_day = d;
  m_hour = h;
  m_minute = mi;
  m_second = s;
  m_msec = ms;
  m_valid = true;
}

CDateTime CDateTime::FromTimeT(time_t t) {
  struct tm b;
  localtime_r(&t, &b);
  return CDateTime(b);
}

struct tm CDateTime::As_tm(bool) const {
  struct tm t;
  std::memset(&t, 0, sizeof t);
  t.tm_year = m_year - 1900;
  t.tm_mon = m_month - 1;
  t.tm_mday = m_day;
  t.tm_hour = m_hour;
  t.tm_min = m_minute;
  t.tm_sec = m_second;
  // A negative value makes mktime work out itself whether daylight saving time applies on that
  // date.
  t.tm_isdst = -1;
  return t;
}

// Reads the fields as local time, matching FromTimeT, and drops the milliseconds. mktime adjusts
// only the local copy t.
time_t CDateTime::As_time_t() const {
  struct tm t = As_tm();
  return mktime(&t);
}

// Milliseconds are left out, so parsing this text again gives a time with m_msec 0.
std::string CDateTime::As_std_string() const {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", m_year, m_month, m_day, m_hour, m_minute, m_second);
  return buf;
}

// m_valid takes no part: a date from refused text equals a valid 1970-01-01 00:00:00.
bool CDateTime::operator==(const CDateTime& o) const {
  return m_year == o.m_year && m_month == o.m_month && m_day == o.m_day && m_hour == o.m_hour &&
         m_minute == o.m_minute && m_second == o.m_second && m_msec == o.m_msec;
}

// Compares from year down to millisecond; the first differing field decides.
bool CDateTime::operator<(const CDateTime& o) const {
  const int a[] = {m_year, m_month, m_day, m_hour, m_minute, m_second, m_msec};
  const int b[] = {o.m_year, o.m_month, o.m_day, o.m_hour, o.m_minute, o.m_second, o.m_msec};
  for (int i = 0; i < 7; ++i)
    if (a[i] != b[i]) return a[i] < b[i];
  return false;
}

}  // namespace refl
