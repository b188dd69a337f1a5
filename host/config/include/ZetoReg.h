#pragma once
// Registry files: plain "key = value" text files read by key.
//
// Format (UTF-8): one entry a line, "key = value"; white space around key and
// value is dropped and a value in double quotes loses the quotes. Blank lines,
// lines starting with '#', ';' or "//", and "[section]" headers are skipped;
// keys are global to the file, and the first entry of a key wins. A line
// without '=' is malformed and skipped. Files are read afresh on every call.
//
// Results: 1 when the key was read, 0 otherwise (missing file, missing key,
// value that is not an integer, value that does not fit the buffer).

#include <string>

// Reads an integer (decimal, or hexadecimal with "0x"). `value` is left
// unchanged unless the result is 1.
int ZetoGetRegInt(const char* key, int& value, const char* file);
int ZetoGetRegInt(const std::string& key, int& value, const std::string& file);
// The same call with the file first, as some callers write it.
int ZetoGetRegInt(const char* file, const char* key, int& value);

// Reads a text into buf. `len` is the size of buf in bytes: at most len - 1
// characters and a terminator are written, and on success len is set to the
// number of characters. A value that does not fit leaves buf empty and gives 0.
int ZetoGetRegString(const char* key, char* buf, int& len, const char* file);
int ZetoGetRegString(const std::string& key, std::string& value, const std::string& file);
