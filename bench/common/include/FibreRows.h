#pragma once
// The fibre table's columns as the fibre cache reads them, and the raw
// drivers' reading of one such row: the baseline the start-up and cache-load
// benchmarks compare with.
#include <libpq-fe.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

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

// The raw read done the way the fibre cache loads: the id span cut into
// `ranges` (" where ..." clauses, or one empty clause for the whole table),
// each range read on a thread and connection of its own, all at once, rows
// decoded as they come. Returns the rows read; `secs` is from the first start
// to the last end.

// The lowest and highest fibre id of `table`, which the load cuts into its
// ranges; false with the driver's message in `error`.
inline bool FibreIdSpan(const std::string& file, const std::string& table, int64_t& lo, int64_t& hi,
                        std::string& error) {
  sqlite3* db = nullptr;
  sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  sqlite3_stmt* st = nullptr;
  const std::string sql = "select min(cID), max(cID) from " + table;
  const bool ok = sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW;
  if (ok) {
    lo = sqlite3_column_int64(st, 0);
    hi = sqlite3_column_int64(st, 1);
  } else {
    error = sqlite3_errmsg(db);
  }
  sqlite3_finalize(st);
  sqlite3_close(db);
  return ok;
}

inline bool FibreIdSpan(PGconn* c, const std::string& table, int64_t& lo, int64_t& hi, std::string& error) {
  PGresult* r = PQexec(c, ("select min(cID), max(cID) from " + table).c_str());
  const bool ok = PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) == 1;
  if (ok) {
    lo = std::atoll(PQgetvalue(r, 0, 0));
    hi = std::atoll(PQgetvalue(r, 0, 1));
  } else {
    error = PQresultErrorMessage(r);
  }
  PQclear(r);
  return ok;
}

// Runs read(p, sum, count) for every range p on a thread of its own.
template <typename Read>
int64_t SideBySide(size_t parts, Read read, double& secs) {
  std::vector<int64_t> counts(parts, 0), sums(parts, 0);
  const auto t0 = std::chrono::steady_clock::now();
  std::vector<std::thread> readers;
  for (size_t p = 0; p < parts; ++p) readers.emplace_back([&, p] { read(p, sums[p], counts[p]); });
  for (std::thread& t : readers) t.join();
  secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  int64_t rows = 0, sum = 0;
  for (size_t p = 0; p < parts; ++p) rows += counts[p], sum += sums[p];
  volatile int64_t keep = sum;
  (void)keep;
  return rows;
}

// Opens each connection SQLITE_OPEN_NOMUTEX (each is used by one thread), as
// the load's sessions are.
inline int64_t ReadSideBySide(const std::string& file, const std::string& table,
                              const std::vector<std::string>& ranges, double& secs) {
  return SideBySide(
      ranges.size(),
      [&](size_t p, int64_t& sum, int64_t& count) {
        sqlite3* db = nullptr;
        sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
        sqlite3_stmt* st = nullptr;
        const std::string sql = std::string("select ") + kFibreColumns + " from " + table + ranges[p] + " order by cID";
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK) {
          while (sqlite3_step(st) == SQLITE_ROW) {
            sum += ReadFibreRow(st);
            ++count;
          }
        }
        sqlite3_finalize(st);
        sqlite3_close(db);
      },
      secs);
}

// PostgreSQL: one connection per range, made before the clock as the load's
// sessions are, each query in single-row mode.
inline int64_t ReadSideBySide(const std::vector<PGconn*>& conns, const std::string& table,
                              const std::vector<std::string>& ranges, double& secs) {
  return SideBySide(
      std::min(ranges.size(), conns.size()),
      [&](size_t p, int64_t& sum, int64_t& count) {
        const std::string sql = std::string("select ") + kFibreColumns + " from " + table + ranges[p] + " order by cID";
        if (PQsendQuery(conns[p], sql.c_str()) != 1) return;
        PQsetSingleRowMode(conns[p]);
        while (PGresult* r = PQgetResult(conns[p])) {
          if (PQresultStatus(r) == PGRES_SINGLE_TUPLE) {
            sum += ReadFibreRow(r, 0);
            ++count;
          }
          PQclear(r);
        }
      },
      secs);
}

}  // namespace tolva_bench
