#pragma once
// Reads "key = value" text files line by line, in the syntax of the registry
// files (ZetoReg.h): white space around key and value is dropped and a value
// in double quotes loses the quotes; blank lines, comments ('#', ';', "//"),
// "[section]" headers and lines without '=' carry no pair. A UTF-8 byte-order
// mark before the first line is skipped.

#include <cstdio>

// Reads the next line of `file` into the two buffers (each terminated; `key`
// holds at most keyLen - 1 bytes, `value` valueLen - 1). 1: the line is a
// key/value pair; 2: the line carries none (also a pair too long for the
// buffers, logged), the buffers are empty; 0: end of file or a read error.
int ZetoGetLine(FILE* file, char* key, int keyLen, char* value, int valueLen);
