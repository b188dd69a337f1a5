#include "ModuleMgr.h"

#include <algorithm>
#include <cstdlib>
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include "ZetoHostLog.h"

namespace {

const char* kLog = "modulemgr";

bool ValidName(const std::string& name) {
  if (name.empty() || name.size() > 200) return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
           c == '.';
  }) && name.find("..") == std::string::npos;
}

std::string OwnLibraryDir() {
  Dl_info info;
  if (dladdr(reinterpret_cast<void*>(&OwnLibraryDir), &info) == 0 || info.dli_fname == nullptr) return "";
  std::string path = info.dli_fname;
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? "" : path.substr(0, slash);
}

std::vector<std::string> SearchDirs() {
  std::vector<std::string> dirs;
  std::string own = OwnLibraryDir();
  if (!own.empty()) dirs.push_back(own);
  if (const char* env = std::getenv("TOLVA_MODULE_PATH")) {
    std::string list = env;
    size_t start = 0;
    while (start <= list.size()) {
      size_t colon = list.find(':', start);
      std::string d = list.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
      if (!d.empty()) dirs.push_back(d);
      if (colon == std::string::npos) break;
      start = colon + 1;
    }
  }
  char cwd[4097] = {0};
  if (getcwd(cwd, sizeof(cwd) - 1) != nullptr) dirs.emplace_back(cwd);
  return dirs;
}

}  // namespace

ModuleMgr* ModuleMgr::Instance() {
  static ModuleMgr* mgr = new ModuleMgr();  // lives to process end: modules unregister late
  return mgr;
}

ModuleMgr::~ModuleMgr() = default;

void ModuleMgr::RegisterModule(ModuleObject* module) {
  if (module == nullptr) return;
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  for (const auto& e : m_modules)
    if (e.object == module) return;
  m_modules.push_back({module, 0});
}

void ModuleMgr::UnregisterModule(ModuleObject* module) {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  m_modules.erase(std::remove_if(m_modules.begin(), m_modules.end(), [&](const Entry& e) { return e.object == module; }),
                  m_modules.end());
}

void* ModuleMgr::LoadModuleByName(const std::string& name, int flag) {
  if (!ValidName(name)) {
    ZetoHostLog(ZETO_HLOG_ERROR, kLog, "module name \"%s\" is not a valid module name", name.c_str());
    return nullptr;
  }
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  for (const auto& lib : m_libraries)
    if (lib.name == name) return lib.handle;

  std::string file = "lib" + name + ".so";
  std::string errors;
  for (const auto& dir : SearchDirs()) {
    std::string path = dir + "/" + file;
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) continue;
    std::string err;
    if (void* handle = OpenLibrary(name, path, flag, err)) return handle;
    errors += std::string(errors.empty() ? "" : "; ") + err;
  }
  if (errors.empty()) errors = file + " not found in the module path";
  ZetoHostLog(ZETO_HLOG_ERROR, kLog, "cannot load module %s: %s", name.c_str(), errors.c_str());
  return nullptr;
}

void* ModuleMgr::LoadModuleFromDir(const std::string& name, const std::string& dir, int flag) {
  if (!ValidName(name) || dir.empty() || dir[0] != '/') {
    ZetoHostLog(ZETO_HLOG_ERROR, kLog, "module %s: folder \"%s\" is not an absolute path", name.c_str(), dir.c_str());
    return nullptr;
  }
  const std::string path = dir + (dir.back() == '/' ? "" : "/") + "lib" + name + ".so";
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return LoadModuleByName(name, flag);
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  for (const auto& lib : m_libraries)
    if (lib.name == name) return lib.handle;
  std::string err;
  void* handle = OpenLibrary(name, path, flag, err);
  if (handle == nullptr) ZetoHostLog(ZETO_HLOG_ERROR, kLog, "cannot load module %s: %s", name.c_str(), err.c_str());
  return handle;
}

void* ModuleMgr::OpenLibrary(const std::string& name, const std::string& path, int flag, std::string& error) {
  dlerror();
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_GLOBAL);
  if (handle == nullptr) {
    const char* err = dlerror();
    error = err != nullptr ? err : path;
    return nullptr;
  }
  m_libraries.push_back({name, path, handle});
  ZetoHostLog(ZETO_HLOG_INFO, kLog, "loaded module %s from %s (flag %d)", name.c_str(), path.c_str(), flag);
  return handle;
}

int ModuleMgr::InitAllModules() {
  int result = 0;
  // Init runs without the lock held (it may start threads that query the
  // manager) and may load further modules, which are then initialised too.
  for (;;) {
    ModuleObject* m = nullptr;
    {
      std::lock_guard<std::recursive_mutex> lock(m_mutex);
      for (auto& e : m_modules) {
        if (e.state == 0) {
          e.state = 1;
          m = e.object;
          break;
        }
      }
    }
    if (m == nullptr) break;
    int r = m->Init();
    if (r != 0) {
      ZetoHostLog(ZETO_HLOG_ERROR, kLog, "Init of module %s failed with %d", m->GetModuleName().c_str(), r);
      result = -1;
    }
  }
  return result;
}

void ModuleMgr::FiniAllModules() {
  for (;;) {
    ModuleObject* m = nullptr;
    {
      std::lock_guard<std::recursive_mutex> lock(m_mutex);
      for (size_t i = m_modules.size(); i-- > 0;) {
        if (m_modules[i].state == 1) {
          m_modules[i].state = 3;
          m = m_modules[i].object;
          break;
        }
      }
    }
    if (m == nullptr) break;
    m->Stop();
    int r = m->Fini();
    if (r != 0) ZetoHostLog(ZETO_HLOG_WARN, kLog, "Fini of module %s returned %d", m->GetModuleName().c_str(), r);
  }
}

ModuleObject* ModuleMgr::FindModule(const std::string& moduleName) {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  for (const auto& e : m_modules)
    if (e.object->GetModuleName() == moduleName) return e.object;
  return nullptr;
}

ModuleInterface* ModuleMgr::GetModuleInterface(const std::string& moduleName, const std::string& interfaceName,
                                               uint64_t* pVersion) {
  ModuleObject* m = FindModule(moduleName);
  if (m == nullptr) return nullptr;
  uint64_t version = pVersion != nullptr ? *pVersion : 0;
  return m->QueryInterface(interfaceName, version);
}

std::vector<std::string> ModuleMgr::GetLoadedModuleNames() {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  std::vector<std::string> names;
  for (const auto& lib : m_libraries) names.push_back(lib.name);
  return names;
}
