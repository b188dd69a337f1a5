#pragma once
// How many statements the calling thread has sent to its databases so far
// (each text run, a bulk load counted as one), for a caller that counts the
// reads a piece of work makes.

#include <cstdint>

namespace dao {

uint64_t StatementsRunOnThread();

}  // namespace dao
