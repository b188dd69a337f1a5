#pragma once
// Trace of the event managers: level 0 fatal, 1 error, 2 warn, 3 info, other
// levels trace; printf-style, at most 1022 characters.

void ZetoEmgrTrace(int level, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
