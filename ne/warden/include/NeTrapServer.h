#pragma once
// The NE trap-server registry (table tbl_ne2trapserver of MCDB) and its REST
// resource: POST ".../netrapserver/action/regist", GET ".../netrapserver",
// POST ".../netrapserver/action/delete".
#include <cstdint>
#include <list>
#include <string>

#include "HandlerFactory.h"

namespace dao {
class CExecResult;
}

namespace GATEHOUSE_NETRAPSERVER_MANAGER {

extern const std::string kRegistPath;
extern const std::string kQueryPath;
extern const std::string kDeletePath;

struct NeTrapServerRegItem {
  std::string neIP;
  int16_t serverId = 0;
};

struct NeTrapServerInfo {
  int serverId = 0;
  std::string neIP;
};

// Creates the table when missing: 0, or the database error code.
int CreateNeTrapServerTable();

// The statements of tbl_ne2trapserver: each opens its own session and
// leaves its status (and the query its rows) in `result`.
class CGatehouseNeTrapServerDAO {
 public:
  // One item: the single-row insert; any other count: the vector insert.
  // With the statements switched off nothing runs and the status stays empty.
  static void RegistTrapServerDao(dao::CExecResult& result, const std::list<NeTrapServerRegItem>& items);
  static void DeleteTrapServerDao(dao::CExecResult& result, const std::string& neIP);
  static void QueryAllNeTrapServerInfo(dao::CExecResult& result);
};

// 0 or the database error code (traced).
uint32_t DeleteTrapServerFromDBByNeIP(const std::string& neIP);
uint32_t QueryNeTrapServer(std::list<NeTrapServerInfo>& out);

// True for a non-empty IPv4 text inet_addr takes (not 255.255.255.255) and
// an id in -32768..32767 other than 0.
bool CheckNeTrapServerItem(const std::string& ip, long long id);

class NeTrapServerFactory : public HandlerFactory {
 public:
  Poco::Net::HTTPRequestHandler* CreateHandler() override;
};

}  // namespace GATEHOUSE_NETRAPSERVER_MANAGER
