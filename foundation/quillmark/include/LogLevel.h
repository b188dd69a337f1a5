#pragma once
// Log levels: a higher value is more severe. Compared as signed numbers.

enum EN_LOG_LEVEL : int {
  LOG_LEVEL_TRACE = 1,
  LOG_LEVEL_DEBUG = 2,
  LOG_LEVEL_INFO = 3,
  LOG_LEVEL_WARN = 4,
  LOG_LEVEL_ERROR = 5,
  LOG_LEVEL_FATAL = 6,
  LOG_LEVEL_FIXME = 7,
  LOG_LEVEL_EXPAND = 8,
};

// "Trace", "Debug", "Info ", "Warn ", "Error", "Fatal", "Fixme", "Expand";
// "Custom" for any other value.
const char* GetLogLevelName(int level);
