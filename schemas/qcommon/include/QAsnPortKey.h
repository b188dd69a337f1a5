#pragma once
// A port key as the fibre module holds it, and its wire form
// qcommon::QAsnPortIndex: a shelf or sub-slot of -1 (none) is left absent on
// the wire and an absent one reads back as -1; an empty CLI name is left
// absent and an absent one reads as empty.

#include <string>

namespace qcommon {

class QAsnPortIndex;

struct PortKey {
  long long oneId = 0;
  long long neId = 0;
  long long shelfId = -1;
  long long slotId = 0;
  long long subSlotId = -1;
  long long portId = 0;
  std::string cliName;
};

// Writes every member of key into idx (absent members as above).
void WritePortIndex(const PortKey& key, QAsnPortIndex& idx);
// Reads idx into a key.
PortKey ReadPortIndex(const QAsnPortIndex& idx);

}  // namespace qcommon
