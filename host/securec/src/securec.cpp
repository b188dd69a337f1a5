/*
 * Implements the size-checked memory, string, printf and scanf functions, and the overwriting of
 * secrets. Each copying or formatting call first rejects a destination it cannot write to, then a
 * null source or format, and only then writes. The string copies and appends end in CopyBounded,
 * and the printf forms in vsnprintf_s, so truncation is decided in one place for each family. The
 * scanner walks the format itself and hands the C library one piece at a time, using %n to learn
 * how far the input was consumed. No state is kept between calls.
 */
#include "securec.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Treats both ranges as half-open, so ranges that only touch do not overlap: 4 bytes at 100 and a
// range starting at 104 give 104 < 104, which is false. The addresses are compared as integers
// because ordering pointers into unrelated objects is not defined by the language.
bool Overlaps(const void* a, size_t alen, const void* b, size_t blen) {
  auto pa = reinterpret_cast<uintptr_t>(a);
  auto pb = reinterpret_cast<uintptr_t>(b);
  return pa < pb + blen && pb < pa + alen;
}

// Copies at most `limit` characters of src into dest (size destMax, > 0).
errno_t CopyBounded(char* dest, size_t destMax, const char* src, size_t limit) {
  // strnlen stops at the limit, so a source with a finite limit need not be terminated.
  size_t len = strnlen(src, limit);
  // The whole destination counts here, not just the part to be written, so a source lying in its
  // unused tail is refused too.
  if (Overlaps(dest, destMax, src, len + 1)) {
    dest[0] = '\0';
    return EOVERLAP_AND_RESET;
  }
  // Strictly less, because the terminator needs a byte: "hello" fits in 6 bytes but not in 5,
  // where the code below keeps "hell" and returns an error.
  if (len < destMax) {
    std::memcpy(dest, src, len);
    dest[len] = '\0';
    return EOK;
  }
  std::memcpy(dest, src, destMax - 1);
  dest[destMax - 1] = '\0';
  return ERANGE_AND_RESET;
}

// True when not even a terminator may be written, so callers must return before touching dest.
bool BadString(char* dest, size_t destMax) {
  return dest == nullptr || destMax == 0 || destMax > SECUREC_STRING_MAX_LEN;
}

// The checks memcpy_s and memmove_s make before copying: EOK, or the error
// (the destination cleared when it is usable).
errno_t CheckCopy(void* dest, size_t destMax, const void* src, size_t count) {
  // Has to come first, as the failure paths below clear destMax bytes at dest.
  if (dest == nullptr || destMax == 0 || destMax > SECUREC_MEM_MAX_LEN) return ERANGE;
  // A null source is an error even when count is 0.
  if (src == nullptr) {
    std::memset(dest, 0, destMax);
    return EINVAL_AND_RESET;
  }
  if (count > destMax) {
    std::memset(dest, 0, destMax);
    return ERANGE_AND_RESET;
  }
  return EOK;
}

}  // namespace

