#pragma once
// Which NE, shelf, board, subboard and port types and which versions occur
// in the inventory (all of it for the administrator, the managed devices for
// others), read from the views registered in tbl_RegInvTypeVersionView, and
// the one-column filter tables (ID1) that carry device or type ids in.

#include <cstdint>
#include <list>
#include <string>

#include "DaoCursor.h"
#include "DaoSession.h"

namespace VUDO_invda {

class CInventoryVersionInfoDBEngine {
 public:
  CInventoryVersionInfoDBEngine() = default;
  CInventoryVersionInfoDBEngine(uint64_t userId, dao::CSqlSession& session);
  virtual ~CInventoryVersionInfoDBEngine();
  CInventoryVersionInfoDBEngine(const CInventoryVersionInfoDBEngine&) = delete;
  CInventoryVersionInfoDBEngine& operator=(const CInventoryVersionInfoDBEngine&) = delete;

  // Type lists: a user who is no administrator needs the filter table of
  // the devices he manages; the administrator's lists ignore it.
  virtual uint64_t GetNETypeList(std::string& filterTable, dao::CExecResult& result, int forPort);
  virtual uint64_t GetNETypeVersionList(std::string& filterTable, dao::CExecResult& result);
  virtual uint64_t GetShelfTypeList(std::string& filterTable, dao::CExecResult& result);
  virtual uint64_t GetShelfVersionList(std::string& filterTable, dao::CExecResult& result);
  virtual uint64_t GetBoardTypeList(std::string& filterTable, dao::CExecResult& result);
  virtual uint64_t GetBoardVersionList(std::string& filterTable, dao::CExecResult& result);
  virtual uint64_t GetSubBoardTypeList(std::string& filterTable, dao::CExecResult& result);
  virtual uint64_t GetSubBoardVersionList(std::string& filterTable, dao::CExecResult& result);
  // forKLD 1: only the port types of the KLD product database.
  virtual uint64_t GetPortTypeList(int forKLD, std::string& filterTable, dao::CExecResult& result);
  // The NE types (id, name) that have ports of the port service type.
  virtual uint64_t GetPortVersionList(int portServiceType, dao::CExecResult& result);
  // A new ID1 table holding the ids once each; its name goes to `tableName`.
  virtual uint64_t CreateTempTable(std::list<int> ids, std::string& tableName);
  virtual uint64_t DelTempTable(std::string& tableName);

 protected:
  CInventoryVersionInfoDBEngine* m_pImpl = nullptr;
};

}  // namespace VUDO_invda
