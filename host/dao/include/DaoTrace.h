#pragma once
// Scoped trace guards around data-access functions. They write to the host
// diagnostics at trace level: entry, the SQL text given to TraceSql, exit.

#include <string>

class OrigFuncTraceGuard {
 public:
  OrigFuncTraceGuard(const char* file, int line, const char* func, const char* extra1 = "", const char* extra2 = "");
  OrigFuncTraceGuard(const char* file, const char* func);
  virtual ~OrigFuncTraceGuard();
  OrigFuncTraceGuard(const OrigFuncTraceGuard&) = delete;
  OrigFuncTraceGuard& operator=(const OrigFuncTraceGuard&) = delete;

  void TraceSql(const std::string& sql, int line = 0);
  void TraceSql(const char* sql, int line = 0);

 protected:
  std::string m_strFile;
  std::string m_strFunc;
  int m_iLine = 0;
  const char* m_kind = "func";
};

class CDAFuncTraceGuard : public OrigFuncTraceGuard {
 public:
  CDAFuncTraceGuard(const char* file, int line, const char* func, const char* extra1 = "", const char* extra2 = "");
  CDAFuncTraceGuard(const char* file, const char* func);
};
