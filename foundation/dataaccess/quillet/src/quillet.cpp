#include "quillet.h"

#include <atomic>

#include "DaoProduct.h"
#include "ReflHelper.h"
#include "ReflValue.h"

namespace {

std::atomic<bool> g_known{false};
bool g_value = true;

// Holds the reflection library's process-wide mutex for its scope.
struct ReflMutexHold {
  ReflMutexHold() { refl::helper::Acquire_Recursive_Thread_Mutex(); }
  ~ReflMutexHold() { refl::helper::Release_Recursive_Thread_Mutex(); }
  ReflMutexHold(const ReflMutexHold&) = delete;
  ReflMutexHold& operator=(const ReflMutexHold&) = delete;
};

}  // namespace

bool IsEnableXDAOCode() {
  if (g_known.load(std::memory_order_acquire)) return g_value;
  ReflMutexHold hold;
  if (g_known.load(std::memory_order_relaxed)) return g_value;
  refl::CValue setting;
  bool value = true;
  if (impl_dao::CXdaoHelper::GetGlobalSetting("IsEnableXDAOCode", setting)) value = setting != "0";
  g_value = value;
  g_known.store(true, std::memory_order_release);
  setting.Reset();
  return value;
}

namespace quillet {

std::string getConditionValue(const std::string& value) {
  std::string escaped = value;
  for (size_t pos = escaped.find('\''); pos != std::string::npos; pos = escaped.find('\'', pos + 2)) {
    escaped.insert(pos, 1, '\'');
  }
  return "'" + escaped + "'";
}

std::string getConditionValue(const char* value) { return getConditionValue(std::string(value ? value : "")); }

std::string getAndCondition(const std::string& first, const std::string& second) {
  if (!first.empty() && !second.empty()) return "(" + first + ") AND (" + second + ")";
  return first.empty() ? second : first;
}

std::string getOrCondition(const std::string& first, const std::string& second) {
  if (!first.empty() && !second.empty()) return "((" + first + ") OR (" + second + "))";
  return first.empty() ? second : first;
}

}  // namespace quillet
