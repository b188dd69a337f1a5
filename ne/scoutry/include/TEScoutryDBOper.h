#pragma once
// The detected-NE table and the parameter table "tbl_scoutry_para" of MCDB.
// Every operation returns 0, or SCOUTRY_ERR_DB on a database failure (the
// output left as it was). Only NEDectDataMgr calls it, under its cache lock
// for the writes and the record queries; the parameter reads may run on
// several threads at once.

#include <cstdint>
#include <list>
#include <vector>

#include "ScoutryRecords.h"

class TEScoutryDBOper {
 public:
  // Creates both tables when missing (start-up and tolva-dbinit).
  static int32_t CreateTables();

  int32_t AddNE(const TransNERecord& record);
  int32_t UpdateNEData(const TransNERecord& record);
  // An empty list runs nothing.
  int32_t DelNE(const std::vector<uint64_t>& serials);
  // Clears the NE id of the records carrying neId; phyID is the physical id of
  // the first of them. SCOUTRY_ERR_DB also when no record carries it.
  int32_t ResetNeID(uint64_t neId, uint64_t& foundNeId, uint64_t& phyID);
  // An empty table answers 0 with both enable flags false and marks the row
  // missing, so that the next UpdatePara inserts it.
  int32_t LoadPara(TEUserPara& para);
  // Refuses (-1, nothing written) a password over SCOUTRY_MAX_PASSWD
  // characters or one the cipher cannot encipher.
  int32_t UpdatePara(const TEUserPara& para);
  int32_t FilterNE(const TENEFilter& filter, std::list<TransNERecord>& out);
  int32_t LoadNEData(std::list<TransNERecord>& out);

  // The statement FilterNE runs for a filter: 3k + v.
  static int FilterBranch(const TENEFilter& filter);
  // The row is missing (the last read found none and no write followed).
  static bool NeedInsertPara();

  // Password protection at rest (install cipher, algorithm 19). Encrypt
  // refuses (false, empty output) a text over SCOUTRY_MAX_PASSWD characters
  // and a cipher failure; an empty text gives an empty cipher text.
  static bool EncryptPasswd(const std::string& plain, std::string& cipher);
  static bool DecryptPasswd(const std::string& cipher, std::string& plain);
};
