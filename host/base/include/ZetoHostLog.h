#pragma once
// Diagnostics of the host layer itself. The system's own libraries log through
// their logging library; the host layer sits beneath it and writes plain lines
// to standard error (or to a sink installed by a test or by the logging library).
// A line standard error does not take (a full disk; a pipe or socket without
// room for 200 ms, or at once while lines are being dropped) is dropped, never
// waited for: the next line that goes out is preceded by one that says how
// many were dropped since when, and why.

#include <string>

enum ZetoHostLogLevel {
  ZETO_HLOG_TRACE = 1,
  ZETO_HLOG_DEBUG = 2,
  ZETO_HLOG_INFO = 3,
  ZETO_HLOG_WARN = 4,
  ZETO_HLOG_ERROR = 5,
  ZETO_HLOG_FATAL = 6,
};

// Lines below the threshold are dropped. The threshold starts from the
// environment variable TOLVA_HOST_LOG_LEVEL (1..6, default 3).
void ZetoHostLogSetLevel(int level);
int ZetoHostLogGetLevel();

// A sink receives every line that passes the threshold instead of standard
// error. Passing null restores standard error.
using ZetoHostLogSink = void (*)(int level, const char* component, const char* text);
void ZetoHostLogSetSink(ZetoHostLogSink sink);
// The local time now as a log line stamps it, "YYYY-MM-DD HH:MM:SS"; its
// milliseconds in `millis` when given.
std::string ZetoHostLogStamp(long* millis = nullptr);
// The text of the line that reports dropped lines: "<count> log lines dropped
// since <since> (<reason of errno err>)". Shared by every writer of log lines.
std::string ZetoHostLogDroppedText(unsigned long long count, const std::string& since, int err);

void ZetoHostLog(int level, const char* component, const char* fmt, ...)
    __attribute__((format(printf, 3, 4)));
// One line onto standard error as ZetoHostLog writes it without a sink (no
// threshold, no masking): for a sink that hands a line back.
void ZetoHostLogWriteStderr(int level, const char* component, const char* text);
