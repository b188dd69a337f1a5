/*
 * Filters trace lines by a threshold per module, then hands them to an observer, standard output
 * and the process log as asked. Levels and observer may be changed while other threads trace,
 * since m_mutex guards both.
 */
#include "ZetoDebugMgr.h"

#include <cstdio>
#include <sstream>

#include "AsnType.h"
#include "ZetoProcessLog.h"

ZetoDebugMgr* ZetoDebugMgr::Instance() {
  static ZetoDebugMgr mgr;
  return &mgr;
}

void ZetoDebugMgr::SetModuleLevel(const std::string& module, int level) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_levels[module] = level;
}

bool ZetoDebugMgr::IsEnabled(const std::string& module, int level) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  auto it = m_levels.find(module);
  // A module without a threshold passes everything; with threshold 2, levels up to 2 pass and 3 is
  // dropped.
  return it == m_levels.end() || level <= it->second;
}

void ZetoDebugMgr::SetObserver(Observer observer) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_observer = std::move(observer);
}

void ZetoDebugMgr::Trace(const char* module, ZetoLogLevel level, const char* text, const AsnType* asn, bool toStdout,
                         bool toLog) {
  std::string name = module != nullptr ? module : "";
  if (!IsEnabled(name, level)) return;
  std::string line = text != nullptr ? text : "";
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  if (asn != nullptr) {
    std::ostringstream os;
    asn->Print(os);
    line += " " + os.str();
  }
  // Copied under the lock but called without it, so an observer may call back into the manager
  // without deadlocking.
  Observer observer;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    observer = m_observer;
  }
  // The observer gets the text as it was passed in, with its line ends and without the ASN dump.
  if (observer) observer(name, level, text != nullptr ? text : "");
  std::string tagged = "[" + name + "] " + line;
  if (toStdout) std::printf("%s\n", tagged.c_str());
  if (!toLog) return;
  switch (level) {
    case ZETO_LOG_ERROR:
      ZetoProcessLogWrite(ZETO_PLOG_ERROR, tagged);
      break;
    case ZETO_LOG_WARN:
      ZetoProcessLogWrite(ZETO_PLOG_WARN, tagged);
      break;
    case ZETO_LOG_INFO:
      ZetoProcessLogWrite(ZETO_PLOG_INFO, tagged);
      break;
    default:
      ZetoProcessLogWrite(ZETO_PLOG_DEBUG, tagged);
      break;
  }
}
