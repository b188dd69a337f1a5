/*
 * Translates script parameter texts to numbers through a configuration file, supplies the
 * nm_version header line and keeps a process-wide progress gauge. The gauge functions share one
 * atomic, whose value goes out with each progress text.
 */
#include <atomic>

#include "VUDOPath.h"
#include "VUDOProgress.h"
#include "VUDOScriptProgress.h"
#include "VUDOScriptResult.h"
#include "VUDOScriptValue.h"
#include "ZetoReg.h"

namespace VUDO_script {

std::string GetScriptValueFile() {
  const std::string root = VUDO_util::GetZETORootPath();
  return root.empty() ? std::string() : root + "etc/conf/script_value.cfg";
}

int ValueS2C(const std::string& value, int& number, const std::string& para, int /*flags*/, int /*code*/) {
  const std::string file = GetScriptValueFile();
  if (file.empty() || value.empty() || para.empty()) return -1;
  int n = 0;
  // The key joins both names with a dot: para "Mode" and value "ON" look up "Mode.ON".
  if (ZetoGetRegInt(para + "." + value, n, file) != 1) return -1;
  number = n;
  return 0;
}

std::string GetNMVersion() {
  std::string cfg;
  std::string version;
  if (VUDO_util::GetEmsCfgFile(cfg) == 0 && ZetoGetRegString("nm_version", version, cfg) == 1 && !version.empty())
    return version;
  return "unknown";
}

void WriteNMVersion(std::ostream& os) { os << "//{{nm_version=" << GetNMVersion() << "}}\n"; }

namespace {
std::atomic<int> g_gauge{0};
}

void SendIncreaseGauge(int inc, const char* text) {
  int now = g_gauge.load();
  int next = 0;
  do {
    // The wider type keeps the sum from overflowing before it is clamped to 0..99: 95 plus 10
    // gives 99. A failed exchange reloads now, so concurrent increments are not lost.
    long long v = static_cast<long long>(now) + inc;
    next = static_cast<int>(v < 0 ? 0 : (v > 99 ? 99 : v));
  } while (!g_gauge.compare_exchange_weak(now, next));
  VUDO_util::SendProgress(next, text);
}

int GetIncreaseGauge() { return g_gauge.load(); }
void ResetIncreaseGauge() { g_gauge = 0; }

void SendDetail(const char* detail) { VUDO_util::SendProgress(g_gauge.load(), detail != nullptr ? detail : ""); }

}  // namespace VUDO_script
