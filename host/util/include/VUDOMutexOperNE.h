#pragma once
// The NE-operation guard: work that changes what several NEs carry (fibre
// creation and deletion over many NEs) holds the NEs for its whole length, so
// that two such operations on a common NE do not run at once in the process.
// The guard does not wait: when another guard holds one of the NEs it takes
// none of them and reports VUDO_ERR_NE_IN_OPERATION, naming that NE.

#include <cstdint>
#include <list>
#include <set>
#include <string>

namespace VUDO_util {

// An NE of the list is held by another operation.
constexpr unsigned long VUDO_ERR_NE_IN_OPERATION = 0x42000051;

class TEMutexOperNEGuard {
 public:
  // With `lock` false the guard holds nothing and reports success.
  TEMutexOperNEGuard(const std::list<uint64_t>& neIds, bool lock);
  ~TEMutexOperNEGuard();
  TEMutexOperNEGuard(const TEMutexOperNEGuard&) = delete;
  TEMutexOperNEGuard& operator=(const TEMutexOperNEGuard&) = delete;

  unsigned long GetErrorCode() const { return m_ulResult; }
  // Frees the held NEs before the guard ends (the destructor then frees
  // nothing): for work that answers its client before it returns.
  void Release();

  // 0 when held; the first text names the NE in use.
  unsigned long m_ulResult = 0;
  std::string m_strReason;
  std::string m_strDetail;

 private:
  std::set<uint64_t> m_held;
};

}  // namespace VUDO_util
