// NE creation service stand-in (see README.md).
#include "NeCreation.h"
#include "SimBoot.h"
#include "ZetoAppMgr.h"

extern "C" int Bootstrap(int, char**) {
  if (!tolva_sim::RegisterProcess(178, "simnecreator: cannot register with the message transport")) return -1;
  ZetoAppMgr* app = ZetoAppMgr::Instance();
  if (!tolva_sim::ServeNeCreation(app)) return -1;
  tolva_sim::WriteReadyFile("SIMNECREATOR_READY");
  return tolva_sim::Serve(app);
}
