#pragma once
// The create-fibre request (11534909) of the tests and benches: `count`
// fibres of type 310 between NEs 3145729 and 3145730, fibre i (from `first`)
// with id firstId + i on port i of board 1 at both ends ("STM<i>").

#include <string>
#include <utility>

#include "AsnFiberCreate.h"

namespace lwtest {

inline asnfiber::AsnCreateFibersReq CreateRequest(int first, int count, long long firstId) {
  constexpr unsigned long kNeA = 3145729, kNeB = 3145730;
  asnfiber::AsnCreateFibersReq req;
  req.missionID = 77;
  for (int i = first; i < first + count; ++i) {
    asnfiber::AsnCreateFiberReq* f = req.creatFiberReqList.Append();
    f->userID = 1;
    f->operateOn = 1;
    asnfiber::AsnFiber& fiber = *f->fiber;
    fiber.id = firstId + i;
    fiber.name = "F" + std::to_string(i);
    fiber.type = 310;
    fiber.dir = 1;
    fiber.stmLevel = -1;
    fiber.length = std::string("1.0");
    fiber.wane = std::string("0.5");
    for (auto [end, ne] : {std::make_pair(fiber.src.get(), kNeA), std::make_pair(fiber.dst.get(), kNeB)}) {
      end->neID = static_cast<long long>(ne);
      end->boardID = 1;
      end->portID = i;
      *end->cliName = "STM" + std::to_string(i);
    }
  }
  return req;
}

}  // namespace lwtest
