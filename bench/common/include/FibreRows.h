#pragma once
// The fibre table's columns as the fibre cache reads them, and the raw
// drivers' reading of such rows: the baselines the start-up and cache-load
// benchmarks compare with (cells only; cells into fibre records as the cache
// load makes them, on one connection; id ranges side by side).
#include <libpq-fe.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "UtilMibLinkweave.h"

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

// The id span lo..hi cut as an earlier form of the cache load read it side
// by side: up to four ranges of about equal span (as the machine's cores
// allow), the first and last open towards their end, as " where ..."
// clauses; one empty clause (the whole table) when the span is below 200000.
inline std::vector<std::string> FibreIdRanges(int64_t lo, int64_t hi) {
  constexpr int64_t kLeastSpan = 200000;
  const int64_t parts = std::min<int64_t>(4, std::max(1u, std::thread::hardware_concurrency()));
  if (parts < 2 || hi - lo < kLeastSpan) return {std::string()};
  std::vector<std::string> out;
  const int64_t span = hi - lo + 1;
  for (int64_t p = 0; p < parts; ++p) {
    std::string c;
    if (p > 0) c = "cID >= " + std::to_string(lo + span * p / parts);
    if (p + 1 < parts)
      c += std::string(c.empty() ? "" : " and ") + "cID < " + std::to_string(lo + span * (p + 1) / parts);
    out.push_back(" where " + c);
  }
  return out;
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
inline int64_t ReadSideBySide(const std::string& file, const std::string& table, const std::vector<std::string>& ranges,
                              double& secs) {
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

// The cells of one row (kFibreColumns, in order) into a fibre record, each
// member as the cache's row reader sets it (texts copied, the end names of
// the row kept as they are).
template <class Cells>
void FillFibreRecord(const Cells& c, ns_utilmib::TELinkweave& f) {
  f.m_iFiberID = static_cast<int>(c.I(0));
  f.m_iEmsFiberID = static_cast<int>(c.I(1));
  f.m_llSrcNeID = c.I(2);
  f.m_llSrcOneID = c.I(3);
  f.m_iSrcShelfID = static_cast<int>(c.I(4));
  f.m_llSrcSlotID = c.I(5);
  f.m_iSrcSubSlotID = static_cast<int>(c.I(6));
  f.m_llSrcPortID = c.I(7);
  c.S(8, f.m_strSrcCliName);
  f.m_llSnkNeID = c.I(9);
  f.m_llSnkOneID = c.I(10);
  f.m_iSnkShelfID = static_cast<int>(c.I(11));
  f.m_llSnkSlotID = c.I(12);
  f.m_iSnkSubSlotID = static_cast<int>(c.I(13));
  f.m_llSnkPortID = c.I(14);
  c.S(15, f.m_strSnkCliName);
  f.m_iLevel = static_cast<int>(c.I(16));
  f.m_iEms = 0;  // column 17 is not read back
  f.m_ucDirection = static_cast<unsigned char>(c.I(18));
  f.m_dLength = c.D(19);
  f.m_fWane = static_cast<float>(c.D(20));
  f.m_usType = static_cast<unsigned short>(c.I(21));
  f.m_ucMediumType = static_cast<unsigned char>(c.I(22));
  c.S(23, f.m_strName);
  c.S(24, f.m_strBuildUser);
  c.S(25, f.m_strMaintainUser);
  f.m_llBuildTime = c.I(26);
  f.m_ucState = static_cast<unsigned char>(c.I(27));
  c.S(28, f.m_strMemo);
  c.S(29, f.m_strUserLabel);
  c.S(30, f.m_strUserMarker);
  c.S(31, f.m_strOwner);
  c.S(32, f.m_strUniqueID);
  f.m_iPortState = static_cast<int>(c.I(33));
  f.m_usReserveStatus = static_cast<unsigned short>(c.I(34));
  c.S(35, f.m_strSrcOneName);
  c.S(36, f.m_strSrcNeName);
  c.S(37, f.m_strSrcSlotName);
  c.S(38, f.m_strSrcPortName);
  c.S(39, f.m_strSnkOneName);
  c.S(40, f.m_strSnkNeName);
  c.S(41, f.m_strSnkSlotName);
  c.S(42, f.m_strSnkPortName);
  c.S(43, f.m_strSpeed);
  f.m_iWeight = static_cast<int>(c.I(44));
  c.S(45, f.m_strRatio);
  f.m_iMaintainState = static_cast<int>(c.I(46));
  c.S(47, f.m_strSrcFDN);
  c.S(48, f.m_strSnkFDN);
  f.m_llDelayTime = c.I(49);
  c.S(50, f.m_strDN);
  f.m_fFailureRate = static_cast<float>(c.D(51));
  f.m_iMttr = static_cast<int>(c.I(52));
}

struct SqliteCells {
  sqlite3_stmt* st;
  int64_t I(int c) const { return sqlite3_column_int64(st, c); }
  double D(int c) const { return sqlite3_column_double(st, c); }
  void S(int c, std::string& out) const {
    const unsigned char* t = sqlite3_column_text(st, c);
    out.assign(t != nullptr ? reinterpret_cast<const char*>(t) : "", static_cast<size_t>(sqlite3_column_bytes(st, c)));
  }
};

struct PgCells {
  const PGresult* r;
  int row;
  int64_t I(int c) const { return std::strtoll(PQgetvalue(r, row, c), nullptr, 10); }
  double D(int c) const { return std::strtod(PQgetvalue(r, row, c), nullptr); }
  void S(int c, std::string& out) const {
    out.assign(PQgetvalue(r, row, c), static_cast<size_t>(PQgetlength(r, row, c)));
  }
};

// The records of a raw read, freed when it goes.
struct FibreRecords {
  std::vector<ns_utilmib::TELinkweave*> records;
  FibreRecords() = default;
  FibreRecords(const FibreRecords&) = delete;
  FibreRecords& operator=(const FibreRecords&) = delete;
  ~FibreRecords() { Clear(); }
  void Clear() {
    for (ns_utilmib::TELinkweave* f : records) delete f;
    records.clear();
  }
};

// The raw read done the way the cache load reads: one connection opened
// SQLITE_OPEN_NOMUTEX, one select in id order, every row decoded into a fibre
// record of its own as it comes. The rows read; "" in `error` unless it failed.
inline int64_t ReadFibreRecords(const std::string& file, const std::string& table, FibreRecords& out,
                                std::string& error) {
  sqlite3* db = nullptr;
  sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
  sqlite3_stmt* st = nullptr;
  const std::string sql = std::string("select ") + kFibreColumns + " from " + table + " order by cID";
  int64_t rows = 0;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) {
    error = sqlite3_errmsg(db);
  } else {
    const SqliteCells cells{st};
    while (sqlite3_step(st) == SQLITE_ROW) {
      out.records.push_back(new ns_utilmib::TELinkweave());
      FillFibreRecord(cells, *out.records.back());
      ++rows;
    }
  }
  sqlite3_finalize(st);
  sqlite3_close(db);
  return rows;
}

// PostgreSQL: on the connection given (made before, as the load's session
// is), one select in single-row mode, each row decoded into its record.
inline int64_t ReadFibreRecords(PGconn* conn, const std::string& table, FibreRecords& out, std::string& error) {
  const std::string sql = std::string("select ") + kFibreColumns + " from " + table + " order by cID";
  if (PQsendQuery(conn, sql.c_str()) != 1) {
    error = PQerrorMessage(conn);
    return 0;
  }
  PQsetSingleRowMode(conn);
  int64_t rows = 0;
  while (PGresult* r = PQgetResult(conn)) {
    if (PQresultStatus(r) == PGRES_SINGLE_TUPLE) {
      out.records.push_back(new ns_utilmib::TELinkweave());
      FillFibreRecord(PgCells{r, 0}, *out.records.back());
      ++rows;
    } else if (PQresultStatus(r) != PGRES_TUPLES_OK) {
      error = PQresultErrorMessage(r);
    }
    PQclear(r);
  }
  return rows;
}

}  // namespace tolva_bench
