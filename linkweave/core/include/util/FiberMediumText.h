#pragma once
// The language text of a fibre's medium type.

#include <string>

#include "UtilMibLinkweave.h"

class Fiber_TypeMapping;

// The text of the language key "RENAME_MEDIUM_<medium name>" of the record's
// medium type, "RENAME_MEDIUM_TYPE_UNKNOWN" for a code that names no medium.
// 0; -1 without a type mapping (the text is then left as it was).
int GetMediumTypeResName(const Fiber_TypeMapping* mapping, const ns_utilmib::TELinkweave& fiber, std::string& text);
