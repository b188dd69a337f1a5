#pragma once
// Layouts turn one event into the text of one log line.

#include <string>

#include "LogEvent.h"

class Layout {
 public:
  virtual ~Layout() = default;
  virtual void format(std::string& output, const LogEvent* event) = 0;
  virtual void getHeader(std::string& output) = 0;
  virtual void getFooter(std::string& output) = 0;
};

// "[time],Level,[Ttid],message [Class::method|file|line]" plus, for error
// lines, the context values, context stack and call stack.
class DevLayout : public Layout {
 public:
  void format(std::string& output, const LogEvent* event) override;
  void getHeader(std::string& output) override;
  void getFooter(std::string& output) override { output.clear(); }
};

class BootLayout : public Layout {
 public:
  void format(std::string& output, const LogEvent* event) override;
  void getHeader(std::string&) override {}
  void getFooter(std::string&) override {}
};

class SnapLayout : public Layout {
 public:
  void format(std::string& output, const LogEvent* event) override;
  void getHeader(std::string& output) override;
  void getFooter(std::string&) override {}
};

class StandardLayout : public Layout {
 public:
  void format(std::string& output, const LogEvent* event) override;
  void getHeader(std::string& output) override { output.clear(); }
  void getFooter(std::string& output) override { output.clear(); }
};

class TaskLayout : public Layout {
 public:
  void format(std::string& output, const LogEvent* event) override;
  void getHeader(std::string& output) override;
  void getFooter(std::string&) override {}
};

class UserLayout : public Layout {
 public:
  void format(std::string& output, const LogEvent* event) override;
  void getHeader(std::string& output) override;
  void getFooter(std::string& output) override { output.clear(); }
};

// A growable, terminated character buffer for building one line: 1024
// zeroed characters at first, grown by the appended piece plus 1024.
class CStringFormat {
 public:
  CStringFormat();
  virtual ~CStringFormat();
  CStringFormat(const CStringFormat&) = delete;
  CStringFormat& operator=(const CStringFormat&) = delete;
  CStringFormat& operator<<(const std::string& text);
  CStringFormat& operator<<(const char* text);
  CStringFormat& operator<<(int value);
  // The characters up to the terminating NUL.
  std::string str() const { return std::string(m_pBuffer); }

 private:
  char* m_pBuffer;
  unsigned int m_nCapacity;
};

// "Start This Log File: YYYY_MM_DD\n\n"
std::string LogFileHeader();
