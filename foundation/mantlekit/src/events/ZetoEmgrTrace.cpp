#include "ZetoEmgrTrace.h"

#include <cstdarg>

#include "MantleLogI.h"
#include "securec.h"
#include "ZetoIDMgr.h"

void ZetoEmgrTrace(int level, const char* fmt, ...) {
  char buf[1024] = {0};
  va_list ap;
  va_start(ap, fmt);
  vsnprintf_s(buf, sizeof buf, 1022, fmt, ap);  // a cut text is traced as far as it goes
  va_end(ap);
  LocationInfo loc(__FILE__, "ZetoEmgrTrace", __LINE__);
  namespace d = ns_mantlekit::detail;
  switch (level) {
    case 0:
      d::Log(LOG_LEVEL_FATAL, 0xFFFFFFFF, buf, loc);
      break;
    case 1:
      d::Log(LOG_LEVEL_ERROR, 0xFFFFFFFF, buf, loc);
      break;
    case 2:
      d::Log(LOG_LEVEL_WARN, 0, buf, loc);
      break;
    case 3:
      d::Log(LOG_LEVEL_INFO, 0, buf, loc);
      break;
    default:
      d::Log(LOG_LEVEL_TRACE, 0, buf, loc);
      break;
  }
}

uint16_t ZetoIDMgr::Allocate() {
  std::lock_guard<std::mutex> l(m_mutex);
  if (m_used.size() >= 65535) {
    ZetoEmgrTrace(3, "id has been using out!\n");
    return 0;
  }
  for (;;) {
    uint16_t c = m_usNext;
    m_usNext = m_usNext == 65535 ? 1 : static_cast<uint16_t>(m_usNext + 1);
    if (m_used.insert(c).second) return c;
  }
}

void ZetoIDMgr::Release(uint16_t id) {
  std::lock_guard<std::mutex> l(m_mutex);
  m_used.erase(id);
}
