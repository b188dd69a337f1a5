#include "QAsnPortKey.h"

#include "qcommon.h"

namespace qcommon {

void WritePortIndex(const PortKey& key, QAsnPortIndex& idx) {
  idx.oneID = static_cast<int>(key.oneId);
  idx.neID = static_cast<int>(key.neId);
  idx.slotID = static_cast<int>(key.slotId);
  idx.portID = static_cast<int>(key.portId);
  if (key.shelfId == -1)
    idx.shelfID.reset();
  else
    idx.shelfID->Set(static_cast<int>(key.shelfId));
  if (key.subSlotId == -1)
    idx.subSlotID.reset();
  else
    idx.subSlotID->Set(static_cast<int>(key.subSlotId));
  if (key.cliName.empty())
    idx.cliname.reset();
  else
    idx.cliname->Set(key.cliName);
}

PortKey ReadPortIndex(const QAsnPortIndex& idx) {
  PortKey k;
  k.oneId = static_cast<int>(idx.oneID);
  k.neId = static_cast<int>(idx.neID);
  k.slotId = static_cast<int>(idx.slotID);
  k.portId = static_cast<int>(idx.portID);
  if (idx.shelfID) k.shelfId = static_cast<int>(*idx.shelfID.get());
  if (idx.subSlotID) k.subSlotId = static_cast<int>(*idx.subSlotID.get());
  if (idx.cliname) k.cliName.assign(idx.cliname.get()->c_str(), idx.cliname.get()->Len());
  return k;
}

}  // namespace qcommon
