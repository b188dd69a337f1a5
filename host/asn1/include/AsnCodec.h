#pragma once
// Whole-element coding of a value into and out of plain byte buffers.

#include <string>

class AsnType;

// Encodes value into a new buffer of at most maxLen bytes (the caller frees
// *ppBuf with delete[]). Returns non-zero on success; 0 (with *ppBuf null and
// len 0) when the value cannot be encoded or is larger than maxLen.
int AsnEncode(const AsnType& value, char** ppBuf, long& len, long maxLen = 100000);
int AsnEncode(const AsnType* value, char** ppBuf, long& len, long maxLen = 100000);
// The same into a string.
int AsnEncode(const AsnType& value, std::string& out, long maxLen = 100000);

// Decodes exactly one element of len bytes into value. Returns non-zero on
// success; 0 for malformed input, a wrong type or bytes after the element.
int AsnDecode(AsnType& value, const char* buf, long len);
int AsnDecode(AsnType* value, const char* buf, long len);
int AsnDecode(AsnType& value, const std::string& bytes);
