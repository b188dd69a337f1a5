#pragma once
// The foreign-NE table (MCDB..tbl_ThirdNeDev): NEs of other vendors by NE id,
// with their device type, IP address and name. CThirdNeDBAccess is the only
// way into it; every operation opens its own sessions, returns 0 or
// OUTLANDER_ERR_DB, and logs a failing statement's context as a warning.

#include <list>
#include <string>
#include <vector>

class AsnEmsIfUpdateDevReq;

struct ThirdNeDevInfo {
  int iDevID = 0;
  int iDevType = 0;
  std::string strDevIPAddress;
  std::string strDevName;
  // Not filled or read by the table's operations.
  std::string strReserve1;
  std::string strReserve2;
};

class CThirdNeDBAccess {
 public:
  // One row: the single-row insert; two or more: one array-bound insert; none:
  // nothing. Stored ids are left to the table's unique key.
  static long InsertDevToDB(const std::list<ThirdNeDevInfo>& devs);
  // Address and/or name of one NE; neither given runs nothing.
  static long UpdateDevFromDB(const AsnEmsIfUpdateDevReq* req);
  // Rows of the ids (100 or more through a temporary id table).
  static long DeleteDevFromDB(const std::list<int>& ids);
  // The first row of an address into `dev` (untouched when there is none).
  static long SelectDevFromDB(const std::string& ip, ThirdNeDevInfo& dev);
  // Every row, in cursor order; empty on failure.
  static void SelectDevFromDB(std::list<ThirdNeDevInfo>& devs);
  // Rows of the ids (every row for none) appended to `devs`.
  static long SelectNEInstFromDB(const std::vector<int>& ids, std::list<ThirdNeDevInfo>& devs);

  // Start-up synchronisation with the resource service (the store of
  // equipment and NEs), run in this order: foreign NEs of the store that the
  // table lacks are inserted (type 256 version 2, and version 1 while no
  // router management service is deployed); rows whose NE left the store
  // (reported in `lstDevDelete`) or is no longer of type 256 are deleted;
  // address and name of every row are refreshed from the store by one joined
  // update. Each returns 0 or OUTLANDER_ERR_DB (a store query or a table step
  // failed).
  static long InsertDevFromEAMDB();
  static long DeleteDevFromEAMDB(std::list<int>& lstDevDelete);
  static long UpdateDevFromEAMDB();

  // The table's create statement (also run by tolva-dbinit); 0 or
  // OUTLANDER_ERR_DB.
  static long CreateTable();
};
