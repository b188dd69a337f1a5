#pragma once
// The source place a log line comes from.

#include <string>

class LocationInfo {
 public:
  static const char* const NA_FILE;    // "?"
  static const char* const NA_METHOD;  // "?::?"

  LocationInfo();
  // Keeps the file's base name and a copy of the function text; either may be null.
  LocationInfo(const char* file, const char* function, int line);
  LocationInfo(const LocationInfo& other);
  // Takes the other's texts; the other is left unavailable.
  LocationInfo(LocationInfo&& other) noexcept;
  LocationInfo& operator=(const LocationInfo& other);
  ~LocationInfo();

  void clear();
  int getLine() const { return m_nLine; }
  // The base name, or the NA_FILE pointer itself when unknown.
  const char* getFileName() const;
  std::string getClassName() const;
  // Writes the class part into `buffer` (at most `size` bytes, terminated).
  void getClassName(char* buffer, size_t size = 1024) const;
  std::string getMethodName() const;
  std::string getFileAndLine() const;
  std::string getStandardString() const;
  const char* getFunction() const { return m_pFunction; }

  static const LocationInfo& getLocationUnavailable();

 private:
  int m_nLine;
  char* m_pFile;
  char* m_pFunction;
};

// The calling place, for the logging entry points.
#define LOG_LOCATION LocationInfo(__FILE__, __PRETTY_FUNCTION__, __LINE__)
