#include "RelaywickCommands.h"

namespace relaywick_msg {
namespace {

struct NONE;
template <class T>
constexpr Factory RspFactory() {
  return &Make<T>;
}
template <>
constexpr Factory RspFactory<NONE>() {
  return nullptr;
}

#define RELAYWICK_ROW(code, tm, Req, Rsp, Handler) {code, tm, &Make<Req>, RspFactory<Rsp>()},
const Command kCommands[] = {RELAYWICK_COMMANDS(RELAYWICK_ROW)};
#undef RELAYWICK_ROW

}  // namespace

const Command* Commands(size_t& count) {
  count = sizeof(kCommands) / sizeof(kCommands[0]);
  return kCommands;
}

const Command* FindCommand(unsigned code) {
  for (const Command& c : kCommands)
    if (c.code == code) return &c;
  return nullptr;
}

}  // namespace relaywick_msg
