#include "UtilMibTrail.h"

#include <tuple>

namespace ns_utilmib {

bool TNOneCPKey::operator<(const TNOneCPKey& o) const {
  return std::tie(m_ulOneID, m_ulNeID, m_iShelfID, m_ulBigSlotID, m_iSubSlotID) <
         std::tie(o.m_ulOneID, o.m_ulNeID, o.m_iShelfID, o.m_ulBigSlotID, o.m_iSubSlotID);
}

bool TNOneCPKey::operator==(const TNOneCPKey& o) const {
  return m_ulOneID == o.m_ulOneID && m_ulNeID == o.m_ulNeID && m_iShelfID == o.m_iShelfID &&
         m_ulBigSlotID == o.m_ulBigSlotID && m_iSubSlotID == o.m_iSubSlotID;
}

}  // namespace ns_utilmib
