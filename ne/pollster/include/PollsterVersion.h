#pragma once
// Splitting a version-range text of the operation files into its bounds.
#include "MibModel.h"

namespace UFSNMP {

// "begin;end" gives both bounds (further ';' stay in end). A text without
// ';' is the begin; the end is then the text before its first 'V' followed
// by "VZ", or "ZZZZ" when the text has no 'V'. Always returns 0.
int GetBeginEndVer(LString& begin, LString& end, LString range);

// The end bound used when a range names only its begin.
LString GetDefaultEndVer(const LString& begin);

}  // namespace UFSNMP
