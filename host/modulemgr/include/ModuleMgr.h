#pragma once
// The module manager: loads module libraries by name, keeps their module
// objects, initialises and finalises them, and hands out the named interfaces
// modules offer each other.
//
// A module library registers its one global module object from a static
// initialiser:
//     static MyModule g_module;   // whose constructor, or a registrar, calls
//     ModuleMgr::Instance()->RegisterModule(&g_module);

#include <cstdint>
#include <list>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

// Base of a named interface object that one module offers to others.
class ModuleInterface {
 public:
  ModuleInterface() = default;
  ModuleInterface(const std::string& name, uint64_t version) : m_strName(name), m_ulVersion(version) {}
  virtual ~ModuleInterface() = default;
  virtual std::string GetInterfaceName() { return m_strName; }
  virtual uint64_t GetInterfaceVersion() { return m_ulVersion; }
  // True exactly when both the name and the version are this interface's.
  virtual bool IsMatch(const std::string& name, uint64_t& version) {
    return name == GetInterfaceName() && version == GetInterfaceVersion();
  }

 private:
  std::string m_strName;
  uint64_t m_ulVersion = 0;
};

// Base of every module object.
class ModuleObject {
 public:
  virtual ~ModuleObject() = default;
  // Equal to the name the module is loaded by.
  virtual std::string GetModuleName() = 0;
  virtual int GetModuleID() { return 0; }
  // 0 on success.
  virtual int Init() { return 0; }
  // Undoes what Init registered (command tables, script interfaces). The
  // value is the module's own (a state it reached); the manager does not judge it.
  virtual int Stop() { return 0; }
  // The interface of that name and version, or null.
  virtual ModuleInterface* QueryInterface(const std::string& name, uint64_t& version) {
    (void)name;
    (void)version;
    return nullptr;
  }
  // Appends the module's interfaces to the list.
  virtual void GetInterfaceList(std::list<ModuleInterface*>& interfaces) { (void)interfaces; }
  virtual void ReleaseInterfaces() {}
  virtual int Fini() { return 0; }
};

class ModuleMgr {
 public:
  // The process-wide manager.
  static ModuleMgr* Instance();

  virtual ~ModuleMgr();
  // Keeps a module object (not owned). Registering the same object twice has
  // no effect.
  virtual void RegisterModule(ModuleObject* module);
  virtual void UnregisterModule(ModuleObject* module);

  // Loads "lib<name>.so" and runs its static initialisers. The library is
  // looked up in the folder of the module manager's own library (the install's
  // lib folder), then in each folder of TOLVA_MODULE_PATH (':'-separated), then
  // in the working directory. `flag` is accepted for callers that pass one;
  // every module is loaded the same way. Returns the library handle, or null
  // when the name is invalid or no candidate loads (the loader's error is
  // logged). Loading a loaded module again returns its handle.
  virtual void* LoadModuleByName(const std::string& name, int flag);
  // Loads "lib<name>.so" of the folder `dir` (an absolute path) by its full
  // path, without touching the working directory; when that folder holds no
  // such file, the search of LoadModuleByName. Null for a relative folder.
  virtual void* LoadModuleFromDir(const std::string& name, const std::string& dir, int flag);

  // Init of every registered module object not yet initialised, in
  // registration order: 0 when every one returned 0.
  virtual int InitAllModules();
  // Stop and Fini of every initialised module object, in reverse order.
  virtual void FiniAllModules();
  // The named interface of a module (by its module name), or null when the
  // module or the interface is missing.
  virtual ModuleInterface* GetModuleInterface(const std::string& moduleName, const std::string& interfaceName,
                                              uint64_t* pVersion);

  // The module object registered under a module name, or null.
  ModuleObject* FindModule(const std::string& moduleName);
  // Names of the libraries loaded through LoadModuleByName, in load order.
  std::vector<std::string> GetLoadedModuleNames();

  ModuleMgr(const ModuleMgr&) = delete;
  ModuleMgr& operator=(const ModuleMgr&) = delete;

 protected:
  ModuleMgr() = default;

 private:
  // dlopen of one library file, recorded under `name` (lock held by the
  // caller); null and the loader's error otherwise.
  void* OpenLibrary(const std::string& name, const std::string& path, int flag, std::string& error);

  struct Entry {
    ModuleObject* object;
    int state;  // 0 registered, 1 initialised (or Init called), 3 finalised
  };
  struct Library {
    std::string name;
    std::string path;
    void* handle;
  };
  std::recursive_mutex m_mutex;
  std::vector<Entry> m_modules;
  std::vector<Library> m_libraries;
};