extern "C" {

errno_t memcpy_s(void* dest, size_t destMax, const void* src, size_t count) {
  if (errno_t bad = CheckCopy(dest, destMax, src, count)) return bad;
  // Copying a range onto itself changes nothing, and without this test it would be reported as an
  // overlap and cleared.
  if (count == 0 || dest == src) return EOK;
  // Only the count bytes that would be copied are compared, unlike in CopyBounded.
  if (Overlaps(dest, count, src, count)) {
    std::memset(dest, 0, destMax);
    return EOVERLAP_AND_RESET;
  }
  std::memcpy(dest, src, count);
  return EOK;
}

errno_t memmove_s(void* dest, size_t destMax, const void* src, size_t count) {
  if (errno_t bad = CheckCopy(dest, destMax, src, count)) return bad;
  if (count != 0) std::memmove(dest, src, count);
  return EOK;
}

errno_t memset_s(void* dest, size_t destMax, int c, size_t count) {
  if (dest == nullptr || destMax == 0 || destMax > SECUREC_MEM_MAX_LEN) return ERANGE;
  // An oversized count still fills the whole destination before the error is returned.
  if (count > destMax) {
    std::memset(dest, c, destMax);
    return ERANGE_AND_RESET;
  }
  std::memset(dest, c, count);
  return EOK;
}

errno_t strcpy_s(char* dest, size_t destMax, const char* src) {
  if (BadString(dest, destMax)) return ERANGE;
  if (src == nullptr) {
    dest[0] = '\0';
    return EINVAL_AND_RESET;
  }
  // Spares the text when source and destination are the same. strncpy_s has no such exception and
  // reports an overlap.
  if (dest == src) return EOK;
  return CopyBounded(dest, destMax, src, SIZE_MAX);
}

errno_t strncpy_s(char* dest, size_t destMax, const char* src, size_t count) {
  if (BadString(dest, destMax)) return ERANGE;
  if (src == nullptr) {
    dest[0] = '\0';
    return EINVAL_AND_RESET;
  }
  return CopyBounded(dest, destMax, src, count);
}

errno_t strncat_s(char* dest, size_t destMax, const char* src, size_t count) {
  if (BadString(dest, destMax)) return ERANGE;
  if (src == nullptr) {
    dest[0] = '\0';
    return EINVAL_AND_RESET;
  }
  size_t used = strnlen(dest, destMax);
  if (used == destMax) {  // not terminated within its size
    dest[0] = '\0';
    return EINVAL_AND_RESET;
  }
  // used is below destMax here, so at least one byte of room is left. On overlap CopyBounded puts
  // its terminator at dest + used, which keeps the text that was already there.
  return CopyBounded(dest + used, destMax - used, src, count);
}

errno_t strcat_s(char* dest, size_t destMax, const char* src) {
  return strncat_s(dest, destMax, src, SIZE_MAX);
}

int vsnprintf_s(char* dest, size_t destMax, size_t count, const char* format, va_list ap) {
  if (BadString(dest, destMax)) return -1;
  if (format == nullptr) {
    dest[0] = '\0';
    return -1;
  }
  size_t room = destMax;  // bytes vsnprintf may use, terminator included
  // With destMax 8 and count 3 the room is 4: three characters and the terminator. Comparing
  // before adding keeps a count of SIZE_MAX from wrapping to 0.
  if (count < destMax - 1) room = count + 1;
  int n = std::vsnprintf(dest, room, format, ap);
  if (n < 0) {
    dest[0] = '\0';
    return -1;
  }
  // vsnprintf returns the length the full text would have had, so a value equal to room already
  // means the last character was lost.
  if (static_cast<size_t>(n) >= room) return -1;  // cut off; dest holds the truncated text
  return n;
}

int snprintf_s(char* dest, size_t destMax, size_t count, const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  int n = vsnprintf_s(dest, destMax, count, format, ap);
  va_end(ap);
  return n;
}

int vsprintf_s(char* dest, size_t destMax, const char* format, va_list ap) {
  return vsnprintf_s(dest, destMax, SIZE_MAX, format, ap);
}

int sprintf_s(char* dest, size_t destMax, const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  int n = vsnprintf_s(dest, destMax, SIZE_MAX, format, ap);
  va_end(ap);
  return n;
}

// Scans one conversion at a time with the C library, so that the sized string
// conversions can be checked against their buffers before anything is stored.
int vsscanf_s(const char* buffer, const char* format, va_list ap) {
  if (buffer == nullptr || format == nullptr) return -1;
  const char* in = buffer;
  const char* f = format;
  int assigned = 0;
  // Tells an input that ended before the first conversion (-1) from one that ended later (the
  // count so far).
  bool anyConversion = false;

  while (*f != '\0') {
    if (*f != '%') {
      // Literal text and white space: let sscanf match it.
      const char* start = f;
      while (*f != '\0' && *f != '%') ++f;
      std::string lit(start, f);
      lit += "%n";
      // sscanf reaches %n only after all the text before it matched, so a value still at -1 means
      // a mismatch, which its return value would not show.
      int used = -1;
      std::sscanf(in, lit.c_str(), &used);
      if (used < 0) return anyConversion || *in != '\0' ? assigned : -1;
      in += used;
      continue;
    }
    if (f[1] == '%') {
      int used = -1;
      std::sscanf(in, " %%%n", &used);
      if (used < 0) return assigned;
      in += used;
      f += 2;
      continue;
    }
    // Parse one conversion: %[*][width][length]conv
    const char* specStart = f++;
    bool suppress = false;
    if (*f == '*') {
      suppress = true;
      ++f;
    }
    size_t width = 0;
    while (*f >= '0' && *f <= '9') width = width * 10 + static_cast<size_t>(*f++ - '0');
    std::string lengthMod;
    while (*f == 'h' || *f == 'l' || *f == 'L' || *f == 'j' || *f == 'z' || *f == 't' || *f == 'q')
      lengthMod += *f++;
    char conv = *f;
    if (conv == '\0') return assigned;
    std::string setSpec;
    if (conv == '[') {
      const char* s = f + 1;
      if (*s == '^') ++s;
      // A ']' directly after '[' or '[^' belongs to the set and does not close it.
      if (*s == ']') ++s;
      while (*s != '\0' && *s != ']') ++s;
      if (*s != ']') return assigned;
      setSpec.assign(f, s + 1);
      f = s + 1;
    } else {
      ++f;
    }

    // %n is let through because it consumes no input and is valid at the end.
    if (*in == '\0' && conv != 'n') return anyConversion ? assigned : -1;

    if (conv == 'n') {
      // Counts from the start of the whole buffer, not from the piece last handed to sscanf.
      if (!suppress) *va_arg(ap, int*) = static_cast<int>(in - buffer);
      continue;
    }

    if (conv == 's' || conv == 'c' || conv == '[') {
      // The size is read as unsigned int, so callers must pass exactly that type. A suppressed
      // conversion takes neither argument.
      char* dest = suppress ? nullptr : va_arg(ap, char*);
      size_t size = suppress ? 0 : static_cast<size_t>(va_arg(ap, unsigned int));
      size_t avail = std::strlen(in);
      // A field cannot be longer than the remaining input, so this scratch text holds any %s or %[
      // result with its terminator.
      std::string tmp(avail + 2, '\0');
      // Built without the '*', so a suppressed field is still stored in the scratch text and the
      // same r != 1 test serves both cases.
      std::string spec = "%";
      if (width != 0) spec += std::to_string(width);
      if (conv == '[') spec += setSpec; else spec += conv;
      if (conv == 'c' && width == 0) width = 1;
      spec += "%n";
      int used = -1;
      int r = std::sscanf(in, spec.c_str(), &tmp[0], &used);
      anyConversion = true;
      if (r != 1 || used < 0) return assigned;
      in += used;
      if (suppress) continue;
      size_t len = (conv == 'c') ? width : std::strlen(tmp.c_str());
      // %c stores no terminator and may fill its buffer completely. The text forms need one byte
      // more than their length.
      bool fits = (conv == 'c') ? len <= size : len < size;
      if (dest == nullptr || !fits) {
        if (dest != nullptr && size > 0) dest[0] = '\0';
        return assigned;
      }
      std::memcpy(dest, tmp.data(), len);
      if (conv != 'c') dest[len] = '\0';
      ++assigned;
      continue;
    }

    // Numeric and pointer conversions go to sscanf unchanged.
    std::string spec(specStart, f);
    spec += "%n";
    int used = -1;
    anyConversion = true;
    if (suppress) {
      // A suppressed conversion adds nothing to sscanf's result, so used is the only sign of
      // success.
      std::sscanf(in, spec.c_str(), &used);
      if (used < 0) return assigned;
    } else {
      void* target = va_arg(ap, void*);
      // The pointer is passed on untyped, so it must point to the type that the conversion and its
      // length modifier name.
      int r = std::sscanf(in, spec.c_str(), target, &used);
      if (r != 1 || used < 0) return assigned;
      ++assigned;
    }
    in += used;
  }
  return assigned;
}

int sscanf_s(const char* buffer, const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  int n = vsscanf_s(buffer, format, ap);
  va_end(ap);
  return n;
}

}  // extern "C"

void SecureWipe(void* dest, size_t count, unsigned char fill) {
  if (dest == nullptr) return;
  volatile unsigned char* p = static_cast<volatile unsigned char*>(dest);
  for (size_t i = 0; i < count; ++i) p[i] = fill;
  // Tells the compiler the memory is used after the writes, so that they stay
  // even where this call is inlined into the one that releases the memory.
  __asm__ __volatile__("" : : "r"(dest) : "memory");
}

void SecureWipe(std::string& text, unsigned char fill) {
  // Covers size() bytes in place, so the text keeps its length.
  if (!text.empty()) SecureWipe(&text[0], text.size(), fill);
}
