#pragma once
// The MRB REST group map: process id -> (process handle -> REST group name).
#include <map>
#include <string>

namespace Plinth {

// Reloads the map from the IR service; 0 when replaced, else the load's code
// (the map in use is then unchanged).
int LoadMRBRestGroup();
// Fills `groups` with the group(s) asked for (process id 0: everything; handle
// 0: every handle of the process); reloads once on a miss. 0, or the code of a
// failed reload.
int GetRestGroupByMRBProcHandle(int procId, int procHandle, std::map<int, std::map<int, std::string>>& groups);

}  // namespace Plinth
