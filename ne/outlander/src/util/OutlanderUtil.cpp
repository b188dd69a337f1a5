#include "OutlanderUtil.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <vector>

#include "AsnOcts.h"
#include "SatchelCaller.h"
#include "VUDOTrace.h"
#include "securec.h"
#include "ZetoTask.h"

namespace {

std::atomic<VUDO_util::TEDebugInterface*> g_channel{nullptr};
std::atomic<VUDO_util::TEDebugInterface* (*)(const char*)> g_lookup{nullptr};
std::atomic<OutlanderLineObserver> g_observer{nullptr};

void Emit(VUDO_util::TEDebugInterface* channel, int level, const std::string& text) {
  channel->TraceText(level, text);
  if (OutlanderLineObserver o = g_observer.load()) o(channel->GetName().c_str(), level, text);
}

std::string Format(const char* fmt, va_list args) {
  va_list copy;
  va_copy(copy, args);
  int n = std::vsnprintf(nullptr, 0, fmt, copy);
  va_end(copy);
  if (n <= 0) return std::string();
  std::vector<char> buf(static_cast<size_t>(n) + 1);
  std::vsnprintf(buf.data(), buf.size(), fmt, args);
  return std::string(buf.data(), static_cast<size_t>(n));
}

}  // namespace

VUDO_util::TEDebugInterface* GetOutlanderDebugInterface() {
  VUDO_util::TEDebugInterface* kept = g_channel.load();
  if (kept != nullptr) return kept;
  auto lookup = g_lookup.load();
  VUDO_util::TEDebugInterface* found =
      lookup != nullptr ? lookup("outlander") : VUDO_util::GetDebugInterface("outlander");
  if (found == nullptr) {
    VUDO_util::TEDebugInterface* def = VUDO_util::GetDefaultDebugInterface();
    char line[200];
    std::snprintf(line, sizeof(line), "ASSERT: file %s, line %d assertion failed for '%s'.\n", "outlander_util",
                  __LINE__, "NULL != pDbgLog");
    Emit(def, 1, line);
    return def;
  }
  g_channel.store(found);
  return found;
}

void SetOutlanderDebugLookup(VUDO_util::TEDebugInterface* (*lookup)(const char* name)) {
  g_lookup.store(lookup);
  g_channel.store(nullptr);
}

void OutlanderTrace(int level, const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  const std::string text = Format(fmt, args);
  va_end(args);
  Emit(GetOutlanderDebugInterface(), level, text);
}

void OutlanderDumpToDefault(const AsnType* value) {
  VUDO_util::TEDebugInterface* def = VUDO_util::GetDefaultDebugInterface();
  VUDO_util::AsnTrace(value, def, 3);
  OutlanderLineObserver o = g_observer.load();
  if (o == nullptr) return;
  // The observer sees the line as the dump writes it.
  o(def->GetName().c_str(), 3, value != nullptr ? std::string(value->typeName()) + "\n" + VUDO_util::toString(*value)
                                                : std::string("ASN is NULL"));
}

void SetOutlanderLineObserver(OutlanderLineObserver observer) { g_observer.store(observer); }

int ConvertPortStatus(int ifStatus) {
  switch (ifStatus) {
    case 1:
      return 1;
    case 2:
    case 7:
      return 0;
    default:
      return 2;
  }
}

std::string MakePortStrUID(int neId, int ifIndex) {
  char buf[100] = {0};
  if (snprintf_s(buf, sizeof(buf), sizeof(buf) - 1, "NE=%d,LP=||%d|", neId, ifIndex) < 0)
    VUDO_util::TETrace("snprintf_s failed at line 22");
  return buf;
}

std::string AsnOctsToString(const AsnOcts& octs) {
  if (octs.Len() == 0) return std::string();
  return std::string(octs.data(), octs.Len());
}

uint32_t CheckReadCaller(ZetoGnlTask* task, const char* what) {
  const uint32_t rc =
      ns_satchel::AsRightCheckRefusal(ns_satchel::CheckRequestCaller(task, ns_satchel::CallerNeed::kToken));
  if (rc != 0) OutlanderTrace(1, "%s refused: no valid token (0x%x)", what, rc);
  return rc;
}

int32_t ManagedNEsOfCaller(ZetoGnlTask* task, const char* what, const std::set<uint64_t>& nes,
                           std::set<uint64_t>& managed) {
  const int32_t rc =
      ns_satchel::ManagedNEsOf(ns_satchel::CallerOf(task != nullptr ? task->GetCurReqMsg() : nullptr), nes, managed);
  if (rc != 0) OutlanderTrace(1, "%s: the caller's managed NEs cannot be read (0x%x)", what, static_cast<unsigned>(rc));
  return rc;
}
