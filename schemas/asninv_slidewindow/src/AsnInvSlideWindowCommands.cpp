#include "AsnInvSlideWindowCommands.h"

#include <algorithm>

#include "asninv_slidewindow.h"

namespace asninv_slidewindow {

namespace {

const AsnInvSlideWindowCommand kCommands[] = {
    {11534655, &AsnDmfSlideTableQueryReq::Create, &AsnDmfSlideTableQueryResp::Create, 1},  // 0xb0013f
};
const size_t kCommandCount = sizeof(kCommands) / sizeof(kCommands[0]);

}  // namespace

const AsnInvSlideWindowCommand* AsnInvSlideWindowCommands(size_t* count) {
  if (count) *count = kCommandCount;
  return kCommands;
}

const AsnInvSlideWindowCommand* FindAsnInvSlideWindowCommand(unsigned long code) {
  const AsnInvSlideWindowCommand* end = kCommands + kCommandCount;
  const AsnInvSlideWindowCommand* it = std::lower_bound(
      kCommands, end, code, [](const AsnInvSlideWindowCommand& c, unsigned long k) { return c.code < k; });
  return it != end && it->code == code ? it : nullptr;
}

}  // namespace asninv_slidewindow
