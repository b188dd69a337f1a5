#pragma once
// The implementation behind CInventoryVersionInfoDBEngine, with the fills of
// the shared work tables the lists are read from, and the reads of the port
// tables of the KLD product database.
//
// | work table | filled by | columns |
// |---|---|---|
// | tbl_getresourcetypelist | GetTypeTmpTable | iresourcetype, strresourcetypename |
// | tbl_getresourceverlist | GetVersionTmpTable | strhardversion, fieldnamesoftver |
// | tbl_portver | GetNETypeOfPortTmpTable | iPortServiceTypeID, strPortServiceTypeName, iNeType, strNeType |
//
// A fill empties its table and copies into it, from every view registered
// for the resource type in tbl_RegInvTypeVersionView ("<DbName>.<ViewName>"),
// the fields asked for. The tables are shared by every caller: the engine's
// lists run the delete, the fill and the read in one transaction; a caller of
// a fill of its own does the same.

#include <cstdint>
#include <list>
#include <string>

#include "InventoryVersionInfoDBEngine.h"

namespace Plinth {
class TESqlManager;
}

namespace VUDO_invda {

class CInventoryVersionInfoDBEngineImpl : public CInventoryVersionInfoDBEngine {
 public:
  CInventoryVersionInfoDBEngineImpl(uint64_t userId, dao::CSqlSession& session);

  uint64_t GetNETypeList(std::string& filterTable, dao::CExecResult& result, int forPort) override;
  uint64_t GetNETypeVersionList(std::string& filterTable, dao::CExecResult& result) override;
  uint64_t GetShelfTypeList(std::string& filterTable, dao::CExecResult& result) override;
  uint64_t GetShelfVersionList(std::string& filterTable, dao::CExecResult& result) override;
  uint64_t GetBoardTypeList(std::string& filterTable, dao::CExecResult& result) override;
  uint64_t GetBoardVersionList(std::string& filterTable, dao::CExecResult& result) override;
  uint64_t GetSubBoardTypeList(std::string& filterTable, dao::CExecResult& result) override;
  uint64_t GetSubBoardVersionList(std::string& filterTable, dao::CExecResult& result) override;
  uint64_t GetPortTypeList(int forKLD, std::string& filterTable, dao::CExecResult& result) override;
  uint64_t GetPortVersionList(int portServiceType, dao::CExecResult& result) override;
  uint64_t CreateTempTable(std::list<int> ids, std::string& tableName) override;
  uint64_t DelTempTable(std::string& tableName) override;

  // tbl_getresourcetypelist: (id field, name field) of the registered views,
  // for a user who is no administrator only the rows whose iDevId is in the
  // filter table's ID1; with resource type 7 and forKLD 1 only the views of
  // KLDDB. 0, the registry read's code, -1 without the common database
  // utility; the code of a copy is not looked at.
  virtual uint64_t GetTypeTmpTable(int resourceType, std::string idField, std::string nameField,
                                   std::string& filterTable, dao::CSqlSession& session, int forKLD);
  // tbl_getresourceverlist: the version fields (one, after a null hardware
  // version for the resource types 3, 4 and 7, or two) of the registered
  // views, only those whose key field is in the filter table when it is named.
  virtual uint64_t GetVersionTmpTable(int resourceType, std::string keyField, std::string filterTable,
                                      std::string versionFields);
  // tbl_portver: the NE types that have ports of the port service type, from
  // the port views of KLDDB.
  virtual uint64_t GetNETypeOfPortTmpTable(int portServiceType);

 private:
  uint64_t TypeList(int resourceType, const char* idField, const char* nameField, std::string& filterTable,
                    int forKLD, const char* readText, dao::CExecResult& result);
  uint64_t VersionList(int resourceType, const char* keyField, const char* versionFields, std::string& filterTable,
                       const char* readText, dao::CExecResult& result);
  template <class Work>
  uint64_t InWorkTable(const char* workTable, const std::list<std::string>& objects, Work&& work);

  dao::CSqlSession* m_pSession;
  uint64_t m_ullUserID;
};

// The port service types of KLDDB..view_inv_porttype matching the condition
// (SQL built by the caller; "where" at its head is dropped, empty is every
// row). The statement's code.
uint64_t GetPortTypeForKLD(Plinth::TESqlManager& mgr, std::string& condition, dao::CExecResult& result);
// The NE types (iDevTypeID, strDevTypeName) of KLDDB..view_inv_portnetype
// with ports of the port service type. The statement's code.
uint64_t GetNeTypeByPortTypeForKLD(Plinth::TESqlManager& mgr, int portServiceType, dao::CExecResult& result);

}  // namespace VUDO_invda
