/*
 * Holds the request time-outs of commands, read from configuration files with sections, and works
 * out the time-out of a single request. Loading fills the default, the offset and the maps by
 * command code and name; the lookups find an entry and let Resolve scale, shift and bound it.
 * m_lock guards these values: loading takes it exclusively and the getters share it. LoadCfg,
 * Resolve and GetReqTimeDualValue_i take no lock and rely on their caller holding it.
 */
#include <cstdio>
#include <cstdlib>
#include <list>
#include <map>
#include <mutex>
#include <new>
#include <sstream>

#include "SatchelTrace.h"
#include "TEReqTimeoutIF.h"
#include "TNSectionCfgFileReader.h"

namespace ns_satchel {

TEReqTimeoutIF* TEReqTimeoutIF::m_pInstance = nullptr;

namespace {

constexpr unsigned int kMaxTimeout = 1800;
constexpr unsigned int kBuiltInDefault = 60;
const char* const kCommon = "cmdreq_common_config";

std::mutex& StaticLock() {
  static std::mutex m;
  return m;
}

// A decimal integer after optional white space; characters after it are
// ignored. False when there is none.
bool ReadNumber(const std::string& text, long& value) {
  const char* p = text.c_str();
  char* end = nullptr;
  // strtol sets errno only on failure, so an older ERANGE would otherwise make a good number look
  // out of range.
  errno = 0;
  const long v = std::strtol(p, &end, 10);
  if (end == p || errno == ERANGE) return false;
  value = v;
  return true;
}

// The integer behind the first "=" of the line.
bool ValueAfterEquals(const std::string& line, long& value) {
  const size_t eq = line.find('=');
  if (eq == std::string::npos) return false;
  return ReadNumber(line.substr(eq + 1), value);
}

}  // namespace

TEReqTimeoutIF* TEReqTimeoutIF::Instance() {
  if (m_pInstance == nullptr) {
    std::lock_guard<std::mutex> lock(StaticLock());
    if (m_pInstance == nullptr) m_pInstance = new (std::nothrow) TEReqTimeoutImpl();
  }
  return m_pInstance;
}

// Pointers from earlier Instance calls are invalid after this. The next Instance call builds an
// object with the built-in values, so the configuration has to be loaded again.
void TEReqTimeoutIF::Destroy() {
  std::lock_guard<std::mutex> lock(StaticLock());
  delete m_pInstance;
  m_pInstance = nullptr;
}

TEReqTimeoutImpl::TEReqTimeoutImpl() { Init(); }

void TEReqTimeoutImpl::Init() {
  std::unique_lock<std::shared_timed_mutex> lock(m_lock);
  m_uiDefaultTimeout = kBuiltInDefault;
  m_uiOffset = 0;
  m_mapCmdTimeout.clear();
  m_mapTimeDual.clear();
  m_mapNameTimeout.clear();
}

unsigned int TEReqTimeoutImpl::DefaultTimeout() {
  std::shared_lock<std::shared_timed_mutex> lock(m_lock);
  return m_uiDefaultTimeout;
}

unsigned int TEReqTimeoutImpl::Offset() {
  std::shared_lock<std::shared_timed_mutex> lock(m_lock);
  return m_uiOffset;
}

// Values above 1800 become the default; 1800 itself stays. A negative number arrives as a huge
// unsigned one, -5 as 4294967291, and so becomes the default too.
unsigned int TEReqTimeoutImpl::GetReqTimeDualValue_i(int cmdCode, unsigned int value) const {
  if (value > kMaxTimeout) {
    SATCHEL_TRACE(3, "cmdcode %d's timeout %d is parse failed(owerflow), set to default timeout", cmdCode,
                  static_cast<int>(value));
    return m_uiDefaultTimeout;
  }
  return value;
}

bool TEReqTimeoutImpl::LoadTimeoutCfgFile(const std::string& path) {
  std::unique_lock<std::shared_timed_mutex> lock(m_lock);
  return LoadCfg(path);
}

// The maps are not cleared first: entries of an earlier load stay unless the new file names them
// again. The result tells only whether the common section was there; the other sections are read
// even without it.
bool TEReqTimeoutImpl::LoadCfg(const std::string& path) {
  std::map<std::string, std::list<std::string>> sections;
  if (ns_utility::TNSectionCfgFileReader::LoadCfgFileContent2Map(path, sections) != 0) {
    std::printf(
        "Warning:missing cfg file(load failed)\npath : (%s)\nThis will cause reqtimeout to TIME_OUT_DEFAULT(60s)",
        path.c_str());
    std::fflush(stdout);
    return false;
  }
  bool result = false;
  auto common = sections.find(kCommon);
  if (common == sections.end()) {
    std::printf("Warning:cfg file (%s) missing section %s, load failed!", path.c_str(), kCommon);
    std::fflush(stdout);
  } else {
    result = true;
    unsigned int def = kBuiltInDefault;
    unsigned int offset = 0;
    bool defFound = false, offsetFound = false;
    // Each key is searched for on its own: the first line holding it counts.
    for (const std::string& line : common->second) {
      const bool isDef = !defFound && line.find("default_timeout") != std::string::npos;
      const bool isOffset = !offsetFound && line.find("offset_time") != std::string::npos;
      if (!isDef && !isOffset) continue;
      // Marked as found before the value is read: when that fails, the built-in value stays and
      // later lines with the same key are not tried.
      if (isDef) defFound = true;
      if (isOffset) offsetFound = true;
      long v = 0;
      if (!ValueAfterEquals(line, v)) {
        SATCHEL_TRACE(1, "reqtimeout line skipped, no value: [%s] %s", kCommon, line.c_str());
        continue;
      }
      if (isDef) {
        def = static_cast<unsigned int>(v);
        if (def > kMaxTimeout) def = kBuiltInDefault;
      }
      if (isOffset) offset = static_cast<unsigned int>(v);
    }
    // The default is stored first because GetReqTimeDualValue_i falls back on it, for the offset
    // here and for the table entries below.
    m_uiDefaultTimeout = def;
    m_uiOffset = GetReqTimeDualValue_i(0, offset);
  }
  struct Table {
    const char* section;
    std::map<int, int>* codes;
  };
  for (const Table& t :
       {Table{"cmdreq_command_timeout", &m_mapCmdTimeout}, Table{"cmdreq_timedual_do", &m_mapTimeDual}}) {
    auto s = sections.find(t.section);
    if (s == sections.end()) continue;
    for (const std::string& line : s->second) {
      long code = 0, v = 0;
      // For "17 = 120" the first read stops at the blank after 17 and the second starts behind the
      // equals sign, giving code 17 and 120 seconds.
      if (!ReadNumber(line, code) || !ValueAfterEquals(line, v)) {
        SATCHEL_TRACE(1, "reqtimeout line skipped, not <code> = <seconds>: [%s] %s", t.section, line.c_str());
        continue;
      }
      (*t.codes)[static_cast<int>(code)] =
          static_cast<int>(GetReqTimeDualValue_i(static_cast<int>(code), static_cast<unsigned int>(v)));
    }
  }
  auto names = sections.find("cmdmml_command_timeout");
  if (names != sections.end()) {
    for (const std::string& line : names->second) {
      std::istringstream in(line);
      std::string name;
      long v = 0;
      if (!(in >> name) || !ValueAfterEquals(line, v)) {
        SATCHEL_TRACE(1, "reqtimeout line skipped, not <name> = <seconds>: [cmdmml_command_timeout] %s", line.c_str());
        continue;
      }
      m_mapNameTimeout[name] = static_cast<int>(GetReqTimeDualValue_i(-1, static_cast<unsigned int>(v)));
    }
  }
  return result;
}

// Signs are dropped before comparing, so -5 with bounds 10 and 100 gives 10. A lower bound above
// the upper one switches the limiting off.
int TEReqTimeoutImpl::gettimeoutbetween(int value, int lower, int upper) {
  value = std::abs(value);
  lower = std::abs(lower);
  upper = std::abs(upper);
  if (lower > upper) return value;
  if (value < lower) return lower;
  if (value > upper) return upper;
  return value;
}

// A configured entry replaces the caller's default. With entry 90, scale 5 and offset 10, the
// integer half of the scale gives 90 * 2 + 10 = 190, which is then bounded; scales below 4 leave
// the value unmultiplied.
int TEReqTimeoutImpl::Resolve(const int* configured, int scale, int defaultTimeout, int lower, int upper) const {
  long long t = GetReqTimeDualValue_i(0, static_cast<unsigned int>(defaultTimeout));
  if (configured != nullptr) t = *configured;
  if (scale >= 2) t *= scale / 2;
  t += m_uiOffset;
  if (t < 1) t = m_uiDefaultTimeout;
  if (t > INT32_MAX) t = INT32_MAX;
  return gettimeoutbetween(static_cast<int>(t), lower, upper);
}

int TEReqTimeoutImpl::GetReqTimeOutValueByCmdCode(int cmdCode, int scale, int defaultTimeout, int lower, int upper) {
  // Held until Resolve is done, since it reads the map entry through a pointer that a concurrent
  // load could change.
  std::shared_lock<std::shared_timed_mutex> lock(m_lock);
  auto it = m_mapCmdTimeout.find(cmdCode);
  return Resolve(it != m_mapCmdTimeout.end() ? &it->second : nullptr, scale, defaultTimeout, lower, upper);
}

int TEReqTimeoutImpl::GetReqTimeOutValueByCmdName(const std::string& name, int scale, int defaultTimeout, int lower,
                                                  int upper) {
  std::shared_lock<std::shared_timed_mutex> lock(m_lock);
  auto it = m_mapNameTimeout.find(name);
  return Resolve(it != m_mapNameTimeout.end() ? &it->second : nullptr, scale, defaultTimeout, lower, upper);
}

}  // namespace ns_satchel
