/*
 * Orders view identities field by field, so that they can serve as keys of the manager's map, and
 * formats them for logs.
 */
#include "SlideWindow.h"

#include <tuple>

namespace INV {

bool ClientHandle::operator<(const ClientHandle& o) const {
  return std::tie(m_iFirst, m_iSecond, m_iThird) < std::tie(o.m_iFirst, o.m_iSecond, o.m_iThird);
}

std::string ClientHandle::ToString() const {
  return std::to_string(m_iFirst) + "." + std::to_string(m_iSecond) + "." + std::to_string(m_iThird);
}

bool SlideViewID::operator<(const SlideViewID& o) const {
  // The view number decides only within one client, which keeps a client's views together.
  if (m_client != o.m_client) return m_client < o.m_client;
  return m_iViewNumber < o.m_iViewNumber;
}

std::string SlideViewID::ToString() const { return m_client.ToString() + "/" + std::to_string(m_iViewNumber); }

}  // namespace INV
