#pragma once
// The implementation object behind an engine front: it does the database
// work of one engine (one user, one kind, one session, one slide view).

#include <list>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "InventoryDbEngine.h"

class NodeStruct;

namespace VUDO_invda {

class CInventoryDbEngineImpl : public CInventoryDbEngine {
 public:
  CInventoryDbEngineImpl(uint64_t userId, const INV::SlideViewID& view, CInventoryNotifier* notifier, int32_t kind,
                         dao::CSqlSession* session);
  ~CInventoryDbEngineImpl() override;

  void AddObserver(const CInventoryObserver& observer) override;
  uint64_t WriteTempTable(const CQueryCondition& cond, const std::vector<std::string>& fields,
                          const std::list<int32_t>& neIds, int32_t limitExempt) override;
  uint64_t DropTempTable() override;
  std::string GetTempTableName() override;
  uint64_t GetData(dao::CExecResult& result, const CQueryCondition& cond) override;
  uint64_t GetData(dao::CExecResult& result, const std::string& fields, const std::string& condition,
                   const std::string& mngDevTable) override;
  uint64_t StatisticData(int32_t resourceType, const CStatisticCondition& cond) override;
  // StatisticData with the grouped rows in `rows` when given.
  uint64_t StatisticRows(int32_t resourceType, const CStatisticCondition& cond, dao::CExecResult* rows);
  uint64_t SetUserMarkerDisplayName(const std::string& field, const std::string& display) override;
  uint64_t GetUserMarkerDisplayName(std::list<CustomFieldPair>& out) override;
  int CreateTmpTable(std::string) const override { return 0; }
  int CreateTmpTable() const override { return 0; }
  uint64_t _StatisticPortData(int32_t kind, std::map<int32_t, int32_t>& out, const CStatisticCondition& cond) override;
  uint64_t GetPortRateList(int32_t kind, std::list<std::string>& out) override;
  dao::CSqlSession* GetDBConn() const override { return m_pSession; }
  uint64_t GetUserID() const override { return m_ullUserID; }
  const char* GetFieldString() const override { return ""; }
  const char* GetUserMarkerTable() const override { return ""; }
  std::vector<std::string> GetUserMarkerIndexFields() const override { return {}; }
  void GetDefaultStatisArray(const char* const*& array, uint64_t& count) const override {
    array = nullptr;
    count = 0;
  }
  const char* GetStatisFilterFieldString() const override { return ""; }
  virtual int CreateFilterTmpTable(uint32_t userId, int32_t kind, const std::list<int32_t>& neIds);
  virtual uint64_t DropFilterTempTable();
  virtual uint64_t InsertLstNeIdToTempTable(dao::CSqlSession* session, const std::list<int32_t>& neIds);

  // View registry.
  uint64_t _QueryResourceViewInfo(std::list<RegViewInfo>& out, int32_t kindArg);
  uint64_t _QueryResourceViewInfo(std::list<RegViewInfo>& out, const std::list<int32_t>& neIds, int32_t kindArg);
  uint64_t _QueryOneResourceViewInfo(std::list<RegViewInfo>& out, int32_t neId);

  // Copies of one view.
  uint64_t _WriteOneDBToTempTable(const RegViewInfo& view, const CQueryCondition& cond, const std::string& mngTable,
                                  bool hasFilter);
  uint64_t _WriteOneDBToTempTablePort(const RegViewInfo& view, const CQueryCondition& cond, const std::string& mngTable,
                                      bool hasFilter);
  bool VerifyIsHasUserMark(const std::string& markerTable);
  uint64_t VerifyRecordLimit(int32_t limit);
  void CleanupDBLog(const std::string& dbName);
  // The subnet columns of an NE or shelf table from the topology's nodes.
  uint64_t SubnetFill();
  // Condition maps of the topology query: nodes whose native id begins with
  // "ONE=" or with "NE=". Each clears the map and the node list first.
  void MakeSelectOneCondition(std::map<std::string, std::string>& cond, std::list<NodeStruct>& nodes);
  void MakeSelectNeCondition(std::map<std::string, std::string>& cond, std::list<NodeStruct>& nodes);
  // Creates the submap table and writes one row per usable node into it.
  uint64_t InsertDataIntoTmpTable(const std::string& table, std::list<NodeStruct>& nodes);

  // Reading.
  uint64_t CheckTempTableState();
  // The existence check's text (the servers served answer it through the
  // data-access layer's own check, see CheckTempTableState).
  std::string _GenerateCheckTempTableSqlStr();
  uint64_t _GetDataFromTempTable(dao::CExecResult& result);
  uint64_t _GetDataFromOrigTable(dao::CExecResult& result, const CQueryCondition& cond);

  int32_t GetResourceType() const { return m_iResourceType; }
  int32_t GetTempTableState() const { return m_iTempTableState; }
  const std::string& GetFilterTableName() const { return m_strFilterTalName; }
  const INV::SlideViewID& GetSlideView() const { return m_view; }
  void SetExtObj(CInventoryDbEngine* ext) { m_pExtObj = ext; }
  void SetStatisResourceType(int32_t t) { m_iStatisResourceType = t; }

 private:
  dao::CSqlSession* m_pSession;
  int32_t m_iResourceType;
  CInventoryNotifier* m_pNotifier;
  int32_t m_iTempTableState = 0;
  INV::SlideViewID m_view;
  uint64_t m_ullUserID;
  CInventoryDbEngine* m_pExtObj = nullptr;
  std::string m_strFilterTalName;
  int32_t m_iStatisResourceType = 0;

  void CheckViewsExist(std::list<RegViewInfo>& views);
  uint64_t QueryViews(std::list<RegViewInfo>& out, const std::string& id, const dao::CParamSet& params,
                      const std::string& text);
};

// Record limit of a temporary table ("RECORD_LIMIT_NUM"; 200000 by default).
int32_t GetRecordLimitNumFromCfg();
// The select of one view for GetData with texts (its text to run): the
// fields of the view, the physical relation joined in on a shelf engine, the
// condition and, for a user who is not an administrator, the devices of
// `mngDevTable`. Empty when the host's common database utility is missing.
std::string GetDataOneView(const RegViewInfo& view, const std::string& condition, const std::string& mngDevTable,
                           int32_t kind, uint64_t userId, const std::string& fields);
// "create UNIQUE index idx_t<name> on <table>(<fields>)"; 0 for no fields.
uint64_t _CreatePrimaryKeyIdx(dao::CSqlSession* session, const std::string& table,
                              const std::vector<std::string>& fields);
// " iUserID=<user> and <marker field>=<view>.<column>..." (see the .cpp).
std::string GenerateUserMarkerIndexSql(uint64_t userId, const std::string& viewName,
                                       const std::vector<std::string>& fields);

}  // namespace VUDO_invda
