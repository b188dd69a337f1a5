#pragma once
// The clock view's application proxy: the host's lines and notices reach the
// process through it. Its writes go to the process's "zeto" debug channel,
// error lines to the exception channel; it takes every host line, wants
// every notice and gives standard error no copy.
#include "AppProxy4Zeto.h"

namespace VUDO_util {
class TEDebugInterface;
}

class MurloProxy4Zeto : public AppProxy4ZetoEx {
 public:
  // The text at level 3 (debug) on the "zeto" channel.
  void WriteLog(const char* text) override;
  // The text as it stands on the "zeto" channel.
  void WriteText(const char* text) override;
  // As WriteLog.
  void WriteDebug(const char* text) override;
  void OnUtilInit() override {}
  // The text to the host's exception channel.
  void WriteException(const char* text) override;
  void OnStartupComplete() override {}
  void OnDebugLevel(const char*, int) override {}
  void OnDebugLogFini() override {}
  bool IsTakeHostLog() const override { return true; }
  bool IsTakeTrace() const override { return true; }
  bool IsTakeDebug() const override { return true; }
  bool IsTakeInfo() const override { return true; }
  bool IsTakeWarn() const override { return true; }
  bool IsTakeError() const override { return true; }
  bool IsTakeFatal() const override { return true; }
  bool IsNotifyStartup() const override { return true; }
  bool IsNotifyDebugLevel() const override { return true; }
  bool IsCopyToStderr() const override { return false; }
};

// The process's proxy (one, made when the library is loaded).
MurloProxy4Zeto& DialpaneAppProxy();

// The "zeto" debug channel, looked up on first use and kept for the life of
// the process. A host without it ends the process (exit status 1).
VUDO_util::TEDebugInterface* DialpaneZetoChannel();
