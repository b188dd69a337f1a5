/*
 * Holds the process-wide registry of named interpreters, the macro table and the two lists of
 * files parsed at start-up. One shared mutex guards all of them: lookups take it shared, changes
 * take it exclusively. A parse builds a tag tree with StaticDescXMLParser, whose OnPostParse looks
 * the interpreter up here and hands it the tree. No lock is held while that happens, so an
 * interpreter may define macros, add files or parse further files from inside its callback.
 */
#include "SDXMLInterpreterMgr.h"

#include <cstring>
#include <mutex>

#include "LoomTrace.h"
#include "StaticDescXMLParser.h"
#include "VUDOPath.h"
#include "XMLInterpreter.h"
#include "ZetoSingleton.h"

namespace loomwork_detail {

VUDO_util::TEDebugInterface* Dbg() {
  static VUDO_util::TEDebugInterface* const dbg = VUDO_util::GetDebugInterface("loomwork");
  return dbg;
}

}  // namespace loomwork_detail

namespace {

std::mutex g_instanceLock;
SDXMLInterpreterMgr* g_instance = nullptr;

// The calling thread's record of parsed files.
thread_local std::vector<std::string>* t_includeInfo = nullptr;

}  // namespace

SDXMLInterpreterMgr* SDXMLInterpreterMgr::Instance() {
  return ZetoMakeOnce(g_instance, g_instanceLock, [] { return new SDXMLInterpreterMgr(); });
}

// Deletes the registered interpreters too, through the destructor's Clear(). A later Instance()
// builds a new, empty manager.
void SDXMLInterpreterMgr::Destroy() { delete ZetoTakeOnce(g_instance, g_instanceLock); }

SDXMLInterpreterMgr::~SDXMLInterpreterMgr() { Clear(); }

// On true the manager owns the interpreter and Clear() deletes it. On false the name was taken and
// the object stays the caller's.
bool SDXMLInterpreterMgr::RegisterInterpreter(const std::string& name, XMLInterpreter* interpreter) {
  std::unique_lock<std::shared_mutex> l(m_lock);
  if (m_mapInterpreter.count(name) != 0) {
    LOOM_TRACE(3, "====  %s RegisterInterpreter  repeat  ==== \n", name.c_str());
    return false;
  }
  m_mapInterpreter[name] = interpreter;
  return true;
}

// The pointer is borrowed: it is good only until Clear() or Destroy() deletes the interpreter.
XMLInterpreter* SDXMLInterpreterMgr::GetInterpreter(const std::string& name) {
  std::shared_lock<std::shared_mutex> l(m_lock);
  auto it = m_mapInterpreter.find(name);
  return it != m_mapInterpreter.end() ? it->second : nullptr;
}

void SDXMLInterpreterMgr::Clear() {
  std::map<std::string, XMLInterpreter*> gone;
  {
    std::unique_lock<std::shared_mutex> l(m_lock);
    // Swapping under the lock and deleting after it keeps an interpreter's destructor free to call
    // the manager without deadlocking.
    gone.swap(m_mapInterpreter);
  }
  for (auto& e : gone) delete e.second;
}

// The result is 0 in every case, so callers cannot learn from it that a file was missing or
// malformed.
int SDXMLInterpreterMgr::ParseXMLFile(const char* path) {
  if (path == nullptr) return 0;
  std::list<std::string> files;
  if (std::strchr(path, '*') != nullptr) {
    VUDO_util::GetMatchFile(path, files);
  } else {
    files.push_back(path);
  }
  for (const std::string& file : files) {
    // One parser per file: the tag tree is a member of the parser and dies with it.
    StaticDescXMLParser parser;
    // Recorded before parsing, so a file comes ahead of those it includes.
    if (t_includeInfo != nullptr) t_includeInfo->push_back(file);
    parser.ParseFile(file.c_str());
    parser.OnPostParse();
  }
  return 0;
}

