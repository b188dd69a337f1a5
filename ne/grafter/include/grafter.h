#pragma once
// The plug-and-play data distribution module "grafter" of the device-access
// process (3000). Loading the library registers the module object and the
// commands 4193186 (task manager 4) and 4193192 (task manager 3); Init
// registers the REST resources, starts the web server and runs the
// installation's clean-up script once.
#include <string>

#include "ModuleMgr.h"

class grafter : public ModuleObject {
 public:
  ~grafter() override;
  std::string GetModuleName() override;
  int GetModuleID() override;
  // Always 0: a missing script or a failed registration leaves the module
  // working without them.
  int Init() override;
};

namespace Grafter {
// The clean-up command line Init runs ("" when the script is missing), for
// an installation root and layout.
std::string CleanupCommandLine(const std::string& root, bool cloud);
}  // namespace Grafter
