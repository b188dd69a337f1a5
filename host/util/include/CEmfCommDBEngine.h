#pragma once
// The common-database engine of a module: one object per module name,
// naming the database its statements go to ("MCDB" unless set). Made on the
// first Instance call for the name, released by Destroy.

#include <string>

class CEmfCommDBEngine {
 public:
  // The engine of the module name (made when there is none). Never null.
  static CEmfCommDBEngine* Instance(const std::string& moduleName);
  // The module name engines are made for when the caller names none: the
  // one given to SetModuleName, else "emfcommdb".
  static std::string GetModuleName();
  static void SetModuleName(const std::string& name);
  // Whether an engine of that name exists.
  static bool Exists(const std::string& moduleName);

  const std::string& Name() const { return m_name; }
  const std::string& DbName() const { return m_db; }
  void SetDbName(const std::string& db) { m_db = db; }
  // Releases this engine; the pointer is invalid afterwards.
  void Destroy();

 private:
  explicit CEmfCommDBEngine(std::string name) : m_name(std::move(name)) {}
  std::string m_name;
  std::string m_db = "MCDB";
};
