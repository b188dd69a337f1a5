#pragma once
// Module loading for the boot libraries that run host modules (link
// libzetomodulemgr besides libsimboot).
#include <cstdio>
#include <initializer_list>

#include "ModuleMgr.h"

namespace tolva_sim {

// Loads the named modules and initialises them all. On a load failure prints
// `loadFailure` followed by the module name (nothing when null); on an
// initialisation failure prints `initFailure` and finishes the modules.
inline bool StartModules(std::initializer_list<const char*> names, const char* loadFailure,
                         const char* initFailure) {
  for (const char* name : names) {
    if (ModuleMgr::Instance()->LoadModuleByName(name, 0) == nullptr) {
      if (loadFailure != nullptr) std::fprintf(stderr, "%s%s\n", loadFailure, name);
      return false;
    }
  }
  if (ModuleMgr::Instance()->InitAllModules() != 0) {
    std::fprintf(stderr, "%s\n", initFailure);
    ModuleMgr::Instance()->FiniAllModules();
    return false;
  }
  return true;
}

// For Serve/Shutdown: finishes the modules once the threads stopped.
inline void FinishModules() { ModuleMgr::Instance()->FiniAllModules(); }

}  // namespace tolva_sim
