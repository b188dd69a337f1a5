#include "FiberMediumText.h"

#include <map>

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

int GetFiberTypeResName(int type, const Fiber_TypeMapping* mapping, std::string& text) {
  if (mapping == nullptr) return -1;
  static const std::map<int, const char*> plain = {{1, "G.652"}, {2, "G.653"}, {3, "G.654"}, {4, "G.655"}, {6, "GE"}};
  static const std::map<int, const char*> lang = {{310, "RENAME_FIBER"},
                                                  {311, "RENAME_VIRTUAL_FIBER"},
                                                  {312, "RENAME_CABLE"},
                                                  {313, "RENAME_MICROLINK"},
                                                  {314, "RENAME_STATIC_FIBER"}};
  if (auto p = plain.find(type); p != plain.end()) {
    text = p->second;
    return 0;
  }
  if (auto l = lang.find(type); l != lang.end()) {
    text = FiberLangRes::GetResStr(l->second);
    return 0;
  }
  return 0x4200813C;
}
