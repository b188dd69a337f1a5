#pragma once
// The display words of a fibre's type and of its medium type.

#include <string>

#include "UtilMibLinkweave.h"

class Fiber_TypeMapping;

// The text of the language key "RENAME_MEDIUM_<medium name>" of the record's
// medium type, "RENAME_MEDIUM_TYPE_UNKNOWN" for a code that names no medium.
// 0; -1 without a type mapping (the text is then left as it was).
int GetMediumTypeResName(const Fiber_TypeMapping* mapping, const ns_utilmib::TELinkweave& fiber, std::string& text);

// The display word of a fibre type: "G.652", "G.653", "G.654", "G.655" for
// the medium codes 1 to 4, "GE" for 6, the language texts of "RENAME_FIBER",
// "RENAME_VIRTUAL_FIBER", "RENAME_CABLE", "RENAME_MICROLINK" and
// "RENAME_STATIC_FIBER" for 310 to 314. 0; 0x4200813C for any other type and
// -1 without a type mapping (the text is then left as it was).
int GetFiberTypeResName(int type, const Fiber_TypeMapping* mapping, std::string& text);
