/*
 * Keeps one process-wide, mutex-guarded table that ties a script command's name and data type to
 * the handler serving it. Handlers are held as raw pointers and are not deleted here. A lookup
 * returns the pointer after the lock is released, so a handler must outlive both its entry and any
 * use of a pointer already handed out.
 */
#include "ScriptManagerIF.h"

#include "ZetoHostLog.h"

namespace VUDO_script {

namespace {
constexpr const char* kLog = "scriptmgr";
}

ScriptManagerIF* ScriptManagerIF::Instance() {
  static ScriptManagerIF* instance = new ScriptManagerIF();
  return instance;
}

int ScriptManagerIF::RegisterScriptIF(const TScriptRegInfo& info, ScriptRegeisterIF* iface) {
  if (iface == nullptr || info.m_strCmdName.empty()) return -1;
  std::lock_guard<std::mutex> lock(m_mutex);
  for (const Entry& e : m_entries) {
    const bool sameName = e.info.m_strCmdName == info.m_strCmdName;
    const bool sameType = e.info.m_ulDataType == info.m_ulDataType;
    if (sameName && sameType && e.iface == iface) return 0;
    // A clash in either field is refused, so a name or a type occurs at most once in the table.
    // Repeating an identical registration counts as success and adds nothing.
    if (sameName || sameType) {
      ZetoHostLog(ZETO_HLOG_WARN, kLog, "script command \"%s\" (0x%lx) is already registered",
                  info.m_strCmdName.c_str(), info.m_ulDataType);
      return -1;
    }
  }
  m_entries.push_back({info, iface});
  return 0;
}

int ScriptManagerIF::UnRegisterScriptIF(const TScriptRegInfo& info, ScriptRegeisterIF* iface) {
  std::lock_guard<std::mutex> lock(m_mutex);
  for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
    if (it->info.m_strCmdName == info.m_strCmdName && it->info.m_ulDataType == info.m_ulDataType &&
        it->iface == iface) {
      m_entries.erase(it);
      return 0;
    }
  }
  return -1;
}

ScriptRegeisterIF* ScriptManagerIF::FindScriptIF(const std::string& cmdName) {
  std::lock_guard<std::mutex> lock(m_mutex);
  for (const Entry& e : m_entries)
    if (e.info.m_strCmdName == cmdName) return e.iface;
  return nullptr;
}

std::vector<TScriptRegInfo> ScriptManagerIF::GetRegistrations() {
  std::lock_guard<std::mutex> lock(m_mutex);
  std::vector<TScriptRegInfo> out;
  for (const Entry& e : m_entries) out.push_back(e.info);
  return out;
}

}  // namespace VUDO_script
