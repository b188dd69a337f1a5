/*
 * Hands out the Log a caller should write to, creating it on first use. getLog without a name asks
 * CModuleSpliter whether the current task's module has a file of its own and otherwise falls back
 * to the process log; getLog with a name looks in m_mapLogs. The factory, process log and splitter
 * are each made once by checking an atomic pointer, locking, and checking again. processLogLock is
 * taken before m_lock, so getProcessLog must not be called with m_lock held. CModuleSpliter also
 * sorts files by module for the backup code.
 */
#include "LogFactory.h"

#include <cstdlib>
#include <new>

#include "Appender.h"
#include "Layout.h"
#include "LogDiagnosis.h"
#include "LogGlobal.h"
#include "LogProcess.h"
#include "Logger.h"
#include "Properties.h"
#include "StringUtils.h"
#include "ZetoProcess.h"

int LogCurrentTaskModule();  // LogProcess.cpp

namespace {
std::atomic<LogFactory*> g_factory{nullptr};
std::mutex& factoryCreationLock() {
  // Made on first use, so it works during static initialisation, and not deleted, so code running
  // at exit can still lock it.
  static std::mutex* m = new std::mutex;
  return *m;
}
std::atomic<Log*> g_processLog{nullptr};
std::mutex& processLogLock() {
  static std::mutex* m = new std::mutex;
  return *m;
}
std::atomic<CModuleSpliter*> g_spliter{nullptr};
std::mutex& spliterLock() {
  static std::mutex* m = new std::mutex;
  return *m;
}
void FinalFlushAtExit() { CBloodFactory::finalFlush(); }
}  // namespace

LogFactory::LogFactory() { LogGlobal::getInstance(); }

LogFactory::~LogFactory() {
  std::lock_guard<std::mutex> l(m_lock);
  // The map owns its logs, so pointers given out by getLog die with the factory.
  for (auto& kv : m_mapLogs) delete kv.second;
}

LogFactory* LogFactory::getInstance() {
  LogFactory* f = g_factory.load(std::memory_order_acquire);
  if (f != nullptr) return f;
  std::lock_guard<std::mutex> l(factoryCreationLock());
  f = g_factory.load(std::memory_order_acquire);
  if (f == nullptr) {
    f = new LogFactory();
    g_factory.store(f, std::memory_order_release);
    // Queued lines are written when the process ends, also without Destroy.
    atexit(FinalFlushAtExit);
  }
  return f;
}

Log* LogFactory::getLog() {
  LogFactory* f = getInstance();
  // The module list is keyed by the process name, known once logging is
  // initialised; asking earlier would fix the list under the wrong name.
  if (!ZetoIsExit() && IsLogInitialised() && CModuleSpliter::getInstance()->isSplit()) {
    int moduleId = LogCurrentTaskModule();
    // A negative id is taken as no module, and an unlisted id gives an empty file name. Both end
    // at the process log, as does a module log that couldn't be created.
    if (moduleId >= 0) {
      std::string fileName = CModuleSpliter::getInstance()->getFileName(moduleId);
      if (!fileName.empty()) {
        Log* log = f->findOrCreateLog(fileName.c_str());
        if (log != nullptr) return log;
      }
    }
  }
  return f->getProcessLog();
}

Log* LogFactory::getLog(const char* name) { return getInstance()->findOrCreateLog(name); }

