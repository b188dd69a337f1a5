/*
 * Serves the subrack command through a constant table, listed whole or searched by code. Both
 * functions return pointers into that table, which callers must not free.
 */
#include "QInventorySubrackCommands.h"

#include <algorithm>

#include "qinventorysubrack.h"

namespace qinventorysubrack {

namespace {

// Added rows must keep the codes ascending, since the lookup is a binary search.
const QInventorySubrackCommand kCommands[] = {
    {11538423, &QAsnGetSubRackInfoReq::Create, &QAsnGetSubRackInfoRsp::Create, 1},  // 0xb00ff7
};
const size_t kCommandCount = sizeof(kCommands) / sizeof(kCommands[0]);

}  // namespace

const QInventorySubrackCommand* QInventorySubrackCommands(size_t* count) {
  if (count) *count = kCommandCount;
  return kCommands;
}

const QInventorySubrackCommand* FindQInventorySubrackCommand(unsigned long code) {
  const QInventorySubrackCommand* end = kCommands + kCommandCount;
  const QInventorySubrackCommand* it = std::lower_bound(
      kCommands, end, code, [](const QInventorySubrackCommand& c, unsigned long k) { return c.code < k; });
  return it != end && it->code == code ? it : nullptr;
}

}  // namespace qinventorysubrack
