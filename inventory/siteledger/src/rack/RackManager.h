#pragma once
// The rack window of a client (its data source and index rows) and the rack
// manager that joins the rack and shelf stores with the client's window.
#include <list>
#include <string>

#include "DataSource.h"
#include "Siteledger.h"

namespace asninventorymgr {
class AsnInventoryRackTemplateList;
class AsnInventoryAddShelfReq;
class AsnInventoryDelShelfReq;
class AsnInventoryDelShelfRsp;
class AsnInvQueryShelfPosRsp;
class AsnShelfName;
}  // namespace asninventorymgr
class ZetoGnlTask;

// A row of the rack window: the rack's id and name.
class CInventoryRackIro : public INV::AbstractIndexRowObject {
 public:
  CInventoryRackIro() = default;
  CInventoryRackIro(int32_t id, std::string name) : iRackId(id), strRackName(std::move(name)) {}
  bool IsEqual(const INV::AbstractIndexRowObject* o) const override;
  int GetKeyCount() const override { return 2; }
  int GetKind() const override { return 0; }
  std::string GetKeyText() const override { return std::string(); }
  void Refresh() override {}
  INV::AbstractIndexRowObject* Clone() const override { return new CInventoryRackIro(iRackId, strRackName); }
  std::string GetDetailText() const override { return std::string(); }
  int32_t iRackId = 0;
  std::string strRackName;
};

// The rack list of one client window: every rack, filtered and sorted as the
// client asks, with the marker of the window's user.
class CInventoryRackSldWnd : public INV::AbstractBufferIndexDataSource {
 public:
  CInventoryRackSldWnd();
  ~CInventoryRackSldWnd() override;
  std::string GetDataSourceName() const override { return "CInventoryRackSldWnd"; }
  std::string GetQueryText() const override { return std::string(); }
  int TakeQueryUser(const asninv_slidewindow::AsnDmfSlideTableQueryReq* req) override;
  int GenerateIndexSQL(const asninv_slidewindow::AsnDmfQueryCommon* query, std::string& sql) override;
  int LoadIndexRows(dao::CExecResult& cursor) override;
  int GenerateTempTableSQL(const std::string& tableName, std::string& sql) override;
  int InsertIndexRowObjectToTempTable(dao::CSqlSession& session, const std::string& tableName,
                                      const std::vector<INV::AbstractIndexRowObject*>& rows) override;
  int GenerateResultSetSQL(const std::string& tableName, std::string& sql) override;
  int ConvertResultRows(dao::CExecResult& cursor, asninv_slidewindow::AsnDmfSlideTableResultSet& result) override;
  int m_iUserId = 0;
};

// The creator the window library calls for a view without a data source.
INV::DataSource* CreateRackSldWnd(void* unused);

class CInventoryRackMgr {
 public:
  virtual ~CInventoryRackMgr() = default;
  uint32_t CreateRack(const INV::SlideViewID& view, std::list<CInventoryRackInfo>& racks, std::list<stErrInfo>& errors);
  uint32_t CreateRack(std::list<CInventoryRackInfo>& racks);
  uint32_t DelRack(std::list<stRackIDAndName>& racks, const INV::SlideViewID& view, std::list<stErrInfo>& errors);
  uint32_t ModifyRack(const asninventorymgr::AsnInventoryRackTemplateList& templates,
                      std::list<CInventoryRackInfo>& racks, std::list<stErrInfo>& errors);
  uint32_t SetRackMarker(std::list<CInventoryRackInfo>& racks, int32_t userId, std::list<CInventoryRackInfo>& stored,
                         std::list<stErrInfo>& errors);
  int QueryRack(const INV::SlideViewID& view, const asninv_slidewindow::AsnDmfSlideTableQueryReq* req,
                asninv_slidewindow::AsnDmfSlideTableQueryResp* rsp);

  uint32_t CheckPosShelves(const asninventorymgr::AsnInventoryAddShelfReq& req, std::list<stErrInfo>& errors);
  uint32_t CheckShelfInstallable(const asninventorymgr::AsnShelfName& shelf,
                                 const asninventorymgr::AsnInventoryAddShelfReq& req, bool uninstalled,
                                 std::list<stErrInfo>& errors);
  uint32_t InstallShelf(const asninventorymgr::AsnInventoryAddShelfReq* req, std::list<stErrInfo>& errors,
                        int32_t userId);
  uint32_t UnInstallShelf(const asninventorymgr::AsnInventoryDelShelfReq* req,
                          asninventorymgr::AsnInventoryDelShelfRsp* rsp);
  uint32_t QueryShelfPos(int32_t rackId, asninventorymgr::AsnInvQueryShelfPosRsp& rsp);
  uint32_t QueryUnInstallShelf(int32_t userId, std::list<INV_COMMON::stShelfPosInfo>& shelves);
  uint32_t ModifyShelfPosDes(const std::list<INV_COMMON::stRackShelfPos>& list, int32_t userId, ZetoGnlTask* task);
  static std::string GetShelfPosDesText(int32_t code);
  uint32_t ImporSubShelf(INV_COMMON::stShelfInfo& shelf);
  uint32_t QueryRakType(std::list<std::string>& types);
};
