#pragma once
// Per-thread log context: named values, a context stack (scope markers) and a
// call stack. A thread has a context only while it holds something.

#include <string>

class TrackInfo;

class LogContext {
 public:
  static void put(const std::string& key, const std::string& value);
  static std::string get(const std::string& key);
  static std::string take(const std::string& key);
  static void clear();
  static void pushContext(const std::string& text);
  static bool popContext(std::string& text);
  static std::string popContext();
  static bool isContextEmpty();
  static void pushCallStack(const std::string& text);
  static bool popCallStack(std::string& text);
  static std::string popCallStack();
  static bool isCallStackEmpty();
  static void setTrackInfo(const TrackInfo& track);
  static void clearTrackInfo();
  // True when the calling thread has a context entry in the registry.
  static bool hasContext();
};

// The scope marker pushed by traced scopes.
extern const char* const LOG_CONTEXT_MARKER;  // "-*-*-*-"
