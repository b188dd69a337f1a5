#include "FiberMediumText.h"

#include "FiberEnumMaps.h"
#include "FiberOperLog.h"

int GetMediumTypeResName(const Fiber_TypeMapping* mapping, const ns_utilmib::TELinkweave& fiber, std::string& text) {
  if (mapping == nullptr) return -1;
  for (const auto& m : g_mapMediumType)
    if (static_cast<int>(m.second) == static_cast<int>(fiber.m_ucMediumType)) {
      text = FiberLangRes::GetResStr("RENAME_MEDIUM_" + m.first);
      return 0;
    }
  text = FiberLangRes::GetResStr("RENAME_MEDIUM_TYPE_UNKNOWN");
  return 0;
}
