// The NE ids of the NE proxy's instance list.
#include "NEP.h"

namespace NEP {

int GetNEIDList(std::vector<uint64_t>& out) {
  std::list<NEInstInfo> all;
  const int rc = GetNEInstList(all);
  if (rc != 0) return rc;
  for (const NEInstInfo& i : all) out.push_back(i.m_ulDevID);
  return 0;
}

}  // namespace NEP
