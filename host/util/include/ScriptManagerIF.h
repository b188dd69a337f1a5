#pragma once
// The script manager: the registry of the script interfaces through which
// modules take part in NE-script export and import. A module registers one
// interface object per script function under its registration record (the
// command name written in script files and the data type) at Init and
// unregisters it at Fini.

#include <mutex>
#include <string>
#include <vector>

namespace VUDO_script {

// The record a script interface is registered under.
struct TScriptRegInfo {
  std::string m_strCmdName;    // script command, e.g. "cfg-fiber"
  unsigned long m_ulDataType;  // data type of the command's records
};

// Base of the script interfaces of the modules.
class ScriptRegeisterIF {
 public:
  virtual ~ScriptRegeisterIF() = default;
};

class ScriptManagerIF {
 public:
  // The process's manager, made on first use.
  static ScriptManagerIF* Instance();

  virtual ~ScriptManagerIF() = default;
  // Registers an interface under a record. 0; -1 for a null interface, an
  // empty command name, or a name or data type registered with another
  // interface (registering the same pair again changes nothing and gives 0).
  virtual int RegisterScriptIF(const TScriptRegInfo& info, ScriptRegeisterIF* iface);
  // Removes the registration of that record and interface. 0; -1 when there
  // is none.
  virtual int UnRegisterScriptIF(const TScriptRegInfo& info, ScriptRegeisterIF* iface);
  // The interface registered for a command name, or null.
  ScriptRegeisterIF* FindScriptIF(const std::string& cmdName);
  // The records registered now, in registration order.
  std::vector<TScriptRegInfo> GetRegistrations();

 protected:
  ScriptManagerIF() = default;

 private:
  struct Entry {
    TScriptRegInfo info;
    ScriptRegeisterIF* iface;
  };
  std::mutex m_mutex;
  std::vector<Entry> m_entries;
};

}  // namespace VUDO_script
