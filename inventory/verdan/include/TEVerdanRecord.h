#pragma once
// The record of one network manager (NM) and the table access of
// "MCDB..tbl_Verdan".

#include <cstdint>
#include <string>
#include <vector>

#include "ReflClassInfor.h"

struct TEVerdanRecord {
  uint64_t m_NMID = 0;  // 1: this server
  uint16_t m_sType = 1873;
  std::string m_strName;
  std::string m_strMemo;
  bool m_isVerdan = false;   // the record of this server
  uint64_t m_ipAddress = 0;  // IPv4, first octet in bits 24..31
  std::string m_strOwner;
  std::string m_strUserLabel;
  std::string m_strMasterName;
  std::string m_strIpAddress;
  int32_t m_iMasterState = 2;
  std::string m_strSlaveName;
  std::string m_strSlaveIpAddress;
  int32_t m_iSlaveState = 2;
  std::string m_userName;
  std::string m_strCreateTime;

  // The reflection description "TEVerdanRecord": the sixteen fields in the
  // registration order m_NMID, m_sType, m_strName, m_strMemo, m_isVerdan,
  // m_ipAddress, m_strMasterName, m_strIpAddress, m_iMasterState,
  // m_strSlaveName, m_strSlaveIpAddress, m_iSlaveState, m_strOwner,
  // m_strUserLabel, m_userName, m_strCreateTime.
  static refl::CClassInfor* ReflInitClassInfor(refl::CClassInfor*& slot);
  static void ReflRegister(refl::CClassInfor& ci, refl::Enum::AccessSpecifierEnum access);
};

// Codes of the table access.
enum : uint32_t {
  VERDAN_ERR_DB_EXCEPTION = 0x42008244,
  // The data-access statements are switched off ("IsEnableXDAOCode" "0"):
  // writes store nothing and say so.
  VERDAN_ERR_STATEMENTS_OFF = 0x420082f1,
};

// The six table operations; no state. 0 or the data-access code.
class TEVerdanDBAccess {
 public:
  enum SqlOp { SQL_READ_ALL, SQL_READ_ONE, SQL_INSERT, SQL_UPDATE, SQL_DELETE };

  uint32_t GetAllNMFromDB(std::vector<TEVerdanRecord>& records);
  // The row of the id into the record; 0 and the record unchanged when none.
  uint32_t GetNMFromDB(TEVerdanRecord& record, uint64_t nmId);
  uint32_t InsertNM2DB(const TEVerdanRecord& record);
  // Name, memo, local flag, address, user label and owner.
  uint32_t UpdateNM2DB(const TEVerdanRecord& record);
  uint32_t DeleteNM2DB(uint64_t nmId);
  uint32_t DeleteNM2DB(const TEVerdanRecord& record);

  // The SQL text an operation stands for on a database kind ("MCDB.tbl_Verdan"
  // on kind 2, "MCDB..tbl_Verdan" otherwise), values escaped; traced and
  // quoted in failure lines.
  static std::string SqlText(SqlOp op, const TEVerdanRecord& record, int dbKind);
  static std::string TableName(int dbKind) { return dbKind == 2 ? "MCDB.tbl_Verdan" : "MCDB..tbl_Verdan"; }
  // Creates the table when it is missing.
  static uint32_t CreateTable();
};
