// The framework's coding of request and response objects, on the ASN.1 runtime.
#include "AsnCodec.h"
#include "AsnType.h"
#include "ZetoTaskCreator.h"

namespace {
// Largest response the framework encodes.
constexpr long kMaxBody = 64L * 1024 * 1024;

int Decode(AsnType* obj, const uint8_t* data, size_t len) {
  try {
    return AsnDecode(*obj, reinterpret_cast<const char*>(data), static_cast<long>(len)) != 0 ? 0 : 1;
  } catch (...) {
    return 1;
  }
}

int Encode(AsnType* obj, std::string& out) {
  try {
    return AsnEncode(*obj, out, kMaxBody) != 0 ? 0 : 1;
  } catch (...) {
    return 1;
  }
}

void Destroy(AsnType* obj) { delete obj; }

const ZetoAsnCodec kCodec = {&Decode, &Encode, &Destroy};

struct Install {
  Install() { ZetoSetAsnCodec(&kCodec); }
} g_install;
}  // namespace
