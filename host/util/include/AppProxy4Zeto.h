#pragma once
// The application proxy of a process: the object through which the host
// utilities hand their own lines and notices to the application the process
// runs. An application derives from it and constructs one object; the base
// constructor registers it (the object constructed last is the registered
// one; its destructor takes it back).
//
// From ZETOUtilInit on, every host log line (ZetoHostLog.h) that passes the
// threshold goes to the registered proxy instead of standard error, as
// "<LEVEL> <component>: <text>": trace lines to WriteDebug, debug lines to
// WriteLog, info and warning lines to WriteText, error and fatal lines to
// WriteException. A line the proxy's own writes give rise to goes to
// standard error. FiniDebugLog ends it: lines go back to standard error.
//
// A proxy that also derives from AppProxy4ZetoEx is asked, once in
// ZETOUtilInit, which of these it takes and whether standard error gets a
// copy, and at each notice whether it wants it.

#include <cstdint>

class AppProxy4Zeto {
 public:
  AppProxy4Zeto();
  virtual ~AppProxy4Zeto();
  AppProxy4Zeto(const AppProxy4Zeto&) = delete;
  AppProxy4Zeto& operator=(const AppProxy4Zeto&) = delete;

  // The registered proxy, or null.
  static AppProxy4Zeto* Instance();

  // A host line of debug detail.
  virtual void WriteLog(const char* text) = 0;
  // A host line as it stands (info and warning lines).
  virtual void WriteText(const char* text) = 0;
  // A host trace line.
  virtual void WriteDebug(const char* text) = 0;
  // ZETOUtilInit has started the host utilities for the application.
  virtual void OnUtilInit() = 0;

  // A host error or fatal line.
  virtual void WriteException(const char*) {}
  // Start-up is over (SwapSDMgrInst).
  virtual void OnStartupComplete() {}
  // The debug task set a module's trace threshold.
  virtual void OnDebugLevel(const char*, int) {}
  // The process log is about to be closed (FiniDebugLog); host lines go to
  // standard error from now on.
  virtual void OnDebugLogFini() {}
};

// What the host asks an application proxy that answers.
class AppProxy4ZetoEx : public AppProxy4Zeto {
 public:
  // Whether host lines go to the proxy at all; false leaves them on
  // standard error and asks nothing else of the lines.
  virtual bool IsTakeHostLog() const = 0;
  // Whether lines of each level go to the proxy (else to standard error).
  virtual bool IsTakeTrace() const = 0;
  virtual bool IsTakeDebug() const = 0;
  virtual bool IsTakeInfo() const = 0;
  virtual bool IsTakeWarn() const = 0;
  virtual bool IsTakeError() const = 0;
  virtual bool IsTakeFatal() const = 0;
  // Whether OnStartupComplete and OnDebugLevel are wanted.
  virtual bool IsNotifyStartup() const = 0;
  virtual bool IsNotifyDebugLevel() const = 0;
  // Whether a line the proxy takes also goes to standard error.
  virtual bool IsCopyToStderr() const = 0;
};
