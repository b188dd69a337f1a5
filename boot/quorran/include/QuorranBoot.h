#pragma once
// The module list of the profile process (3036), which tests check on their
// own: one module per file of the load-module folder.
#include <string>
#include <vector>

namespace quorran {

// The root followed by "/common/frame/profile/loadmodule", joined as they
// are (a root ending in "/" gives "//", which names the same folder).
std::string LoadModuleDir(const std::string& root);

// The module names of the folder's regular files named "load<name>.cfg"
// (".cfg" occurring only at the end; "load.cfg" names the empty module), in
// directory order. The folder is read as the working directory and the one
// before is set back at the end. False when the folder cannot be entered or
// opened, or the working directory not set back.
bool ModuleList(const std::string& dir, std::vector<std::string>& names);

}  // namespace quorran
