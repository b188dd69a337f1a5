// The NE creation command (11535826) of the NE creation service stand-in,
// shared by the stand-ins that serve as process 178.
#pragma once

class ZetoAppMgr;

namespace tolva_sim {

// Loads SIMNECREATOR_RECORD's numbering, adds the command's task manager to
// `app` and registers the handler. False when the task manager cannot be
// added.
bool ServeNeCreation(ZetoAppMgr* app);

}  // namespace tolva_sim
