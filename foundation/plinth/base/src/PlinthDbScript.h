#pragma once
// Running SQL script files batch by batch (internal to the frame). Batches
// end at a line "GO" (any case), at "/" under database kind 2 and at ";"
// under kind 3.

#include <string>

namespace dao {
class CSqlSession;
}

namespace Plinth {

#define PLINTH_INTERNAL __attribute__((visibility("default")))

// 0 or 0x42000004 (not readable); sets *isUnicode for a UTF-16 LE mark.
PLINTH_INTERNAL unsigned int CheckFileIsUnicode(const char* path, bool* isUnicode);
// 0, 0x0B00001A (cannot open), 0x42000004 (line too long) or the failing
// batch's data-access code.
PLINTH_INTERNAL unsigned int Execute(dao::CSqlSession& session, const char* path);
// The same for a given database kind.
PLINTH_INTERNAL unsigned int ExecuteForKind(dao::CSqlSession& session, const char* path, int dbKind);

}  // namespace Plinth
