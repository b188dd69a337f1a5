#pragma once
// Port, board and sub-board keys of the host's network model.
//
// A port number carries the sub-slot number in bits 24 to 27 and the port's
// kind code in bits 16 to 31; a slot number above 0x10000 carries the shelf in
// its upper half (see GetBigSlotByShelfSlot).

#include <string>

namespace ns_utilmib {

class TNCPPortIndex {
 public:
  TNCPPortIndex() = default;
  TNCPPortIndex(unsigned long oneID, unsigned long neID, int shelfID, unsigned long slotID, int subSlotID,
                unsigned long portID, const std::string& cliName = "")
      : m_ulOneID(oneID),
        m_ulNeID(neID),
        m_ulSlotID(slotID),
        m_ulPortID(portID),
        m_iSubSlotID(subSlotID),
        m_iShelfID(shelfID),
        m_strCliName(cliName) {}

  // Back to a default index.
  void Init() { *this = TNCPPortIndex(); }

  // Every field equal.
  bool operator==(const TNCPPortIndex& o) const;
  bool operator!=(const TNCPPortIndex& o) const { return !(*this == o); }
  // Strict order: ONE, NE, shelf, slot, sub-slot, port, CLI name. Inline and
  // field by field: the port maps of the fibre cache make some twenty of
  // these per look-up, and most pairs differ in the NE.
  bool operator<(const TNCPPortIndex& o) const {
    if (m_ulOneID != o.m_ulOneID) return m_ulOneID < o.m_ulOneID;
    if (m_ulNeID != o.m_ulNeID) return m_ulNeID < o.m_ulNeID;
    if (m_iShelfID != o.m_iShelfID) return m_iShelfID < o.m_iShelfID;
    if (m_ulSlotID != o.m_ulSlotID) return m_ulSlotID < o.m_ulSlotID;
    if (m_iSubSlotID != o.m_iSubSlotID) return m_iSubSlotID < o.m_iSubSlotID;
    if (m_ulPortID != o.m_ulPortID) return m_ulPortID < o.m_ulPortID;
    return m_strCliName < o.m_strCliName;
  }
  // The same physical port: NE, shelf, slot, sub-slot and port equal; the ONE
  // id and the CLI name are not compared.
  bool isEqualOther(const TNCPPortIndex& o) const;

  // "one/ne/shelf/slot/subslot/port[/cli]" for traces.
  std::string toString() const;

  unsigned long m_ulOneID = 0;
  unsigned long m_ulNeID = 0;
  unsigned long m_ulSlotID = 0;
  unsigned long m_ulPortID = 0;
  int m_iSubSlotID = -1;  // -1: not on a sub-board
  int m_iShelfID = -1;    // -1: the NE has no shelf level
  std::string m_strCliName;
  // Shown with the port, not part of its key (neither compared nor ordered):
  // the port's name, and the logical flag that follows it (0: a physical
  // port, whose remark is shown too).
  std::string m_strPortName;
  unsigned long m_ulLogicFlag = 0;
};

// The key of a sub-board (and of its name).
class TNSubSlotIndex {
 public:
  TNSubSlotIndex() = default;
  TNSubSlotIndex(unsigned long oneID, unsigned long neID, int shelfID, unsigned long slotID, int subSlotID)
      : m_ulOneID(oneID), m_ulNeID(neID), m_iShelfID(shelfID), m_ulSlotID(slotID), m_iSubSlotID(subSlotID) {}
  bool operator==(const TNSubSlotIndex& o) const;
  bool operator<(const TNSubSlotIndex& o) const;

  unsigned long m_ulOneID = 0;
  unsigned long m_ulNeID = 0;
  int m_iShelfID = -1;
  unsigned long m_ulSlotID = 0;
  int m_iSubSlotID = -1;
};

// Sub-slot number of a port number (bits 24 to 27); 0 when none.
inline int GetSubSlotOfPort(unsigned long portNo) { return static_cast<int>((portNo >> 24) & 0xF); }
// Kind code of a port number (bits 16 to 31).
inline unsigned int GetPortKindOfPort(unsigned long portNo) {
  return static_cast<unsigned int>((portNo >> 16) & 0xFFFF);
}

}  // namespace ns_utilmib
