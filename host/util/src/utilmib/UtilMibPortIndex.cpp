/*
 * Compares port and subslot indexes field by field and prints a port index as text parted by
 * slashes. Ports have a full equality and a looser one. For subslots, equality and ordering run
 * over the same five fields, so they agree with each other.
 */
#include "UtilMibPortIndex.h"

#include <tuple>

namespace ns_utilmib {

bool TNCPPortIndex::operator==(const TNCPPortIndex& o) const {
  return m_ulOneID == o.m_ulOneID && m_ulNeID == o.m_ulNeID && m_iShelfID == o.m_iShelfID &&
         m_ulSlotID == o.m_ulSlotID && m_iSubSlotID == o.m_iSubSlotID && m_ulPortID == o.m_ulPortID &&
         m_strCliName == o.m_strCliName;
}

// Leaves out the ONE id and the CLI name, so indexes that differ only in those match here but not
// under operator==.
bool TNCPPortIndex::isEqualOther(const TNCPPortIndex& o) const {
  return m_ulNeID == o.m_ulNeID && m_iShelfID == o.m_iShelfID && m_ulSlotID == o.m_ulSlotID &&
         m_iSubSlotID == o.m_iSubSlotID && m_ulPortID == o.m_ulPortID;
}

std::string TNCPPortIndex::toString() const {
  std::string s = std::to_string(m_ulOneID) + "/" + std::to_string(m_ulNeID) + "/" + std::to_string(m_iShelfID) + "/" +
                  std::to_string(m_ulSlotID) + "/" + std::to_string(m_iSubSlotID) + "/" + std::to_string(m_ulPortID);
  // A seventh part appears only with a CLI name; without one the text ends at the port, as in
  // 1/5/0/2/-1/3.
  if (!m_strCliName.empty()) s += "/" + m_strCliName;
  return s;
}

bool TNSubSlotIndex::operator==(const TNSubSlotIndex& o) const {
  return m_ulOneID == o.m_ulOneID && m_ulNeID == o.m_ulNeID && m_iShelfID == o.m_iShelfID &&
         m_ulSlotID == o.m_ulSlotID && m_iSubSlotID == o.m_iSubSlotID;
}

bool TNSubSlotIndex::operator<(const TNSubSlotIndex& o) const {
  return std::tie(m_ulOneID, m_ulNeID, m_iShelfID, m_ulSlotID, m_iSubSlotID) <
         std::tie(o.m_ulOneID, o.m_ulNeID, o.m_iShelfID, o.m_ulSlotID, o.m_iSubSlotID);
}

}  // namespace ns_utilmib