bool SDXMLInterpreterMgr::ParseXMLBuffer(const char* buffer, int length) {
  if (buffer == nullptr || length == 0) return false;
  // A negative length means NUL-terminated text.
  if (length < 0) length = static_cast<int>(std::strlen(buffer));
  StaticDescXMLParser parser;
  if (!parser.ParseMemory(buffer, length)) return false;
  return parser.OnPostParse() == 0;
}

void SDXMLInterpreterMgr::AddLoadFile(const std::string& path) {
  std::unique_lock<std::shared_mutex> l(m_lock);
  // Compared by exact text, so two spellings of one path are two entries; the vector keeps the
  // order of registration for Initial().
  for (const std::string& p : m_vecLoadFile) {
    if (p == path) {
      LOOM_TRACE(2, "Auto load xml file register more than once: %s\n", path.c_str());
      return;
    }
  }
  m_vecLoadFile.push_back(path);
}

void SDXMLInterpreterMgr::AddMacroFile(const std::string& path) {
  std::unique_lock<std::shared_mutex> l(m_lock);
  for (const std::string& p : m_vecMacroFile) {
    if (p == path) {
      LOOM_TRACE(2, "Auto load xml macro file register more than once: %s\n", path.c_str());
      return;
    }
  }
  m_vecMacroFile.push_back(path);
}

void SDXMLInterpreterMgr::Initial() {
  // The lists must not change while they are walked; copies keep an
  // interpreter that registers more files from invalidating the walk.
  std::vector<std::string> macros, loads;
  {
    std::shared_lock<std::shared_mutex> l(m_lock);
    macros = m_vecMacroFile;
    loads = m_vecLoadFile;
  }
  // Macro files go first so that load files can use the names they define. A file registered
  // during the walk waits for the next Initial().
  for (const std::string& f : macros) ParseXMLFile(f.c_str());
  for (const std::string& f : loads) ParseXMLFile(f.c_str());
}

void SDXMLInterpreterMgr::AddMacorValue(const std::string& name, int value) {
  std::unique_lock<std::shared_mutex> l(m_lock);
  m_mapMacro[name] = value;
}

int SDXMLInterpreterMgr::GetMacroValueByName(const std::string& name) {
  std::shared_lock<std::shared_mutex> l(m_lock);
  auto it = m_mapMacro.find(name);
  if (it == m_mapMacro.end()) {
    LOOM_TRACE(1, "Get macro value error, name:%s\n", name.c_str());
    return 0;
  }
  return it->second;
}

void SDXMLInterpreterMgr::GetMacroNameMap(std::map<std::string, int>& macros) {
  std::shared_lock<std::shared_mutex> l(m_lock);
  // insert() keeps values the caller already has, while GetMacroNameStartBy overwrites them.
  for (const auto& e : m_mapMacro) macros.insert(e);
}

void SDXMLInterpreterMgr::GetMacroNameStartBy(const std::string& prefix, std::map<std::string, int>& macros) {
  std::shared_lock<std::shared_mutex> l(m_lock);
  // Names with one prefix are adjacent in the sorted map, so the walk ends at the first mismatch.
  // An empty prefix copies every macro.
  for (auto it = m_mapMacro.lower_bound(prefix); it != m_mapMacro.end(); ++it) {
    if (it->first.compare(0, prefix.size(), prefix) != 0) break;
    macros[it->first] = it->second;
  }
}

// The vector is borrowed and must stay alive until the record is cleared on this same thread.
void SDXMLInterpreterMgr::setIncludeInfoTSSPtr(std::vector<std::string>* files) { t_includeInfo = files; }
void SDXMLInterpreterMgr::clearIncludeInfoTSSPtr() { t_includeInfo = nullptr; }

TENemgrModuleXMLFileRegister::TENemgrModuleXMLFileRegister(ModuleObject*, const char* fileName) {
  SDXMLInterpreterMgr::Instance()->AddLoadFile(VUDO_util::GetZETORootPath() +
                                               "rtsp/ZODTransPnp/nemgr/nemgr_trans/conf/" + (fileName ? fileName : ""));
}

namespace NSloomwork {

ACETSS_BOOL& GetPnpTSSFlag() {
  thread_local ACETSS_BOOL flag;
  return flag;
}

}  // namespace NSloomwork
