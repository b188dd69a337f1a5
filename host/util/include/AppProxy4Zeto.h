#pragma once
// The application framework's proxy of a hosting module: what a library
// running inside a module may ask the module itself. Four operations every
// module provides, four notifications with empty defaults.

#include <cstdint>
#include <string>

class AppProxy4Zeto {
 public:
  AppProxy4Zeto() = default;
  virtual ~AppProxy4Zeto() = default;

  // The hosting module's name, its process number, whether it serves yet,
  // and its version.
  virtual std::string GetAppName() const = 0;
  virtual uint16_t GetAppProcID() const = 0;
  virtual bool IsAppReady() const = 0;
  virtual unsigned long GetAppVersion() const = 0;

  virtual void OnAppStart() {}
  virtual void OnAppStop() {}
  virtual void OnNEAdded(unsigned long) {}
  virtual void OnNEDeleted(unsigned long) {}
};
