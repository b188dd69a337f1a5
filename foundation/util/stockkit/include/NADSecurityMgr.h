#pragma once
// The NEs a user manages, looked up once for one check. An NE passes when the
// all-NEs flag is set or its id is in the managed set.

#include <cstdint>
#include <list>
#include <set>

namespace UMINV_util {

constexpr uint64_t NAD_ERR_MANAGED_NE = 0x42008137;

class NADSecurityMgr {
 public:
  // neIds: the NEs to ask about; null or empty asks for every NE the user
  // manages.
  NADSecurityMgr(uint64_t userId, const std::list<uint32_t>* neIds);
  virtual ~NADSecurityMgr();

  bool IsManaged(uint64_t neId) const { return m_bAllNE || m_setManagedNE.count(neId) != 0; }

  uint64_t m_ulUserID;
  bool m_bAllNE;
  uint64_t m_ulResult;  // 0, or NAD_ERR_MANAGED_NE when the managed NEs are not available
  std::set<uint64_t> m_setManagedNE;
};

}  // namespace UMINV_util
