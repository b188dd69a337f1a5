#pragma once
// The fibre table's columns as the fibre cache reads them, and the raw
// drivers' reading of one such row: the baseline the start-up and cache-load
// benchmarks compare with.
#include <libpq-fe.h>
#include <sqlite3.h>

#include <cstdint>
#include <cstdlib>
#include <string>

namespace tolva_bench {

constexpr const char* kFibreColumns =
    "cID, cEmsFiberID, cANE, cAONE, cAShelf, cASlot, cASubSlot, cAPort, cACliName, cZNE, cZONE, cZShelf, cZSlot, "
    "cZSubSlot, cZPort, cZCliName, cLevel, cEms, cDirection, cLength, cWane, cType, cMediumType, cName, cBuildUser, "
    "cMaintainUser, cBuildtime, cState, cMemo, cUserLabel, cUserMarker, cOwner, cUniqueID, cPortState, "
    "cReserveStatus, cAONEName, cANEName, cASlotName, cAPortName, cZONEName, cZNEName, cZSlotName, "
    "cZPortName, cSpeed, cWeight, cRatio, cMaintainState, cAFDN, cZFDN, cDelayTime, cDN, cFailureRate, cMttr";
constexpr int kFibreColumnCount = 53;
// Kinds of the 53 columns: i integer, d real, s text.
constexpr const char* kFibreKinds = "iiiiiiiisiiiiiiisiiiddiisssiisssssiissssssssisiissidi";

// Every column of the current row read by its kind (texts copied), summed so
// that nothing is optimised away.
inline int64_t ReadFibreRow(sqlite3_stmt* st) {
  int64_t sum = 0;
  for (int c = 0; c < kFibreColumnCount; ++c) {
    if (kFibreKinds[c] == 'i') {
      sum += sqlite3_column_int64(st, c);
    } else if (kFibreKinds[c] == 'd') {
      sum += static_cast<int64_t>(sqlite3_column_double(st, c));
    } else {
      const unsigned char* t = sqlite3_column_text(st, c);
      sum += static_cast<int64_t>(
          std::string(t != nullptr ? reinterpret_cast<const char*>(t) : "", sqlite3_column_bytes(st, c)).size());
    }
  }
  return sum;
}

inline int64_t ReadFibreRow(const PGresult* r, int row) {
  int64_t sum = 0;
  for (int c = 0; c < kFibreColumnCount; ++c) {
    const char* v = PQgetvalue(r, row, c);
    if (kFibreKinds[c] == 'i')
      sum += strtoll(v, nullptr, 10);
    else if (kFibreKinds[c] == 'd')
      sum += static_cast<int64_t>(strtod(v, nullptr));
    else
      sum += static_cast<int64_t>(std::string(v, PQgetlength(r, row, c)).size());
  }
  return sum;
}

}  // namespace tolva_bench
