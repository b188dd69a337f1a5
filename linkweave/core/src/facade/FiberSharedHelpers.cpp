#include "FiberSharedHelpers.h"

#include <cerrno>
#include <locale>
#include <sstream>

int Str2Int(const std::string& text) {
  std::istringstream in(text);
  in.imbue(std::locale::classic());
  int value = 0;
  if (!(in >> value)) return 0;
  return value;
}

size_t GetCommaCutPos(const std::string& text, size_t limit) {
  if (limit == 0) return 0;
  if (text.size() < limit) return limit - 1;
  size_t sum = 0;
  size_t start = 0;
  for (;;) {
    const size_t comma = text.find(',', start);
    const size_t field = (comma == std::string::npos ? text.size() : comma) - start;
    if (sum + field + 1 >= limit) break;
    sum += field + 1;
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return sum > 0 ? sum : limit - 1;
}

int RwLockRelease(pthread_rwlock_t* lock) {
  if (lock == nullptr) {
    errno = EINVAL;
    return -1;
  }
  const int rc = pthread_rwlock_unlock(lock);
  if (rc != 0) {
    errno = rc;
    return -1;
  }
  return 0;
}
