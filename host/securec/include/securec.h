#pragma once
// Bounds-checked memory and string functions.
//
// Every function takes the size of its destination. Results: 0 (or, for the
// printf family, the number of characters written) on success; a non-zero
// error code (or -1 for the printf family) on a bad argument, on overlap, or
// when the result had to be cut off. Text results are always terminated when
// the destination is usable; a cut-off leaves the text truncated to fit.

#include <cstdarg>
#include <cstddef>
#include <string>

typedef int errno_t;

#define EOK 0
#ifndef SECUREC_MEM_MAX_LEN
#define SECUREC_MEM_MAX_LEN (0x7fffffffUL)
#endif
#ifndef SECUREC_STRING_MAX_LEN
#define SECUREC_STRING_MAX_LEN (0x7fffffffUL)
#endif

// Error codes beside the errno values EINVAL and ERANGE.
#define EINVAL_AND_RESET (22 | 128)
#define ERANGE_AND_RESET (34 | 128)
#define EOVERLAP_AND_RESET (54 | 128)

extern "C" {

errno_t memcpy_s(void* dest, size_t destMax, const void* src, size_t count);
errno_t memmove_s(void* dest, size_t destMax, const void* src, size_t count);
errno_t memset_s(void* dest, size_t destMax, int c, size_t count);
errno_t strcpy_s(char* dest, size_t destMax, const char* src);
errno_t strncpy_s(char* dest, size_t destMax, const char* src, size_t count);
errno_t strcat_s(char* dest, size_t destMax, const char* src);
errno_t strncat_s(char* dest, size_t destMax, const char* src, size_t count);

int sprintf_s(char* dest, size_t destMax, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
int vsprintf_s(char* dest, size_t destMax, const char* format, va_list ap);
// Writes at most `count` characters (and never more than destMax - 1).
int snprintf_s(char* dest, size_t destMax, size_t count, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
int vsnprintf_s(char* dest, size_t destMax, size_t count, const char* format, va_list ap);

// Like sscanf, except that every %s, %c and %[ conversion takes two arguments:
// the destination and its size in bytes. A field that does not fit ends the
// scan (the destination holds an empty text). Returns the number of fields
// assigned, or -1 when the input ended before the first conversion.
int sscanf_s(const char* buffer, const char* format, ...);
int vsscanf_s(const char* buffer, const char* format, va_list ap);

}  // extern "C"

// The byte a secret is overwritten with.
constexpr unsigned char kSecretWipeByte = 0xCC;
// Overwrites `count` bytes at `dest` (null: nothing) with `fill`, as the last
// write to a secret before its memory is released or reused: the compiler
// keeps these writes although nothing reads the bytes again.
void SecureWipe(void* dest, size_t count, unsigned char fill = kSecretWipeByte);
// Every byte of the text; its length stays.
void SecureWipe(std::string& text, unsigned char fill = kSecretWipeByte);
