/*
 * Looks up attributes by name, as text or as decimal numbers; a failed lookup leaves the caller's
 * value untouched.
 */
#include "UtilMibNVList.h"

#include <cerrno>
#include <cstdlib>

namespace ns_utilmib {

bool TENVList::GetStrAttrib(const std::string& name, std::string& value) const {
  auto it = m_attrs.find(name);
  if (it == m_attrs.end()) return false;
  value = it->second;
  return true;
}

bool TENVList::GetIntAttrib(const std::string& name, long& value) const {
  auto it = m_attrs.find(name);
  if (it == m_attrs.end() || it->second.empty()) return false;
  errno = 0;
  char* end = nullptr;
  long v = std::strtol(it->second.c_str(), &end, 10);
  // errno was cleared above, so it now tells of overflow; 12a fails because parsing stops at the
  // a.
  if (errno != 0 || end == nullptr || *end != '\0') return false;
  value = v;
  return true;
}

}  // namespace ns_utilmib