Log* LogFactory::findOrCreateLog(const char* name) {
  // Has to come before the lock: getLog can come back to this method or to getProcessLog, both of
  // which take m_lock, and a std::mutex can't be locked twice by one thread.
  if (name == nullptr) return getLog();
  std::lock_guard<std::mutex> l(m_lock);
  auto it = m_mapLogs.find(name);
  if (it != m_mapLogs.end()) return it->second;
  FileAppender* appender = createAppender(name);
  if (appender == nullptr) {
    LogDiagnosis::warn(std::string("FileAppender failed: ") + name);
    // Nothing is stored in the map, so the next call for this name tries again.
    return nullptr;
  }
  Logger* logger = new (std::nothrow) Logger(name, 0);
  if (logger == nullptr) {
    delete appender;
    LogDiagnosis::warn(std::string("Logger new failed: ") + name);
    return nullptr;
  }
  LogGlobal* g = LogGlobal::getInstance();
  appender->setMaxFileNum(static_cast<uint64_t>(g->getMaxFileNum()));
  appender->setMaxFileSize(static_cast<uint64_t>(g->getMaxFileSize()));
  appender->setMaxZipFileNum(static_cast<uint64_t>(g->getMaxZipFileNum()));
  logger->addAppender(appender);
  m_mapLogs.emplace(name, logger);
  LogDiagnosis::warn(std::string("Created Logger:") + name);
  return logger;
}

FileAppender* LogFactory::createAppender(const char* name) {
  std::string n = name != nullptr ? name : "";
  Layout* layout;
  if (equalsIgnoreCase(n, "BootLog"))
    layout = new BootLayout;
  else if (equalsIgnoreCase(n, "SnapLog"))
    layout = new SnapLayout;
  else if (equalsIgnoreCase(n, "TaskLog"))
    layout = new TaskLayout;
  else
    layout = new DevLayout;
  FileAppender* appender = new (std::nothrow) FileAppender(layout, n);
  if (appender == nullptr) {
    delete layout;
    LogDiagnosis::warn("File appender not found." + n);
    return nullptr;
  }
  // A disabled log still gets an appender, just with another level, so findOrCreateLog doesn't
  // take it for a failure.
  if (LogGlobal::getInstance()->isEnableFor(n.c_str(), true)) {
    appender->setDevLogLevel(2);
  } else {
    LogDiagnosis::debug("SetAppendLevel=OFF");
    appender->setDevLogLevel(9);
  }
  return appender;
}

Log* LogFactory::getProcessLog() {
  Log* p = g_processLog.load(std::memory_order_acquire);
  if (p != nullptr) return p;
  std::lock_guard<std::mutex> l(processLogLock());
  p = g_processLog.load(std::memory_order_acquire);
  if (p != nullptr) return p;
  Logger* logger = new Logger("ProcessLog", 0);
  // Published before the set-up, so a nested call on this thread returns at the first check
  // instead of locking processLogLock a second time.
  g_processLog.store(logger, std::memory_order_release);
  LogGlobal* g = LogGlobal::getInstance();
  logger->setBufferNum(g->getLogBuffNum());
  int mode = g->getOutputMode();
  // The mode is a bit set: 1 adds the file, 2 the console, 3 both.
  if (mode & 1) {
    FileAppender* a = new FileAppender(new DevLayout);
    a->setDevLogLevel(static_cast<unsigned int>(g->getDevLogLevel()));
    a->setMaxFileNum(static_cast<uint64_t>(g->getMaxFileNum()));
    a->setMaxFileSize(static_cast<uint64_t>(g->getMaxFileSize()));
    a->setMaxZipFileNum(static_cast<uint64_t>(g->getMaxZipFileNum()));
    logger->addAppender(a);
  }
  if (mode & 2) logger->addAppender(new ConsoleAppender(new StandardLayout));
  std::lock_guard<std::mutex> fl(m_lock);
  m_mapLogs.emplace("ProcessLog", logger);
  return logger;
}

CModuleSpliter* CModuleSpliter::getInstance() {
  CModuleSpliter* s = g_spliter.load(std::memory_order_acquire);
  if (s != nullptr) return s;
  std::lock_guard<std::mutex> l(spliterLock());
  s = g_spliter.load(std::memory_order_acquire);
  if (s == nullptr) {
    s = new CModuleSpliter();
    g_spliter.store(s, std::memory_order_release);
    s->initial();
  }
  return s;
}

