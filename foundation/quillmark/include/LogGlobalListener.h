#pragma once
// Told before and after each reload of the logging configuration file.

class LogGlobalListener {
 public:
  virtual void beforeReload() = 0;
  virtual void afterReload() = 0;
  virtual ~LogGlobalListener() = default;
};
