#include "qxthreadinfo.h"

#include <cstdio>

#include "ZetoMessage.h"
#include "lyrexadapter_module.h"

namespace LyrexAdapter {

namespace {
std::string Hex(uint64_t v) {
  char b[32];
  std::snprintf(b, sizeof b, "%#llx", static_cast<unsigned long long>(v));
  return b;
}
}  // namespace

bool IsThreadInfoMode() { return g_nMsgHandleMode == 0; }

std::string MessageClassName(const TEMessage* message) {
  if (message == nullptr) return "";
  const ZetoAdapterRuntimeClass* c = message->GetRuntimeClass();
  return c != nullptr && c->m_lpszClassName != nullptr ? c->m_lpszClassName : "";
}

std::unique_ptr<TEEmsThreadInfoGuard> QxThreadInfo(const std::string& srcClass, uint64_t logicNe, uint16_t code,
                                                   uint64_t serial, size_t size, bool report) {
  if (!IsThreadInfoMode()) return nullptr;
  VUDO_EMSUTIL_AGENT::Info info = {{"SrcMessaage", srcClass},
                                   {"NeId", Hex(logicNe)},
                                   {"CommandKey", Hex(code)},
                                   {"Serial", Hex(serial)},
                                   {"Size", std::to_string(size)}};
  if (report) info["Report"] = "0";
  return std::unique_ptr<TEEmsThreadInfoGuard>(new TEEmsThreadInfoGuard(info));
}

}  // namespace LyrexAdapter
