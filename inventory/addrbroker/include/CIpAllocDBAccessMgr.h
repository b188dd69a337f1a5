#pragma once
// The only part of the IP allocation module that talks to the database: one
// statement (or one per record, batch or view) per operation on the range,
// cursor and used-address tables of "MCDB" and the NE managers' view registry
// of "InventoryDB". The object borrows a session of its caller and keeps
// nothing else; statements take effect one by one, except the batches of
// one InsertIPInfo2DB, which are one transaction (all rows or none; inside a
// caller's transaction they join it).
//
// Named statements run from the catalogue (sql/addrbroker.xml) while the
// statement switch is on (IsEnableXDAOCode); with it off the operations that
// have an SQL text of their own run that text (values escaped), the
// statements without one still run by name, and the writes that exist only
// as named statements store nothing and return IPALLOC_ERR_STATEMENTS_OFF.
//
// 0 is success; IPALLOC_ERR_DB a missing session or a failed statement,
// unless an operation says it returns the data-access code.

#include <cstdint>
#include <list>
#include <map>
#include <string>
#include <vector>

#include "CProcID.h"
#include "IpAllocRecords.h"

namespace dao {
class CSqlSession;
}

class CIpAllocDBAccessMgr {
 public:
  explicit CIpAllocDBAccessMgr(dao::CSqlSession* session) : m_pSqlSession(session) {}

  // Ranges ("MCDB" "nw_IPRangeInfo").
  uint32_t InsertIPRange2DB(const CIPRangeDtlInfo& range);
  uint32_t GetMaxRangeIdx(unsigned& maxId);
  uint32_t GetIDByIPRange(const CIPRangeDtlInfo& range, unsigned& rangeId);
  uint32_t GetIPRangeByID(unsigned rangeId, unsigned& startIp, unsigned& endIp);
  uint32_t GetIPRangesbyCondition(const std::string& condition, std::vector<CIPRangeDtlInfo>& ranges);
  uint32_t GetIPRangesByAllocType(std::vector<CIPRangeDtlInfo>& ranges, unsigned kind);
  uint32_t GetAllIPRanges(std::vector<CIPRangeDtlInfo>& ranges);
  uint32_t UpdateIPRangeByRangeID(const CIPRangeDtlInfo& range);
  uint32_t DeleteIPRangeByID(unsigned rangeId);

  // Allocation cursors ("MCDB" "nw_MaxAllocIP").
  uint32_t GetMaxAllocIp(std::map<unsigned, unsigned>& cursors);
  uint32_t GetMaxAllocIpByCondition(const std::string& condition, std::map<unsigned, unsigned>& cursors);
  uint32_t GetMaxAllocIpByRangeID(unsigned rangeId, std::map<unsigned, unsigned>& cursors);
  uint32_t UpdateMaxAllocIpByRangeID(unsigned rangeId, unsigned maxAllocIp);
  // The data-access code.
  int64_t InsertMaxAllocIp(const std::map<unsigned, unsigned>& cursors);
  uint32_t ClearMaxAllocIp();
  uint32_t DeleteMaxIpByID(unsigned rangeId);

  // NE-manager registry ("InventoryDB" "tbl_RegInventoryView") and views.
  uint32_t GetRegNeMgrInfo(std::map<CProcID, std::vector<std::string>>& views);
  uint32_t GetUsedIPFromNeMgrView(unsigned startIp, unsigned endIp, const std::vector<std::string>& viewNames,
                                  std::map<int, std::vector<CAllocIPInfo>>& usedByNe);

  // Used addresses ("MCDB" "nw_usedIPInfo"): reads.
  uint32_t GetIPInfobyCondition(const std::string& condition, std::vector<CAllocIPInfo>& records);
  uint32_t GetIPInfobyIP(unsigned ip, std::vector<CAllocIPInfo>& records);
  uint32_t GetIPInfobyFdnAndUsage(const CAllocIPInfo& record, std::vector<CAllocIPInfo>& records);
  uint32_t GetIPInfobyRangeID(int rangeId, std::vector<CAllocIPInfo>& records);
  uint32_t GetUsedLSRIDByNeID(const unsigned& neId, std::vector<CAllocIPInfo>& records);
  uint32_t GetUsedLinkIPByPortFDN(const std::string& portFdn, std::vector<CAllocIPInfo>& records);
  uint32_t GetConflictIPInfo(std::vector<CAllocIPInfo>& records);
  uint32_t GetUsedIPByRangeID(int rangeId, unsigned startIp, unsigned endIp, std::list<unsigned>& ips);
  uint32_t GetRangeOccupyIPNum(std::map<int, int>& counts);
  uint32_t CheckIPExistByRangeID(unsigned rangeId, bool& exists);
  uint32_t GetNullFDNDevID(std::map<int, std::vector<int>>& neIdsByRange);
  // 0 when no other port holds the address, IPALLOC_ERR_IP_USED when one does.
  uint32_t CheckIpUseStatus(const std::string& portFdn, unsigned ip);

  // Used addresses: writes.
  uint32_t InsertIPInfo2DB(const std::vector<CAllocIPInfo>& records);
  // The data-access code.
  int64_t UpdateIPByIPAndUsage(const CAllocIPInfo& record);
  int64_t UpdateIPByIPAndState(const std::vector<CAllocIPInfo>& records);
  int64_t UpdateIPByFdnAndType(const CAllocIPInfo& record);
  int64_t UpdateIPByFdnAndUsage(const std::vector<CAllocIPInfo>& records);
  uint32_t UpdateUsedIPOwner(const CIPRangeDtlInfo& range);

  // Used addresses: deletes (conditions without " where ").
  uint32_t DelIPInfobyCondition(const std::string& condition);
  uint32_t DeleteIP(const CAllocIPInfo& record);
  uint32_t DeleteIPByDevID(int neId, int rangeId);
  uint32_t DeleteIPByRangeID(int rangeId);
  uint32_t DeleteIPByIpConf(int ipConf, const std::string& extra);
  uint32_t DeleteIPByIpFDN(const std::string& portFdn);
  uint32_t DeleteIPByCondition(const std::string& condition);
  int64_t DeleteUsedNEIP(const std::vector<CAllocIPInfo>& records);
  int64_t DeleteUsedLtpIP(const std::vector<CAllocIPInfo>& records);

  // Records per batch statement of InsertIPInfo2DB.
  static constexpr size_t kInsertBatch = 300;

  // The SQL texts the operations build (for their logs and the text mode).
  static std::string RangeTable();
  static std::string UsedTable();
  static std::string MaxTable();
  static std::string RegViewTable();
  static std::string InsertRangeText(const CIPRangeDtlInfo& range);

 private:
  dao::CSqlSession* m_pSqlSession;
};
