#include "LogDiagnosis.h"

#include <atomic>
#include <cstdio>

namespace {
std::atomic<bool> g_diagnosis{false};

void WriteLine(const char* prefix, const char* text) {
  // One call per line so that lines of concurrent writers do not interleave.
  std::string line = std::string(prefix) + text + "\n";
  fwrite(line.data(), 1, line.size(), stdout);
}
}  // namespace

void LogDiagnosis::setEnabled(bool on) { g_diagnosis.store(on); }
bool LogDiagnosis::isEnabled() { return g_diagnosis.load(); }

void LogDiagnosis::debug(const char* text) {
  if (text == nullptr || !g_diagnosis.load()) return;
  WriteLine("LogDiagnosis: debug ", text);
}

void LogDiagnosis::warn(const char* text) {
  if (text == nullptr) return;
  WriteLine("LogDiagnosis: warn ", text);
}