void CModuleSpliter::initial() {
  std::string processName = LogGlobal::getInstance()->getLogFileName();
  if (processName.empty()) GetProcessName(processName);
  std::string key = processName + ".modules";
  std::string configFile = LogGlobal::GetLogConfigCfgFilePath();
  FrameTrace("[CModuleSpliter::initial] configFile is %s, configkey=%s", configFile.c_str(), key.c_str());
  Properties props;
  props.Load(configFile);
  std::string value = props.GetProperty(key, "");
  if (!value.empty()) splitModules(processName, value.c_str());
  // Set after the map is filled. Readers test isSplit before they touch m_mapModules, so those
  // that arrive during initial find no modules rather than a half-filled map.
  if (!m_mapModules.empty()) m_bSplit.store(true, std::memory_order_release);
  FrameTrace("[CModuleSpliter::initial] isSplit=%d", isSplit() ? 1 : 0);
}

// For process app, net:1,2;db:3 maps 1 and 2 to app_net and 3 to app_db. An entry without a colon,
// or with nothing after it, is skipped.
void CModuleSpliter::splitModules(const std::string& processName, const char* value) {
  if (value == nullptr || *value == '\0') return;
  std::vector<std::string> entries;
  splitString(entries, value, ';');
  for (const auto& entry : entries) {
    std::vector<std::string> parts;
    splitString(parts, entry.c_str(), ':');
    if (parts.size() < 2) continue;
    std::string fileName = processName + "_" + parts[0];
    std::vector<std::string> ids;
    splitString(ids, parts[1].c_str(), ',');
    for (const auto& piece : ids) {
      int moduleId = static_cast<int>(strtol(piece.c_str(), nullptr, 10));
      FrameTrace("[CModuleSpliter::splitModules] moduleId=%d, fileName=%s", moduleId, fileName.c_str());
      // emplace leaves an existing entry alone, so the first file named for an id wins.
      m_mapModules.emplace(moduleId, fileName);
    }
  }
}

void CModuleSpliter::splitString(std::vector<std::string>& out, const char* text, char separator) {
  if (text == nullptr) return;
  out.clear();
  std::string piece;
  for (const char* p = text; *p != '\0'; ++p) {
    if (*p == separator) {
      out.push_back(piece);
      piece.clear();
    } else {
      piece += *p;
    }
  }
  // An empty piece at the end is dropped while one in the middle is kept: a,,b, gives a, an empty
  // piece and b.
  if (!piece.empty()) out.push_back(piece);
}

std::string CModuleSpliter::getFileName(int moduleId) {
  if (!isSplit()) return std::string();
  auto it = m_mapModules.find(moduleId);
  return it == m_mapModules.end() ? std::string() : it->second;
}

std::string CModuleSpliter::getModuleOfFile(const std::string& path) {
  if (!isSplit()) return std::string();
  std::string name = path;
  size_t sep = name.find_last_of("/\\");
  if (sep != std::string::npos) name = name.substr(sep + 1);
  size_t dot = name.find('.');
  if (dot != std::string::npos) name = name.substr(0, dot);
  if (name.size() < 16) return std::string();
  // 16 is the underscore plus the 15-character stamp. For process app, app_net_ plus a stamp has
  // 23 characters; 7 remain as app_net, and cutting app_ leaves net.
  name = name.substr(0, name.size() - 16);
  size_t procLen = LogGlobal::getInstance()->getLogFileName().size();
  if (name.size() <= procLen + 1) return std::string();
  // The map is keyed by id, so the name is searched for among the values; a name not configured
  // there belongs to no module.
  for (const auto& kv : m_mapModules)
    if (kv.second == name) return kv.second.substr(procLen + 1);
  return std::string();
}

void CModuleSpliter::groupFilesByModule(std::vector<std::string>& names,
                                        std::map<std::string, std::vector<std::string>>& groups) {
  std::vector<std::string> rest;
  for (const auto& n : names) {
    std::string module = getModuleOfFile(n);
    if (module.empty())
      rest.push_back(n);
    else
      groups[module].push_back(n);
  }
  // The caller's list keeps just the files without a module, which moveFiles2BackupDir then moves
  // under the plain prefix.
  names.swap(rest);
}
