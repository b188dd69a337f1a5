#pragma once
// Redirects the process's standard output into files under the trace folder
// when the configuration asks for it (key <process>.RedirectStdout = 1).

#include <cstdint>
#include <cstdio>
#include <string>

class CStdout {
 public:
  CStdout(const std::string& name, uint16_t handle);
  ~CStdout();
  // Moves to the handle's folder once the handle is known; replaces the file
  // by a new one at 10 MiB.
  void reopen();
  void flush();
  bool isRedirected() const { return m_file != nullptr; }
  const std::string& getFilePath() const { return m_strFilePath; }

  std::string getDirPath() const;
  std::string makeFilePath() const;

 private:
  FILE* m_file = nullptr;
  std::string m_strFilePath;
  std::string m_strDirPath;
  uint16_t m_nProcHandle;
  std::string m_strProcName;
};

// Deletes this process's stdout files in `dir`.
void removeoldfiles(const std::string& dir);
// The text after the last slash or backslash, cut at its last ".".
std::string GetStdoutName(const std::string& path);
