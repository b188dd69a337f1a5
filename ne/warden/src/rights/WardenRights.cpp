#include "WardenRights.h"

#include "PlinthTrace.h"
#include "WardenCaller.h"

namespace Warden {

unsigned int TopoCreatNECheckRight(ZetoGnlTask* task) {
  if (CheckCommandCaller(task, ns_satchel::CallerNeed::kRight) == 0) return 0;
  Plinth::Trace("no right to create NE !");
  return kRightRefused;
}

unsigned int TopoDeleteNECheckRight(ZetoGnlTask* task, uint32_t devId) {
  if (CheckCommandCaller(task, ns_satchel::CallerNeed::kRight, {devId}) == 0) return 0;
  Plinth::Trace("no right to mana delete NE !");
  return kRightRefused;
}

}  // namespace Warden
