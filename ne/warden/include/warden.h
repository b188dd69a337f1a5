#pragma once
// The device access manager module "warden" of process 3000: its module
// object and the text helper its query parsing uses.
#include <string>
#include <vector>

#include "ModuleMgr.h"

class warden : public ModuleObject {
 public:
  ~warden() override;
  std::string GetModuleName() override;
  int GetModuleID() override;
  // Creates task managers 1-4 (20/20/50/50 threads) and registers the REST
  // resources of the module: 0, or -1 (nothing registered) when the task
  // managers cannot be created.
  int Init() override;
};

// The first whitespace-delimited word of `text` (classic locale), or "".
std::string StreamCast(const std::string& text);

// Appends to `out` the first whitespace-delimited word of every non-empty
// piece of `text` between `delim` characters (a piece of blanks gives "").
void SplitByChar(const std::string& text, std::vector<std::string>& out, char delim);

// The REST paths Init has registered, in registration order.
std::vector<std::string> WardenRegisteredPaths();
