/*
 * Builds and reads texts of the form key=value,key=value, and joins and splits lists with one
 * separator character. Values are written escaped (\c for the separator, \e for '=', a doubled
 * backslash for a backslash), so the parser can find the pairs by looking at one character at a
 * time. It decodes into one fixed buffer and keeps only positions, which the lookups by key and
 * the Next cursor both read. A value found by key can go straight into a splitter. Malformed input
 * shows as false, an empty string or 0.
 */
#include "StrUID.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <sstream>
#include <vector>

#include "PlinthMemory.h"
#include "PlinthTrace.h"
#include "securec.h"

namespace Plinth {
namespace {

// Room of the parser's work area for the decoded keys and values.
constexpr size_t kWorkArea = 256;

// A text the parser hands out, made in a block of the frame's size-class
// pools (its length and zero byte rounded up to 4 bytes).
std::string Hand(const char* text, size_t len) {
  // With len 5 the text needs 6 bytes, and (5 + 1 + 3) / 4 * 4 gives 8. Free below gets the same
  // size, since the block goes back by size. Without a block the text is still returned, as a
  // plain string.
  const unsigned long size = static_cast<unsigned long>((len + 1 + 3) / 4 * 4);
  char* block = static_cast<char*>(Malloc(size));
  if (block == nullptr) return std::string(text, len);
  std::memcpy(block, text, len);
  block[len] = '\0';
  std::string out(block, len);
  Free(block, size);
  return out;
}

bool IsPrintable(const char* s) {
  for (; *s; ++s) {
    unsigned char c = static_cast<unsigned char>(*s);
    if (c < 0x20 || c > 0x7E) return false;
  }
  return true;
}

// One optional sign, then digits. The empty string is refused, but a lone '+' or '-' passes, and
// both conversions below turn it into 0.
bool IsDecimal(const std::string& s) {
  if (s.empty()) return false;
  char c = s[0];
  if (!(c == '+' || c == '-' || (c >= '0' && c <= '9'))) return false;
  for (size_t i = 1; i < s.size(); ++i)
    if (s[i] < '0' || s[i] > '9') return false;
  return true;
}

long ToLong(const std::string& s) { return IsDecimal(s) ? std::strtol(s.c_str(), nullptr, 10) : 0; }

// The stream reports a number too large for unsigned long as a failure, which becomes 0 here,
// while strtol in ToLong clamps to the limits of long. A minus sign wraps: "-1" gives ULONG_MAX.
unsigned long ToULong(const std::string& s) {
  if (!IsDecimal(s)) return 0;
  std::istringstream in(s);
  unsigned long v = 0;
  in >> v;
  return in.fail() ? 0 : v;
}

}  // namespace

// ---------------------------------------------------------------- factory

struct StrUIDFactory::Impl {
  char sep = ',';
  std::string text;
};

StrUIDFactory::StrUIDFactory() : m_impl(new Impl) {}
StrUIDFactory::~StrUIDFactory() = default;

// Refuses a decimal number as key, and a key with a byte outside 0x20 to 0x7E. Append then adds
// nothing and still returns the factory, so a chain of calls goes on without that pair.
static bool KeyAccepted(const char* key) { return !IsDecimal(key) && IsPrintable(key); }

// Append("a", "x,y=z") adds a=x\cy\ez. The separator is put before a pair and not after it,
// because Parse refuses a text that ends in one.
StrUIDFactory& StrUIDFactory::Append(const char* key, const char* value) {
  if (!m_impl || key == nullptr || value == nullptr || !KeyAccepted(key)) return *this;
  std::string& t = m_impl->text;
  if (!t.empty()) t += m_impl->sep;
  t += key;
  t += '=';
  // Every reserved character is escaped whatever the length, so that the
  // text always parses back.
  for (const char* p = value; *p; ++p) {
    if (*p == m_impl->sep) t += "\\c";
    else if (*p == '=') t += "\\e";
    else if (*p == '\\') t += "\\\\";
    else t += *p;
  }
  return *this;
}

StrUIDFactory& StrUIDFactory::Append(const char* key, long value) {
  if (!m_impl || key == nullptr || !KeyAccepted(key)) return *this;
  std::string& t = m_impl->text;
  if (!t.empty()) t += m_impl->sep;
  t += key;
  t += '=';
  t += std::to_string(value);
  return *this;
}

// The uid counts as pairs already encoded and is copied as it stands; escaping it would turn its
// own '=' and ',' into parts of a value. An empty uid adds no separator.
StrUIDFactory& StrUIDFactory::AppendFDN(const char* uid) {
  if (!m_impl || uid == nullptr) return *this;
  if (!m_impl->text.empty() && *uid) m_impl->text += m_impl->sep;
  m_impl->text += uid;
  return *this;
}

std::string StrUIDFactory::GetStr() const { return m_impl ? m_impl->text : std::string(); }

void StrUIDFactory::Clear() {
  if (m_impl) m_impl->text.clear();
}

// ---------------------------------------------------------------- parser

struct StrUIDParser::Impl {
  // The decoded keys and values one after the other, each ending in a zero
  // byte; a pair holds the positions of its key and value (-1: never
  // started, read as empty).
  char work[kWorkArea];
  struct Pair {
    int key;
    int value;
  };
  std::vector<Pair> pairs;
  long cursor = -1;
  Impl() {
    std::memset(work, 0, sizeof work);
    pairs.reserve(8);
  }
  // The text at a position of the work area (empty for -1).
  std::string At(int pos) const {
    if (pos < 0) return std::string();
    const size_t at = static_cast<size_t>(pos);
    // The bound matters when a parse stopped with the buffer full, as no zero byte then follows
    // the last text.
    return Hand(work + at, strnlen(work + at, kWorkArea - at));
  }
  // Comparing the lengths first keeps "ab" from matching a stored "abc". The key position needs no
  // test for -1, since Parse sets it when it adds the pair.
  bool KeyIs(const Pair& p, const char* key) const {
    const size_t at = static_cast<size_t>(p.key);
    const size_t n = strnlen(work + at, kWorkArea - at);
    return std::strlen(key) == n && std::memcmp(work + at, key, n) == 0;
  }
  // The index counts only pairs with this key: in "a=1,b=2,a=3", index 1 for "a" finds the pair
  // with 3.
  const Pair* Find(const char* key, unsigned long index) const {
    if (key == nullptr) return nullptr;
    unsigned long seen = 0;
    for (const Pair& p : pairs) {
      if (KeyIs(p, key)) {
        if (seen == index) return &p;
        ++seen;
      }
    }
    return nullptr;
  }
  const Pair* Current() const {
    if (cursor < 0 || static_cast<size_t>(cursor) >= pairs.size()) return nullptr;
    return &pairs[static_cast<size_t>(cursor)];
  }
};

StrUIDParser::StrUIDParser() : m_impl(new Impl) {}
StrUIDParser::~StrUIDParser() = default;

// Copies the decoded bytes with a small state machine. "a=1,b=x\cy" fills ten bytes, a 0 1 0 b 0 x
// , y 0, with the pairs {0, 2} and {4, 6}. An empty text is accepted and gives no pairs; an empty
// key or value, a trailing separator or an unknown escape is refused. A null or unprintable text
// is refused before anything is cleared, so the former pairs remain; a later refusal leaves the
// pairs read so far.
bool StrUIDParser::Parse(const char* text) {
  if (!m_impl || text == nullptr || !IsPrintable(text)) return false;
  char* work = m_impl->work;
  // The zeros also end the last key or value of a parse that stops midway, where no closing zero
  // byte has been put yet.
  errno_t err = memset_s(work, kWorkArea, 0, kWorkArea);
  if (err != EOK) Trace("memset_s failed at line 465 errno: %d", err);
  auto& pairs = m_impl->pairs;
  pairs.clear();
  m_impl->cursor = -1;
  enum State { KeyStart, Key, ValueStart, Escape, Value };
  State st = KeyStart;
  const char sep = ',';
  // The write position in the work area.
  size_t used = 0;
  auto put = [&](char c) { work[used++] = c; };
  for (const char* p = text;; ++p) {
    // Keeps room for the one byte a step writes, the closing zero included. A text without escapes
    // needs its length plus one, so 255 characters fit and 256 do not.
    if (used >= kWorkArea) return false;
    char c = *p;
    switch (st) {
      case KeyStart:
        if (c == sep || c == '=' || c == '\\') return false;
        if (c == '\0') return pairs.empty();
        pairs.push_back({static_cast<int>(used), -1});
        put(c);
        st = Key;
        break;
      case Key:
        if (c == '=') {
          put('\0');
          st = ValueStart;
        } else if (c == sep || c == '\\' || c == '\0') {
          return false;
        } else {
          put(c);
        }
        break;
      case ValueStart:
        if (c == sep || c == '=' || c == '\0') return false;
        // Set before an escape is decoded, so that a value may begin with one.
        pairs.back().value = static_cast<int>(used);
        if (c == '\\') {
          st = Escape;
        } else {
          put(c);
          st = Value;
        }
        break;
      case Escape:
        if (c == '\\') {
          put('\\');
        } else if (c == 'c') {
          put(sep);
        } else if (c == 'e') {
          put('=');
        } else if (c == '|') {
          // This escape keeps its backslash, because the value may be a list in which
          // StrSpliter::Parse later turns the two characters into a plain '|'. It writes two
          // bytes, one more than the test at the top of the loop covers.
          if (used + 2 > kWorkArea) return false;  // no room for both bytes
          put('\\');
          put('|');
        } else {
          return false;
        }
        st = Value;
        break;
      case Value:
        if (c == sep) {
          put('\0');
          st = KeyStart;
        } else if (c == '=') {
          return false;
        } else if (c == '\\') {
          st = Escape;
        } else if (c == '\0') {
          put('\0');
          return true;
        } else {
          put(c);
        }
        break;
    }
    if (c == '\0') return false;
  }
}

// Empties value even when the key is missing, whereas the two number forms leave theirs unchanged
// on failure.
bool StrUIDParser::GetValue(std::string& value, const char* key, unsigned long index) const {
  value.clear();
  if (!m_impl) return false;
  const Impl::Pair* p = m_impl->Find(key, index);
  if (!p) return false;
  value = m_impl->At(p->value);
  return true;
}

bool StrUIDParser::GetValue(long& value, const char* key, unsigned long index) const {
  if (!m_impl) return false;
  const Impl::Pair* p = m_impl->Find(key, index);
  if (!p) return false;
  const std::string text = m_impl->At(p->value);
  if (!IsDecimal(text)) return false;
  value = ToLong(text);
  return true;
}

bool StrUIDParser::GetValue(unsigned long& value, const char* key, unsigned long index) const {
  if (!m_impl) return false;
  const Impl::Pair* p = m_impl->Find(key, index);
  if (!p) return false;
  const std::string text = m_impl->At(p->value);
  if (!IsDecimal(text)) return false;
  value = ToULong(text);
  return true;
}

// The splitter copies what it parses, so the local string may end here. If the key is missing, the
// splitter keeps its former items.
bool StrUIDParser::GetValue(StrSpliter& spliter, const char* key, unsigned long index) const {
  std::string v;
  if (!GetValue(v, key, index)) return false;
  return spliter.Parse(v.c_str());
}

// The key of the last pair: "NE=1,Port=2" gives "Port".
std::string StrUIDParser::GetMOC() const {
  if (!m_impl || m_impl->pairs.empty()) return std::string();
  return m_impl->At(m_impl->pairs.back().key);
}

std::string StrUIDParser::GetMOC(const char* text) {
  StrUIDParser p;
  if (!p.Parse(text)) return std::string();
  return p.GetMOC();
}

// Cuts the undecoded text at its last ',', which works because a comma inside a value is written
// as \c. "NE=1,Port=2" gives "NE=1"; a single pair gives an empty string.
std::string StrUIDParser::GetParentFDN(const char* text) {
  if (text == nullptr) return std::string();
  const char* last = std::strrchr(text, ',');
  if (!last) return std::string();
  return std::string(text, static_cast<size_t>(last - text));
}

// Goes to the place before the first pair, so Next has to be called before Type or a value is
// read.
void StrUIDParser::SetCurToFirst() {
  if (m_impl) m_impl->cursor = -1;
}

bool StrUIDParser::Next() {
  if (!m_impl) return false;
  ++m_impl->cursor;
  return static_cast<size_t>(m_impl->cursor) < m_impl->pairs.size();
}

std::string StrUIDParser::Type() const {
  const Impl::Pair* p = m_impl ? m_impl->Current() : nullptr;
  return p ? m_impl->At(p->key) : std::string();
}

std::string StrUIDParser::StrValue() const {
  const Impl::Pair* p = m_impl ? m_impl->Current() : nullptr;
  return p ? m_impl->At(p->value) : std::string();
}

long StrUIDParser::IntValue() const {
  const Impl::Pair* p = m_impl ? m_impl->Current() : nullptr;
  return p ? ToLong(m_impl->At(p->value)) : 0;
}

unsigned long StrUIDParser::UIntValue() const {
  const Impl::Pair* p = m_impl ? m_impl->Current() : nullptr;
  return p ? ToULong(m_impl->At(p->value)) : 0;
}

// ---------------------------------------------------------------- linker

struct StrLinker::Impl {
  std::string text;
  char sep;
  unsigned long count = 0;
  // Counting the items, instead of testing whether text is empty, lets an empty first item keep
  // its place: "" and then "a" give ",a" with the separator ','.
  void Begin() {
    if (count++ > 0) text += sep;
  }
};

StrLinker::StrLinker(char sep) : m_impl(new Impl) { m_impl->sep = sep; }
StrLinker::~StrLinker() = default;

StrLinker& StrLinker::operator<<(const char* item) {
  if (!m_impl || item == nullptr) return *this;
  m_impl->Begin();
  // Separators inside an item are always escaped so that the list splits back.
  for (const char* p = item; *p; ++p) {
    if (*p == m_impl->sep) m_impl->text += '\\';
    m_impl->text += *p;
  }
  return *this;
}

StrLinker& StrLinker::operator<<(unsigned long value) {
  if (!m_impl) return *this;
  m_impl->Begin();
  m_impl->text += std::to_string(value);
  return *this;
}

StrLinker& StrLinker::operator<<(long value) {
  if (!m_impl) return *this;
  m_impl->Begin();
  m_impl->text += std::to_string(value);
  return *this;
}

// The pointer leads into the linker's own string and holds until the next item is added or the
// linker is destroyed.
const char* StrLinker::operator()() const { return m_impl ? m_impl->text.c_str() : ""; }

// ---------------------------------------------------------------- splitter

struct StrSpliter::Impl {
  // A copy of the last parsed text in which every item ends in a zero byte,
  // and the position of each item in it.
  std::unique_ptr<char[]> copy;
  std::vector<size_t> items;
  size_t cursor = 0;
  char sep;
  bool error = false;
  const char* Item(size_t i) const { return copy.get() + items[i]; }
};

StrSpliter::StrSpliter(char sep) : m_impl(new Impl) { m_impl->sep = sep; }
StrSpliter::StrSpliter(const char* text, char sep) : m_impl(new Impl) {
  m_impl->sep = sep;
  Parse(text);
}
StrSpliter::~StrSpliter() = default;

// Splitting "a||b" at '|' gives three items, the middle one empty; null or empty text gives one
// empty item. Decoding never lengthens the text, so len + 1 bytes are enough. When memory runs out
// there are no items and HasNext is false.
bool StrSpliter::Parse(const char* text) {
  if (!m_impl) return false;
  m_impl->cursor = 0;
  m_impl->error = false;
  m_impl->items.clear();
  m_impl->copy.reset();
  if (text == nullptr) text = "";
  const size_t len = std::strlen(text);
  char* copy = new (std::nothrow) char[len + 1];
  if (copy == nullptr) return false;
  m_impl->copy.reset(copy);
  errno_t err = memset_s(copy, len + 1, 0, len + 1);
  if (err != EOK) Trace("memset_s failed at line 950 errno: %d", err);
  size_t w = 0;
  m_impl->items.push_back(0);
  for (const char* p = text; *p; ++p) {
    if (*p == m_impl->sep) {
      copy[w++] = '\0';
      m_impl->items.push_back(w);
    } else if (*p == '\\' && p[1] != '\0') {
      // Both characters are taken in one step, so an escaped separator does not cut the item. Only
      // \| loses its backslash; \, stays \, in the item. A backslash at the very end is copied as
      // a plain character, since ++p would carry the loop past the zero byte.
      if (p[1] == '|') {
        copy[w++] = '|';
      } else {
        copy[w++] = '\\';
        copy[w++] = p[1];
      }
      ++p;
    } else {
      copy[w++] = *p;
    }
  }
  copy[w] = '\0';
  return true;
}

StrSpliter& StrSpliter::operator>>(long& value) {
  value = 0;
  if (m_impl && HasNext()) value = ToLong(m_impl->Item(m_impl->cursor++));
  return *this;
}

StrSpliter& StrSpliter::operator>>(unsigned long& value) {
  value = 0;
  if (m_impl && HasNext()) value = ToULong(m_impl->Item(m_impl->cursor++));
  return *this;
}

StrSpliter& StrSpliter::operator>>(std::string& value) {
  value.clear();
  if (m_impl && HasNext()) value = m_impl->Item(m_impl->cursor++);
  return *this;
}

StrSpliter& StrSpliter::operator>>(char* buffer) {
  if (!m_impl || buffer == nullptr) return *this;
  // The length of the text already in the buffer is taken as its room, so the caller has to fill
  // the buffer first: eight filler characters leave room for seven and the zero byte. If the
  // buffer is refused, the item is not used up.
  size_t room = strnlen(buffer, 4096);
  if (room < 1 || room > 4095 || !HasNext()) return *this;
  const char* item = m_impl->Item(m_impl->cursor++);
  errno_t err = strncpy_s(buffer, room, item, std::min(std::strlen(item), room - 1));
  if (err != EOK) Trace("strncpy_s failed at line 1039 errno: %d", err);
  return *this;
}

bool StrSpliter::HasNext() const { return m_impl && m_impl->cursor < m_impl->items.size(); }
bool StrSpliter::HasError() const { return m_impl && m_impl->error; }

// Bit i is set when item i is not empty, wherever the cursor stands: "a,,c" gives 1 + 4 = 5. The
// limit of 32 is needed because a wider shift of 1u is undefined.
unsigned int StrSpliter::GetValueMask() const {
  unsigned int mask = 0;
  if (!m_impl) return 0;
  for (size_t i = 0; i < m_impl->items.size() && i < 32; ++i)
    if (*m_impl->Item(i) != '\0') mask |= 1u << i;
  return mask;
}

}  // namespace Plinth
