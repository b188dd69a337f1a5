#include "qxthreadinfo.h"

#include <charconv>

#include "ZetoMessage.h"
#include "lyrexadapter_module.h"

namespace LyrexAdapter {

namespace {
// printf's "%#lx": "0x" and lower-case digits, plain "0" for zero.
void AppendAltHex(std::string& out, uint64_t v) {
  if (v == 0) {
    out.push_back('0');
    return;
  }
  char digits[2 + 2 * sizeof v] = {'0', 'x'};
  const auto end = std::to_chars(digits + 2, digits + sizeof digits, v, 16).ptr;
  out.append(digits, end);
}

std::string Hex(uint64_t v) {
  std::string text;
  AppendAltHex(text, v);
  return text;
}
}  // namespace

bool IsThreadInfoMode() { return g_nMsgHandleMode == 0; }

void Qx5ResponseText(std::string& text, const void* src, const std::string& srcClass, unsigned code,
                     unsigned long serial) {
  text.assign("HandleQx5RspMessage src:");
  if (src == nullptr)
    text += "(nil)";  // printf's "%p" of null
  else
    AppendAltHex(text, reinterpret_cast<uintptr_t>(src));
  text += ' ';
  text += srcClass;
  text += " cmd:";
  AppendAltHex(text, code);
  text += " sn:";
  AppendAltHex(text, serial);
}

std::string MessageClassName(const TEMessage* message) {
  if (message == nullptr) return "";
  const ZetoAdapterRuntimeClass* c = message->GetRuntimeClass();
  return c != nullptr && c->m_lpszClassName != nullptr ? c->m_lpszClassName : "";
}

void AnswerSource(TEMessage* src, int rc) {
  if (src == nullptr) return;
  src->SetType(TEMessage::RESPONSE);
  if (auto* a = dynamic_cast<ZetoAsn1Message*>(src)) a->Finish(rc);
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
