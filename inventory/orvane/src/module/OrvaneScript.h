#pragma once
// The "cfg-customer" script interface registered by orvane::Init.
#include "VUDOScript.h"

// A new interface object (owned by the module for the process's life).
VUDO_script::ScriptRegeisterIF* NewOrvaneScriptIF();
