#pragma once
// Names of the loaded objects a process is made of.

#include <string>

namespace VUDO_util {

// The process name, taken once when the library loads (GetProcessName()).
extern std::string g_ProcName;

// The file name of the executable or shared object that holds the address
// (as the loader reports it). 0 on success; non-zero when the address lies in
// no loaded object (`name` is left empty).
unsigned long GetModuleFileName(const void* address, std::string& name);

}  // namespace VUDO_util
