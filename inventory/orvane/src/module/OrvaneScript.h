#pragma once
// The "cfg-customer" script interface registered by orvane::Init: export
// and import of customers, customer groups, user and user-group
// authorisations as commands 0x650001 told apart by "custom_identity".
#include <string>
#include <vector>

#include "VUDOScript.h"

// A new interface object (owned by the module for the process's life).
VUDO_script::ScriptRegeisterIF* NewOrvaneScriptIF();

// A script error of the last imports: the command's number in the file
// (from 1), the code and the object.
struct OrvaneScriptError {
  long line = 0;
  uint32_t code = 0;
  std::string object;
};
// Takes the script errors recorded since the last call.
std::vector<OrvaneScriptError> TakeOrvaneScriptErrors();
