// The per-resource engines: vocabulary and temporary-table creation.
#include <algorithm>

#include "DaoTrace.h"
#include "GarnerInternal.h"
#include "InventoryDbEngineImpl.h"
#include "InventoryEngines.h"
#include "PlinthDb.h"

namespace VUDO_invda {

using detail::Txt;

namespace {

struct Vocab {
  int32_t kind;
  const char* fields;
  const char* filter;
  const char* marker;
  std::vector<std::string> keys;
  std::vector<const char*> groups;
  // Statement ids of the layout: branch 0 for the varchar dialects, branch 1
  // for database code 0.
  const char* stmt[2];
  const char* context;  // null: nothing of its own is logged
  const char* failure;
};

const Vocab& Of(int32_t kind) {
  static const Vocab ne{INV_RES_NE,
                        "iDevId,strDevName,strDevIP,strNeId,iDevType,strDevMac,strDevVersion,strDevPosition,iRunStatus,"
                        "strAlias,lDevCreateTime,strDevManufactureTime,equivalentNum,iSubRackType,relevantGateway,"
                        "iGatewayType,strRelevantONE,strDevMemo,strConferenceTel,strCommerce,strDevHardVersion,"
                        "strPatchVersion,strLSRID,strSubNet",
                        "iDevId,strDevName,lDevCreateTime,strDevManufactureTime,strConferenceTel,strCommerce",
                        "tbl_NEUserMarker",
                        {"iDevIdMarker"},
                        {"iDevType", "strDevVersion", "iDevType,strDevVersion"},
                        {"VUDO_invda::CInventoryNEDBEngineDAO::CreateTmpTable_2__ExecSql__branch_0",
                         "VUDO_invda::CInventoryNEDBEngineDAO::CreateTmpTable_2__ExecSql__branch_1"},
                        "CInventoryNEDBEngine::CreateTmpTable",
                        "Crate NE TMPTABLE FAILED!"};
  static const Vocab neeuq{INV_RES_NEEUQ,
                           "equivalentNum,strDevHardVersion",
                           "",
                           "",
                           {""},
                           {},
                           {"VUDO_invda::CInventoryNEEUQDBEngineDAO::CreateTmpTable_3__ExecSql__branch_0",
                            "VUDO_invda::CInventoryNEEUQDBEngineDAO::CreateTmpTable_3__ExecSql__branch_1"},
                           "CInventoryNEEUQDBEngine::CreateTmpTable",
                           "Crate NEeup TMPTABLE FAILED!"};
  static const Vocab shelf{INV_RES_SHELF,
                           "iDevId,iShelfNo,iDevType,strDevName,strShelfName,iShelfType,strOsVersion,strAlias,strMemo,"
                           "iShelfStatus,iRelevantOneId,strDevAddr,strSerialNo,strBomCode,strShelfDesc,strProduceDate",
                           "iDevId,iRelevantOneId,strDevAddr,strShelfDesc,strProduceDate",
                           "tbl_ShelfUserMarker",
                           {"iDevIdMarker", "iShelfNoMarker"},
                           {"iShelfType", "strEquipmentRoomNm", "strRackNm", "iDevType"},
                           {"VUDO_invda::CInventoryShelfDBEngineDAO::CreateTmpTable_5__ExecSql__branch_0",
                            "VUDO_invda::CInventoryShelfDBEngineDAO::CreateTmpTable_5__ExecSql__branch_1"},
                           "CInventoryShelfDBEngine::CreateTmpTable",
                           "Crate Shelf TMPTABLE FAILED!"};
  static const Vocab board{
      INV_RES_BOARD,
      "iDevId,strDevName,strDevAddr,iDevType,iShelfNo,iSlotNo,iSlotIndex,strName,iType,strTypeNm,strSerialNo,strModule,"
      "strIssueNo,strHardVersion,strBIOSVersion,strFPGAVersion,iBoardStatus,iAdminStatus,strBomCode,strOSVersion,"
      "strAlias,strBoardDesc,iSubRackType,strMemo,strProduceDate,iBoardCreateTime",
      "iDevId,strDevAddr,iType,iSlotIndex,strBoardDesc,strProduceDate,iBoardCreateTime",
      "tbl_BoardUserMarker",
      {"iDevIdMarker", "iShelfNoMarker", "iSlotNoMarker"},
      {"strTypeNm", "strTypeNm,strHardVersion", "strTypeNm,strOSVersion"},
      {"VUDO_invda::CInventoryBoardDBEngineDAO::CreateTmpTable__ExecSql__branch_0",
       "VUDO_invda::CInventoryBoardDBEngineDAO::CreateTmpTable__ExecSql__branch_1"},
      nullptr,
      nullptr};
  static const Vocab sub{INV_RES_SUBBOARD,
                         "iDevId,strDevName,iDevType,iShelfNo,iSlotNo,iSubSlotNo,iSlotIndex,strName,iType,strTypeNm,"
                         "strSerialNo,strHardVersion,strOSVersion,strSubCardDes,strAlias,strMemo,strBomCode,"
                         "strProduceDate,strModule,strIssueNo,iSubCardStatus",
                         "iDevId,iType,iSlotIndex,strProduceDate",
                         "tbl_SubBoardUserMarker",
                         {"iDevIdMarker", "iShelfNoMarker", "iSlotNoMarker", "iSubSlotNoMarker"},
                         {"strTypeNm", "strTypeNm,strHardVersion", "strTypeNm,strOSVersion"},
                         {"VUDO_invda::CInventorySubBoardDBEngineDAO::CreateTmpTable_6__ExecSql__branch_0",
                          "VUDO_invda::CInventorySubBoardDBEngineDAO::CreateTmpTable_6__ExecSql__branch_1"},
                         "CInventorySubBoardDBEngine::CreateTmpTable",
                         "Crate SubBoard TMPTABLE FAILED!"};
  static const Vocab port{INV_RES_PORT,
                          "iDevId,iDevType,iShelfNo,iSlotNo,iSubSlotNo,iPortNo,iPortType,strDevName,strPortName,"
                          "iPortAdminStatus,strPortRate,strAlias,strMemo,strPortLevel,iPortDomainNo",
                          "",
                          "tbl_PortUserMarker",
                          {"iDevIdMarker", "iShelfNoMarker", "iSlotNoMarker", "iSubSlotNoMarker", "iPortNoMarker"},
                          {},
                          {"VUDO_invda::CInventoryPortDBEngineDAO::CreateTmpTable_4__ExecSql__branch_0",
                           "VUDO_invda::CInventoryPortDBEngineDAO::CreateTmpTable_4__ExecSql__branch_1"},
                          "CInventoryPortDBEngine::CreateTmpTable",
                          "Crate PORT TMPTABLE FAILED!"};
  static const Vocab site{
      INV_RES_SITE,
      "iSiteId,strSiteName,strParentSiteNm,strCountry,strProvince,strCity,strLocation,strRoomID,"
      "iCableArrage,iHaveFloor,iFoorHeight,strMemo",
      "iSiteId,strSiteName",
      "",
      {},
      {"strParentSiteNm", "strCountry,strProvince,strCity", "strCountry,strProvince,strCity,strRoomID", "iCableArrage"},
      {"", ""},
      nullptr,
      nullptr};
  static const Vocab rack{
      INV_RES_RACK,
      "iRackId,strRackName,strSiteName,strType,iHeight,iWidth,iDepth,strPowerType,iVoltage,"
      "iAccumulatorCount,iInnerAccumulator,iInnerPower,iInnerMDF,"
      "iInnerTransport,iShelfNumber,strParentSubMap,strMemo",
      "iRackId,strRackName,strParentSubMap",
      "",
      {},
      {"strType", "iHeight", "iWidth", "iDepth", "iHeight,iWidth,iDepth", "strPowerType", "iVoltage"},
      {"", ""},
      nullptr,
      nullptr};
  switch (kind) {
    case INV_RES_NE:
      return ne;
    case INV_RES_NEEUQ:
      return neeuq;
    case INV_RES_SHELF:
      return shelf;
    case INV_RES_BOARD:
      return board;
    case INV_RES_SUBBOARD:
      return sub;
    case INV_RES_PORT:
      return port;
    case INV_RES_SITE:
      return site;
    default:
      return rack;
  }
}

// Creates the engine's table. The result is always 0: a table that cannot be
// made is logged here, and the copy that fills it meets the failure.
int CreateTable(const CInventoryDbEngine& e, int32_t kind, const std::string& name) {
  OrigFuncTraceGuard guard(__FILE__, "CreateTmpTable");
  const Vocab& v = Of(kind);
  const int db = detail::DbKind();
  std::string text = BuildCreateTmpTableSql(kind, db, name);
  // Traced when built, and again when the statement runs.
  detail::TraceSql("", text);
  dao::CExecResult result;
  uint64_t rc;
  // The statement's own guard: "CreateTmpTable_2__ExecSql" for the NE engine.
  std::string stmtName = v.stmt[0];
  stmtName = stmtName.substr(stmtName.rfind("::") + 2);
  stmtName = stmtName.substr(0, stmtName.rfind("__branch_"));
  OrigFuncTraceGuard stmtGuard(__FILE__, stmtName.c_str());
  if (db == 2) {
    // Kind 2 has no catalogue statement for the layouts: its own text runs,
    // so that the table the copies fill exists.
    rc = detail::Run(e.GetDBConn(), "", dao::CParamSet(), text, &result);
  } else {
    // The table name is the statement's one parameter; the catalogue holds
    // the columns of the dialect.
    dao::CParamSet p;
    p.SetUnnamed(Txt(name));
    const std::string id = v.stmt[db == 0 ? 1 : 0];
    rc = detail::Run(e.GetDBConn(), id, p, text, &result);
  }
  // The board engine logs nothing of its own.
  if (v.context != nullptr) {
    int64_t code = Plinth::GetDBErrCode(result, v.context);
    if (code == 0 && rc != 0) code = static_cast<int64_t>(rc);
    if (code != 0) detail::ImplError(1, v.failure, code, __LINE__);
  }
  return 0;
}

void Array(int32_t kind, const char* const*& array, uint64_t& count) {
  const Vocab& v = Of(kind);
  if (kind == INV_RES_NEEUQ) return;
  array = v.groups.empty() ? nullptr : v.groups.data();
  count = v.groups.size();
}

}  // namespace

#define VUDO_INVDA_DEFINE_VOCAB(cls, kind)                                                         \
  const char* cls::GetFieldString() const { return Of(kind).fields; }                              \
  const char* cls::GetUserMarkerTable() const { return Of(kind).marker; }                          \
  std::vector<std::string> cls::GetUserMarkerIndexFields() const { return Of(kind).keys; }         \
  void cls::GetDefaultStatisArray(const char* const*& a, uint64_t& c) const { Array(kind, a, c); } \
  const char* cls::GetStatisFilterFieldString() const { return Of(kind).filter; }

#define VUDO_INVDA_DEFINE_TABLE_ENGINE(cls, kind)                                            \
  cls::cls(uint64_t u, dao::CSqlSession& s, const INV::SlideViewID& v)                       \
      : CInventoryDbEngine(u, v, &m_notifier, kind, s) {}                                    \
  cls::~cls() = default;                                                                     \
  int cls::CreateTmpTable(std::string name) const { return CreateTable(*this, kind, name); } \
  VUDO_INVDA_DEFINE_VOCAB(cls, kind)

VUDO_INVDA_DEFINE_TABLE_ENGINE(CInventoryNEDBEngine, INV_RES_NE)
VUDO_INVDA_DEFINE_TABLE_ENGINE(CInventoryShelfDBEngine, INV_RES_SHELF)
VUDO_INVDA_DEFINE_TABLE_ENGINE(CInventoryBoardDBEngine, INV_RES_BOARD)
VUDO_INVDA_DEFINE_TABLE_ENGINE(CInventorySubBoardDBEngine, INV_RES_SUBBOARD)
VUDO_INVDA_DEFINE_TABLE_ENGINE(CInventoryPortDBEngine, INV_RES_PORT)
VUDO_INVDA_DEFINE_TABLE_ENGINE(CInventoryNEEUQDBEngine, INV_RES_NEEUQ)

int CInventoryNEDBEngine::CreateTmpTable() const {
  return m_pImpl != nullptr ? CreateTmpTable(m_pImpl->GetTempTableName()) : 0;
}

int CInventoryNEDBEngine::GetAvailableStatisField(std::vector<std::string>& out) {
  int rc = CInventoryDbEngine::GetAvailableStatisField(out);
  out.push_back("iMaintStatus");
  static const char* const drop[] = {"strDevIP",        "iDevId",       "strDevMac", "strNeId",
                                     "strPatchVersion", "iGatewayType", "strLSRID"};
  out.erase(std::remove_if(
                out.begin(), out.end(),
                [](const std::string& s) { return std::find(std::begin(drop), std::end(drop), s) != std::end(drop); }),
            out.end());
  return rc;
}

int CInventoryShelfDBEngine::GetAvailableStatisField(std::vector<std::string>& out) {
  int rc = CInventoryDbEngine::GetAvailableStatisField(out);
  if (rc == 0) {
    out.push_back("strEquipmentRoomNm");
    out.push_back("strRackNm");
  }
  return rc;
}

uint64_t CInventoryShelfDBEngine::GetRegViews(std::list<RegViewInfo>& out) {
  return m_pImpl != nullptr ? m_pImpl->_QueryResourceViewInfo(out, 0) : INVDA_ERR_NO_IMPL;
}
uint64_t CInventoryShelfDBEngine::GetOneRegViews(std::list<RegViewInfo>& out, int32_t neId) {
  return m_pImpl != nullptr ? m_pImpl->_QueryOneResourceViewInfo(out, neId) : INVDA_ERR_NO_IMPL;
}

#define VUDO_INVDA_DEFINE_DIRECT_ENGINE(cls, kind, stmt)                                                               \
  cls::cls(uint64_t u, dao::CSqlSession& s, const INV::SlideViewID& v) : CInventoryDbEngine(u, v, nullptr, kind, s) {} \
  int cls::CreateTmpTable(std::string) const { return 0; }                                                             \
  int cls::WriteTempTable(const CQueryCondition&, const std::vector<std::string>&) { return 0; }                       \
  uint64_t cls::GetData(dao::CExecResult& result, const CQueryCondition& cond) {                                       \
    OrigFuncTraceGuard guard(__FILE__, "GetData");                                                                     \
    std::string k = cond.GenerateConditionStr();                                                                       \
    k = dao::Del_where_FromHead(k, " 1=1 ");                                                                           \
    dao::CParamSet p;                                                                                                  \
    p.SetUnnamed(Txt(k));                                                                                              \
    return detail::Run(GetDBConn(), stmt, p, "", &result, true);                                                       \
  }                                                                                                                    \
  VUDO_INVDA_DEFINE_VOCAB(cls, kind)

}  // namespace VUDO_invda

#include "DaoHelpers.h"

namespace VUDO_invda {
VUDO_INVDA_DEFINE_DIRECT_ENGINE(CInventorySiteDBEngine, INV_RES_SITE,
                                "VUDO_invda::CInventorySiteDBEngineDAO::GetData_2__JoinSql")
VUDO_INVDA_DEFINE_DIRECT_ENGINE(CInventoryRackDBEngine, INV_RES_RACK,
                                "VUDO_invda::CInventoryRackDBEngineDAO::GetData__JoinSql")
}  // namespace VUDO_invda
