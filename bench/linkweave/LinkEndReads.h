#pragma once
// What a plain program asks about each end of a new link before it stores
// it, the way the inventory process asks: the end's board from the NE's
// manager (the board query 0x2122ff with the NE, slot and port name, sent
// through the NE proxy over the message transport, which finds the owner
// first), and the end's port row with its board check in one read through
// the raw driver (sqlite3 / libpq), on the caller's connection.
#include <libpq-fe.h>
#include <sqlite3.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "NEPMultiNECmd.h"
#include "qcommon.h"
#include "qinventorycp.h"

namespace lwbench {

constexpr unsigned long kBoardQuery = 0x2122ff;

// The board in `slot` of NE `ne` as the NE's manager answers it; false with
// the reason when no answer names it.
inline bool AskBoard(unsigned long ne, int slot, const std::string& portName, std::string& why) {
  qinventorycp::QAsnGetCPDomainInfoReq req;
  req.userID = 0;
  qcommon::QAsnCPIndex* index = req.cpIndexList.Append();
  index->oneID = 0;
  index->neID = static_cast<long>(ne);
  index->slotID = slot;
  *index->strPortName.GetOrCreate() = portName;
  std::unique_ptr<NEP::CAsnMultiNECmd> cmd(NEP::CNEPHelper::New_MultiNECmdImpl(
      kBoardQuery, req, &qinventorycp::QAsnGetCPDomainInfoReq::cpIndexList,
      std::function<uint64_t(const qcommon::QAsnCPIndex&)>(
          [](const qcommon::QAsnCPIndex& i) { return static_cast<uint64_t>(i.neID.Value()); }),
      60));
  cmd->Send(nullptr);
  ZetoErrorCode err = 0;
  qinventorycp::QAsnGetCPDomainInfoRsp rsp;
  bool found = false;
  while (cmd->Receive(err, &rsp)) {
    if (err != 0 || rsp.result.Value() != 0) continue;
    for (const qinventorycp::QAsnCPDomainInfo& d : rsp.cpDomainInfoList)
      found = found || (d.cpIndex->neID.Value() == static_cast<long>(ne) && d.cpIndex->slotID.Value() == slot);
  }
  if (!found) why = "no board " + std::to_string(slot) + " of NE " + std::to_string(ne);
  return found;
}

// The port's row, joined as the inventory reads it, with its board's check.
inline std::string PortReadSql(bool numbered, const char* schema) {
  const std::string s = schema;
  return "select p.neID, p.shelfID, p.slotID, p.subSlotID, p.portID, p.cliName, p.portType, p.portLevel, p.name, "
         "p.useState, p.signalKind, p.fiberDir, p.fdn, p.status1, p.status2, p.ipAddr, p.ipMask, p.descr, "
         "p.waveLevel, p.regEnable, p.waves, coalesce(n.oneID, 0) from " +
         s + "tbl_HostPort p left join " + s +
         "tbl_HostNE n on n.neID = p.neID where p.neID = " + (numbered ? "$1" : "?") +
         " and p.slotID = " + (numbered ? "$2" : "?") + " and p.cliName = " + (numbered ? "$3" : "?") +
         " and exists (select 1 from " + s +
         "tbl_HostBoard b where b.neID = p.neID and b.slotID = p.slotID and b.subSlotID = -1)";
}

constexpr int kPortColumns = 22;

// Reads the port on a SQLite connection whose main database is the
// inventory's; the statement is prepared once and kept in `st`.
inline bool ReadPortSqlite(sqlite3* db, sqlite3_stmt*& st, unsigned long ne, int slot, const std::string& cli,
                           std::string& why) {
  if (st == nullptr && sqlite3_prepare_v3(db, PortReadSql(false, "").c_str(), -1, SQLITE_PREPARE_PERSISTENT, &st,
                                          nullptr) != SQLITE_OK) {
    why = sqlite3_errmsg(db);
    return false;
  }
  sqlite3_bind_int64(st, 1, static_cast<sqlite3_int64>(ne));
  sqlite3_bind_int(st, 2, slot);
  sqlite3_bind_text(st, 3, cli.data(), static_cast<int>(cli.size()), SQLITE_STATIC);
  int rows = 0;
  int rc = SQLITE_ROW;
  std::string text;
  while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
    ++rows;
    for (int c = 0; c < kPortColumns; ++c) {
      const unsigned char* v = sqlite3_column_text(st, c);
      if (v != nullptr) text.assign(reinterpret_cast<const char*>(v));
    }
  }
  sqlite3_reset(st);
  if (rc != SQLITE_DONE) {
    why = sqlite3_errmsg(db);
    return false;
  }
  if (rows == 0) why = "no port " + cli + " of NE " + std::to_string(ne);
  return rows > 0;
}

// The same on a PostgreSQL connection, prepared once as "lwport".
inline bool ReadPortPostgres(PGconn* conn, bool& prepared, unsigned long ne, int slot, const std::string& cli,
                             std::string& why) {
  if (!prepared) {
    PGresult* r = PQprepare(conn, "lwport", PortReadSql(true, "inventorydb.").c_str(), 0, nullptr);
    prepared = PQresultStatus(r) == PGRES_COMMAND_OK;
    if (!prepared) why = PQresultErrorMessage(r);
    PQclear(r);
    if (!prepared) return false;
  }
  const std::string neText = std::to_string(ne), slotText = std::to_string(slot);
  const char* params[3] = {neText.c_str(), slotText.c_str(), cli.c_str()};
  PGresult* r = PQexecPrepared(conn, "lwport", 3, params, nullptr, nullptr, 0);
  const bool ok = PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) > 0;
  std::string text;
  if (ok)
    for (int row = 0; row < PQntuples(r); ++row)
      for (int c = 0; c < kPortColumns; ++c) text.assign(PQgetvalue(r, row, c));
  else
    why = PQresultStatus(r) == PGRES_TUPLES_OK ? "no port " + cli + " of NE " + std::to_string(ne)
                                               : std::string(PQresultErrorMessage(r));
  PQclear(r);
  return ok;
}

}  // namespace lwbench
