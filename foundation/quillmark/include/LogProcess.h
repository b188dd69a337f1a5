#pragma once
// The one door through which every library writes its log. Static only.

#include <string>

#include "LocationInfo.h"
#include "LogLevel.h"

class TrackInfo;
class CStdout;

class LogProcess {
 public:
  // Starts process logging once: names the process, applies the
  // configuration, creates the log folder. Always 0.
  static int Init(const std::string& name, int handle);
  // Stops the library's threads and writes out everything still queued.
  static void Destroy();

  static bool isTraceEnabled();
  static bool isDebugEnabled();
  static bool isInfoEnabled();
  static bool isWarnEnabled();
  static bool isErrorEnabled();
  static bool isFatalEnabled();
  static bool isBackDate(int level);

  static void Trace(const std::string& text, const LocationInfo& loc);
  static void Trace(const char* text, const LocationInfo& loc) { Trace(std::string(text), loc); }
  static void Debug(const std::string& text, const LocationInfo& loc);
  static void Debug(const char* text, const LocationInfo& loc) { Debug(std::string(text), loc); }
  static void Info(const std::string& text, const LocationInfo& loc);
  static void Info(const char* text, const LocationInfo& loc) { Info(std::string(text), loc); }
  static void Warn(const std::string& text, const LocationInfo& loc);
  static void Warn(const char* text, const LocationInfo& loc) { Warn(std::string(text), loc); }
  // Code 0 writes a warning with the text alone.
  static void Error(unsigned int code, const std::string& text, const LocationInfo& loc);
  static void Error(unsigned int code, const char* text, const LocationInfo& loc) {
    Error(code, std::string(text), loc);
  }
  static void Fatal(unsigned int code, const std::string& text, const LocationInfo& loc);
  static void Fatal(unsigned int code, const char* text, const LocationInfo& loc) {
    Fatal(code, std::string(text), loc);
  }
  // Never filtered by level.
  static void Fixme(unsigned int code, const std::string& text, const LocationInfo& loc);
  static void Fixme(unsigned int code, const char* text, const LocationInfo& loc) {
    Fixme(code, std::string(text), loc);
  }
  // A line of any level to a named logger (null: the current logger), without
  // the level filter.
  static void ForceLog(const char* logName, EN_LOG_LEVEL level, const std::string& text, const LocationInfo& loc);
  static void ForceLog(const char* logName, EN_LOG_LEVEL level, const char* text, const LocationInfo& loc) {
    ForceLog(logName, level, std::string(text), loc);
  }

  static void ProcessBackdate();
  static void ThreadBackdate();
  static void Register(TrackInfo info);
  static void Unregister();
  static void ClearContext();

  // The standard output redirect made by the first Init, or null.
  static CStdout* getStdout();

  // The process name Init derives from its argument: backslashes become "/",
  // the directory goes, and the name is cut at its first ".".
  static std::string MakeProcessName(const std::string& name);
  // name + "_" + handle + "/" for a 16-bit handle of 1 to 10000, else name + "/".
  static std::string MakeProcDirName(const std::string& name, int handle);
};

// True when logging may be used now; may start it.
bool IsInit();
// True once LogProcess::Init has completed.
bool IsLogInitialised();
// The library's diagnostic trace (host debug trace, processes 3000/3001 only).
void FrameTrace(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string UIntToString(unsigned int value);
// "ErrorCode: 0x" + eight upper-case hex digits + ", " + text.
std::string MakeErrorText(unsigned int code, const std::string& text);

// Hooks the host's task framework installs (both optional):
// the module id of the calling thread's host task, or -1 on a thread that is
// not a host task; and whether the application manager is set up.
using LogTaskModuleQuery = int (*)();
using LogAppReadyQuery = bool (*)();
void LogSetTaskModuleQuery(LogTaskModuleQuery query);
void LogSetAppReadyQuery(LogAppReadyQuery query);
