#pragma once
// The clock view's application proxy for the host: the host queries about
// the application, and the writes and answers that libraries inside the
// process ask of it. Its writes go to the process's "zeto" debug channel.
#include <cstdint>
#include <string>

#include "AppProxy4Zeto.h"

namespace VUDO_util {
class TEDebugInterface;
}

class MurloProxy4Zeto : public AppProxy4Zeto {
 public:
  std::string GetAppName() const override;
  uint16_t GetAppProcID() const override;
  bool IsAppReady() const override;
  unsigned long GetAppVersion() const override;

  // The text at level 3 (debug) on the "zeto" channel.
  virtual void WriteLevel3(const char* text);
  // The text as it stands on the "zeto" channel.
  virtual void WriteText(const char* text);
  // As WriteLevel3.
  virtual void WriteDebug(const char* text);
  virtual void Notify6() {}
  // The text of an exception caught where it cannot be handled.
  virtual void WriteException(const char* text);
  virtual void Notify8() {}
  virtual void Notify9() {}
  virtual void Notify10() {}
  virtual bool Query11() const { return true; }
  virtual bool Query12() const { return true; }
  virtual bool Query13() const { return true; }
  virtual bool Query14() const { return true; }
  virtual bool Query15() const { return true; }
  virtual bool Query16() const { return true; }
  virtual bool Query17() const { return true; }
  virtual bool Query18() const { return true; }
  virtual bool Query19() const { return true; }
  virtual bool Query20() const { return false; }
};

// The process's proxy (one, made when the library is loaded).
MurloProxy4Zeto& DialpaneAppProxy();

// The "zeto" debug channel, looked up on first use and kept for the life of
// the process. A host without it ends the process (exit status 1).
VUDO_util::TEDebugInterface* DialpaneZetoChannel();
