#pragma once
// The netwright module ("netwright", module 3) of the management-centre
// process: SNMP local-port groups (4193219), locate names (1134596), the
// NE-IP to management-server and NAT address table (4193208, 4193209 and
// REST "/rest/mc/v1/getnatinfolist"), node and south addresses (11534351,
// 4193234) and user configuration (4193216, 4193247, 4193248), all on task
// manager 200.
#include <cstdint>
#include <map>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <vector>

#include "LightString.h"

namespace asn_frame {
class AsnQueryLocateNameRsp;
}

namespace NETWRIGHT {

// Results: a write or delete with the statement switch off; a replace
// request naming one range twice; 4193248 when an item was not changed.
constexpr int kErrNoStatements = 0x42000001;
constexpr int kErrDuplicateRange = 0x42000051;
constexpr int kErrUserCfgPartly = 0x4101F011;
constexpr int kErrBadRequest = 0x45312D1A;

// Object type and subtype of the rights of the address table and the user
// configuration (their rows of the shipped command table).
constexpr int kRightObjType = 201;
constexpr int kRightObjSubType = 320;

// ---- SNMP local-port groups -------------------------------------------------
class CSnmpPortMgr {
 public:
  // Created and initialised on first use.
  static CSnmpPortMgr* Instance();
  // Reads the range again and rebuilds the map from the table, as at process
  // start (tests).
  static void Reload();

  int init();
  int getPortRange(int& first, int& last);
  int getGroupsFromDB(std::vector<int>& groups, uint16_t procId, uint16_t procHandle);
  int writeGroupToDB(int group, uint16_t procId, uint16_t procHandle);
  int assignFromQueue(int& group, uint16_t procId, uint16_t procHandle);
  int assignFromDB(int& group, const std::vector<int>& stored, uint16_t procId, uint16_t procHandle);
  int reuse(int& group, uint16_t procId, uint16_t procHandle);
  // The answer of 4193219 for a sender: value 0 its own group, else a new one.
  int Request(long long value, uint16_t procId, uint16_t procHandle);

  int GroupCount() const { return m_groupCount; }
  bool IsUsed(int group);

 private:
  std::mutex m_lock;
  std::vector<bool> m_used;
  int m_groupCount = 0;
};

// ---- Locate names -----------------------------------------------------------
struct LocateNameRec {
  int procId = 0;
  int taskMgrId = 0;
  // Its characters in a block of the small-object pool.
  light_string name;
};

class CLocateNameDesc {
 public:
  // Created on first use, loading both tables.
  static CLocateNameDesc* Instance();
  void init();
  void getInfo(LocateNameRec& rec);
  int getInfo(asn_frame::AsnQueryLocateNameRsp* rsp);
  int getInfoFromDB(LocateNameRec& rec);

 private:
  std::shared_mutex m_lock;
  // Byte order of the names, a shorter name before its extensions.
  std::map<light_string, LocateNameRec> m_lstInfo;
  std::vector<int> m_lstExcludeProcID;
};

// ---- NE-IP to NMS-IP table ---------------------------------------------------
struct SDBIPTable {
  std::string strBeginNEIP, strEndNEIP, strNMSIP, strNATIP;
  bool operator==(const SDBIPTable& o) const {
    return strBeginNEIP == o.strBeginNEIP && strEndNEIP == o.strEndNEIP && strNMSIP == o.strNMSIP &&
           strNATIP == o.strNATIP;
  }
};

class CDBIPTableOpr {
 public:
  static CDBIPTableOpr* Instance();
  // 0 (the cache now holds the rows) or the database code.
  int SelectDBIPTable(std::vector<SDBIPTable>& rows);
  // Replaces the table in one transaction: 1 when nothing had to change, 0,
  // or the code of the failing step (the old table then stays).
  int UpdateDBIPTable(const std::vector<SDBIPTable>& rows);
  std::vector<SDBIPTable> Cache();

 private:
  // The delete and inserts of a replace in one transaction: 0 or the code.
  int ReplaceRows(const std::vector<SDBIPTable>& rows);
  // Held through a whole replace and while a read stores its rows; a read
  // stores what it read only when no replace committed meanwhile.
  std::mutex m_lock;
  uint64_t m_writeGen = 0;  // replaces committed
  std::vector<SDBIPTable> m_cache;
};

// NE address number of an IPv4 text (a.b.c.d gives a*2^24 + ... + d): 0 for
// null or a text starting "--", 0xFFFFFFFF for a text that is no address.
uint32_t NeIpNumber(const char* text);

}  // namespace NETWRIGHT
