#include "ReflHelper.h"

#include <mutex>

namespace refl {
namespace helper {

namespace {
std::recursive_mutex& ProcessMutex() {
  static std::recursive_mutex* m = new std::recursive_mutex;  // lives until the process ends
  return *m;
}
}  // namespace

void Acquire_Recursive_Thread_Mutex() { ProcessMutex().lock(); }
void Release_Recursive_Thread_Mutex() { ProcessMutex().unlock(); }

}  // namespace helper
}  // namespace refl
